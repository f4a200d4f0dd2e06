#pragma once
// Adverts served from a folder the operator gives (--ads-dir): one sub-folder per advert unit, named
// by its unit id, holding advert.json and the picture it names:
//   {"kind": "interstitial" | "rewarded", "title": "...", "seconds": 5, "picture": "picture.png",
//    "reward": {"type": "coins", "amount": 10}}          (the reward for rewarded units only)
// GET /ads/<unit> answers the advert's description with the address of its picture; GET
// /ads/<unit>/image answers the picture. The files are looked at on every request, so the operator can
// change an advert without a restart; a picture is read again only when its file changed, and all the
// answers that send it share one copy.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Morvane::server {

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

    // `dir` empty: no adverts here.
    explicit AdvertCatalog(std::string dir) : dir_(std::move(dir)) {}

    // The answer to a GET of `path` (below /ads/).
    Answer Serve(std::string_view path);
    // Letters, digits, '-' and '_', 1 to 64 of them: a unit id never names anything outside its folder.
    static bool IsUnitId(std::string_view id);

private:
    struct Picture {
        std::filesystem::path file;
        std::filesystem::file_time_type written;
        uintmax_t size = 0;
        std::shared_ptr<const std::string> bytes;
    };

    // The picture of `unit` in `file`, from the copy kept while the file is unchanged.
    std::shared_ptr<const std::string> PictureOf(const std::string& unit, const std::filesystem::path& file);

    std::string dir_;
    std::unordered_map<std::string, Picture> pictures_;  // by unit: at most one each
};

}  // namespace Morvane::server
