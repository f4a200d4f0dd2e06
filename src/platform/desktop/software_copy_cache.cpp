#include "platform/desktop/software_copy_cache.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/log.h"

namespace engine {
namespace {

// The source pixels that make one output pixel along an axis, and how much each counts.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// Shrinking averages the source pixels each output pixel covers, by how much of it they cover, so
// thin lines keep their weight instead of flickering in and out; growing interpolates linearly
// between neighbours. Pixels past the cut repeat its edge.
std::vector<Taps> AxisTaps(int cutStart, int cutSize, int outSize) {
    const float scale = float(cutSize) / float(outSize);
    std::vector<Taps> taps(static_cast<size_t>(outSize));
    for (int o = 0; o < outSize; ++o) {
        const float centre = (float(o) + 0.5f) * scale;  // in the cut's pixels
        const float reach = scale > 1 ? scale / 2 : 1;
        const int lo = int(std::floor(centre - reach)), hi = int(std::ceil(centre + reach));
        Taps& t = taps[size_t(o)];
        t.first = std::clamp(lo, 0, cutSize - 1);
        const int last = std::clamp(hi, 0, cutSize - 1);
        t.weights.assign(size_t(last - t.first + 1), 0.f);
        float total = 0;
        for (int i = lo; i <= hi; ++i) {
            const float w = scale > 1
                                ? std::min(float(i + 1), centre + reach) - std::max(float(i), centre - reach)
                                : 1 - std::fabs(float(i) + 0.5f - centre);
            if (w <= 0) continue;
            t.weights[size_t(std::clamp(i, 0, cutSize - 1) - t.first)] += w;
            total += w;
        }
        for (float& w : t.weights) w /= total;
        t.first += cutStart;
    }
    return taps;
}

size_t Bytes(int width, int height) {
    return size_t(width) * size_t(height) * 4;
}

// What an entry costs besides its pixels (SDL's texture and surface, the list and index nodes).
constexpr size_t kEntryOverhead = 1024;

uint32_t Pack(SDL_Color c) {
    return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
}

uint32_t Argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

size_t SoftwareCopyCache::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<uint64_t>{}(k.id);
    for (int v : {k.x, k.y, k.w, k.h, k.width, k.height, int(k.tint), k.radius})
        h = h * 1000003u ^ std::hash<int>{}(v);
    return h;
}

template <class Value>
Value* SoftwareCopyCache::Lru<Value>::Find(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->value;
}

template <class Value>
Value& SoftwareCopyCache::Lru<Value>::Add(const Key& key, Value value, size_t bytes) {
    bytes += kEntryOverhead;  // so many tiny entries count too
    // The newest entry stays even when it alone is over the budget: it is about to be drawn.
    while (!items_.empty() && bytes_ + bytes > maxBytes_) {
        bytes_ -= items_.back().bytes;
        index_.erase(items_.back().key);
        items_.pop_back();
    }
    items_.push_front(Item{key, std::move(value), bytes});
    bytes_ += bytes;
    index_[key] = items_.begin();
    return items_.front().value;
}

// Resampled in premultiplied alpha, so transparent pixels lend no colour to the edges they touch.
const std::vector<uint8_t>& SoftwareCopyCache::Resampled(const Source& source, const SDL_Rect& cut, int width,
                                                         int height) {
    const Key key{source.id, cut.x, cut.y, cut.w, cut.h, width, height, 0};
    if (const std::vector<uint8_t>* found = resampled_.Find(key)) return *found;

    const std::vector<Taps> columns = AxisTaps(cut.x, cut.w, width), rows = AxisTaps(cut.y, cut.h, height);
    // Across first: every row of the cut at the output width.
    std::vector<float> across(size_t(cut.h) * size_t(width) * 4);
    for (int y = 0; y < cut.h; ++y) {
        const uint8_t* line = source.rgba + size_t(cut.y + y) * size_t(source.pitch);
        float* out = &across[size_t(y) * size_t(width) * 4];
        for (const Taps& t : columns) {
            float r = 0, g = 0, b = 0, a = 0;
            const uint8_t* p = line + size_t(t.first) * 4;
            for (float w : t.weights) {
                const float wa = w * float(p[3]);
                r += wa * float(p[0]);
                g += wa * float(p[1]);
                b += wa * float(p[2]);
                a += wa;
                p += 4;
            }
            *out++ = r, *out++ = g, *out++ = b, *out++ = a;
        }
    }
    std::vector<uint8_t> pixels(Bytes(width, height));
    uint8_t* out = pixels.data();
    for (const Taps& t : rows) {
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            const float* p = &across[(size_t(t.first - cut.y) * size_t(width) + size_t(x)) * 4];
            for (float w : t.weights) {
                r += w * p[0], g += w * p[1], b += w * p[2], a += w * p[3];
                p += size_t(width) * 4;
            }
            const float unpremultiply = a > 0 ? 1 / a : 0;
            *out++ = uint8_t(std::clamp(std::lround(r * unpremultiply), 0l, 255l));
            *out++ = uint8_t(std::clamp(std::lround(g * unpremultiply), 0l, 255l));
            *out++ = uint8_t(std::clamp(std::lround(b * unpremultiply), 0l, 255l));
            *out++ = uint8_t(std::clamp(std::lround(a), 0l, 255l));
        }
    }
    return resampled_.Add(key, std::move(pixels), Bytes(width, height));
}

