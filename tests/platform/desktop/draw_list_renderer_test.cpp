// Frames drawn by parts: onto a surface that keeps its pixels, DrawListRenderer draws only where a frame
// differs from the last one, and the surface must then hold exactly what a whole frame draws. Each case
// is a run of frames drawn both ways, pixel for pixel the same after every frame.
#ifdef VELMORA_HAS_DESKTOP
#include "platform/desktop/draw_list_renderer.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/desktop_runner.h"
#include "platform/desktop/ttf_measurer.h"

using namespace engine;

namespace {

// Two software-rendered surfaces share one font cache; one gets a command list through
// DrawChanges, the other through DrawFrame, and their pixels are compared. The fixture owns the
// fonts and surfaces, and skips the test when the fonts can't be opened. Small builders make the
// commands, and tables of cases feed two parameterised suites: runs of frames, and the bounds of
// one command. Commands are placed with y up but pixels are read with y down, so a rect at y 40
// and 80 high covers rows 80 to 159 of the 200.
constexpr int kW = 320, kH = 200;

// A drawing target in memory whose pixels can be read back. Each step of the constructor runs only
// if the one before it worked, so a null drawer stands for a failure anywhere in the chain and is
// the one thing SetUp has to check.
struct Surface {
    SDL_Surface* pixels = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<DrawListRenderer> drawer;
    explicit Surface(FontCache& fonts) {
        // The window surface's format.
        pixels = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (pixels) renderer = SDL_CreateSoftwareRenderer(pixels);
        if (renderer) drawer = std::make_unique<DrawListRenderer>(renderer, fonts);
    }
    ~Surface() {
        // The drawer was built on the renderer and the renderer draws into the surface, so they go
        // in reverse order. Left to the member's own destructor, the drawer would outlive both,
        // since members are destroyed after this body has run.
        drawer.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (pixels) SDL_FreeSurface(pixels);
    }
    uint32_t At(int x, int y) const {  // SDL's coordinates, y down
        // The pitch is in bytes and may exceed the visible width, so it is divided by 4 to step in
        // whole pixels.
        return static_cast<const uint32_t*>(
            pixels->pixels)[size_t(y) * size_t(pixels->pitch) / 4 + size_t(x)];
    }
};

// Where two surfaces differ first, or nothing.
std::string FirstDifference(const Surface& a, const Surface& b) {
    // Rows are scanned from the top and the search stops at the first mismatch, so a failure gives
    // one place to look at and not a flood of them.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                char line[96];
                std::snprintf(line, sizeof line, "at %d,%d (y down): %08x by parts, %08x whole", x, y,
                              a.At(x, y), b.At(x, y));
                return line;
            }
    return "";
}

// Holds the pair of surfaces and the fonts both draw with. A test that calls Draw repeatedly
// builds up a history on parts_, because DrawChanges works from the frame before it.
class ByParts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        DesktopOptions defaults;
        fonts_ = std::make_unique<FontCache>(defaults.fontPath, defaults.boldFontPath);
        std::string why;
        // Skipping here also skips the test body, but TearDown still runs; it copes because
        // resetting a null pointer does nothing.
        if (!fonts_->Open(&why)) GTEST_SKIP() << why;
        parts_ = std::make_unique<Surface>(*fonts_);
        whole_ = std::make_unique<Surface>(*fonts_);
        ASSERT_TRUE(parts_->drawer && whole_->drawer) << SDL_GetError();
    }
    void TearDown() override {
        // Both drawers were given a reference to the font cache, so they go before it, and the
        // fonts go before the TTF library that opened them is shut down.
        parts_.reset();
        whole_.reset();
        fonts_.reset();
        TTF_Quit();
    }
    // Draws the frame both ways; returns the pixels drawn by parts.
    int64_t Draw(const std::vector<DrawCommand>& frame) {
        int64_t drawn = 0;
        // Adds up the areas of the rectangles DrawChanges returns. A still frame gives no area,
        // and a frame drawn whole gives 320 x 200 = 64000.
        for (const SDL_Rect& a : parts_->drawer->DrawChanges(frame, kW, kH)) drawn += int64_t(a.w) * a.h;
        // SDL may queue render commands, and the test reads the surface's memory directly, so the
        // queue has to be flushed before the pixels are compared.
        SDL_RenderFlush(parts_->renderer);
        whole_->drawer->DrawFrame(frame, kW, kH);
        SDL_RenderFlush(whole_->renderer);
        return drawn;
    }

    std::unique_ptr<FontCache> fonts_;
    std::unique_ptr<Surface> parts_, whole_;
};

