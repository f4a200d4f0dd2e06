/*
 * Turns settings given as key and value texts into checked fields of one AppConfig, and moves them
 * to and from a JSON file. Set is the single gate: it picks a branch by key, parses or checks the
 * text with the small helpers above it, and assigns only what passed. LoadFile reads the file,
 * turns each JSON entry back into text and puts it through Set on a copy, which replaces the live
 * object once every entry has passed. StoreInFile goes the other way without an AppConfig: it
 * merges the given values into what the file already holds and swaps in a new file. Describe lists
 * the current values as text.
 */
#include "profile/app_config.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/core/bounded_file.h"

namespace Morvane {

namespace {

// A settings file is a few lines written by hand.
constexpr size_t kMaxSettingsBytes = 1 << 20;

// Returns false so that a failed check can report and leave in one return statement. A null
// `error` is allowed: the caller then learns only that it failed.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool IsWebAddress(const std::string& v) {
    for (const char* scheme : {"http://", "https://"})
        if (v.starts_with(scheme) && v.size() > std::string(scheme).size()) return true;
    return false;
}

// The whole text must be the number: "12x", "12 ", "+12" and an empty text all fail, and so does
// 2147483648, which doesn't fit 32 bits. A minus sign is accepted, so callers check the range
// themselves. For "12x" `out` already holds 12 when false is returned, so it must be used only
// after true.
bool ParseWhole(const std::string& value, int32_t& out) {
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    return ec == std::errc() && end == value.data() + value.size();
}

// "http://host[:port][/]", "ws://..." or "host[:port]" as "http://host:port", and "https://..." or
// "wss://..." as "https://host:port" (port 443 when none is given); false when it is none of them.
bool ParseServerUrl(const std::string& value, int32_t defaultPort, std::string& out) {
    std::string rest = value;
    bool tls = false;
    const std::pair<std::string, bool> schemes[] = {
        {"http://", false}, {"ws://", false}, {"https://", true}, {"wss://", true}};
    // At most one scheme is taken off. A text without one falls through with `tls` false and is
    // treated as plain http.
    for (const auto& [scheme, secure] : schemes) {
        if (!rest.starts_with(scheme)) continue;
        rest.erase(0, scheme.size());
        tls = secure;
        break;
    }
    if (rest.find("://") != std::string::npos) return false;  // a scheme the client doesn't speak
    if (rest.ends_with('/')) rest.pop_back();
    std::string host = rest;
    // This port stands unless the text names one, in which case ParseWhole overwrites it below.
    int32_t port = tls ? 443 : defaultPort;
    // Everything after the last colon has to be a port, so "host:" and "host:80/room" are refused,
    // as is "host:70000" for its range.
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        if (!ParseWhole(rest.substr(colon + 1), port) || port < 1 || port > 65535) return false;
    }
    if (host.empty()) return false;
    // Letters, digits, dots and hyphens are all a host may hold, which also turns away a path
    // ("host/room"), a user name ("me@host") and an IPv6 address in brackets. The cast matters
    // because isalnum is undefined for a negative char, which a UTF-8 byte can be.
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    out = (tls ? "https://" : "http://") + host + ":" + std::to_string(port);
    return true;
}

// Exactly these four spellings count; "True" or "yes" is refused. The comma expression assigns
// `out` and then returns true, and on false `out` keeps its value, so Set can pass a field
// directly.
bool ParseSwitch(const std::string& value, bool& out) {
    if (value == "true" || value == "1") return out = true, true;
    if (value == "false" || value == "0") return out = false, true;
    return false;
}

// "line L, column C" of a byte offset (1-based, as the JSON reader counts the byte it stopped at).
std::string PlaceOf(const std::string& text, size_t byte) {
    size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;  // a UTF-8 character counts once
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What the JSON reader says went wrong, without its own prefix and position.
std::string Reason(const nlohmann::json::parse_error& e) {
    // The position in the library's message ends at its first ": ", so cutting there leaves just
    // the reason and PlaceOf's position isn't given twice. A message without ": " is kept whole.
    std::string what = e.what();
    if (auto colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
    return what;
}

// Reads a settings object; false with `error` when the text isn't one.
bool ParseSettings(const std::string& path, const std::string& text, nlohmann::json& out,
                   std::string* error) {
    // The library reports bad syntax by throwing; it is caught here so that LoadFile and
    // StoreInFile only have to deal with a false.
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return Fail(error, path + ": " + PlaceOf(text, e.byte) + ": " + Reason(e));
    }
    // A list or a bare number is valid JSON but has no keys to read settings from.
    if (!out.is_object()) return Fail(error, path + ": not a JSON object");
    return true;
}

}  // namespace

