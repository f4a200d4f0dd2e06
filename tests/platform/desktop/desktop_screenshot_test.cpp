// The desktop front end's pieces without a window: draw lists rendered by DrawListRenderer into an
// SDL software surface and read back pixel by pixel, and SDL events mapped into the engine's input.
#ifdef VELMORA_HAS_DESKTOP
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop_input.h"
#include "platform/desktop/desktop_runner.h"
#include "platform/desktop/draw_list_renderer.h"
#include "platform/desktop/ttf_measurer.h"

using namespace engine;

namespace {

// Points given to At must stay within 0..199 by 0..99, since it reads the surface without a range
// check.
constexpr int kW = 200, kH = 100;
// The two colours are far apart in red (10 against 250), so no tolerance used here can take one
// for the other.
constexpr Color32 kBackground{10, 20, 30, 255};
constexpr Color32 kPaint{250, 120, 0, 255};

// A software renderer on a kW × kH surface: no video driver needed, the same rasteriser as the
// dummy-driver screenshots.
class RendererFixture : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs. That is
    // why the raw pointers start as null and are checked before they are released.
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        DesktopOptions defaults;
        fonts_ = std::make_unique<FontCache>(defaults.fontPath, defaults.boldFontPath);
        drawer_ = std::make_unique<DrawListRenderer>(renderer_, *fonts_);
    }
    // The order matters: the drawer was built on the renderer and the font cache, so it goes
    // first. Fonts must be closed before TTF_Quit, and the renderer goes before the surface it
    // draws into.
    void TearDown() override {
        drawer_.reset();
        fonts_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        TTF_Quit();
    }

    // Clearing first lets a test render several times without leftovers from the previous picture.
    // SDL may queue drawing commands, so the present at the end makes sure they have reached the
    // surface before At reads it.
    void Render(const std::vector<DrawCommand>& commands) {
        SDL_SetRenderDrawColor(renderer_, kBackground.r, kBackground.g, kBackground.b, 255);
        SDL_RenderClear(renderer_);
        drawer_->Draw(commands, kH);
        SDL_RenderPresent(renderer_);
    }
    // The pixel at (x, y) counted from the lower left, as draw lists count.
    Color32 At(int x, int y) const {
        // Surface rows run from the top, so y is flipped: At(10, 90) reads row 9, byte 40. Rows
        // are stepped by pitch because they may be padded beyond kW * 4 bytes. RGBA32 puts red,
        // green and blue in that byte order on any machine, and alpha is reported as a fixed 255.
        auto* p = static_cast<const uint8_t*>(surface_->pixels) + (kH - 1 - y) * surface_->pitch + x * 4;
        return {p[0], p[1], p[2], 255};
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<FontCache> fonts_;
    std::unique_ptr<DrawListRenderer> drawer_;
};

