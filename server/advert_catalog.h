#pragma once
// Adverts served from a folder the operator gives (--ads-dir): one sub-folder per advert unit, named
// by its unit id, holding advert.json and the picture it names:
//   {"kind": "interstitial" | "rewarded", "title": "...", "seconds": 5, "picture": "picture.png",
//    "reward": {"type": "coins", "amount": 10}}          (the reward for rewarded units only)
// GET /ads/<unit> answers the advert's description with the address of its picture; GET
// /ads/<unit>/image answers the picture. The files are read on every request, so the operator can
// change an advert without a restart.
#include <string>
#include <string_view>

namespace Morvane::server {

class AdvertCatalog {
public:
    static constexpr size_t kMaxDescriptionBytes = 16 * 1024;
    static constexpr size_t kMaxPictureBytes = 4u << 20;
    static constexpr double kLongestSeconds = 120;

    struct Answer {
        int status = 404;
        std::string contentType = "application/json";
        std::string body;
    };

    // `dir` empty: no adverts here.
    explicit AdvertCatalog(std::string dir) : dir_(std::move(dir)) {}

    // The answer to a GET of `path` (below /ads/).
    Answer Serve(std::string_view path) const;
    // Letters, digits, '-' and '_', 1 to 64 of them: a unit id never names anything outside its folder.
    static bool IsUnitId(std::string_view id);

private:
    std::string dir_;
};

}  // namespace Morvane::server