SDL_Texture* SoftwareCopyCache::Get(const Source& source, const SDL_Rect& cut, int width, int height,
                                    SDL_Color tint, int radius) {
    if (width <= 0 || height <= 0 || cut.w <= 0 || cut.h <= 0) return nullptr;
    radius = std::clamp(radius, 0, std::min(width, height) / 2);
    const Key key{source.id, cut.x, cut.y, cut.w, cut.h, width, height, Pack(tint), radius};
    if (auto* found = textures_.Find(key)) return found->get();

    // A cut drawn at its own size needs no resampling.
    const uint8_t* pixels = nullptr;
    size_t pitch = Bytes(width, 1);
    if (width == cut.w && height == cut.h) {
        pixels = source.rgba + size_t(cut.y) * size_t(source.pitch) + size_t(cut.x) * 4;
        pitch = size_t(source.pitch);
    } else {
        pixels = Resampled(source, cut, width, height).data();
    }
    // Tinted with the same arithmetic as SDL's modulated blits.
    prepared_.resize(size_t(width) * size_t(height));
    uint32_t* out = prepared_.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = pixels + size_t(y) * pitch;
        for (int x = 0; x < width; ++x, p += 4)
            *out++ = Argb(uint32_t(p[0]) * tint.r / 255, uint32_t(p[1]) * tint.g / 255,
                          uint32_t(p[2]) * tint.b / 255, uint32_t(p[3]) * tint.a / 255);
    }
    CutCorners(width, height, radius);
    return Upload(key, width, height);
}

SDL_Texture* SoftwareCopyCache::GetRoundedRect(int width, int height, int radius, SDL_Color color) {
    if (width <= 0 || height <= 0) return nullptr;
    radius = std::clamp(radius, 0, std::min(width, height) / 2);
    const Key key{kShapeId, radius, 0, 0, 0, width, height, Pack(color)};
    if (auto* found = textures_.Find(key)) return found->get();

    if (radius == 0) {
        // One alpha over every pixel (a dialog's dimmed cover): SDL blends that from a texture without
        // an alpha channel, by its alpha modulation, about three times as fast as per-pixel alpha.
        prepared_.assign(size_t(width) * size_t(height), Argb(color.r, color.g, color.b, 255));
        SDL_Texture* plain = Upload(key, width, height, SDL_PIXELFORMAT_RGB888);
        if (plain) SDL_SetTextureAlphaMod(plain, color.a);
        return plain;
    }
    const uint32_t inside = Argb(color.r, color.g, color.b, color.a);
    prepared_.assign(size_t(width) * size_t(height), inside);
    CutCorners(width, height, radius);
    return Upload(key, width, height);
}

void SoftwareCopyCache::CutCorners(int width, int height, int radius) {
    for (int row = 0; row < radius; ++row) {
        const int inset = CornerInset(radius, row);
        for (int y : {row, height - 1 - row})
            for (int x = 0; x < inset; ++x) {
                prepared_[size_t(y) * size_t(width) + size_t(x)] = 0;
                prepared_[size_t(y) * size_t(width) + size_t(width - 1 - x)] = 0;
            }
    }
}

int SoftwareCopyCache::CornerInset(int radius, int row) {
    const float dy = float(radius) - (float(row) + 0.5f);
    const float inset = float(radius) - std::sqrt(float(radius * radius) - dy * dy);
    return int(std::ceil(inset - 0.5f));
}

SDL_Texture* SoftwareCopyCache::Upload(const Key& key, int width, int height, uint32_t format) {
    std::unique_ptr<SDL_Texture, TextureDeleter> texture(
        SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, width, height));
    if (!texture || SDL_UpdateTexture(texture.get(), nullptr, prepared_.data(), width * 4) != 0) {
        // Kept as empty, so it is reported once, not every frame.
        Log::Warning("A picture could not be prepared (" + std::to_string(width) + "x" +
                     std::to_string(height) + "): " + SDL_GetError());
        texture.reset();
    } else {
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    }
    return textures_.Add(key, std::move(texture), Bytes(width, height)).get();
}

}  // namespace engine
