// Draws the game's suit tiles, avatars and own adverts and synthesises its effect sounds.
// Usage: velmora_make_assets OUTPUT_DIR  (writes suits/, suits_contrast/, avatars/, adverts/ and sounds/)
//        velmora_make_assets --level FILE.wav  (levels a recorded clip in place, as the effects are)

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "canvas.h"
#include "sound.h"

namespace Morvane::Assets {

namespace {

// Builds the picture and sound files by code, with no input artwork. Suit symbols are unions of
// polygons normalised to a unit box, so tiles, icon and adverts can place the same shape at any
// size. Pictures are painted back to front on a Canvas, and the order of the calls decides what
// covers what; see-through or clipped parts go on a layer of their own first. Run makes the
// folders, then the pictures, then the sounds, folding each save result into one flag that main
// turns into the exit status.
constexpr float pi = std::numbers::pi_v<float>;
// A 256 pixel tile is worked on at 2048 by 2048, so each saved pixel averages 8 x 8 = 64 samples.
// Memory and drawing time grow with the square of this number.
constexpr int oversample = 8;

using Shape = std::vector<Polygon>;  // a union of polygons

constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba white{255, 255, 255, 255};

Rgba Darker(Rgba c, float by) {
    return Mix(c, black, by);
}
Rgba Lighter(Rgba c, float by) {
    return Mix(c, white, by);
}

// ---- Suit symbols, each fitted into the box -1..1 ----

Point QuadBezier(Point a, Point control, Point b, float t) {
    // The weights u*u, 2ut and t*t add up to 1, so t = 0 gives `a` exactly and t = 1 gives `b`. At
    // t = 0.5 the point is a quarter of each end and half of `control`, so the curve leans towards
    // the control point without reaching it.
    const float u = 1.0f - t;
    return {u * u * a.x + 2 * u * t * control.x + t * t * b.x,
            u * u * a.y + 2 * u * t * control.y + t * t * b.y};
}

// The classic heart curve, point down.
Polygon HeartCurve() {
    Polygon heart;
    // The loop stops one step short of the full turn, because i = 240 would repeat the first
    // point.
    for (int i = 0; i < 240; ++i) {
        const float t = 2.0f * pi * static_cast<float>(i) / 240.0f;
        const float x = 16.0f * std::pow(std::sin(t), 3.0f);
        const float y =
            13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t);
        // The formula has y growing upwards, so it is negated for the picture. At t = 0 the raw y
        // is 13 - 5 - 2 - 1 = 5, giving the notch at -0.3125; at t = pi it is -17, giving the tip
        // at 1.0625. That lies just outside the unit box, which is why callers pass the curve
        // through Fit.
        heart.push_back({x / 16.0f, -y / 16.0f});
    }
    return heart;
}

// The flared foot under a spade or club.
Polygon Stem(float top, float bottom, float halfWidth) {
    // Half the width of the stem where it enters the body.
    constexpr float neck = 0.09f;
    Polygon stem;
    const Point left{-halfWidth, bottom}, right{halfWidth, bottom};
    const Point topLeft{-neck, top}, topRight{neck, top};
    // The outline goes down the right side and then up the left one, so the base and the top are
    // closed by straight edges. Running both sides the same way would make the polygon cross
    // itself. The control point sits right below the neck and 0.08 above the base, which keeps the
    // side steep until it flares out at the foot.
    for (int i = 0; i <= 24; ++i) {
        stem.push_back(QuadBezier(topRight, {neck, bottom - 0.08f}, right, static_cast<float>(i) / 24.0f));
    }
    for (int i = 0; i <= 24; ++i) {
        stem.push_back(QuadBezier(left, {-neck, bottom - 0.08f}, topLeft, static_cast<float>(i) / 24.0f));
    }
    return stem;
}

// Centres a shape and scales it so its longer side spans -1..1.
Shape Fit(Shape shape) {
    // The bounds start inside out, so the first point replaces all four. They are taken over all
    // polygons together, which keeps the parts of a spade or club in place relative to each other.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const Polygon& polygon : shape) {
        for (const Point& p : polygon) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    const float cx = (minX + maxX) / 2.0f, cy = (minY + maxY) / 2.0f;
    // One divisor for both axes keeps the proportions. The diamond is 1.48 wide and 2 high, so
    // half is 1 and its x still ends at 0.74. The shape must have some width or height, since this
    // value is divided by.
    const float half = std::max(maxX - minX, maxY - minY) / 2.0f;
    for (Polygon& polygon : shape) {
        for (Point& p : polygon) {
            p = {(p.x - cx) / half, (p.y - cy) / half};
        }
    }
    return shape;
}

Shape HeartSymbol() {
    return Fit({HeartCurve()});
}

Shape SpadeSymbol() {
    Polygon body = HeartCurve();
    // Turns the heart upside down and flattens it a little: the tip moves from 1.0625 to about
    // -0.98 and the notch from -0.3125 to about 0.29. The stem starts at 0.2, above the notch, so
    // it overlaps the body and leaves no gap.
    for (Point& p : body) {
        p.y = -p.y * 0.92f;
    }
    return Fit({body, Stem(0.2f, 1.2f, 0.4f)});
}

Shape ClubSymbol() {
    // The three lobes do not touch each other: the nearest centres are about 0.90 apart and two
    // radii make 0.88. The small disc at (0, 0.05) overlaps all three and closes the middle, so a
    // change of this radius or of the centres has to keep that overlap.
    const float r = 0.44f;
    return Fit({EllipseShape({0.0f, -0.5f}, r, r), EllipseShape({-0.5f, 0.25f}, r, r),
                EllipseShape({0.5f, 0.25f}, r, r), EllipseShape({0.0f, 0.05f}, 0.3f, 0.3f),
                Stem(0.2f, 1.05f, 0.36f)});
}

Shape DiamondSymbol() {
    const std::array<Point, 4> corner = {{{0.0f, -1.0f}, {0.74f, 0.0f}, {0.0f, 1.0f}, {-0.74f, 0.0f}}};
    Polygon diamond;
    for (int side = 0; side < 4; ++side) {
        // The modulo joins the last corner back to the first. For side 0 the midpoint is (0.37,
        // -0.5), and the factor 0.8 pulls the control point towards the centre, to (0.296, -0.4).
        const Point a = corner[side], b = corner[(side + 1) % 4];
        // The sides bow in a little, which reads as a card pip rather than a plain rhombus.
        const Point control{(a.x + b.x) / 2.0f * 0.8f, (a.y + b.y) / 2.0f * 0.8f};
        // Stopping before t = 1 leaves the end corner to the next side, so each corner is added
        // once and the outline has 4 x 32 = 128 points.
        for (int i = 0; i < 32; ++i) {
            diamond.push_back(QuadBezier(a, control, b, static_cast<float>(i) / 32.0f));
        }
    }
    return Fit({diamond});
}

// `scale` is half the drawn size: 19 gives a symbol about 38 pixels along its longer side. The
// polygons may overlap freely because they are filled in one opaque colour; a faint symbol has to
// be drawn on a layer and blended as a whole.
void DrawShape(Canvas& canvas, const Shape& unit, Point centre, float scale, Rgba colour,
               float rotation = 0.0f) {
    for (const Polygon& polygon : unit) {
        canvas.FillPolygon(Place(polygon, centre, scale, rotation), colour);
    }
}

// A dark card tile with a coloured rim, one faint large symbol behind the rank label that the game writes
// over the middle, and a small solid symbol in two corners.
bool MakeSuitTile(const Shape& symbol, Rgba colour, const std::string& path) {
    constexpr int size = 256;
    Canvas tile(size, size, oversample);
    // The rim is what remains of this rectangle after the face is painted over it. The face is
    // inset by 8 pixels on each side (4 to 12, and 248 - 16 = 232), with a smaller corner radius
    // so that the rim stays about even round the corners.
    tile.FillRoundedRect(4, 4, 248, 248, 32, Lighter(colour, 0.25f), Darker(colour, 0.1f));
    // A small share of the suit colour in the dark base ties the face to its rim while leaving it
    // dark enough for the symbols to stand out.
    const Rgba face = Mix(Rgba{30, 32, 52, 255}, colour, 0.10f);
    tile.FillRoundedRect(12, 12, 232, 232, 25, Lighter(face, 0.06f), Darker(face, 0.25f));

    Canvas glow(size, size, oversample);
    // Centred at (128, 132) with half-size 92, the symbol stays within 36..220 by 40..224, well
    // inside the face, so this layer needs no clipping.
    DrawShape(glow, symbol, {128, 132}, 92, colour);
    tile.Draw(glow, 0.30f);

    Canvas sheen(size, size, oversample);
    // The ellipse runs from y = -50 to 90 and is wider than the tile, so only its lower curve
    // shows as the edge of a highlight. Without the clip below it would also lighten the rim.
    sheen.FillEllipse({128, 20}, 150, 70, white);
    Canvas faceMask(size, size, oversample);
    // Must stay the same rectangle and radius as the face above, or the highlight would spill onto
    // the rim or stop short of it.
    faceMask.FillRoundedRect(12, 12, 232, 232, 25, white, white);
    sheen.ClipTo(faceMask);
    tile.Draw(sheen, 0.06f);

    DrawShape(tile, symbol, {44, 44}, 19, colour);
    // The half turn sets this symbol upside down, as on a playing card. The two corners mirror
    // each other through the tile's centre: 44 + 212 = 256.
    DrawShape(tile, symbol, {212, 212}, 19, colour, pi);
    return tile.SavePng(path);
}

// The program's icon at `size` pixels square: the heart's tile with one large symbol, plain enough to read
// at 16 pixels.
bool MakeIcon(int size, const std::string& path) {
    // The layout is written for 256 pixels and scaled by this factor. At size 16 it is 0.0625, so
    // the rim of 14 units becomes 0.875 pixels and the symbol about 9.75 pixels wide, which leaves
    // no room for the tile's corner symbols.
    const float k = float(size) / 256.0f;
    const Rgba colour{254, 129, 234, 255};
    Canvas icon(size, size, oversample);
    icon.FillRoundedRect(8 * k, 8 * k, 240 * k, 240 * k, 40 * k, Lighter(colour, 0.25f),
                         Darker(colour, 0.1f));
    const Rgba face = Mix(Rgba{30, 32, 52, 255}, colour, 0.10f);
    icon.FillRoundedRect(22 * k, 22 * k, 212 * k, 212 * k, 30 * k, Lighter(face, 0.06f), Darker(face, 0.25f));
    DrawShape(icon, HeartSymbol(), {128 * k, 134 * k}, 78 * k, colour);
    return icon.SavePng(path);
}

// ---- Avatars: a figure on a coloured disc ----

constexpr int avatarSize = 128;
// Half of avatarSize. The figures below use literal coordinates around this point in a 128 pixel
// square, so a new avatar size would mean redrawing or scaling them all.
constexpr Point middle{64, 64};

// The highlight sits up and to the right of each pupil. Its far edge is about 0.85 r from the
// eye's centre, so it stays inside the pupil at any radius.
void Eyes(Canvas& c, Point left, Point right, float r, Rgba colour = {40, 30, 30, 255}) {
    for (Point eye : {left, right}) {
        c.FillEllipse(eye, r, r, colour);
        c.FillEllipse({eye.x + r * 0.35f, eye.y - r * 0.35f}, r * 0.35f, r * 0.35f, white);
    }
}

// With y growing downwards, angles between 0 and pi lie below the centre, and this range is
// symmetric about straight down. `centre` is therefore the circle's centre and not the mouth: for
// the kid, y = 63 and radius 10 put the lowest part of the smile at 73.
void Smile(Canvas& c, Point centre, float radius, float width, Rgba colour) {
    c.FillArc(centre, radius, width, 0.22f * pi, 0.78f * pi, colour);
}

// Mixing the blush from the colour passed in lets the same helper serve green skin as well. The
// head must be centred on x = 64.
void Cheeks(Canvas& c, Rgba skin, float y, float spread) {
    const Rgba blush = Mix(skin, Rgba{255, 110, 130, 255}, 0.45f);
    c.FillEllipse({64 - spread, y}, 5, 3.5f, blush);
    c.FillEllipse({64 + spread, y}, 5, 3.5f, blush);
}

// To be called before the face is drawn. The neck spans y = 76 to 94; the shirt, whose top is at
// 92, covers its lower end, and the face has to cover its upper end.
void Shoulders(Canvas& c, Rgba shirt, Rgba skin) {
    c.FillRoundedRect(56, 76, 16, 18, 4, Darker(skin, 0.12f), Darker(skin, 0.12f));
    c.FillEllipse({64, 124}, 44, 32, shirt);
}

void Kid(Canvas& c) {
    const Rgba skin{255, 213, 170, 255}, hair{78, 52, 46, 255};
    Shoulders(c, {255, 202, 40, 255}, skin);
    // The hair is larger than the face and painted first, so the face leaves a rim of it showing.
    // The flat ellipse after the face lays a fringe over the forehead.
    c.FillEllipse({64, 52}, 30, 29, hair);
    for (int i = 0; i < 5; ++i) {
        const float x = 42.0f + 11.0f * i;
        // The tips follow the distance from the middle tuft: y is 22, 19, 16, 19 and 22, which
        // gives a crown highest in the centre.
        c.FillPolygon({{x - 8, 34}, {x + 3, 16 + std::fabs(i - 2.0f) * 3}, {x + 8, 34}}, hair);
    }
    c.FillEllipse({64, 61}, 25, 24, skin);
    c.FillEllipse({64, 38}, 24, 8, hair);
    Eyes(c, {55, 60}, {73, 60}, 3.6f);
    Cheeks(c, skin, 69, 15);
    Smile(c, {64, 63}, 10, 3.4f, {150, 60, 50, 255});
}

void Cat(Canvas& c) {
    const Rgba fur{84, 88, 99, 255}, pink{244, 143, 177, 255};
    c.FillEllipse({64, 128}, 38, 28, fur);
    // The ears come before the head so that the head's ellipse hides their lower edges.
    c.FillPolygon({{32, 50}, {38, 14}, {62, 36}}, fur);
    c.FillPolygon({{96, 50}, {90, 14}, {66, 36}}, fur);
    c.FillPolygon({{38, 42}, {41, 22}, {54, 36}}, pink);
    c.FillPolygon({{90, 42}, {87, 22}, {74, 36}}, pink);
    c.FillEllipse({64, 64}, 34, 29, fur);
    c.FillEllipse({56, 78}, 10, 8, white);
    c.FillEllipse({72, 78}, 10, 8, white);
    const Rgba iris{205, 220, 57, 255};
    c.FillEllipse({50, 60}, 7, 8, iris);
    c.FillEllipse({78, 60}, 7, 8, iris);
    c.FillEllipse({50, 60}, 2, 6.5f, black);
    c.FillEllipse({78, 60}, 2, 6.5f, black);
    c.FillPolygon({{59, 71}, {69, 71}, {64, 77}}, pink);
    // The factor 2.5 fans the whiskers out. The upper ones run from y = 75 to 66.5, while the
    // lower ones stay nearly level, from 81 to 81.5.
    for (float dy : {-3.0f, 3.0f}) {
        c.FillLine({48, 78 + dy}, {22, 74 + dy * 2.5f}, 1.6f, white);
        c.FillLine({80, 78 + dy}, {106, 74 + dy * 2.5f}, 1.6f, white);
    }
}

void Robot(Canvas& c) {
    const Rgba metal{207, 216, 220, 255}, dark{69, 90, 100, 255}, glow{0, 229, 255, 255};
    c.FillRoundedRect(30, 98, 68, 40, 12, Darker(metal, 0.15f), Darker(metal, 0.3f));
    c.FillRoundedRect(58, 86, 12, 14, 2, dark, dark);
    c.FillLine({64, 34}, {64, 18}, 3.5f, dark);
    c.FillEllipse({64, 16}, 6, 6, {244, 67, 54, 255});
    c.FillRoundedRect(24, 50, 10, 22, 4, dark, dark);
    c.FillRoundedRect(94, 50, 10, 22, 4, dark, dark);
    // The head is painted after the neck, antenna and ears, each of which reaches 2 pixels under
    // it, so no gap can show at the joins.
    c.FillRoundedRect(32, 32, 64, 56, 12, Lighter(metal, 0.3f), metal);
    c.FillRoundedRect(40, 44, 20, 18, 6, dark, dark);
    c.FillRoundedRect(68, 44, 20, 18, 6, dark, dark);
    c.FillEllipse({50, 53}, 5, 5, glow);
    c.FillEllipse({78, 53}, 5, 5, glow);
    c.FillRoundedRect(46, 70, 36, 10, 4, dark, dark);
    for (int i = 1; i < 5; ++i) {
        // The mouth is 36 pixels wide, and 36 / 5 = 7.2, so the four bars split it into five equal
        // parts.
        const float x = 46.0f + 7.2f * i;
        c.FillRoundedRect(x - 1, 72, 2, 6, 1, glow, glow);
    }
}

void Bear(Canvas& c) {
    const Rgba fur{141, 98, 64, 255}, light{222, 184, 145, 255}, nose{62, 39, 35, 255};
    c.FillEllipse({64, 130}, 40, 30, fur);
    c.FillEllipse({38, 36}, 12, 12, fur);
    c.FillEllipse({90, 36}, 12, 12, fur);
    c.FillEllipse({38, 36}, 6.5f, 6.5f, light);
    c.FillEllipse({90, 36}, 6.5f, 6.5f, light);
    c.FillEllipse({64, 64}, 33, 30, fur);
    c.FillEllipse({64, 77}, 15, 11, light);
    c.FillEllipse({64, 71}, 6.5f, 4.5f, nose);
    // The two small arcs have their centres 8 pixels apart and a radius of 4, so their inner ends
    // meet under the nose at x = 64.
    c.FillArc({60, 76}, 4, 2, 0.1f * pi, 0.9f * pi, nose);
    c.FillArc({68, 76}, 4, 2, 0.1f * pi, 0.9f * pi, nose);
    Eyes(c, {51, 58}, {77, 58}, 3.8f, nose);
}

void Bearded(Canvas& c) {
    const Rgba skin{224, 172, 128, 255}, hair{62, 39, 35, 255}, frame{33, 33, 33, 255};
    Shoulders(c, {55, 71, 79, 255}, skin);
    c.FillEllipse({64, 54}, 28, 28, hair);
    c.FillEllipse({64, 60}, 26, 26, skin);
    c.FillEllipse({64, 36}, 23, 8, hair);
    // The beard's ellipse is wider than the head and reaches below the chin, so it is cut to the
    // head's outline on a layer first. The mask must repeat the ellipse used for the face above,
    // or the beard would leave the jaw line.
    Canvas beard(avatarSize, avatarSize, oversample);
    beard.FillEllipse({64, 86}, 30, 22, hair);
    Canvas head(avatarSize, avatarSize, oversample);
    head.FillEllipse({64, 60}, 26, 26, white);
    beard.ClipTo(head);
    c.Draw(beard);
    c.FillEllipse({64, 75}, 7, 3.5f, {239, 154, 154, 255});
    Eyes(c, {53, 58}, {75, 58}, 2.8f);
    // A full turn makes the arc a ring. The bridge below joins the two rings at their inner sides:
    // 53 + 7.5 = 60.5 and 75 - 7.5 = 67.5.
    c.FillArc({53, 58}, 7.5f, 2.6f, 0, 2 * pi, frame);
    c.FillArc({75, 58}, 7.5f, 2.6f, 0, 2 * pi, frame);
    c.FillLine({60.5f, 57}, {67.5f, 57}, 2.4f, frame);
}

void LongHair(Canvas& c) {
    const Rgba skin{255, 224, 189, 255}, hair{255, 213, 79, 255}, lips{229, 57, 53, 255};
    // The hair goes down before the shoulders and face so that it hangs behind them. The two
    // tilted ellipses after the face bring some of it back over the forehead.
    c.FillRoundedRect(30, 56, 68, 58, 14, hair, Darker(hair, 0.15f));
    c.FillEllipse({64, 58}, 35, 34, hair);
    Shoulders(c, {38, 166, 154, 255}, skin);
    c.FillEllipse({64, 62}, 24, 26, skin);
    c.FillEllipse({56, 40}, 24, 11, hair, -0.25f);
    c.FillEllipse({80, 42}, 12, 9, hair, 0.5f);
    Eyes(c, {55, 62}, {73, 62}, 3.4f);
    c.FillLine({49, 57}, {52, 59}, 1.4f, {40, 30, 30, 255});
    c.FillLine({79, 57}, {76, 59}, 1.4f, {40, 30, 30, 255});
    Cheeks(c, skin, 71, 14);
    Smile(c, {64, 67}, 7, 3, lips);
}

void Alien(Canvas& c) {
    const Rgba green{139, 195, 74, 255}, suit{144, 164, 174, 255};
    c.FillEllipse({64, 126}, 40, 30, suit);
    c.FillLine({52, 32}, {42, 12}, 3, Darker(green, 0.2f));
    c.FillLine({76, 32}, {86, 12}, 3, Darker(green, 0.2f));
    c.FillEllipse({42, 11}, 5, 5, {255, 235, 59, 255});
    c.FillEllipse({86, 11}, 5, 5, {255, 235, 59, 255});
    Polygon head;
    for (int i = 0; i < 120; ++i) {
        const float t = 2.0f * pi * static_cast<float>(i) / 120.0f;
        // Only the lower half has a positive sine, so the upper half keeps its full width. At t =
        // pi/4 the factor is about 0.80, which brings the half-width from 24 down to about 19.
        const float narrow = 1.0f - 0.28f * std::max(0.0f, std::sin(t));  // a chin narrower than the brow
        head.push_back({64 + 34 * std::cos(t) * narrow, 58 + 36 * std::sin(t)});
    }
    c.FillPolygon(head, green);
    c.FillEllipse({50, 60}, 11, 6.5f, black, 0.5f);
    c.FillEllipse({78, 60}, 11, 6.5f, black, -0.5f);
    // Both highlights are shifted by (-3, -3), not mirrored like the eyes, so the light seems to
    // come from one side.
    c.FillEllipse({47, 57}, 2.5f, 2.5f, white);
    c.FillEllipse({75, 57}, 2.5f, 2.5f, white);
    c.FillArc({64, 72}, 5, 2.2f, 0.2f * pi, 0.8f * pi, Darker(green, 0.5f));
}

void Cap(Canvas& c) {
    const Rgba skin{198, 134, 66, 255}, cap{30, 136, 229, 255};
    Shoulders(c, {250, 250, 250, 255}, skin);
    c.FillEllipse({64, 61}, 26, 26, skin);
    c.FillEllipse({37, 62}, 5, 7, skin);
    c.FillEllipse({91, 62}, 5, 7, skin);
    Polygon dome;
    for (int i = 0; i <= 60; ++i) {
        // Angles from pi to 2 pi are the upper half here. The polygon closes with a straight edge
        // at y = 50, which the peak covers from 46 to 54; the dome ends at x = 92 and the peak at
        // 98, so the cap points to the right.
        const float t = pi + pi * static_cast<float>(i) / 60.0f;
        dome.push_back({64 + 28 * std::cos(t), 50 + 24 * std::sin(t)});
    }
    c.FillPolygon(dome, cap);
    c.FillRoundedRect(36, 46, 62, 8, 4, Darker(cap, 0.25f), Darker(cap, 0.25f));
    c.FillEllipse({64, 27}, 3.5f, 3.5f, Darker(cap, 0.3f));
    Eyes(c, {54, 62}, {74, 62}, 3.4f);
    Polygon mouth;
    for (int i = 0; i <= 40; ++i) {
        // The lower half of an ellipse, closed by a flat top at y = 70 where the teeth are laid.
        // The tongue's bottom, 75.5 + 2.5 = 78, just touches the mouth's lowest point, so it does
        // not stick out.
        const float t = pi * static_cast<float>(i) / 40.0f;
        mouth.push_back({64 + 10 * std::cos(t), 70 + 8 * std::sin(t)});
    }
    c.FillPolygon(mouth, {110, 30, 30, 255});
    c.FillRoundedRect(56, 70, 16, 3, 1, white, white);
    c.FillEllipse({64, 75.5f}, 5, 2.5f, {239, 83, 80, 255});
}

void Owl(Canvas& c) {
    const Rgba feathers{121, 85, 72, 255}, belly{215, 204, 200, 255}, ring{255, 152, 0, 255};
    c.FillPolygon({{30, 44}, {36, 14}, {56, 34}}, feathers);
    c.FillPolygon({{98, 44}, {92, 14}, {72, 34}}, feathers);
    c.FillEllipse({64, 80}, 38, 46, feathers);
    c.FillEllipse({64, 104}, 22, 24, belly);
    for (Point eye : {Point{49, 58}, Point{79, 58}}) {
        // Each eye is a stack of discs from large to small; painted in another order, the larger
        // ones would hide the rest.
        c.FillEllipse(eye, 16, 16, ring);
        c.FillEllipse(eye, 12.5f, 12.5f, white);
        c.FillEllipse(eye, 6.5f, 6.5f, black);
        c.FillEllipse({eye.x + 2.5f, eye.y - 2.5f}, 2, 2, white);
    }
    c.FillPolygon({{58, 72}, {70, 72}, {64, 84}}, ring);
}

void Frog(Canvas& c) {
    const Rgba green{102, 187, 106, 255}, deep{27, 94, 32, 255};
    c.FillEllipse({64, 126}, 44, 28, Darker(green, 0.15f));
    c.FillEllipse({64, 76}, 42, 28, green);
    for (float x : {44.0f, 84.0f}) {
        c.FillEllipse({x, 48}, 15, 15, green);
        // The white ends at y = 57.5 and the lid at 55.5, so the crescent is 2 pixels deep at its
        // lowest point. The pupil has to follow the lid to stay visible.
        c.FillEllipse({x, 47}, 10.5f, 10.5f, white);
        c.FillEllipse({x, 45}, 10.5f, 10.5f, green);  // a heavy lid leaves a crescent of white
        c.FillEllipse({x, 51}, 6, 4.5f, black);
        c.FillEllipse({x + 2, 49.5f}, 1.8f, 1.8f, white);
    }
    c.FillEllipse({58, 66}, 1.8f, 1.4f, deep);
    c.FillEllipse({70, 66}, 1.8f, 1.4f, deep);
    c.FillArc({64, 62}, 26, 3, 0.18f * pi, 0.82f * pi, deep);
    Cheeks(c, green, 80, 30);
}

// `figure` draws on an empty layer in avatar coordinates and need not care about the rim, since
// whatever it paints outside the disc is cut away here.
bool MakeAvatar(Rgba disc, void (*figure)(Canvas&), const std::string& path) {
    Canvas avatar(avatarSize, avatarSize, oversample);
    avatar.FillEllipse(middle, 63.5f, 63.5f, Darker(disc, 0.25f));
    Canvas inside(avatarSize, avatarSize, oversample);
    // With a radius of half its side, the rounded rectangle is a circle of radius 60, used because
    // it can be shaded from top to bottom. It leaves a rim of 3.5 pixels of the darker disc, and
    // serves both as the background and as the mask for the figure.
    inside.FillRoundedRect(4, 4, 120, 120, 60, Lighter(disc, 0.15f), Darker(disc, 0.08f));
    Canvas drawing(avatarSize, avatarSize, oversample);
    figure(drawing);
    drawing.ClipTo(inside);  // the figure is cut off at the rim like a badge
    avatar.Draw(inside);
    avatar.Draw(drawing);
    return avatar.SavePng(path);
}

// ---- The app's own adverts, shown by the backup advert network: 16:9 pictures ----

constexpr int advertWidth = 960, advertHeight = 540;
constexpr int advertOversample = 3;  // big pictures: a lighter smoothing than the small tiles
constexpr Rgba gold{255, 206, 84, 255};

// A gold coin seen a little from above: rim, face and a raised ring.
void Coin(Canvas& c, Point at, float r) {
    // The same ellipse as the face, set 0.16 r lower and painted first, shows below it as the
    // coin's thickness: about 9 pixels for r = 58.
    c.FillEllipse({at.x, at.y + r * 0.16f}, r, r * 0.9f, {178, 120, 24, 255});
    c.FillEllipse(at, r, r * 0.9f, gold);
    c.FillEllipse(at, r * 0.74f, r * 0.66f, {240, 180, 56, 255});
    c.FillEllipse({at.x - r * 0.2f, at.y - r * 0.22f}, r * 0.22f, r * 0.12f, {255, 240, 190, 255}, -0.5f);
}

// A four-pointed glint.
void Sparkle(Canvas& c, Point at, float r, Rgba colour) {
    // The outline alternates between tips at distance r and inner corners at (0.22 r, 0.22 r); a
    // smaller factor would make the points thinner.
    c.FillPolygon({{at.x, at.y - r},
                   {at.x + r * 0.22f, at.y - r * 0.22f},
                   {at.x + r, at.y},
                   {at.x + r * 0.22f, at.y + r * 0.22f},
                   {at.x, at.y + r},
                   {at.x - r * 0.22f, at.y + r * 0.22f},
                   {at.x - r, at.y},
                   {at.x - r * 0.22f, at.y - r * 0.22f}},
                  colour);
}

// "video": the fortune wheel with its eight sectors, a pointer and coins flying off it.
bool MakeWheelAdvert(const std::string& path) {
    Canvas c(advertWidth, advertHeight, advertOversample);
    c.FillRoundedRect(0, 0, advertWidth, advertHeight, 0, {24, 38, 92, 255}, {10, 14, 40, 255});
    c.FillEllipse({640, 280}, 330, 330, {40, 60, 132, 255});
    const Point hub{640, 290};
    const float radius = 210;
    const std::array<Rgba, 8> sectors = {{{236, 72, 86, 255},
                                          {255, 206, 84, 255},
                                          {60, 206, 120, 255},
                                          {66, 133, 244, 255},
                                          {255, 128, 64, 255},
                                          {126, 87, 194, 255},
                                          {5, 207, 237, 255},
                                          {254, 129, 234, 255}}};
    c.FillEllipse(hub, radius + 22, radius + 22, {178, 120, 24, 255});
    c.FillEllipse(hub, radius + 14, radius + 14, gold);
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        // The shift by pi / 8 centres sector 0 on the direction to the right, from -22.5 to 22.5
        // degrees. Sector 6 is then centred on 270 degrees, which is straight up with y growing
        // downwards, so the pointer stands over its middle and not on a border.
        const float from = 2 * pi * float(i) / 8 - pi / 8, to = from + 2 * pi / 8;
        // Starting at the hub and adding the 25 points of the arc is enough, as the closing edge
        // leads back to the hub.
        Polygon wedge{hub};
        for (int k = 0; k <= 24; ++k) {
            const float a = from + (to - from) * float(k) / 24;
            wedge.push_back({hub.x + radius * std::cos(a), hub.y + radius * std::sin(a)});
        }
        c.FillPolygon(wedge, sectors[i]);
        const float mid = (from + to) / 2;
        c.FillEllipse({hub.x + radius * 0.7f * std::cos(mid), hub.y + radius * 0.7f * std::sin(mid)}, 14, 14,
                      Lighter(sectors[i], 0.55f));
    }
    for (int i = 0; i < 16; ++i) {
        const float a = 2 * pi * float(i) / 16;
        c.FillEllipse({hub.x + (radius + 14) * std::cos(a), hub.y + (radius + 14) * std::sin(a)}, 5, 5,
                      white);
    }
    c.FillEllipse(hub, 40, 40, {178, 120, 24, 255});
    c.FillEllipse(hub, 32, 32, gold);
    // The tip lies at y = 290 - 210 + 6 = 86, which is 6 pixels inside the sectors, so the pointer
    // must be drawn after the wheel.
    c.FillPolygon(
        {{hub.x - 26, hub.y - radius - 44}, {hub.x + 26, hub.y - radius - 44}, {hub.x, hub.y - radius + 6}},
        white);
    Coin(c, {190, 380}, 58);
    Coin(c, {300, 200}, 44);
    Coin(c, {150, 160}, 32);
    Coin(c, {350, 430}, 36);
    for (Point p : {Point{250, 110}, Point{420, 300}, Point{110, 470}, Point{880, 90}, Point{900, 450}})
        Sparkle(c, p, 18, {255, 244, 200, 255});
    return c.SavePng(path);
}