// Each branch checks first and assigns last, so a refused value leaves the object as it was.
// Numbers are parsed into a local for the same reason, as ParseWhole may write its target even
// when it fails. A new setting needs a branch here and an entry in Describe.
bool AppConfig::Set(const std::string& key, const std::string& value, std::string* error) {
    if (key == "defaultCoins") {
        int32_t coins = 0;
        if (!ParseWhole(value, coins) || coins < 0)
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
    } else if (key == "googleAuthorizationUrl" || key == "googleTokenUrl" || key == "googleUserInfoUrl" ||
               key == "googleRevokeUrl" || key == "facebookDialogUrl") {
        if (!IsWebAddress(value))
            return Fail(error, key + " must be an http:// or https:// address, not \"" + value + "\"");
        (key == "googleAuthorizationUrl" ? googleAuthorizationUrl
         : key == "googleTokenUrl"       ? googleTokenUrl
         : key == "googleUserInfoUrl"    ? googleUserInfoUrl
         : key == "googleRevokeUrl"      ? googleRevokeUrl
                                         : facebookDialogUrl) = value;
    } else if (key == "googleSignInTimeout") {
        int32_t seconds = 0;
        if (!ParseWhole(value, seconds) || seconds < 10 || seconds > 3600)
            return Fail(error,
                        "googleSignInTimeout must be a whole number of seconds from 10 to 3600, not \"" +
                            value + "\"");
        googleSignInTimeout = seconds;
    } else if (key == "adBackupRewardedPerHour" || key == "adBackupInterstitialGap") {
        const bool rewarded = key == "adBackupRewardedPerHour";
        // The longest gap is a week, 7 * 24 * 3600 = 604800 seconds; the hourly count may go up to
        // a million.
        const int32_t most = rewarded ? 1000000 : 7 * 24 * 3600;
        int32_t number = 0;
        if (!ParseWhole(value, number) || number < 0 || number > most)
            return Fail(error, key + " must be a whole number from 0 to " + std::to_string(most) +
                                   ", not \"" + value + "\"");
        (rewarded ? adBackupRewardedPerHour : adBackupInterstitialGap) = number;
    } else if (key == "googleClientId" || key == "googleClientSecret" || key == "facebookAppId" ||
               key == "facebookClientToken") {
        (key == "googleClientId"       ? googleClientId
         : key == "googleClientSecret" ? googleClientSecret
         : key == "facebookAppId"      ? facebookAppId
                                       : facebookClientToken) = value;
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
    } else if (key == "adServerUrl") {
        // Empty turns the main advert network off.
        if (!value.empty() && !IsWebAddress(value))
            return Fail(error,
                        "adServerUrl must be empty or an http:// or https:// address, not \"" + value + "\"");
        adServerUrl = value;
        // The same trimming as for the store address. An empty value never enters the loop.
        while (adServerUrl.ends_with('/') && adServerUrl.size() > std::string("https://").size())
            adServerUrl.pop_back();
    } else if (key == "adAppId" || key == "adInterstitialUnitId" || key == "adRewardedUnitId" ||
               key == "adBackupGameId") {
        if (value.empty()) return Fail(error, key + " must not be empty");
        (key == "adAppId"                ? adAppId
         : key == "adInterstitialUnitId" ? adInterstitialUnitId
         : key == "adRewardedUnitId"     ? adRewardedUnitId
                                         : adBackupGameId) = value;
    } else if (key == "googleWebClientId") {
        googleWebClientId = value;
    } else if (key == "pushAppId") {
        // It travels in the push channel's address as it is.
        bool ok = true;
        // An empty value passes the loop and the length check, which is how push notifications are
        // switched off.
        for (char c : value)
            ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-');
        if (!ok || value.size() > 64)
            return Fail(error, "pushAppId must be at most 64 letters, digits, '.', '_' and '-', not \"" +
                                   value + "\"");
        pushAppId = value;
    } else if (key == "pushServerUrl") {
        if (!value.empty() && !IsWebAddress(value))
            return Fail(error, "pushServerUrl must be an http:// or https:// address or empty, not \"" +
                                   value + "\"");
        pushServerUrl = value;
    } else if (key == "botNameFile") {
        if (value.empty()) return Fail(error, "botNameFile must name a file");
        botNameFile = value;
    } else if (key == "packageId") {
        // `ok` starts false for an empty text, so unlike pushAppId this one can't be cleared. A
        // hyphen is refused here too.
        bool ok = !value.empty();
        for (char c : value) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_');
        if (!ok) return Fail(error, "packageId must be letters, digits, '.' and '_', not \"" + value + "\"");
        packageId = value;
    } else if (key == "windowWidth" || key == "windowHeight") {
        const bool width = key == "windowWidth";
        int32_t pixels = 0;
        // The two sides have their own minimum, 640 by 360, and share the maximum.
        const int32_t least = width ? 640 : 360;
        if (!ParseWhole(value, pixels) || pixels < least || pixels > 16384)
            return Fail(error, key + " must be a whole number from " + std::to_string(least) +
                                   " to 16384, not \"" + value + "\"");
        (width ? windowWidth : windowHeight) = pixels;
    } else if (key == "fullscreen" || key == "highContrast" || key == "facebookAppEvents") {
        if (!ParseSwitch(value, key == "fullscreen"     ? fullscreen
                                : key == "highContrast" ? highContrast
                                                        : facebookAppEvents))
            return Fail(error, key + " must be true or false, not \"" + value + "\"");
    } else if (key == "serverUrl") {
        std::string url;
        // An empty value skips the parser and stores an empty address. Any other is stored in its
        // full form, with the port filled in from `localServerPort` as it is at this moment;
        // changing that port later doesn't alter an address already stored.
        if (!value.empty() && !ParseServerUrl(value, localServerPort, url))
            return Fail(
                error,
                "serverUrl must be http://HOST:PORT or https://HOST:PORT (or empty: this app hosts the room "
                "server), not \"" +
                    value + "\"");
        serverUrl = url;
    } else if (key == "serverCaFile") {
        serverCaFile = value;
    } else if (key == "localServerPort") {
        int32_t port = 0;
        if (!ParseWhole(value, port) || port < 1 || port > 65535)
            return Fail(error, "localServerPort must be a port from 1 to 65535, not \"" + value + "\"");
        localServerPort = port;
    } else if (key == "gameId") {
        // size() counts bytes, so a letter outside ASCII uses up more than one of the 64.
        if (value.empty() || value.size() > 64) return Fail(error, "gameId must be 1 to 64 characters");
        gameId = value;
    } else if (key == "sharedPassword") {
        // The server refuses user names and passwords longer than 128 bytes.
        if (value.size() < 8 || value.size() > 128)
            return Fail(error, "sharedPassword must be 8 to 128 characters");
        sharedPassword = value;
    } else {
        // `dataDir` and `lanServerUrl` end up here as well, as they can't be set by key. In
        // LoadFile one misspelt key refuses the whole file, so the mistake gets reported instead
        // of passing unnoticed.
        return Fail(error, "unknown setting \"" + key + "\"");
    }
    return true;
}