::testing::AssertionResult Near(Color32 got, Color32 want, int tolerance = 3) {
    // Each channel may be off by up to and including the tolerance, so with the default a
    // difference of 3 passes and 4 fails. Alpha is not compared.
    auto off = [&](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
    if (!off(got.r, want.r) && !off(got.g, want.g) && !off(got.b, want.b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got rgb(" << int(got.r) << "," << int(got.g) << "," << int(got.b) << "), want rgb("
           << int(want.r) << "," << int(want.g) << "," << int(want.b) << ")";
}

DrawCommand Box(Rect r, Color32 color = kPaint) {
    DrawCommand c;
    c.rect = r;
    c.color = color;
    // The pivot is set to the centre so that a rotation added later turns the box in place; {60,
    // 45, 80, 10} gets the pivot (100, 50).
    c.pivot = r.Center();
    return c;
}

// The meaning of origin depends on the method. In the cases below, 0 and 1 are left and right for
// a horizontal fill, bottom and top for a vertical one, and 0 to 3 are bottom, right, top and left
// for a radial one. A radial amount is a share of the full turn: 0.125 clockwise from the left
// sweeps 45 degrees upwards, which takes in (60, 60) but not (100, 90).
DrawCommand Filled(Rect r, Image::FillMethod method, int origin, float amount, bool clockwise = true) {
    DrawCommand c = Box(r);
    c.type = Image::Type::Filled;
    c.fillMethod = method;
    c.fillOrigin = origin;
    c.fillAmount = amount;
    c.fillClockwise = clockwise;
    return c;
}

// A pop needs no rectangle, so the default empty one is left in place for it.
DrawCommand Clip(DrawCommand::Kind kind, Rect r = {}) {
    DrawCommand c;
    c.kind = kind;
    c.rect = r;
    return c;
}

// One image and where it must and must not paint (points in pixels, y up).
struct ImageCase {
    // The name becomes part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    DrawCommand command;
    std::vector<Vec2> painted, bare;
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

// RendererFixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ImageCases : public RendererFixture, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageCases, PaintsExactlyWhereTheCommandSays) {
    const ImageCase& c = GetParam();
    Render({c.command});
    for (Vec2 p : c.painted) EXPECT_TRUE(Near(At(int(p.x), int(p.y)), kPaint)) << "at " << p.x << "," << p.y;
    for (Vec2 p : c.bare)
        EXPECT_TRUE(Near(At(int(p.x), int(p.y)), kBackground)) << "at " << p.x << "," << p.y;
}

using FM = Image::FillMethod;
// kImageCases copies this value while it is being built, so the constant has to stay above that
// table.
const Rect kSquare{50, 0, 100, 100};  // centre (100, 50)

// A quarter turn of {60, 45, 80, 10} about (100, 50) covers x 95..105 and y 10..90, so (100, 85)
// is painted and (65, 50) is bare. With a radius of 20, the lower left corner of {50, 20, 100, 60}
// is rounded about (70, 40); (51, 21) lies about 27 away from there and stays bare.
DrawCommand Turned(Rect r, float degrees, float cornerRadius = 0) {
    DrawCommand c = Box(r);
    c.rotation = degrees;
    c.cornerRadius = cornerRadius;
    return c;
}

// Radial quadrants of kSquare: upper right (130, 80), lower right (130, 20), lower left (70, 20),
// upper left (70, 80).
const std::vector<ImageCase> kImageCases = {
    {"RectangleCountsUpFromTheBottom",
     Box({10, 10, 40, 20}),
     {{12, 12}, {48, 28}},
     {{12, 32}, {12, 8}, {12, 80}}},
    {"HorizontalFillFromTheLeft",
     Filled(kSquare, FM::Horizontal, 0, 0.5f),
     {{55, 50}, {95, 50}},
     {{105, 50}, {145, 50}}},
    {"HorizontalFillFromTheRight",
     Filled(kSquare, FM::Horizontal, 1, 0.5f),
     {{105, 50}, {145, 50}},
     {{55, 50}, {95, 50}}},
    {"VerticalFillFromTheBottom",
     Filled(kSquare, FM::Vertical, 0, 0.3f),
     {{100, 5}, {100, 25}},
     {{100, 35}, {100, 95}}},
    {"VerticalFillFromTheTop",
     Filled(kSquare, FM::Vertical, 1, 0.3f),
     {{100, 95}, {100, 75}},
     {{100, 65}, {100, 5}}},
    {"EmptyFillShowsNothing", Filled(kSquare, FM::Horizontal, 0, 0), {}, {{55, 50}, {100, 50}, {145, 50}}},
    {"RadialClockwiseFromTheTop",
     Filled(kSquare, FM::Radial360, 2, 0.25f, true),
     {{130, 80}},
     {{70, 80}, {130, 20}, {70, 20}}},
    {"RadialCounterClockwiseFromTheTop",
     Filled(kSquare, FM::Radial360, 2, 0.25f, false),
     {{70, 80}},
     {{130, 80}, {130, 20}, {70, 20}}},
    {"RadialClockwiseFromTheBottom",
     Filled(kSquare, FM::Radial360, 0, 0.5f, true),
     {{70, 20}, {70, 80}},
     {{130, 80}, {130, 20}}},
    {"RadialFromTheRightPassesCorners",
     Filled(kSquare, FM::Radial360, 1, 0.75f, true),
     {{130, 20}, {70, 20}, {70, 80}, {148, 2}, {52, 98}},
     {{130, 80}}},
    {"RadialFromTheLeftEighth",
     Filled(kSquare, FM::Radial360, 3, 0.125f, true),
     {{60, 60}},
     {{60, 40}, {100, 90}}},
    {"FullRadialIsTheWholeRectangle",
     Filled(kSquare, FM::Radial360, 0, 1),
     {{52, 2}, {148, 2}, {148, 98}, {52, 98}},
     {{48, 50}, {152, 50}}},
    {"RoundedCornersStayBare",
     Turned({50, 20, 100, 60}, 0, 20),
     {{100, 50}, {52, 50}, {100, 22}},
     {{51, 21}, {148, 78}}},
    {"RotationTurnsCounterClockwiseAboutThePivot",
     Turned({60, 45, 80, 10}, 90),
     {{100, 85}, {100, 15}},
     {{65, 50}, {135, 50}}},
    {"RotatedRoundedRectangle",
     Turned({60, 40, 80, 20}, 90, 8),
     {{100, 85}, {100, 50}},
     {{65, 50}, {91, 89}}},
};

INSTANTIATE_TEST_SUITE_P(Renderer, ImageCases, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererFixture, TexturesKeepTheirRowsTopToBottomAndFollowTheirVersion) {
    // A 2 × 2 picture: red, green on the top row; blue, white below.
    auto texture = Texture::Create(2, 2);
    // Four bytes a pixel, top row first. Stretched over 200 × 100, each pixel fills about a
    // quarter of the screen, so the checks sit near the corners, away from the seams. (10, 90) is
    // in the upper left and must be red.
    texture->rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = texture;
    DrawCommand c = Box({0, 0, 200, 100}, colors::White);
    c.sprite = sprite;
    Render({c});
    EXPECT_TRUE(Near(At(10, 90), {255, 0, 0, 255}, 8));
    EXPECT_TRUE(Near(At(190, 90), {0, 255, 0, 255}, 8));
    EXPECT_TRUE(Near(At(10, 10), {0, 0, 255, 255}, 8));
    EXPECT_TRUE(Near(At(190, 10), {255, 255, 255, 255}, 8));

    // New pixels under a new version reach the screen; the tint multiplies them.
    std::fill(texture->rgba.begin(), texture->rgba.end(), uint8_t(255));
    // The pixels were overwritten in place in the same texture object, so the raised version is
    // what tells a renderer holding an uploaded copy that it is out of date.
    ++texture->version;
    c.color = {255, 0, 255, 255};
    Render({c});
    EXPECT_TRUE(Near(At(10, 90), {255, 0, 255, 255}, 8));
    EXPECT_TRUE(Near(At(190, 10), {255, 0, 255, 255}, 8));
}

TEST_F(RendererFixture, PictureFillsCutTheTextureWithTheRectangle) {
    // Left half orange, right half green: a fill from the right shows only green, squeezed into place.
    auto halves = std::make_shared<Sprite>();
    halves->texture = Texture::Create(8, 8);
    // i % 8 is the column, so columns 0 to 3 are orange and 4 to 7 green in every row. Copying
    // four bytes from &c.r relies on Color32 keeping r, g, b and a next to each other in that
    // order.
    for (int i = 0; i < 64; ++i) {
        Color32 c = i % 8 < 4 ? kPaint : Color32{0, 200, 0, 255};
        std::copy_n(&c.r, 4, &halves->texture->rgba[size_t(i) * 4]);
    }
    // 0.4 of 200 is 80, so the fill covers x 120..200. It shows the right 40% of the picture,
    // which is all green; if the whole picture were shrunk into that space, (125, 50) would be
    // orange.
    DrawCommand right = Filled({0, 0, 200, 100}, FM::Horizontal, 1, 0.4f);
    // Filled starts from kPaint, which would tint the picture; white leaves its colours as they
    // are.
    right.color = colors::White;
    right.sprite = halves;
    Render({right});
    EXPECT_TRUE(Near(At(125, 50), {0, 200, 0, 255}, 8));
    EXPECT_TRUE(Near(At(195, 50), {0, 200, 0, 255}, 8));
    EXPECT_TRUE(Near(At(115, 50), kBackground));

    // A one-pixel picture (the usual bar) still fills a small part.
    auto pixel = std::make_shared<Sprite>();
    pixel->texture = Texture::Create(1, 1);
    pixel->texture->rgba = {255, 255, 255, 255};
    // The bar is 0.2 of 200, or 40 pixels wide, so x 20 is painted and x 60 is bare. A fifth of a
    // one-pixel picture is less than a pixel, and a source cut rounded down to whole pixels would
    // leave nothing to draw.
    DrawCommand bar = Filled({0, 0, 200, 100}, FM::Horizontal, 0, 0.2f);
    bar.sprite = pixel;
    Render({bar});
    EXPECT_TRUE(Near(At(20, 50), kPaint, 8));
    EXPECT_TRUE(Near(At(60, 50), kBackground));

    // A turned picture turns about its pivot like a coloured rectangle.
    DrawCommand turned = Box({60, 45, 80, 10});
    turned.sprite = pixel;
    turned.rotation = 90;
    Render({turned});
    EXPECT_TRUE(Near(At(100, 85), kPaint, 8));
    EXPECT_TRUE(Near(At(135, 50), kBackground));
}

TEST_F(RendererFixture, PreserveAspectCentresThePictureInItsBox) {
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = Texture::Create(1, 1);
    sprite->texture->rgba = {255, 255, 255, 255};
    DrawCommand c = Box({0, 0, 200, 100}, kPaint);
    c.sprite = sprite;
    c.preserveAspect = true;  // a square picture in a wide box: 100 × 100 in the middle
    Render({c});
    // The square is 100 wide, which leaves 50 bare on each side, so it spans x 50..150. The points
    // at 45, 55 and 155 test its edges from both sides.
    EXPECT_TRUE(Near(At(100, 50), kPaint, 8));
    EXPECT_TRUE(Near(At(55, 50), kPaint, 8));
    EXPECT_TRUE(Near(At(45, 50), kBackground));
    EXPECT_TRUE(Near(At(155, 50), kBackground));
}

TEST_F(RendererFixture, TranslucentColoursBlend) {
    // White at alpha 128 over black gives 255 * 128 / 255 = 128. The rounded box must give the
    // same value: if its pieces overlapped at the centre, the second blend would bring it to about
    // 192.
    Render({Box({0, 0, 200, 100}, {0, 0, 0, 255}), Box({0, 0, 200, 100}, {255, 255, 255, 128})});
    EXPECT_TRUE(Near(At(100, 50), {128, 128, 128, 255}, 4));
    DrawCommand rounded = Box({0, 0, 200, 100}, {255, 255, 255, 128});
    rounded.cornerRadius = 10;
    Render({Box({0, 0, 200, 100}, {0, 0, 0, 255}), rounded});
    EXPECT_TRUE(Near(At(100, 50), {128, 128, 128, 255}, 4));
}

// A scene under a dialog's dimmed cover is drawn once and then copied while it stays the same; what
// the frame shows is the same either way, and a change below the cover shows at once.
TEST_F(RendererFixture, AStillSceneUnderADimmingCoverShowsAsIfDrawnAnew) {
    // The cover is black at alpha 128, which keeps about half of what lies below: 200 becomes 100
    // and 40 becomes 20. The dialog comes after the cover in the list, so it keeps its full
    // colour.
    const Color32 scene{200, 40, 40, 255}, under{40, 200, 40, 255}, dialog{40, 40, 200, 255};
    auto frame = [&](Color32 below) {
        return std::vector<DrawCommand>{Box({0, 0, kW, kH}, scene), Box({10, 10, 30, 30}, below),
                                        Box({0, 0, kW, kH}, {0, 0, 0, 128}), Box({120, 20, 40, 40}, dialog)};
    };
    // The result is an index into the list: the scene is 0, the box on it 1, the cover 2 and the
    // dialog 3.
    EXPECT_EQ(DrawListRenderer::LastDimmingCover(frame(under), kW, kH), 2);
    auto draw = [&](const std::vector<DrawCommand>& list) {
        // This goes through DrawFrame, not the fixture's Render, which calls Draw. No clear is
        // needed because the first box fills the whole frame.
        drawer_->DrawFrame(list, kW, kH);
        SDL_RenderPresent(renderer_);
    };
    const Color32 dimmedScene{100, 20, 20, 255}, dimmedUnder{20, 100, 20, 255};
    for (int pass = 0; pass < 2; ++pass) {  // drawn into the backdrop, then copied from it
        draw(frame(under));
        EXPECT_TRUE(Near(At(5, 5), dimmedScene)) << "pass " << pass;
        EXPECT_TRUE(Near(At(20, 20), dimmedUnder)) << "pass " << pass;
        EXPECT_TRUE(Near(At(130, 30), dialog)) << "pass " << pass;
    }
    // The box below the cover changes while the cover and the dialog stay the same. A stale copy
    // would still show the dimmed green; the new colour halves from (250, 120, 0) to (125, 60, 0).
    draw(frame(kPaint));  // the scene below changed
    EXPECT_TRUE(Near(At(20, 20), Color32{125, 60, 0, 255}));

    // A cover inside a clip, or one with nothing below it, is drawn as it comes.
    std::vector<DrawCommand> clipped = {
        Box({0, 0, kW, kH}, scene), Clip(DrawCommand::Kind::PushClip, {0, 0, kW, kH}),
        Box({0, 0, kW, kH}, {0, 0, 0, 128}), Clip(DrawCommand::Kind::PopClip)};
    // -1 means that no cover qualifies. The clip here is as large as the screen and hides nothing,
    // yet being inside one is enough to rule the cover out.
    EXPECT_EQ(DrawListRenderer::LastDimmingCover(clipped, kW, kH), -1);
    EXPECT_EQ(DrawListRenderer::LastDimmingCover({Box({0, 0, kW, kH}, {0, 0, 0, 128})}, kW, kH), -1);
}

TEST_F(RendererFixture, ClipsNestByIntersectionAndPopBack) {
    using K = DrawCommand::Kind;
    // The outer clip spans x 20..120 and y 20..80; the inner one reaches past the screen. After
    // the first pop the green box shows at x 20..120 and y 20..30, so (30, 25) is green while (10,
    // 25) and (150, 10) stay bare. It ends below y 50, so it cannot paint over the check at (100,
    // 50).
    Render({Clip(K::PushClip, {20, 20, 100, 60}), Clip(K::PushClip, {80, 0, 200, 100}),
            Box({0, 0, 200, 100}),                                        // only 80..120 × 20..80 shows
            Clip(K::PopClip), Box({0, 0, 200, 30}, {0, 200, 0, 255}),     // the outer clip again
            Clip(K::PopClip), Box({0, 90, 200, 10}, {0, 0, 200, 255})});  // no clip
    EXPECT_TRUE(Near(At(100, 50), kPaint));
    EXPECT_TRUE(Near(At(70, 50), kBackground));
    EXPECT_TRUE(Near(At(130, 50), kBackground));
    EXPECT_TRUE(Near(At(30, 25), {0, 200, 0, 255}));
    EXPECT_TRUE(Near(At(10, 25), kBackground));
    EXPECT_TRUE(Near(At(150, 10), kBackground));
    EXPECT_TRUE(Near(At(190, 95), {0, 0, 200, 255}));
}

TEST_F(RendererFixture, EmptyClipHidesEverythingUntilPopped) {
    using K = DrawCommand::Kind;
    // The clips span x 0..50 and x 100..150 and share no pixel, so a point inside each of them is
    // checked to be bare. The last box is drawn after the extra pop and must show unclipped.
    Render({Clip(K::PushClip, {0, 0, 50, 50}), Clip(K::PushClip, {100, 60, 50, 30}), Box({0, 0, 200, 100}),
            Clip(K::PopClip), Clip(K::PopClip), Clip(K::PopClip) /* one too many: harmless */,
            Box({150, 0, 50, 100})});
    EXPECT_TRUE(Near(At(25, 25), kBackground));
    EXPECT_TRUE(Near(At(120, 75), kBackground));
    EXPECT_TRUE(Near(At(175, 50), kPaint));
}

TEST_F(RendererFixture, TextRunsDrawInsideTheirLineAndMatchTheMeasuredWidth) {
    TtfMeasurer measurer(*fonts_);
    TextLine line;
    line.runs = {{"Ab", false, {255, 255, 255, 255}, 24}, {"Cd", true, {255, 0, 0, 255}, 24}};
    line.x = 10;
    line.y = 80;  // the top of the line
    line.height = 30;
    // The measurer uses the same font cache as the drawer, and each run is measured with its own
    // size and weight, so this width can be compared with the drawn pixels.
    line.width = measurer.Width("Ab", 24, false) + measurer.Width("Cd", 24, true);
    // A width near zero would mean that no usable font was measured, and the position checks below
    // would say little.
    ASSERT_GT(line.width, 20);
    DrawCommand text;
    text.kind = DrawCommand::Kind::Text;
    text.lines = {line};
    Render({text});

    // The extents start inside out, so the first drawn pixel sets all four. If nothing is drawn,
    // right stays -1 and the check against the measured end fails.
    int left = kW, right = -1, bottom = kH, top = -1, reddish = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Color32 c = At(x, y);
            // Pixels within 8 of the background count as empty, so the faintest edges of the
            // smoothed glyphs do not widen the extents.
            if (Near(c, kBackground, 8)) continue;
            left = std::min(left, x), right = std::max(right, x);
            bottom = std::min(bottom, y), top = std::max(top, y);
            // White text has green as high as red, so the limit on green keeps the first run out
            // of this count.
            if (c.r > 150 && c.g < 60) ++reddish;
        }
    EXPECT_GE(left, 10);
    EXPECT_LE(right, int(10 + line.width));
    // The 6 pixels of slack leave room for the blank space that a glyph's advance can include
    // after its last drawn pixel.
    EXPECT_GT(right, int(10 + line.width) - 6) << "the drawn text ends where the measure says";
    // The line starts at y 80 and is 30 high going down, so its pixels must lie between 50 and 80.
    EXPECT_GE(bottom, 50);
    EXPECT_LE(top, 80);
    EXPECT_GT(reddish, 20) << "the second run keeps its colour";
}

// ---- Input ----

SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    // 0 stands for an ordinary mouse here; SDL_TOUCH_MOUSEID marks the mouse events that SDL makes
    // up from touches.
    e.button.which = which;
    return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1 with y down, unlike the window
// units of mouse events.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event Key(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

struct InputFixture : ::testing::Test {
    DesktopInput mapper;
    Input input;
    // A window of 640 × 360 units drawn at 1280 × 720 pixels, as on a high-density screen.
    InputFixture() { mapper.SetSizes(640, 360, 1280, 720); }
    // Handle must return true for each event, including those it drops, so a quit event cannot be
    // fed through here. Feed does not end the frame, so events from several calls add up in input
    // until a test calls EndFrame.
    void Feed(std::vector<SDL_Event> events) {
        for (auto& e : events) EXPECT_TRUE(mapper.Handle(e, input));
    }
};

TEST_F(InputFixture, MouseIsThePointerInPixelsWithYUp) {
    Feed({MouseButton(SDL_MOUSEBUTTONDOWN, 100, 60), MouseButton(SDL_MOUSEBUTTONUP, 110, 70)});
    ASSERT_EQ(input.pointerEvents.size(), 2u);
    EXPECT_EQ(input.pointerEvents[0].phase, PointerPhase::Down);
    // Window units are doubled to pixels and y is flipped: (100, 60) becomes (200, 720 - 120) =
    // (200, 600), and (110, 70) becomes (220, 580).
    EXPECT_EQ(input.pointerEvents[0].position, (Vec2{200, 600}));
    EXPECT_EQ(input.pointerEvents[1].phase, PointerPhase::Up);
    EXPECT_EQ(input.pointerPosition, (Vec2{220, 580}));
    EXPECT_FALSE(input.pointerHeld);
}

TEST_F(InputFixture, TheFirstFingerIsThePointerAndTouchCopiesOfTheMouseAreDropped) {
    Feed({Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), Finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f),
          MouseButton(SDL_MOUSEBUTTONDOWN, 320, 90, SDL_TOUCH_MOUSEID),
          Finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f), Finger(SDL_FINGERMOTION, 7, 0.75f, 0.5f)});
    // Of the five events, two are kept, the press and the move of finger 7. Their fractions scale
    // by 1280 × 720 and flip: (0.5, 0.25) gives (640, 540) and (0.75, 0.5) gives (960, 360).
    ASSERT_EQ(input.pointerEvents.size(), 2u);
    EXPECT_EQ(input.pointerEvents[0].position, (Vec2{640, 540}));
    EXPECT_EQ(input.pointerEvents[1].phase, PointerPhase::Move);
    EXPECT_EQ(input.pointerEvents[1].position, (Vec2{960, 360}));
    EXPECT_TRUE(input.pointerHeld);
    Feed({Finger(SDL_FINGERUP, 8, 0.2f, 0.2f)});
    EXPECT_TRUE(input.pointerHeld) << "another finger lifting ends nothing";
    Feed({Finger(SDL_FINGERUP, 7, 0.75f, 0.5f)});
    EXPECT_FALSE(input.pointerHeld);
}

