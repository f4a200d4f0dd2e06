/*
 * Answers a request path in two steps: Serve reads and checks the unit's advert.json, then sends
 * either the picture or the description. Pictures go through PictureOf, which keeps the last bytes
 * read for a unit and hands out shared pointers to them. Descriptions go through TakeFill, which
 * counts fills per device under a lock and may turn the request into a 429. The fill is taken
 * last, so that a malformed advert costs a device nothing.
 */
#include "advert_catalog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

namespace Morvane::server {

namespace {

using Json = nlohmann::json;

AdvertCatalog::Answer Error(int status, const std::string& message,
                            std::optional<long long> retryAfter = {}) {
    Json body{{"error", message}};
    if (retryAfter) body["retryAfter"] = *retryAfter;
    return {status, "application/json", body.dump(), nullptr};
}

// Whole seconds until `when`, at least 1: a device that asks again after them is filled.
long long SecondsUntil(AdvertCatalog::Clock::time_point when, AdvertCatalog::Clock::time_point now) {
    // Rounding up matters: with 1.2 seconds left the answer is 2, while 1 would send the device
    // back too early to be filled.
    const auto left = std::chrono::ceil<std::chrono::seconds>(when - now).count();
    return std::max(1LL, static_cast<long long>(left));
}

// A regular file's bytes, or nothing when it is missing, something else or longer than `limit`. Only
// what the file holds is reserved, not the limit.
std::optional<std::string> ReadBounded(const std::filesystem::path& path, size_t limit) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the size, to notice a file that grew since.
    std::string bytes(size_t(size) + 1, '\0');
    // Asking for one byte too many means a normal read stops at the end of the file with the fail
    // bit set, so only bad() counts as an error and gcount() tells how much arrived.
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.bad() || size_t(in.gcount()) > limit) return std::nullopt;
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// A picture's file name: a plain name in the unit's folder, of a kind the app can show.
std::optional<std::string> PictureType(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.find('/') != std::string::npos || name.starts_with('.'))
        return std::nullopt;
    std::string extension = std::filesystem::path(name).extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png") return "image/png";
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    return std::nullopt;
}

}  // namespace

// Runs with mutex_ already held by TakeFill, and only when a new device meets a full table, since
// it walks the whole table.
void AdvertCatalog::Forget(Clock::time_point now) {
    const auto hour = std::chrono::hours(1);
    const auto gap = std::chrono::seconds(fill_.interstitialGapSeconds);
    for (auto it = devices_.begin(); it != devices_.end();) {
        DeviceFills& fills = it->second;
        while (!fills.rewarded.empty() && now - fills.rewarded.front() >= hour) fills.rewarded.pop_front();
        if (fills.interstitial && now - *fills.interstitial >= gap) fills.interstitial.reset();
        it = fills.rewarded.empty() && !fills.interstitial ? devices_.erase(it) : std::next(it);
    }
}

std::optional<AdvertCatalog::Refusal> AdvertCatalog::TakeFill(const std::string& device, bool rewarded,
                                                              Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // The cap is checked before devices_[device] below, which would create the entry; a device
    // already in the table is not held back by it.
    if (!devices_.count(device) && devices_.size() >= kMaxDevices) {
        Forget(now);
        if (devices_.size() >= kMaxDevices)
            return Refusal{"No fill: the server follows too many devices", {}};
    }
    DeviceFills& fills = devices_[device];
    if (rewarded) {
        if (fill_.rewardedPerHour <= 0) return std::nullopt;
        // The window slides: with 5 an hour and fills at minutes 0, 10, 20, 30 and 40, a request
        // at minute 50 is refused with a retryAfter of 600, and at minute 60 the first fill drops
        // out and makes room.
        while (!fills.rewarded.empty() && now - fills.rewarded.front() >= std::chrono::hours(1))
            fills.rewarded.pop_front();
        if (int(fills.rewarded.size()) >= fill_.rewardedPerHour)
            return Refusal{"No fill: this device has had " + std::to_string(fill_.rewardedPerHour) +
                               " rewarded videos in the last hour",
                           SecondsUntil(fills.rewarded.front() + std::chrono::hours(1), now)};
        fills.rewarded.push_back(now);
        return std::nullopt;
    }
    if (fill_.interstitialGapSeconds <= 0) return std::nullopt;
    const auto gap = std::chrono::seconds(fill_.interstitialGapSeconds);
    // A refusal leaves the stored time alone, so asking early doesn't push the next fill back:
    // with a gap of 180 and a fill 100 seconds ago, retryAfter is 80.
    if (fills.interstitial && now - *fills.interstitial < gap)
        return Refusal{"No fill: this device had an interstitial less than " +
                           std::to_string(fill_.interstitialGapSeconds) + " seconds ago",
                       SecondsUntil(*fills.interstitial + gap, now)};
    fills.interstitial = now;
    return std::nullopt;
}

