#pragma once
// Adverts served from a folder the operator gives (--ads-dir): one sub-folder per advert unit, named
// by its unit id, holding advert.json and the picture it names:
//   {"kind": "interstitial" | "rewarded", "title": "...", "seconds": 5, "picture": "picture.png",
//    "reward": {"type": "coins", "amount": 10}}          (the reward for rewarded units only)
// GET /ads/<unit> answers the advert's description with the address of its picture; GET
// /ads/<unit>/image answers the picture. The files are looked at on every request, so the operator can
// change an advert without a restart; a picture is read again only when its file changed, and all the
// answers that send it share one copy. Like a real network it does not fill every request: a device
// gets so many rewarded videos an hour and an interstitial at most so often (429 "No fill: ...", with
// "retryAfter": the whole seconds until that device's next fill of the kind).
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Morvane::server {

// How often one device is filled; 0 lifts either limit.
struct AdvertFill {
    int rewardedPerHour = 5;
    int interstitialGapSeconds = 180;
};

class AdvertCatalog {
public:
    static constexpr size_t kMaxDescriptionBytes = 16 * 1024;
    static constexpr size_t kMaxPictureBytes = 4u << 20;
    static constexpr double kLongestSeconds = 120;

    struct Answer {
        int status = 404;
        std::string contentType = "application/json";
        std::string body;                            // empty for a picture
        std::shared_ptr<const std::string> picture;  // a picture's bytes, shared
    };

    using Clock = std::chrono::steady_clock;

    using Fill = AdvertFill;
    // Devices followed at once; beyond it (after forgetting those with nothing left to count) a new
    // device is not filled, so no flood of made-up ids can grow the server without bound.
    static constexpr size_t kMaxDevices = 100000;

    // `dir` empty: no adverts here.
    explicit AdvertCatalog(std::string dir, Fill fill = {}) : dir_(std::move(dir)), fill_(fill) {}

    // The answer to a GET of `path` (below /ads/) from `device` (the app's ?device=, checked by the
    // caller; empty: a request that names none, and all of those share one allowance) at `now`. A description
    // served counts as a fill for the device; its picture does not.
    Answer Serve(std::string_view path, std::string_view device = {}, Clock::time_point now = Clock::now());
    // Letters, digits, '-' and '_', 1 to 64 of them: a unit id never names anything outside its folder.
    static bool IsUnitId(std::string_view id);

private:
    struct Picture {
        std::filesystem::path file;
        std::filesystem::file_time_type written;
        uintmax_t size = 0;
        std::shared_ptr<const std::string> bytes;
    };
    struct DeviceFills {
        std::deque<Clock::time_point> rewarded;  // the fills of the last hour, oldest first
        std::optional<Clock::time_point> interstitial;
    };

    // The picture of `unit` in `file`, from the copy kept while the file is unchanged.
    std::shared_ptr<const std::string> PictureOf(const std::string& unit, const std::filesystem::path& file);
    struct Refusal {
        std::string error;
        std::optional<long long> retryAfter;  // seconds until a fill, when the server can tell
    };
    // The refusal of a fill of this kind now, or nothing (and the fill counted).
    std::optional<Refusal> TakeFill(const std::string& device, bool rewarded, Clock::time_point now);
    void Forget(Clock::time_point now);

    std::string dir_;
    std::unordered_map<std::string, Picture> pictures_;  // by unit: at most one each
    Fill fill_;
    std::mutex mutex_;
    std::unordered_map<std::string, DeviceFills> devices_;
};

}  // namespace Morvane::server