TEST_F(InputFixture, KeysOfTextFieldsAndTheBackKey) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    // The text is "h" and a two-byte UTF-8 letter, which must arrive whole. The event holds a
    // fixed-size buffer, so the copy is bounded by its size.
    SDL_strlcpy(typed.text.text, "h\xC3\xA9", sizeof typed.text.text);
    Feed({typed, Key(SDLK_BACKSPACE), Key(SDLK_BACKSPACE, true), Key(SDLK_RETURN)});
    EXPECT_EQ(input.typedText, "h\xC3\xA9");
    EXPECT_EQ(input.backspaces, 2) << "a held Backspace keeps deleting";
    EXPECT_TRUE(input.submit);
    EXPECT_FALSE(input.backDown);

    for (SDL_Keycode back : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        // Ending the frame before each key separates the fresh press from the repeat, so each
        // check sees the effect of its own event alone.
        input.EndFrame();
        Feed({Key(back)});
        EXPECT_TRUE(input.backDown) << SDL_GetKeyName(back);
        input.EndFrame();
        Feed({Key(back, true)});
        EXPECT_FALSE(input.backDown) << "a held key is one press";
    }
}

TEST_F(InputFixture, WheelAndQuit) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // The whole-number wheel fields stay 0, so the expected 3.0 can come only from the precise
    // value, added up over two events in one frame.
    wheel.wheel.preciseY = 1.5f;
    Feed({wheel, wheel});
    EXPECT_FLOAT_EQ(input.wheelDelta, 3.0f);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // False is the signal to stop, which is why this event goes to Handle directly and not through
    // Feed.
    EXPECT_FALSE(mapper.Handle(quit, input));
}

}  // namespace
#endif  // VELMORA_HAS_DESKTOP