// ---- What frames are made of ----

DrawCommand Box(Rect r, Color32 color) {
    DrawCommand c;
    c.rect = r;
    c.color = color;
    // Turning is about the pivot, so a box given a rotation later spins round its own centre.
    c.pivot = r.Center();
    return c;
}

DrawCommand Background() {
    return Box({0, 0, kW, kH}, {30, 40, 70, 255});
}

// PopClip needs no rect, hence the empty default. Pushes and pops must pair up within a list, or
// the clip would also cut the commands that follow.
DrawCommand Clip(DrawCommand::Kind kind, Rect r = {}) {
    DrawCommand c;
    c.kind = kind;
    c.rect = r;
    return c;
}

DrawCommand Words(const std::string& text, float x, float y, Color32 color = {240, 240, 250, 255},
                  int size = 18) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Text;
    TextLine line;
    line.runs = {{text, false, color, size}};
    line.x = x;
    line.y = y;  // the top of the line
    line.height = float(size) * 1.3f;
    // A rough width from the letter count, not a measured one: five letters at size 18 give 54.
    line.width = float(size) * 0.6f * float(text.size());
    c.lines = {line};
    // The pivot is at the left end, half way down the line, so turned text swings round its start
    // and not round its middle.
    c.pivot = {x, y - line.height / 2};
    return c;
}

// A picture of stripes and soft edges, so resampling and turning show.
SpriteRef Picture() {
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = Texture::Create(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // Four bytes a pixel, rows packed without gaps: x 2, y 1 starts at byte (24 + 2) * 4 =
            // 104.
            uint8_t* p = &sprite->texture->rgba[size_t(y * 24 + x) * 4];
            // Red grows to the right and blue with y, so a flipped or shifted copy changes colour.
            // Green drops to 40 wherever x + y divides by 3, which makes the diagonal stripes.
            p[0] = uint8_t(x * 10), p[1] = uint8_t((x + y) % 3 ? 200 : 40), p[2] = uint8_t(y * 15);
            p[3] = uint8_t(x == 0 || y == 0 ? 90 : 255);
        }
    return sprite;
}

// One run of frames. make is called with 0, 1, 2 and so on, and must depend on that number alone,
// so that the list it returns is the same for both ways of drawing.
struct FramesCase {
    const char* name;
    int frames;
    std::function<std::vector<DrawCommand>(int frame)> make;
    bool allChanges = false;  // every frame changes every pixel
};

