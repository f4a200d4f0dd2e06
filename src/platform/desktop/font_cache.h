#pragma once
// FontCache: the regular and bold faces opened once per pixel size, shared by text measuring and
// drawing so wrapping matches what is drawn. Sizes in use stay open; the least recently used go
// when more than kMaxSizes are open (best-fit labels try many sizes).
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class FontCache {
public:
    static constexpr size_t kMaxSizes = 48;

    // Opens nothing yet; Open checks the files. TTF_Init must have run.
    FontCache(std::string regularPath, std::string boldPath);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Checks that the regular face opens, with the reason in `error` when not. A missing bold face
    // falls back to the regular face drawn in a synthetic bold style.
    bool Open(std::string* error);

    // The face for this pixel size (rounded, at least 1); null only when the file can't be read.
    TTF_Font* Get(float pixelSize, bool bold);

private:
    struct Entry {
        TTF_Font* font;
        std::list<uint32_t>::iterator use;
    };
    static uint32_t Key(int size, bool bold) { return uint32_t(size) << 1 | (bold ? 1u : 0u); }

    std::string regularPath_, boldPath_;
    bool boldFromRegular_ = false;
    std::unordered_map<uint32_t, Entry> fonts_;
    std::list<uint32_t> recent_;  // most recently used first
};

}  // namespace engine