// "rewardedVideo": a heap of coins in a glow, for the free coins it pays.
bool MakeCoinsAdvert(const std::string& path) {
    Canvas c(advertWidth, advertHeight, advertOversample);
    c.FillRoundedRect(0, 0, advertWidth, advertHeight, 0, {70, 30, 110, 255}, {18, 10, 40, 255});
    c.FillEllipse({480, 300}, 360, 240, {96, 48, 148, 255});
    c.FillEllipse({480, 310}, 250, 170, {130, 70, 170, 255});
    c.FillEllipse({480, 440}, 300, 50, {40, 18, 70, 255});
    // The heap, top first, so each lower row lies in front of the one above.
    const std::array<Point, 12> heap = {{{340, 400},
                                         {420, 410},
                                         {500, 405},
                                         {580, 410},
                                         {640, 400},
                                         {380, 350},
                                         {460, 345},
                                         {540, 350},
                                         {610, 355},
                                         {430, 290},
                                         {520, 295},
                                         {475, 235}}};
    // The array lists the bottom row first, hence the reverse walk: it begins with the single coin
    // at (475, 235) and ends with the row near y = 400.
    for (auto p = heap.rbegin(); p != heap.rend(); ++p) Coin(c, *p, 56);
    Coin(c, {260, 430}, 44);
    Coin(c, {720, 425}, 40);
    Coin(c, {770, 240}, 34);
    Coin(c, {200, 220}, 30);
    for (Point p : {Point{300, 140}, Point{660, 120}, Point{820, 330}, Point{140, 340}, Point{560, 180}})
        Sparkle(c, p, 22, {255, 244, 200, 255});
    DrawShape(c, HeartSymbol(), {110, 100}, 34, {236, 72, 86, 255});
    DrawShape(c, SpadeSymbol(), {860, 110}, 34, {240, 243, 250, 255});
    DrawShape(c, DiamondSymbol(), {860, 460}, 30, {5, 207, 237, 255});
    DrawShape(c, ClubSymbol(), {100, 470}, 30, {60, 206, 120, 255});
    return c.SavePng(path);
}