// GoogleTest finds this by the argument's type and prints the name in its messages; without it a
// case would show up as raw bytes.
void PrintTo(const FramesCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameRuns : public ByParts, public ::testing::WithParamInterface<FramesCase> {};

TEST_P(FrameRuns, EveryFrameDrawnByPartsIsTheFrameDrawnWhole) {
    const FramesCase& c = GetParam();
    int64_t drawn = 0;
    for (int f = 0; f < c.frames; ++f) {
        const int64_t now = Draw(c.make(f));
        // The first frame has nothing to differ from and is drawn whole, so it is left out of the
        // total.
        if (f > 0) drawn += now;
        // Compared after each frame, not just at the end, because a later redraw could paint over
        // a wrong pixel and hide it.
        const std::string difference = FirstDifference(*parts_, *whole_);
        ASSERT_EQ(difference, "") << "frame " << f;
    }
    if (!c.allChanges) {
        // Matching pixels alone would also pass if DrawChanges repainted everything. Over 12
        // frames the total has to stay under 11 * 64000 = 704000.
        EXPECT_LT(drawn, int64_t(c.frames - 1) * kW * kH) << "every frame was drawn whole";
    }
}

// Must stay above the tables: objects in one source file are initialised in order, and
// kBoundsCases copies this pointer while it is being built.
const SpriteRef kPicture = Picture();

const FramesCase kFrameRuns[] = {
    {"ABoxMovesByPartsOfAPixel", 12,
     [](int f) {
         // The left edge goes 10, 17.3, 24.6, so the box lands on a different fraction of a pixel
         // and leaves a strip behind to be repaired.
         return std::vector<DrawCommand>{Background(),
                                         Box({10 + 7.3f * float(f), 40, 30, 30}, {250, 120, 0, 255})};
     }},
    {"ACountdownChangesItsText", 8,
     [](int f) {
         // The text goes from "12" through "8" to "-2", so the line gets shorter and longer again,
         // and the remains of a wider number must be cleared. The steady line beside it doesn't
         // change.
         return std::vector<DrawCommand>{Background(), Words(std::to_string(12 - f * 2), 40, 120),
                                         Words("steady", 150, 120)};
     }},
    {"APictureAndALineTurn", 10,
     [](int f) {
         DrawCommand picture = Box({100, 60, 60, 40}, {255, 255, 255, 255});
         picture.sprite = kPicture;
         picture.rotation = 17.f * float(f);
         DrawCommand line = Words("turning", 40, 160);
         line.rotation = -9.f * float(f);
         DrawCommand bar = Box({220, 90, 70, 8}, {90, 220, 140, 255});
         bar.rotation = 23.f * float(f);
         return std::vector<DrawCommand>{Background(), picture, line, bar};
     }},
    {"AClipSlidesOverWhatItCuts", 10,
     [](int f) {
         using K = DrawCommand::Kind;
         // The outer clip moves while the commands inside it stay put, so a command's pixels can
         // change though the command itself does not. On frame 0 the clips overlap from x 40 to
         // 100, and the inner one ends at y 90, cutting the top off a line that starts at 95. The
         // last box comes after both pops and is not cut.
         return std::vector<DrawCommand>{Background(),
                                         Clip(K::PushClip, {20 + 13.f * float(f), 30, 80, 90}),
                                         Box({0, 0, kW, 150}, {200, 60, 60, 255}),
                                         Clip(K::PushClip, {40, 50, 200, 40}),
                                         Words("clipped twice", 30, 95),
                                         Clip(K::PopClip),
                                         Clip(K::PopClip),
                                         Box({280, 10, 20, 20}, {0, 200, 0, 255})};
     }},
    {"TranslucentShapesOverAChangingOne", 8,
     [](int f) {
         // Blending depends on what is already there. When the box below changes, its area must be
         // rebuilt from the background up, or the translucent shape would be blended twice.
         DrawCommand rounded = Box({60, 40, 140, 90}, {255, 255, 255, 100});
         rounded.cornerRadius = 18;
         DrawCommand faded = Words("faded", 90, 100, {255, 255, 0, uint8_t(60 + 20 * f)});
         return std::vector<DrawCommand>{
             Background(), Box({80, 60, 50, 50}, {uint8_t(40 * f), 100, 200, 255}), rounded, faded};
     }},
    {"ADialogMovesOverAChangingDimmedScene", 10,
     [](int f) {
         // The cover over the whole screen never changes, but what is under it does, so a change
         // below has to show through it dimmed once.
         return std::vector<DrawCommand>{
             Background(),
             Box({20, 20, 40, 40}, f % 3 ? Color32{200, 40, 40, 255} : Color32{40, 200, 40, 255}),
             Words("below", 200, 40),
             Box({0, 0, kW, kH}, {0, 0, 0, 140}),
             Box({100 + 4.f * float(f), 60, 90, 70}, {60, 60, 220, 255}),
             Words("dialog", 110 + 4.f * float(f), 110)};
     }},
    {"ADimmingCoverComesAndGoes", 6,
     [](int f) {
         std::vector<DrawCommand> frame = {Background(), Box({30, 30, 50, 50}, {220, 220, 40, 255})};
         // Odd frames add a cover that darkens the whole screen and even frames take it away,
         // hence the true below that waives the limit on drawn pixels.
         if (f % 2) {
             frame.push_back(Box({0, 0, kW, kH}, {0, 0, 0, 128}));
             frame.push_back(Box({120, 80, 60, 40}, {255, 255, 255, 255}));
         }
         return frame;
     },
     true},
    {"ARowGainsOneAtTheFrontAndLosesOneAtTheEnd", 8,
     [](int f) {
         std::vector<DrawCommand> frame = {Background()};
         for (int i = 0; i < 6; ++i) {
             // Frame 0 shows cards 6 down to 1 and frame 1 shows 7 down to 2. Each surviving card
             // moves one place along the list and 50 to the right, so commands at the same index
             // no longer match.
             const int card = f + 6 - i;
             frame.push_back(Box({10 + 50.f * float(i), 130, 40, 50}, {uint8_t(card * 30), 90, 160, 255}));
             frame.push_back(Words(std::to_string(card), 18 + 50.f * float(i), 170));
         }
         return frame;
     }},
    {"FillsGrow", 10,
     [](int f) {
         DrawCommand radial = Box({30, 30, 60, 60}, {250, 200, 80, 255});
         radial.type = Image::Type::Filled;
         radial.fillMethod = Image::FillMethod::Radial360;
         // Starts at an empty fill on frame 0 and reaches 0.9 on the last, so a shape that at
         // first paints nothing is covered too.
         radial.fillAmount = 0.1f * float(f);
         DrawCommand bar = Box({120, 40, 150, 20}, {255, 255, 255, 255});
         bar.sprite = kPicture;
         bar.type = Image::Type::Filled;
         bar.fillAmount = 0.05f + 0.09f * float(f);
         DrawCommand rounded = Box({120, 100, 30 + 12.f * float(f), 40}, {120, 230, 200, 255});
         rounded.cornerRadius = 12;
         return std::vector<DrawCommand>{Background(), radial, bar, rounded};
     }},
    {"NothingCoversTheScreenFirst", 8,
     [](int f) {
         // With no background in the list, the strip a box leaves behind has no command to repaint
         // it, and must still end up as a whole frame would have it.
         return std::vector<DrawCommand>{Box({5.f * float(f), 20, 60, 60}, {255, 0, 120, 255}),
                                         Box({200, 100 - 6.f * float(f), 40, 40}, {0, 120, 255, 200})};
     }},
};

INSTANTIATE_TEST_SUITE_P(DrawListRenderer, FrameRuns, ::testing::ValuesIn(kFrameRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ByParts, AStillFrameDrawsNothingAndALostOneAllAgain) {
    const std::vector<DrawCommand> frame = {Background(), Words("still", 40, 120)};
    EXPECT_EQ(Draw(frame), int64_t(kW) * kH);
    EXPECT_EQ(Draw(frame), 0);
    // After this the last frame no longer counts as known, so the same list is drawn in full
    // again.
    parts_->drawer->Invalidate();
    EXPECT_EQ(Draw(frame), int64_t(kW) * kH);
}

// A countdown bar shrinking by less than a pixel is drawn again, but comes out as it was: there is
// nothing to send. By a whole pixel, there is.
TEST_F(ByParts, ARedrawThatComesOutAsItWasIsNotSent) {
    auto frame = [](float width) {
        return std::vector<DrawCommand>{Background(), Box({40, 20, width, 6}, {250, 130, 230, 255})};
    };
    // The bar's right edge goes from 98 to 97.8 and then to 96.6. The first step must leave the
    // pixels alone, and the second must change some.
    Draw(frame(58));
    EXPECT_EQ(Draw(frame(57.8f)), 0);
    EXPECT_GT(Draw(frame(56.6f)), 0);
    EXPECT_EQ(FirstDifference(*parts_, *whole_), "");
}

// ---- Bounds ----

struct BoundsCase {
    const char* name;
    DrawCommand command;
};

void PrintTo(const BoundsCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandBounds : public ByParts, public ::testing::WithParamInterface<BoundsCase> {};

// Drawn alone over a plain background, a command changes no pixel outside its bounds.
TEST_P(CommandBounds, ACommandPaintsOnlyInsideItsBounds) {
    const DrawCommand& command = GetParam().command;
    const std::vector<DrawCommand> alone = {Background(), command};
    // Bounds gives one rectangle for each command, in list order, so the command under test is at
    // index 1.
    const std::vector<SDL_Rect> bounds = whole_->drawer->Bounds(alone, kW, kH);
    ASSERT_EQ(bounds.size(), 2u);
    whole_->drawer->DrawFrame(alone, kW, kH);
    SDL_RenderFlush(whole_->renderer);
    // Here parts_ only holds the plain background to compare against, so a pixel counts as painted
    // when the two surfaces differ.
    parts_->drawer->DrawFrame({Background()}, kW, kH);
    SDL_RenderFlush(parts_->renderer);
    int painted = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (whole_->At(x, y) == parts_->At(x, y)) continue;
            ++painted;
            const SDL_Point p{x, y};
            // A rectangle's right and bottom edges lie outside it in this check, so bounds that
            // are one pixel too small fail.
            ASSERT_TRUE(SDL_PointInRect(&p, &bounds[1]))
                << x << "," << y << " painted outside " << bounds[1].x << "," << bounds[1].y << " "
                << bounds[1].w << "x" << bounds[1].h;
        }
    // Without this, a command that drew nothing at all would pass.
    EXPECT_GT(painted, 0) << "the command painted nothing";
}

// These three helpers take the command by value and return the changed copy, so they can be nested
// to build one case.
DrawCommand Turned(DrawCommand c, float degrees) {
    c.rotation = degrees;
    return c;
}

DrawCommand WithPicture(DrawCommand c) {
    c.sprite = kPicture;
    return c;
}

DrawCommand Rounded(DrawCommand c, float radius) {
    c.cornerRadius = radius;
    return c;
}

// Covers the shapes whose painted area is easily underestimated: edges on fractions of a pixel,
// turned corners, letters that hang below the line, and a picture that starts off the screen.
const BoundsCase kBoundsCases[] = {
    {"ABoxAtPartsOfAPixel", Box({10.4f, 20.6f, 30.3f, 15.5f}, {255, 0, 0, 255})},
    {"ATranslucentRoundedBox", Rounded(Box({40, 40, 90, 50}, {255, 255, 255, 120}), 14)},
    {"ATurnedRoundedBox", Turned(Rounded(Box({40, 40, 90, 50}, {255, 255, 0, 255}), 10), 33)},
    {"APicture", WithPicture(Box({50.5f, 30.2f, 77.7f, 41.1f}, {255, 255, 255, 255}))},
    {"ATurnedPicture", Turned(WithPicture(Box({100, 60, 80, 50}, {255, 255, 255, 255})), 141)},
    {"ALineOfText", Words("Bounds: gjpqy ÅÉ", 20, 150, {255, 255, 255, 255}, 22)},
    {"ATurnedLineOfText", Turned(Words("turned text", 60, 140, {255, 255, 255, 255}, 20), 28)},
    {"APictureOffTheScreen", WithPicture(Box({kW - 30, -20, 80, 60}, {255, 255, 255, 255}))},
    {"ARoundPicture", Rounded(WithPicture(Box({60.3f, 50.6f, 70, 70}, {255, 255, 255, 255})), 35)},
    {"ATurnedRoundedPicture",
     Turned(Rounded(WithPicture(Box({100, 60, 80, 50}, {255, 255, 255, 255})), 12), 20)},
};

INSTANTIATE_TEST_SUITE_P(DrawListRenderer, CommandBounds, ::testing::ValuesIn(kBoundsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ByParts, ClipsAndWhatTheyHideHaveNoBounds) {
    using K = DrawCommand::Kind;
    // The inner clip lies wholly outside the outer one, so nothing is visible between them and the
    // second box, index 3, must come out empty though it spans the screen.
    const std::vector<DrawCommand> list = {Clip(K::PushClip, {10, 10, 50, 50}),
                                           Box({0, 0, kW, kH}, {1, 2, 3, 255}),
                                           Clip(K::PushClip, {200, 100, 20, 20}),
                                           Box({0, 0, kW, kH}, {1, 2, 3, 255}),
                                           Clip(K::PopClip),
                                           Clip(K::PopClip)};
    const std::vector<SDL_Rect> bounds = whole_->drawer->Bounds(list, kW, kH);
    ASSERT_EQ(bounds.size(), list.size());
    EXPECT_EQ(bounds[1].w * bounds[1].h, 50 * 50) << "cut to its clip";
    for (size_t i : {0u, 2u, 3u, 4u, 5u}) EXPECT_EQ(bounds[i].w * bounds[i].h, 0) << "command " << i;
}

// A picture in a round frame shows only inside the circle; one that keeps its aspect fills the frame
// with its middle part, so the frame's top edge is the picture's, not a band.
TEST_F(ByParts, APictureInARoundFrameIsMaskedRound) {
    // 30, 40 and 70 in hex are 1e, 28 and 46, behind a full alpha byte.
    const uint32_t background = 0xff1e2846;  // Background(), ARGB
    for (bool keepAspect : {false, true}) {
        DrawCommand round = Rounded(WithPicture(Box({40, 40, 80, 80}, {255, 255, 255, 255})), 40);
        round.preserveAspect = keepAspect;
        whole_->drawer->DrawFrame({Background(), round}, kW, kH);
        SDL_RenderFlush(whole_->renderer);
        // The frame spans x 40..120 and, y down, 80..160.
        for (auto [x, y] : {std::pair{41, 81}, {118, 81}, {41, 158}, {118, 158}})
            EXPECT_EQ(whole_->At(x, y), background)
                << "corner " << x << "," << y << " keep aspect " << keepAspect;
        EXPECT_NE(whole_->At(80, 120), background) << "keep aspect " << keepAspect;
        // This point is 38 from the centre, inside the radius of 40. Fitted whole into the square,
        // the 24 x 16 picture would be about 53 high and leave some 13 empty rows above it, and
        // this row would then show the background.
        EXPECT_NE(whole_->At(80, 82), background) << "the top of the circle, keep aspect " << keepAspect;
    }
}

}  // namespace
#endif
