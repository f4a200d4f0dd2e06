#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Renderer;

namespace Morvane::Assets {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Point {
    float x = 0.0f, y = 0.0f;
};

using Polygon = std::vector<Point>;

// Polygon builders in picture pixels; angles in radians, y grows downwards.
Polygon EllipseShape(Point centre, float rx, float ry, float rotation = 0.0f, int segments = 120);
Polygon ArcBand(Point centre, float radius, float width, float from, float to, int segments = 64);
Polygon LineShape(Point a, Point b, float width);

// Moves a shape drawn in a unit box (-1..1) to `centre` at half-size `scale`, turned by `rotation`.
Polygon Place(const Polygon& unit, Point centre, float scale, float rotation = 0.0f);

Rgba Mix(Rgba a, Rgba b, float t);

// An RGBA picture drawn with SDL2_gfx at `oversample` times its size and box-filtered down when saved,
// because the library's filled shapes have hard edges. Shapes are drawn opaque; see-through parts are
// drawn on a layer of their own and blended with Draw, which keeps colours right over transparent pixels.
class Canvas {
public:
    Canvas(int width, int height, int oversample);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void FillPolygon(const Polygon& shape, Rgba colour);
    void FillEllipse(Point centre, float rx, float ry, Rgba colour, float rotation = 0.0f);
    void FillLine(Point a, Point b, float width, Rgba colour);                                 // round caps
    void FillArc(Point centre, float radius, float width, float from, float to, Rgba colour);  // round caps
    // Rounded rectangle shaded from `top` to `bottom`.
    void FillRoundedRect(float x, float y, float w, float h, float radius, Rgba top, Rgba bottom);
    // Blends `layer` (same size) over this picture at `opacity`, so overlapping shapes of the layer
    // do not darken each other.
    void Draw(const Canvas& layer, float opacity = 1.0f);
    // Keeps this picture only where `mask` is drawn.
    void ClipTo(const Canvas& mask);

    // Writes the picture at its final size; false with the reason on stderr.
    bool SavePng(const std::string& path) const;

private:
    int width;
    int height;
    int oversample;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

}  // namespace Morvane::Assets