// ---- Effect sounds, by the index the game plays them ----

Sound MarkTick() {
    Sound s(0.12f);
    // Fields left out of these initialisers keep the defaults of their struct, and those given
    // have to follow its order of declaration.
    s.Add({.start = 0, .length = 0.1f, .freq = 1900, .freqEnd = 1300, .attack = 0.001f, .decay = 0.02f});
    s.AddNoise(0, 0.012f, 0.5f, 7);
    return s;
}

Sound ResultsFanfare() {
    Sound s(1.3f);
    const std::array<float, 3> lead = {392.00f, 523.25f, 659.25f};  // G4 C5 E5
    for (std::size_t i = 0; i < lead.size(); ++i) {
        // The notes start 0.13 s apart and last 0.14 s, so each overlaps the next by 0.01 s. The
        // chord enters at 3 x 0.13 = 0.39 s and ends at 1.29 s, just inside the 1.3 s buffer.
        s.Add({.start = 0.13f * i,
               .length = 0.14f,
               .freq = lead[i],
               .gain = 0.5f,
               .wave = Wave::Square,
               .decay = 0.3f});
    }
    for (float f : {783.99f, 659.25f, 523.25f}) {  // a held C major chord, G5 on top
        s.Add({.start = 0.39f,
               .length = 0.9f,
               .freq = f,
               .gain = f > 700 ? 0.5f : 0.3f,
               .wave = Wave::Square,
               .attack = 0.01f,
               .decay = 0.45f});
    }
    s.Add({.start = 0.39f, .length = 0.9f, .freq = 261.63f, .gain = 0.5f, .decay = 0.5f});
    return s;
}

