#include "profile/app_config.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace Morvane {

namespace {

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool IsWebAddress(const std::string& v) {
    for (const char* scheme : {"http://", "https://"})
        if (v.starts_with(scheme) && v.size() > std::string(scheme).size()) return true;
    return false;
}

}  // namespace

bool AppConfig::Set(const std::string& key, const std::string& value, std::string* error) {
    if (key == "defaultCoins") {
        int32_t coins = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), coins);
        if (ec != std::errc() || end != value.data() + value.size() || coins < 0)
            return Fail(error,
                        "defaultCoins must be a whole number from 0 to 2147483647, not \"" + value + "\"");
        defaultCoins = coins;
    } else if (key == "storeUrl" || key == "internetProbeUrl") {
        if (!IsWebAddress(value))
            return Fail(error, key + " must be an http:// or https:// address, not \"" + value + "\"");
        std::string url = value;
        // The store address gets "/store/apps/details" appended: a trailing slash would double it.
        if (key == "storeUrl")
            while (url.ends_with('/') && url.size() > std::string("https://").size()) url.pop_back();
        (key == "storeUrl" ? storeUrl : internetProbeUrl) = url;
    } else if (key == "privacyPolicyUrl" || key == "videoTutorialUrl" || key == "facebookGraphUrl") {
        if (!IsWebAddress(value))
            return Fail(error, key + " must be an http:// or https:// address, not \"" + value + "\"");
        std::string url = value;
        // The account id is appended to the Graph address: it must end in exactly one slash.
        if (key == "facebookGraphUrl" && !url.ends_with('/')) url += '/';
        (key == "privacyPolicyUrl"   ? privacyPolicyUrl
         : key == "videoTutorialUrl" ? videoTutorialUrl
                                     : facebookGraphUrl) = url;
    } else if (key == "developerName") {
        if (value.empty()) return Fail(error, "developerName must not be empty");
        developerName = value;
    } else if (key == "googleWebClientId") {
        googleWebClientId = value;
    } else if (key == "botNameFile") {
        if (value.empty()) return Fail(error, "botNameFile must name a file");
        botNameFile = value;
    } else if (key == "packageId") {
        bool ok = !value.empty();
        for (char c : value) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_');
        if (!ok) return Fail(error, "packageId must be letters, digits, '.' and '_', not \"" + value + "\"");
        packageId = value;
    } else {
        return Fail(error, "unknown setting \"" + key + "\"");
    }
    return true;
}

bool AppConfig::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // no settings file: the defaults stand
    std::stringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object()) return Fail(error, path + ": not a JSON object");
    // All or nothing: a bad entry leaves every setting as it was.
    AppConfig next = *this;
    for (const auto& [key, value] : json.items()) {
        std::string v;
        if (value.is_string()) {
            v = value.get<std::string>();
        } else if (value.is_number_integer()) {
            v = value.dump();
        } else {
            return Fail(error, path + ": \"" + key + "\" must be a text or a whole number");
        }
        std::string why;
        if (!next.Set(key, v, &why)) return Fail(error, path + ": " + why);
    }
    *this = std::move(next);
    return true;
}

std::map<std::string, std::string> AppConfig::Describe() const {
    return {{"defaultCoins", std::to_string(defaultCoins)},
            {"storeUrl", storeUrl},
            {"internetProbeUrl", internetProbeUrl},
            {"botNameFile", botNameFile},
            {"packageId", packageId},
            {"developerName", developerName},
            {"privacyPolicyUrl", privacyPolicyUrl},
            {"videoTutorialUrl", videoTutorialUrl},
            {"googleWebClientId", googleWebClientId},
            {"facebookGraphUrl", facebookGraphUrl}};
}

}  // namespace Morvane
