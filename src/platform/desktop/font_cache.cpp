/*
 * Hands out open SDL_ttf faces by rounded size and weight, closing the least recently used when
 * full. Open should run first, since it decides whether bold comes from the regular file. The map
 * and the recency list hold the same keys, and a returned face belongs to the cache: a later Get
 * may close it.
 */
#include "platform/desktop/font_cache.h"

#include <SDL_ttf.h>

#include <cmath>

#include "platform/core/log.h"

namespace engine {

FontCache::FontCache(std::string regularPath, std::string boldPath)
    : regularPath_(std::move(regularPath)), boldPath_(std::move(boldPath)) {}

FontCache::~FontCache() {
    for (auto& [key, entry] : fonts_) TTF_CloseFont(entry.font);
}

bool FontCache::Open(std::string* error) {
    TTF_Font* regular = TTF_OpenFont(regularPath_.c_str(), 16);
    if (!regular) {
        if (error) *error = regularPath_ + ": " + TTF_GetError();
        return false;
    }
    TTF_CloseFont(regular);
    if (TTF_Font* bold = TTF_OpenFont(boldPath_.c_str(), 16)) {
        TTF_CloseFont(bold);
    } else {
        Log::Warning("Bold font missing (" + boldPath_ + "), drawing bold text in a synthetic style");
        boldFromRegular_ = true;
    }
    return true;
}

TTF_Font* FontCache::Get(float pixelSize, bool bold) {
    int size = std::max(1, int(std::lround(pixelSize)));
    uint32_t key = Key(size, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        // splice moves the node without invalidating the iterator stored in the entry.
        recent_.splice(recent_.begin(), recent_, it->second.use);
        return it->second.font;
    }
    bool synthetic = bold && boldFromRegular_;
    TTF_Font* font = TTF_OpenFont((bold && !synthetic ? boldPath_ : regularPath_).c_str(), size);
    if (!font) return nullptr;
    // The style sticks to the face; the bold bit in the key (size 16 gives 32 regular, 33 bold)
    // keeps regular text on a face of its own.
    if (synthetic) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    if (fonts_.size() >= kMaxSizes) {
        uint32_t oldest = recent_.back();
        recent_.pop_back();
        TTF_CloseFont(fonts_[oldest].font);
        fonts_.erase(oldest);
    }
    recent_.push_front(key);
    fonts_[key] = {font, recent_.begin()};
    return font;
}

}  // namespace engine