Sound CoinJingle() {
    Sound s(0.75f);
    s.Add({.start = 0,
           .length = 0.12f,
           .freq = 987.77f,
           .gain = 0.6f,
           .wave = Wave::Bell,
           .attack = 0.002f,
           .decay = 0.08f});  // B5
    s.Add({.start = 0.08f,
           .length = 0.62f,
           .freq = 1318.51f,
           .gain = 0.8f,
           .wave = Wave::Bell,
           .attack = 0.002f,
           .decay = 0.2f});  // E6
    // An octave above the second note (2 x 1318.51 = 2637.02) and starting with it, but quieter
    // and shorter, so it brightens the onset only.
    s.Add({.start = 0.08f, .length = 0.4f, .freq = 2637.02f, .gain = 0.2f, .attack = 0.002f, .decay = 0.08f});
    s.Add({.start = 0.28f,
           .length = 0.4f,
           .freq = 1975.53f,
           .gain = 0.25f,
           .wave = Wave::Bell,
           .attack = 0.002f,
           .decay = 0.1f});  // a last glint, B6
    return s;
}

Sound StartChime() {
    Sound s(1.15f);
    const std::array<float, 5> steps = {523.25f, 659.25f, 783.99f, 1046.50f, 1318.51f};  // C5 E5 G5 C6 E6
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Each note is shortened by as much as it is delayed, so all of them end at 1.1 s. The
        // last starts at 0.36 s, lasts 0.74 s and gets the longer decay, which lets the top note
        // ring out.
        s.Add({.start = 0.09f * i,
               .length = 1.1f - 0.09f * i,
               .freq = steps[i],
               .gain = 0.5f,
               .wave = Wave::Bell,
               .attack = 0.003f,
               .decay = i + 1 == steps.size() ? 0.35f : 0.18f});
    }
    s.Add({.start = 0,
           .length = 0.4f,
           .freq = 300,
           .freqEnd = 1000,
           .gain = 0.12f,
           .attack = 0.05f,
           .decay = 0.3f});
    return s;
}

