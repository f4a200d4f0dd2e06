/*
 * Keeps a colour in four bytes and derives new ones by replacing the alpha or multiplying
 * channels.
 */
#pragma once
// 32-bit colours, four bytes, as the game's palettes are written.
#include <cstdint>

namespace engine {

struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(const Color32&, const Color32&) = default;
    Color32 WithAlpha(float alpha) const {
        float v = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
        // Adding a half rounds to nearest: 255 at 0.5 is 127.5 and becomes 128.
        return {r, g, b, uint8_t(a * v + 0.5f)};
    }
    Color32 Multiply(const Color32& o) const {
        // 255 acts as one; fractions are dropped, so 200 * 128 / 255 gives 100.
        return {uint8_t(r * o.r / 255), uint8_t(g * o.g / 255), uint8_t(b * o.b / 255),
                uint8_t(a * o.a / 255)};
    }
};

namespace colors {
inline constexpr Color32 White{255, 255, 255, 255};
inline constexpr Color32 Black{0, 0, 0, 255};
inline constexpr Color32 Clear{0, 0, 0, 0};
}  // namespace colors

}  // namespace engine
