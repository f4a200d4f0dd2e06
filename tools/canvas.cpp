/*
 * Turns filled shapes into PNG pictures: geometry helpers build outlines in picture pixels, and
 * the fill methods scale them by `oversample` and rasterise them into one large RGBA surface. The
 * software renderer draws into that surface, so the fill calls and the pixel loops of Draw, ClipTo
 * and SavePng work on the same bytes. A caller fills shapes, cuts or blends layers sample by
 * sample, and saves last, when each block of samples is averaged into one pixel. Draw and ClipTo
 * index the other canvas with this one's coordinates, so both need the same size and `oversample`.
 */
#include "canvas.h"

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace Morvane::Assets {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// SDL_PIXELFORMAT_RGBA32 stores r, g, b, a as bytes in that order on any machine. Rows are stepped
// by pitch, which may be larger than 4 * width. x and y count samples, not picture pixels, and
// must lie inside the surface.
std::uint8_t* PixelAt(SDL_Surface* s, int x, int y) {
    return static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
}

}  // namespace

Polygon EllipseShape(Point centre, float rx, float ry, float rotation, int segments) {
    Polygon shape;
    const float c = std::cos(rotation), s = std::sin(rotation);
    // The start point is not repeated at the end, because the polygon fill closes the outline
    // itself. The radii apply along the ellipse's own axes before the turn; with y downwards a
    // positive rotation looks clockwise.
    for (int i = 0; i < segments; ++i) {
        const float t = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        const float x = rx * std::cos(t), y = ry * std::sin(t);
        shape.push_back({centre.x + x * c - y * s, centre.y + x * s + y * c});
    }
    return shape;
}

Polygon ArcBand(Point centre, float radius, float width, float from, float to, int segments) {
    Polygon shape;
    const float outer = radius + width / 2.0f, inner = radius - width / 2.0f;
    for (int i = 0; i <= segments; ++i) {
        const float t = from + (to - from) * static_cast<float>(i) / static_cast<float>(segments);
        shape.push_back({centre.x + outer * std::cos(t), centre.y + outer * std::sin(t)});
    }
    // The inner edge is walked backwards so that the outline stays one loop; walked forwards, the
    // two edges would be joined by crossing lines.
    for (int i = segments; i >= 0; --i) {
        const float t = from + (to - from) * static_cast<float>(i) / static_cast<float>(segments);
        shape.push_back({centre.x + inner * std::cos(t), centre.y + inner * std::sin(t)});
    }
    return shape;
}

Polygon LineShape(Point a, Point b, float width) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The floor keeps the division defined when a and b coincide. All four corners then fall on a,
    // and FillLine still shows a dot from its round caps.
    const float length = std::max(std::hypot(dx, dy), 1e-6f);
    const float nx = -dy / length * width / 2.0f, ny = dx / length * width / 2.0f;
    return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

Polygon Place(const Polygon& unit, Point centre, float scale, float rotation) {
    const float c = std::cos(rotation), s = std::sin(rotation);
    Polygon shape;
    shape.reserve(unit.size());
    for (const Point& p : unit) {
        shape.push_back({centre.x + scale * (p.x * c - p.y * s), centre.y + scale * (p.x * s + p.y * c)});
    }
    return shape;
}

Rgba Mix(Rgba a, Rgba b, float t) {
    // t = 0 gives x and t = 1 gives y: 30 and 244 at 0.10 give 51.4, stored as 51. t is not
    // clamped, so callers keep it within 0..1 to stay in byte range.
    auto lerp = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(
            std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
    };
    return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

Canvas::Canvas(int width, int height, int oversample) : width(width), height(height), oversample(oversample) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, width * oversample, height * oversample, 32,
                                             SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        renderer = SDL_CreateSoftwareRenderer(surface);
    }
    // The renderer stays null when the surface could not be made, so this one test catches both
    // failures.
    if (renderer == nullptr) {
        throw std::runtime_error(std::string("cannot create a drawing surface: ") + SDL_GetError());
    }
    SDL_FillRect(surface, nullptr, 0);
}

Canvas::~Canvas() {
    if (renderer != nullptr) {
        // The renderer draws into the surface, so it goes first.
        SDL_DestroyRenderer(renderer);
    }
    SDL_FreeSurface(surface);
}

void Canvas::FillPolygon(const Polygon& shape, Rgba colour) {
    std::vector<Sint16> xs, ys;
    xs.reserve(shape.size());
    ys.reserve(shape.size());
    const float k = static_cast<float>(oversample);
    for (const Point& p : shape) {
        // Coordinates snap to the sample grid, so at an oversample of 8 a shape can sit at eighths
        // of a pixel. The scaled values must fit 16 bits, which limits width * oversample to
        // 32767.
        xs.push_back(static_cast<Sint16>(std::lround(p.x * k)));
        ys.push_back(static_cast<Sint16>(std::lround(p.y * k)));
    }
    filledPolygonRGBA(renderer, xs.data(), ys.data(), static_cast<int>(shape.size()), colour.r, colour.g,
                      colour.b, colour.a);
}

void Canvas::FillEllipse(Point centre, float rx, float ry, Rgba colour, float rotation) {
    FillPolygon(EllipseShape(centre, rx, ry, rotation), colour);
}