Sound WelcomeChord() {
    Sound s(1.5f);
    const std::array<float, 5> chord = {130.81f, 261.63f, 329.63f, 392.00f, 493.88f};  // C3 bass, Cmaj7
    for (std::size_t i = 0; i < chord.size(); ++i) {
        const float start = 0.035f * i;      // a soft strum
        for (float detune : {0.0f, 0.9f}) {  // two slightly apart voices per note give a warm beat
            // The detuning is added in hertz and not as a ratio, so each pair beats at the same
            // slow rate, a little under once a second, whatever its pitch. Each note's length runs
            // to the end of the 1.5 s buffer.
            s.Add({.start = start,
                   .length = 1.5f - start,
                   .freq = chord[i] + detune,
                   .gain = detune > 0 ? 0.4f : 0.6f,
                   .attack = 0.12f,
                   .decay = 0.5f});
        }
    }
    return s;
}

Sound LowAlert() {
    Sound s(0.55f);
    s.Add({.start = 0,
           .length = 0.2f,
           .freq = 233.08f,
           .gain = 0.6f,
           .wave = Wave::Square,
           .attack = 0.004f,
           .decay = 0.25f});  // B flat 3
    s.Add({.start = 0.24f,
           .length = 0.3f,
           .freq = 174.61f,
           .gain = 0.6f,
           .wave = Wave::Square,
           .attack = 0.004f,
           .decay = 0.25f});  // F3
    // The second note doubled an octave lower, to give the end of the falling pair more weight.
    s.Add({.start = 0.24f, .length = 0.3f, .freq = 87.31f, .gain = 0.4f, .attack = 0.004f, .decay = 0.25f});
    return s;
}