bool AdvertCatalog::IsUnitId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

std::shared_ptr<const std::string> AdvertCatalog::PictureOf(const std::string& unit,
                                                            const std::filesystem::path& file) {
    std::error_code ec;
    auto written = std::filesystem::last_write_time(file, ec);
    uintmax_t size = ec ? 0 : std::filesystem::file_size(file, ec);
    auto it = pictures_.find(unit);
    // The kept copy is used only if path, write time and size all match, so a new picture name in
    // advert.json also causes a fresh read.
    if (!ec && it != pictures_.end() && it->second.file == file && it->second.written == written &&
        it->second.size == size)
        return it->second.bytes;
    // Dropped before the read, so a file that is gone or too large leaves no old copy behind;
    // answers still sending the old bytes hold their own pointer.
    pictures_.erase(unit);
    std::optional<std::string> bytes = ReadBounded(file, kMaxPictureBytes);
    if (!bytes || ec) return nullptr;
    auto shared = std::make_shared<const std::string>(std::move(*bytes));
    // The write time was taken before the read, so a file written to in between has a newer time
    // than the one kept here and is read again on the next request.
    pictures_[unit] = Picture{file, written, shared->size(), shared};
    return shared;
}

AdvertCatalog::Answer AdvertCatalog::Serve(std::string_view path, std::string_view device,
                                           Clock::time_point now) {
    if (dir_.empty()) return Error(404, "No adverts are served here");
    bool image = false;
    if (path.ends_with("/image")) {
        image = true;
        path.remove_suffix(6);
    }
    // Checked after the suffix is gone and before the path is built, since the unit becomes a
    // folder name.
    if (!IsUnitId(path)) return Error(404, "No such advert unit");
    const std::string unit(path);
    const std::filesystem::path folder = std::filesystem::path(dir_) / unit;

    std::optional<std::string> text = ReadBounded(folder / "advert.json", kMaxDescriptionBytes);
    if (!text) return Error(404, "No such advert unit");
    Json advert = Json::parse(*text, nullptr, false);
    auto malformed = [&] { return Error(500, "The advert of unit " + unit + " is malformed"); };
    if (!advert.is_object()) return malformed();
    // A missing key becomes null here and fails the type tests below, so absent and wrongly typed
    // fields end in the same 500.
    auto kind = advert.value("kind", Json()), title = advert.value("title", Json()),
         seconds = advert.value("seconds", Json()), picture = advert.value("picture", Json());
    // Each type test comes before the value is read as that type, so the order counts. Seconds may
    // be fractional, above 0 and up to 120 inclusive.
    if (!kind.is_string() || (kind != "interstitial" && kind != "rewarded") || !title.is_string() ||
        title.get_ref<const std::string&>().size() > 200 || !seconds.is_number() ||
        !(seconds.get<double>() > 0) || seconds.get<double>() > kLongestSeconds || !picture.is_string())
        return malformed();
    std::optional<std::string> type = PictureType(picture.get<std::string>());
    if (!type) return malformed();

    if (image) {
        std::shared_ptr<const std::string> bytes = PictureOf(unit, folder / picture.get<std::string>());
        if (!bytes) return Error(404, "The advert of unit " + unit + " has no picture");
        return {200, *type, {}, std::move(bytes)};
    }
    Json answer{{"unitId", unit},
                {"kind", kind},
                {"title", title},
                {"seconds", seconds},
                {"image", "/ads/" + unit + "/image"}};
    if (kind == "rewarded") {
        Json reward = advert.value("reward", Json());
        // An amount of 0 is accepted, a negative one is not.
        if (!reward.is_object() || !reward.value("type", Json()).is_string() ||
            !reward.value("amount", Json()).is_number() || !(reward["amount"].get<double>() >= 0))
            return malformed();
        answer["reward"] = {{"type", reward["type"]}, {"amount", reward["amount"]}};
    }
    if (std::optional<Refusal> refusal = TakeFill(std::string(device), kind == "rewarded", now))
        return Error(429, refusal->error, refusal->retryAfter);
    return {200, "application/json", answer.dump(), nullptr};
}

}  // namespace Morvane::server