void Canvas::FillLine(Point a, Point b, float width, Rgba colour) {
    FillPolygon(LineShape(a, b, width), colour);
    FillEllipse(a, width / 2.0f, width / 2.0f, colour);
    FillEllipse(b, width / 2.0f, width / 2.0f, colour);
}

void Canvas::FillArc(Point centre, float radius, float width, float from, float to, Rgba colour) {
    FillPolygon(ArcBand(centre, radius, width, from, to), colour);
    // The caps sit on the middle line of the band, at `radius`, so half the width covers each cut
    // end exactly.
    const float cap = width / 2.0f;
    FillEllipse({centre.x + radius * std::cos(from), centre.y + radius * std::sin(from)}, cap, cap, colour);
    FillEllipse({centre.x + radius * std::cos(to), centre.y + radius * std::sin(to)}, cap, cap, colour);
}

void Canvas::FillRoundedRect(float x, float y, float w, float h, float radius, Rgba top, Rgba bottom) {
    const float k = static_cast<float>(oversample);
    const int y0 = static_cast<int>(std::lround(y * k)), y1 = static_cast<int>(std::lround((y + h) * k));
    const float r = radius * k, left = x * k, right = (x + w) * k;
    for (int row = y0; row < y1; ++row) {
        // Rows are measured at their middle. For y = 4, radius 32 and oversample 8 the first row
        // is 32, `into` is 255.5 of 256 and the inset is about 240 samples; between the corner
        // bands it is 0.
        const float cy = static_cast<float>(row) + 0.5f;
        // Distance into a corner band decides how far the row is pulled in.
        const float into = std::max({0.0f, (y * k + r) - cy, cy - ((y + h) * k - r)});
        const float inset = into > 0.0f ? r - std::sqrt(std::max(0.0f, r * r - into * into)) : 0.0f;
        const Rgba c = Mix(top, bottom, (cy - y0) / std::max(1.0f, static_cast<float>(y1 - y0)));
        // hlineRGBA includes both end columns, hence the -1 on the right.
        hlineRGBA(renderer, static_cast<Sint16>(std::lround(left + inset)),
                  static_cast<Sint16>(std::lround(right - inset) - 1), static_cast<Sint16>(row), c.r, c.g,
                  c.b, c.a);
    }
}

void Canvas::Draw(const Canvas& layer, float opacity) {
    const float k = std::clamp(opacity, 0.0f, 1.0f) / 255.0f;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            const std::uint8_t* src = PixelAt(layer.surface, x, y);
            std::uint8_t* dst = PixelAt(surface, x, y);
            const float sa = src[3] * k, da = dst[3] / 255.0f;
            // Source-over with straight alpha. At opacity 0.2, a solid layer sample over an empty
            // one gives alpha 51 and the layer's own colour undiluted; over a solid one it gives
            // 20% layer and 80% picture.
            const float oa = sa + da * (1.0f - sa);
            // Both samples are empty here, and the division by oa below would have no meaning.
            if (oa <= 0.0f) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                dst[c] =
                    static_cast<std::uint8_t>(std::lround((src[c] * sa + dst[c] * da * (1.0f - sa)) / oa));
            }
            dst[3] = static_cast<std::uint8_t>(std::lround(oa * 255.0f));
        }
    }
}

void Canvas::ClipTo(const Canvas& mask) {
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            std::uint8_t* p = PixelAt(surface, x, y);
            // Only alpha changes. The colour left under alpha 0 does no harm, since Draw and
            // SavePng weight colour by alpha.
            p[3] = static_cast<std::uint8_t>(p[3] * PixelAt(mask.surface, x, y)[3] / 255);
        }
    }
}

bool Canvas::SavePng(const std::string& path) const {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (out == nullptr) {
        std::fprintf(stderr, "make_assets: %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    // Colours are averaged weighted by their cover, so transparent samples do not darken the edges.
    const int n = oversample * oversample;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            long sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < oversample; ++sy) {
                for (int sx = 0; sx < oversample; ++sx) {
                    const std::uint8_t* p = PixelAt(surface, x * oversample + sx, y * oversample + sy);
                    for (int c = 0; c < 3; ++c) {
                        // With oversample 2, one solid red sample and three empty ones give sum[0]
                        // = 65025 and sum[3] = 255, so the pixel keeps red 255 with alpha 64. A
                        // plain average would give red 64.
                        sum[c] += static_cast<long>(p[c]) * p[3];
                    }
                    sum[3] += p[3];
                }
            }
            std::uint8_t* q = PixelAt(out, x, y);
            for (int c = 0; c < 3; ++c) {
                // Adding half the divisor rounds to nearest. A pixel with no cover at all would
                // divide by zero, so it becomes black with alpha 0.
                q[c] = sum[3] > 0 ? static_cast<std::uint8_t>((sum[c] + sum[3] / 2) / sum[3]) : 0;
            }
            q[3] = static_cast<std::uint8_t>((sum[3] + n / 2) / n);
        }
    }
    const bool saved = IMG_SavePNG(out, path.c_str()) == 0;
    if (!saved) {
        std::fprintf(stderr, "make_assets: cannot write %s: %s\n", path.c_str(), IMG_GetError());
    }
    SDL_FreeSurface(out);
    return saved;
}

}  // namespace Morvane::Assets
