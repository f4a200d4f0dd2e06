/*
 * Renders text runs once and hands out the kept result. entries_ finds a run by its key, while
 * recent_ orders the same keys by use; each entry holds its place in that list, so the two must
 * change together. The cache keeps ownership of what Get returns, and the pointers last until the
 * run is evicted.
 */
#include "platform/desktop/text_texture_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/core/log.h"

namespace engine {

TextTextureCache::~TextTextureCache() {
    for (auto& [key, entry] : entries_) Release(entry);
}

void TextTextureCache::Release(Entry& entry) {
    if (entry.rendered.texture) SDL_DestroyTexture(entry.rendered.texture);
    SDL_FreeSurface(entry.rendered.pixels);
}

TextTextureCache::Rendered TextTextureCache::Get(const std::string& text, int pixelSize, bool bold) {
    if (text.empty() || pixelSize <= 0) return {};
    key_.assign(text);
    // The marker byte also parts text from size: "A1" at 2 and "A" at 12 would otherwise share a
    // key.
    key_ += bold ? '\x02' : '\x01';
    key_ += std::to_string(pixelSize);
    if (auto it = entries_.find(key_); it != entries_.end()) {
        // Splicing moves the node without invalidating the stored iterator.
        recent_.splice(recent_.begin(), recent_, it->second.use);
        return it->second.rendered;
    }

    Rendered rendered;
    if (TTF_Font* font = fonts_.Get(float(pixelSize), bold)) {
        if (SDL_Surface* surface =
                TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255})) {
            rendered.texture = SDL_CreateTextureFromSurface(renderer_, surface);
            rendered.width = surface->w;
            rendered.height = surface->h;
            rendered.serial = ++rendered_;
            if (keepPixels_) rendered.pixels = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(surface);
            if (rendered.texture) SDL_SetTextureBlendMode(rendered.texture, SDL_BLENDMODE_BLEND);
        }
        // A failed run is remembered as empty, so it is reported once, not every frame.
        if (!rendered.texture)
            Log::Warning("Text could not be drawn: \"" + text + "\" (" + SDL_GetError() + ")");
    }

    // Room is made before adding, so the count never passes kMaxEntries.
    if (entries_.size() >= kMaxEntries) {
        auto oldest = entries_.find(recent_.back());
        Release(oldest->second);
        entries_.erase(oldest);
        recent_.pop_back();
    }
    recent_.push_front(key_);
    entries_.emplace(key_, Entry{rendered, recent_.begin()});
    return rendered;
}

}  // namespace engine