bool AppConfig::LoadFile(const std::string& path, std::string* error) {
    engine::FileReadError readError;
    // The read is capped at kMaxSettingsBytes, 1 << 20 or 1048576 bytes.
    std::optional<std::string> text = engine::ReadRegularFile(path, kMaxSettingsBytes, &readError);
    if (!text) {
        if (readError.missing) return true;  // no settings file: the defaults stand
        return Fail(error, path + ": can't be read (" + readError.why + ")");
    }
    nlohmann::json json;
    if (!ParseSettings(path, *text, json, error)) return false;
    // All or nothing: a bad entry leaves every setting as it was.
    AppConfig next = *this;
    // The library keeps an object's keys sorted, not in file order, so "localServerPort" is
    // applied before "serverUrl" and an address without a port gets the port from the same file.
    for (const auto& [key, value] : json.items()) {
        std::string v;
        if (value.is_string()) {
            v = value.get<std::string>();
        } else if (value.is_number_integer() || value.is_boolean()) {
            // dump gives the text Set expects: 15000 becomes "15000" and true becomes "true". A
            // fraction, null, a list or a nested object is refused below.
            v = value.dump();
        } else {
            return Fail(error, path + ": \"" + key + "\" must be a text, a whole number or true or false");
        }
        std::string why;
        if (!next.Set(key, v, &why)) return Fail(error, path + ": " + why);
    }
    *this = std::move(next);
    return true;
}

std::string AppConfig::SettingsFile() const {
    // With an empty `dataDir` this is plain "settings.json", relative to the working directory.
    return (std::filesystem::path(dataDir) / "settings.json").string();
}

