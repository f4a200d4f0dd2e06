#pragma once
// TextTextureCache: rendered text runs kept as textures, keyed by (text, pixel size, bold). Runs are
// rendered in white and tinted when drawn, so a colour or fade animation reuses one texture. The
// least recently drawn go when more than kMaxEntries are kept. For a software renderer the runs'
// pixels are kept too, so they can be tinted ahead of drawing.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "platform/desktop/font_cache.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace engine {

class TextTextureCache {
public:
    static constexpr size_t kMaxEntries = 512;

    struct Rendered {
        SDL_Texture* texture = nullptr;  // null: nothing to draw (empty text, no font)
        int width = 0, height = 0;
        SDL_Surface* pixels = nullptr;  // RGBA32, when kept
        uint64_t serial = 0;            // names the run's pixels
    };

    TextTextureCache(SDL_Renderer* renderer, FontCache& fonts, bool keepPixels = false)
        : renderer_(renderer), fonts_(fonts), keepPixels_(keepPixels) {}
    ~TextTextureCache();
    TextTextureCache(const TextTextureCache&) = delete;
    TextTextureCache& operator=(const TextTextureCache&) = delete;

    Rendered Get(const std::string& text, int pixelSize, bool bold);

private:
    struct Entry {
        Rendered rendered;
        std::list<std::string>::iterator use;
    };

    void Release(Entry& entry);

    SDL_Renderer* renderer_;
    FontCache& fonts_;
    bool keepPixels_;
    uint64_t rendered_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recent_;  // keys, most recently drawn first
    std::string key_;
};

}  // namespace engine
