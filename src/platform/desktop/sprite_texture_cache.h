#pragma once
// SpriteTextureCache: engine textures uploaded to the renderer when first drawn and again when their
// `version` changes. Entries watch their texture weakly, so a freed texture (even one whose address
// is reused) is never shown; entries unused for a while are released by Sweep.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/ui/sprite.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class SpriteTextureCache {
public:
    static constexpr uint64_t kIdleFrames = 600;

    struct Uploaded {
        SDL_Texture* texture = nullptr;  // null for an empty or malformed texture
        uint64_t serial = 0;             // new with every upload: names the pixels it holds
    };

    explicit SpriteTextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SpriteTextureCache();
    SpriteTextureCache(const SpriteTextureCache&) = delete;
    SpriteTextureCache& operator=(const SpriteTextureCache&) = delete;

    // The renderer's texture for this picture, up to date.
    Uploaded Get(const std::shared_ptr<Texture>& texture, uint64_t frame);
    // Releases entries whose texture is gone or that were not drawn for kIdleFrames.
    void Sweep(uint64_t frame);

private:
    struct Entry {
        std::weak_ptr<Texture> source;
        SDL_Texture* texture = nullptr;
        uint64_t version = 0;
        uint64_t serial = 0;
        int width = 0, height = 0;
        uint64_t lastUsed = 0;
    };
    bool Upload(const Texture& source, Entry& entry);

    SDL_Renderer* renderer_;
    std::unordered_map<const Texture*, Entry> entries_;
    uint64_t uploads_ = 0;
};

}  // namespace engine