bool AppConfig::StoreInFile(const std::string& path, const std::map<std::string, std::string>& values,
                            std::string* error) {
    // Starting from an empty object lets a missing file be created with just the given values.
    nlohmann::json json = nlohmann::json::object();
    engine::FileReadError readError;
    if (std::optional<std::string> text = engine::ReadRegularFile(path, kMaxSettingsBytes, &readError)) {
        // Stopping here keeps a file with a syntax slip as its owner wrote it; going on would
        // replace all of it with the few values given. A file that exists but can't be read is
        // left alone for the same reason.
        if (!ParseSettings(path, *text, json, error)) return false;
    } else if (!readError.missing) {
        return Fail(error, path + ": can't be read (" + readError.why + ")");
    }
    // Each value in the JSON type LoadFile reads back: whole numbers and switches as such.
    for (const auto& [key, value] : values) {
        // "15000" is stored as the number 15000, while "3000000000" doesn't fit 32 bits and stays
        // a text. Values aren't run through Set here, so the caller must pass ones Set accepts, or
        // LoadFile will refuse the file later.
        int32_t number = 0;
        if (value == "true" || value == "false")
            json[key] = value == "true";
        else if (ParseWhole(value, number))
            json[key] = number;
        else
            json[key] = value;
    }
    // A fresh temporary beside the file: a leftover one, or a symlink planted there, is removed, never
    // written through.
    const std::string temporary = path + ".new";
    std::error_code ec;
    int fd = engine::CreateNewFile(temporary);
    // errno has to be tested before another call can change it. There is a single retry, and only
    // if something was really removed; should the name be taken again by then, the save fails.
    if (fd < 0 && errno == EEXIST && std::filesystem::remove(temporary, ec))
        fd = engine::CreateNewFile(temporary);
    if (fd < 0) return Fail(error, "can't write " + temporary);
    // Text that isn't valid UTF-8 is written with U+FFFD in its place. In its default mode dump
    // would throw instead, leaving the descriptor open and the temporary behind.
    const bool written =
        engine::WriteAll(fd, json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    // close comes first in the condition so that it runs even after a failed write. Its own result
    // counts too, because a write error may show up only then.
    if (::close(fd) != 0 || !written) {
        std::filesystem::remove(temporary, ec);
        return Fail(error, "can't write " + temporary);
    }
    // The temporary is in the same directory, so this is a rename within one file system: whoever
    // opens the settings finds either the old file or the complete new one. `ec` is cleared on
    // success, so a value left over from the removal above doesn't matter.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return Fail(error, "can't replace " + path);
    }
    return true;
}

std::map<std::string, std::string> AppConfig::Describe() const {
    // Numbers and switches appear as text that Set takes back, but "(set)" is only a mark: passing
    // this map to Set or StoreInFile would overwrite the real client secret and token with it. The
    // result is ordered by key, whatever the order of the lines here.
    return {{"defaultCoins", std::to_string(defaultCoins)},
            {"storeUrl", storeUrl},
            {"internetProbeUrl", internetProbeUrl},
            {"botNameFile", botNameFile},
            {"packageId", packageId},
            {"developerName", developerName},
            {"privacyPolicyUrl", privacyPolicyUrl},
            {"videoTutorialUrl", videoTutorialUrl},
            {"googleWebClientId", googleWebClientId},
            {"googleClientId", googleClientId},
            {"googleClientSecret", googleClientSecret.empty() ? "" : "(set)"},
            {"googleAuthorizationUrl", googleAuthorizationUrl},
            {"googleTokenUrl", googleTokenUrl},
            {"googleUserInfoUrl", googleUserInfoUrl},
            {"googleRevokeUrl", googleRevokeUrl},
            {"googleSignInTimeout", std::to_string(googleSignInTimeout)},
            {"facebookAppId", facebookAppId},
            {"facebookClientToken", facebookClientToken.empty() ? "" : "(set)"},
            {"facebookAppEvents", facebookAppEvents ? "true" : "false"},
            {"facebookGraphUrl", facebookGraphUrl},
            {"facebookDialogUrl", facebookDialogUrl},
            {"adServerUrl", adServerUrl},
            {"adAppId", adAppId},
            {"adInterstitialUnitId", adInterstitialUnitId},
            {"adRewardedUnitId", adRewardedUnitId},
            {"adBackupGameId", adBackupGameId},
            {"adBackupRewardedPerHour", std::to_string(adBackupRewardedPerHour)},
            {"adBackupInterstitialGap", std::to_string(adBackupInterstitialGap)},
            {"pushAppId", pushAppId},
            {"pushServerUrl", pushServerUrl},

            {"windowWidth", std::to_string(windowWidth)},
            {"windowHeight", std::to_string(windowHeight)},
            {"fullscreen", fullscreen ? "true" : "false"},
            {"highContrast", highContrast ? "true" : "false"},
            {"serverUrl", serverUrl},
            {"serverCaFile", serverCaFile},
            {"localServerPort", std::to_string(localServerPort)},
            {"gameId", gameId},
            {"sharedPassword", sharedPassword}};
}

}  // namespace Morvane