// A soft, low knock for a press the game turns down: felt more than heard, never an alarm.
Sound SoftKnock() {
    Sound s(0.16f);
    s.Add({.start = 0,
           .length = 0.14f,
           .freq = 196,
           .freqEnd = 150,
           .gain = 0.7f,
           .attack = 0.004f,
           .decay = 0.05f});
    // Follows the first glide exactly an octave higher (392 to 300 against 196 to 150), but is
    // quieter and over sooner, so it colours the start of the knock.
    s.Add({.start = 0,
           .length = 0.08f,
           .freq = 392,
           .freqEnd = 300,
           .gain = 0.2f,
           .attack = 0.002f,
           .decay = 0.03f});
    return s;
}

int Run(const std::filesystem::path& out) {
    // Folders that already exist are fine, so the tool can be run again over its own output. A
    // folder that can't be made throws, which main reports.
    for (const char* dir : {"suits", "suits_contrast", "avatars", "sounds", "adverts"}) {
        std::filesystem::create_directories(out / dir);
    }
    bool ok = true;

    struct Suit {
        const char* name;
        Rgba colour;
        Shape symbol;
    };
    // Each suit in the colour the game gives it elsewhere, and again in the high-contrast palette.
    const std::array<Suit, 4> suits = {{{"Spade", {244, 188, 57, 255}, SpadeSymbol()},
                                        {"Club", {0, 199, 146, 255}, ClubSymbol()},
                                        {"Heart", {254, 129, 234, 255}, HeartSymbol()},
                                        {"Diamond", {5, 207, 237, 255}, DiamondSymbol()}}};
    // Matched to `suits` by position, so both arrays must be kept in the same order.
    const std::array<Rgba, 4> contrast = {
        {{238, 238, 238, 255}, {240, 228, 66, 255}, {236, 100, 20, 255}, {86, 180, 233, 255}}};
    for (std::size_t i = 0; i < suits.size(); ++i) {
        const std::string file = std::string(suits[i].name) + ".png";
        // The call stands before `&& ok` on purpose: the other way round, one failure would skip
        // every later file. This way all files are attempted and the flag stays false once any has
        // failed.
        ok = MakeSuitTile(suits[i].symbol, suits[i].colour, (out / "suits" / file).string()) && ok;
        ok = MakeSuitTile(suits[i].symbol, contrast[i], (out / "suits_contrast" / file).string()) && ok;
    }

    struct Avatar {
        Rgba disc;
        void (*figure)(Canvas&);
    };
    // The position becomes the file name, from 0.png for Kid to 9.png for Frog, so inserting or
    // reordering entries changes which picture a number stands for.
    const std::array<Avatar, 10> avatars = {{{{66, 133, 244, 255}, Kid},
                                             {{255, 143, 0, 255}, Cat},
                                             {{0, 150, 136, 255}, Robot},
                                             {{126, 87, 194, 255}, Bear},
                                             {{67, 160, 71, 255}, Bearded},
                                             {{236, 64, 122, 255}, LongHair},
                                             {{48, 63, 159, 255}, Alien},
                                             {{229, 57, 53, 255}, Cap},
                                             {{255, 202, 40, 255}, Owl},
                                             {{84, 110, 122, 255}, Frog}}};
    for (std::size_t i = 0; i < avatars.size(); ++i) {
        ok = MakeAvatar(avatars[i].disc, avatars[i].figure,
                        (out / "avatars" / (std::to_string(i) + ".png")).string()) &&
             ok;
    }

    ok = MakeWheelAdvert((out / "adverts" / "video.png").string()) && ok;
    ok = MakeCoinsAdvert((out / "adverts" / "rewardedVideo.png").string()) && ok;

    // The position is the file name here too, from 0.wav to 6.wav; new sounds belong at the end.
    // The array is not const because levelling changes each sound in place.
    std::array<Sound, 7> sounds = {MarkTick(),     ResultsFanfare(), CoinJingle(), StartChime(),
                                   WelcomeChord(), LowAlert(),       SoftKnock()};
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        sounds[i].Level();
        ok = sounds[i].SaveWav((out / "sounds" / (std::to_string(i) + ".wav")).string()) && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace

}  // namespace Morvane::Assets

// Exit status: 0 when everything was written, 1 when loading, drawing or saving failed, 2 for
// wrong arguments.
int main(int argc, char** argv) {
    // The voices come from a speech synthesiser; they are levelled here like the effects.
    if (argc == 3 && std::string(argv[1]) == "--level") {
        Morvane::Assets::Sound clip(0);
        // Returning here leaves the recording as it was; it is overwritten only once it has been
        // read and levelled.
        if (!Morvane::Assets::Sound::LoadWav(argv[2], clip)) return 1;
        clip.Level();
        return clip.SaveWav(argv[2]) ? 0 : 1;
    }
    if (argc == 4 && std::string(argv[1]) == "--icon") {
        // Text that is not a number gives 0, which the range check below turns away. At the upper
        // limit of 1024 the icon is drawn on 8192 by 8192 pixels.
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) return 2;
        return Morvane::Assets::MakeIcon(size, argv[3]) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR | --level FILE.wav | --icon SIZE FILE.png\n", argv[0]);
        return 2;
    }
    try {
        return Morvane::Assets::Run(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_assets: %s\n", e.what());
        return 1;
    }
}
