#pragma once
// SoftwareCopyCache: pictures made ready for SDL's software renderer, which blits a copy many times
// faster when it is 1:1 and unmodulated than when it scales or tints, and blits a translucent
// texture faster than it blends a fill. An entry is a cut of a source, resampled to the exact pixel
// size it is drawn at and tinted, or a translucent rounded rectangle; textures are ARGB8888, the
// format the blitter does fastest. The resampled pixels are kept apart from the tinted textures, so
// a fade or colour animation only re-tints. Both are least recently used first out once they hold
// more than their byte budget.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class SoftwareCopyCache {
public:
    static constexpr size_t kMaxTextureBytes = size_t(32) << 20;
    static constexpr size_t kMaxResampledBytes = size_t(16) << 20;
    static constexpr uint64_t kShapeId = 0;

    // RGBA32 pixels, rows top to bottom. `id` names these exact pixels: a new id for new contents,
    // never kShapeId.
    struct Source {
        uint64_t id = 0;
        const uint8_t* rgba = nullptr;
        int width = 0, height = 0, pitch = 0;
    };

    explicit SoftwareCopyCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    SoftwareCopyCache(const SoftwareCopyCache&) = delete;
    SoftwareCopyCache& operator=(const SoftwareCopyCache&) = delete;

    // A texture of `cut` (inside the source) at width × height pixels, multiplied by `tint` as
    // SDL's colour and alpha modulation would, its corners cut round as GetRoundedRect cuts them when
    // `radius` is above 0; null when it could not be made.
    SDL_Texture* Get(const Source& source, const SDL_Rect& cut, int width, int height, SDL_Color tint,
                     int radius = 0);
    // A rectangle of one colour with corners of `radius` pixels cut where pixel centres leave the
    // corner circles; null when it could not be made.
    SDL_Texture* GetRoundedRect(int width, int height, int radius, SDL_Color color);
    // How many pixels a corner of `radius` leaves bare in row `row` (0 the outermost) of its side.
    static int CornerInset(int radius, int row);

private:
    struct Key {
        uint64_t id;
        int x, y, w, h, width, height;
        uint32_t tint;  // 0 in the resampled pixels' keys
        int radius = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };

    // Values kept by key, most recently used first, trimmed to a byte budget.
    template <class Value>
    class Lru {
    public:
        explicit Lru(size_t maxBytes) : maxBytes_(maxBytes) {}
        Value* Find(const Key& key);
        Value& Add(const Key& key, Value value, size_t bytes);

    private:
        struct Item {
            Key key;
            Value value;
            size_t bytes;
        };
        size_t maxBytes_, bytes_ = 0;
        std::list<Item> items_;
        std::unordered_map<Key, typename std::list<Item>::iterator, KeyHash> index_;
    };

    // Makes a texture of prepared_ (width × height, ARGB8888 unless told otherwise) and keeps it under
    // `key`.
    SDL_Texture* Upload(const Key& key, int width, int height, uint32_t format = SDL_PIXELFORMAT_ARGB8888);
    // Clears the pixels of prepared_ (width × height) outside corners of `radius`.
    void CutCorners(int width, int height, int radius);
    const std::vector<uint8_t>& Resampled(const Source& source, const SDL_Rect& cut, int width, int height);

    SDL_Renderer* renderer_;
    Lru<std::vector<uint8_t>> resampled_{kMaxResampledBytes};
    Lru<std::unique_ptr<SDL_Texture, TextureDeleter>> textures_{kMaxTextureBytes};
    std::vector<uint32_t> prepared_;
};

}  // namespace engine
