/*
 * Keeps one SDL texture per engine texture, found by the engine texture's address. Get uploads
 * when the owner or version differs from what the entry recorded and stamps the entry with the
 * frame; Sweep uses that stamp to drop idle entries. Both must be given the same frame counter.
 */
#include "platform/desktop/sprite_texture_cache.h"

#include <SDL.h>

#include "platform/core/log.h"

namespace engine {

// The renderer must still exist here, since SDL_DestroyRenderer frees its textures itself.
SpriteTextureCache::~SpriteTextureCache() {
    for (auto& [key, entry] : entries_)
        if (entry.texture) SDL_DestroyTexture(entry.texture);
}

SpriteTextureCache::Uploaded SpriteTextureCache::Get(const std::shared_ptr<Texture>& texture,
                                                     uint64_t frame) {
    if (!texture || texture->width <= 0 || texture->height <= 0 ||
        texture->rgba.size() < size_t(texture->width) * size_t(texture->height) * 4)
        return {};
    // A new entry has an empty source, which counts as expired, so it takes the upload path below.
    Entry& entry = entries_[texture.get()];
    // A dead owner means the address was reused by a new texture: start over.
    bool same =
        !entry.source.expired() && !entry.source.owner_before(texture) && !texture.owner_before(entry.source);
    if (!same || entry.version != texture->version) {
        entry.source = texture;
        entry.version = texture->version;
        entry.serial = ++uploads_;
        // A failed upload is not retried until the pixels change, so it is reported once.
        if (!Upload(*texture, entry) && entry.texture) {
            SDL_DestroyTexture(entry.texture);
            entry.texture = nullptr;
        }
    }
    entry.lastUsed = frame;
    return {entry.texture, entry.serial};
}

void SpriteTextureCache::Sweep(uint64_t frame) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = it->second;
        // With lastUsed 100 an entry stays at frame 700 and goes at 701. The subtraction is
        // unsigned: a frame earlier than lastUsed would wrap to a huge number and release the
        // entry.
        if (e.source.expired() || frame - e.lastUsed > kIdleFrames) {
            if (e.texture) SDL_DestroyTexture(e.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

bool SpriteTextureCache::Upload(const Texture& source, Entry& entry) {
    // A texture's size is fixed at creation, so only new pixels of the same size can reuse it.
    if (entry.texture && (entry.width != source.width || entry.height != source.height)) {
        SDL_DestroyTexture(entry.texture);
        entry.texture = nullptr;
    }
    if (!entry.texture) {
        entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                          source.width, source.height);
        if (!entry.texture) {
            Log::Warning("Texture could not be uploaded (" + std::to_string(source.width) + "x" +
                         std::to_string(source.height) + "): " + SDL_GetError());
            return false;
        }
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        entry.width = source.width;
        entry.height = source.height;
    }
    if (SDL_UpdateTexture(entry.texture, nullptr, source.rgba.data(), source.width * 4) != 0) {
        Log::Warning(std::string("Texture pixels could not be uploaded: ") + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
