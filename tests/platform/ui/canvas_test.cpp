/*
 * Checks the way from a screen size to pixels and the order in which canvases are drawn.
 * CanvasScaler turns the screen and its reference into a scale, Canvas::Fit() sizes the root to
 * the screen divided by that scale, and WorldRect() gives pixels again, with y running upwards. A
 * changed scaler setting needs a new Fit(), while a child's rect can change afterwards and shows
 * in its next WorldRect(). ActiveCanvases() is tested apart from this, by names and sorting orders
 * alone.
 */
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "ui_test_scene.h"

using namespace engine;
using uitest::SameRect;

namespace {

struct ScalerCase {
    // The scale is the width ratio to the power 1 - match times the height ratio to the power
    // match, so 0 follows the width and 1 the height.
    int screenW, screenH;
    Vec2 reference;
    float match;
    float expected;
};

TEST(CanvasScalerTest, BlendsWidthAndHeightLogarithmically) {
    const ScalerCase cases[] = {
        {1280, 720, {2340, 1080}, 0.0f, 1280.f / 2340.f},
        {1280, 720, {2340, 1080}, 1.0f, 720.f / 1080.f},
        // Half way is the geometric mean of the two ratios, not their average.
        {1280, 720, {2340, 1080}, 0.5f, std::sqrt(1280.f / 2340.f * (720.f / 1080.f))},
        {2340, 1080, {1280, 720}, 0.0f, 2340.f / 1280.f},
        {2340, 1080, {1280, 720}, 1.0f, 1.5f},
        {2340, 1080, {1280, 720}, 0.5f, std::sqrt(2340.f / 1280.f * 1.5f)},
        {1280, 720, {1280, 720}, 0.3f, 1.0f},
        {1280, 720, {2340, 1080}, 7.0f, 720.f / 1080.f},  // weights outside 0..1 are clamped
    };
    Engine e;
    auto* scaler = e.Create("C")->AddComponent<CanvasScaler>();
    for (const auto& c : cases) {
        scaler->referenceResolution = c.reference;
        scaler->matchWidthOrHeight = c.match;
        // The tolerance must tell the two means apart: for 1280 x 720 on 2340 x 1080 at one half,
        // the geometric mean is 0.6039 and the average 0.6068.
        EXPECT_NEAR(scaler->ScaleFor(c.screenW, c.screenH), c.expected, 1e-5)
            << c.screenW << "x" << c.screenH << " ref " << c.reference.x << "x" << c.reference.y << " match "
            << c.match;
    }
}

// Kept whole, the reference fits every window: the weight still decides where it would leave at least
// the reference on both sides, and the side with room to spare takes the rest.
TEST(CanvasScalerTest, KeepingTheReferenceLeavesItWholeOnEveryShape) {
    struct Case {
        int screenW, screenH;
        float match;
        Vec2 units;  // the canvas, in units
    };
    // The smaller of the two ratios wins in each case. For 1024 x 768 they are 0.8 and 1.067; the
    // weight of 0.1 would give 0.823, but 0.8 is used, so the canvas is 1280 x 960 units.
    const Case cases[] = {
        {1280, 720, 0.5f, {1280, 720}},
        {2560, 1440, 0.1f, {1280, 720}},
        {1024, 768, 0.1f, {1280, 960}},   // the weight alone would leave it 1244 wide
        {800, 1000, 0.1f, {1280, 1600}},  // a tall window: the height takes the rest
        {1600, 500, 0.9f, {2304, 720}},   // a wide one: 679 high by the weight
        {844, 390, 0.5f, {1280 * 844.f / 1280 * 720 / 390, 720}},
        {640, 360, 0.5f, {1280, 720}},
    };
    Engine e;
    auto* scaler = e.Create("C")->AddComponent<CanvasScaler>();
    // The reference is left at its default, and the sizes above hold only while that is 1280 x
    // 720.
    scaler->keepReference = true;
    for (const auto& c : cases) {
        scaler->matchWidthOrHeight = c.match;
        const float s = scaler->ScaleFor(c.screenW, c.screenH);
        EXPECT_NEAR(float(c.screenW) / s, c.units.x, 0.5f) << c.screenW << "x" << c.screenH;
        EXPECT_NEAR(float(c.screenH) / s, c.units.y, 0.5f) << c.screenW << "x" << c.screenH;
    }
}

TEST(CanvasTest, FitCoversTheScreenWithScaledContent) {
    Engine e;
    GameObject* root = uitest::MakeCanvas(e, "UI");
    auto* scaler = root->GetComponent<CanvasScaler>();
    scaler->referenceResolution = {2340, 1080};
    scaler->matchWidthOrHeight = 0.5f;
    auto* canvas = root->GetComponent<Canvas>();
    canvas->Fit(1280, 720);
    float s = scaler->ScaleFor(1280, 720);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), s);
    auto f = root->ContentFrame();
    // The content frame is in units: the scale is about 0.604, so it measures about 2120 x 1192,
    // narrower and taller than the reference. The world rect below is the full screen in pixels
    // all the same.
    EXPECT_NEAR(f.w, 1280 / s, 1e-3);
    EXPECT_NEAR(f.h, 720 / s, 1e-3);
    EXPECT_PRED2(SameRect, root->WorldRect(), (Rect{0, 0, 1280, 720}));

    GameObject* full = root->CreateChild("Full");
    full->rect.StretchFull();
    EXPECT_PRED2(SameRect, full->WorldRect(), (Rect{0, 0, 1280, 720}));
}

TEST(CanvasTest, WithoutScalerTheScaleIsOne) {
    Engine e;
    GameObject* root = e.Create("UI");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->Fit(800, 600);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);
    EXPECT_PRED2(SameRect, root->WorldRect(), (Rect{0, 0, 800, 600}));
}

// The anchors span a part of the parent, sizeDelta is added to the size of that span, and pos
// moves the pivot from its place within the span. All of these are in canvas units.
struct LayoutCase {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, pos, size;
    Rect expected;  // pixels on a 2560 x 1440 screen: the 1280 x 720 canvas at scale 2
};

TEST(CanvasTest, RectTransformsMapToScreenPixels) {
    // The upper right corner, worked through: the anchor is at (1280, 720), the position puts the
    // pivot at (1270, 700), and a pivot of (1, 1) puts the lower left corner at (1170, 650).
    // Doubled, that is (2340, 1300) with a size of 200 x 100.
    const LayoutCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {1180, 670, 200, 100}},
        {"upper right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {2340, 1300, 200, 100}},
        {"pivot offsets the position", {0, 0}, {0, 0}, {1, 1}, {100, 100}, {40, 20}, {120, 160, 80, 40}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {20, 20, 2520, 1400}},
        {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 60}, {0, 1310, 2560, 120}},
    };
    Engine e;
    e.input.screenWidth = 2560;
    e.input.screenHeight = 1440;
    GameObject* root = uitest::MakeCanvas(e, "UI");
    root->GetComponent<Canvas>()->Fit(2560, 1440);
    GameObject* o = root->CreateChild("O");
    // One object serves all cases, so each has to set all five fields or it would inherit from the
    // one before.
    for (const auto& c : cases) {
        o->rect.anchorMin = c.anchorMin;
        o->rect.anchorMax = c.anchorMax;
        o->rect.pivot = c.pivot;
        o->rect.anchoredPosition = c.pos;
        o->rect.sizeDelta = c.size;
        EXPECT_PRED2(SameRect, o->WorldRect(), c.expected) << c.what;
    }
}

TEST(CanvasTest, NestedScaleShrinksAboutThePivot) {
    Engine e;
    e.input.screenWidth = 2560;
    e.input.screenHeight = 1440;
    GameObject* root = uitest::MakeCanvas(e, "UI");
    root->GetComponent<Canvas>()->Fit(2560, 1440);
    GameObject* parent = root->CreateChild("Parent");
    parent->rect.sizeDelta = {400, 200};
    parent->rect.localScale = {0.5f, 0.5f};
    GameObject* child = uitest::Box(parent, "Child", {10, 10}, {100, 50});
    // Parent: 400 x 200 centred on (640, 360), halved about its centre -> (540, 310) 200 x 100.
    EXPECT_PRED2(SameRect, parent->WorldRect(), (Rect{1080, 620, 400, 200}));
    // The parent's half applies to the child's offset as well as its size: (540 + 5, 310 + 5) and
    // 50 x 25 in units, then doubled to pixels.
    EXPECT_PRED2(SameRect, child->WorldRect(), (Rect{1090, 630, 100, 50}));
}

TEST(CanvasTest, ActiveCanvasesComeBySortingOrderThenRootOrder) {
    Engine e;
    Canvas* a = uitest::MakeCanvas(e, "A", 5)->GetComponent<Canvas>();
    Canvas* b = uitest::MakeCanvas(e, "B", 0)->GetComponent<Canvas>();
    Canvas* c = uitest::MakeCanvas(e, "C", 5)->GetComponent<Canvas>();
    // Hidden and Off have orders between those of B and A, so either would show up in the middle
    // of the list if an inactive root or a disabled canvas were let through.
    uitest::MakeCanvas(e, "Hidden", 1)->SetActive(false);
    Canvas* off = uitest::MakeCanvas(e, "Off", 2)->GetComponent<Canvas>();
    off->SetEnabled(false);
    EXPECT_EQ(Canvas::ActiveCanvases(e), (std::vector<Canvas*>{b, a, c}));
}

// Which roots carry a canvas is kept between asks: every change of the roots or their components since
// the last ask shows in the next.
TEST(CanvasTest, ActiveCanvasesSeeEveryChangeOfTheRoots) {
    struct Scene {
        Engine* e;
        GameObject *a, *b, *hidden, *nested;
    };
    struct Case {
        const char* name;
        // Takes the scene as an argument because each case builds a new engine and new objects.
        std::function<void(Scene&)> change;
        std::vector<std::string> expected;  // the canvases' roots, in drawing order
    };
    const Case cases[] = {
        {"a root hidden", [](Scene& s) { s.a->SetActive(false); }, {"B"}},
        {"a root shown", [](Scene& s) { s.hidden->SetActive(true); }, {"A", "Hidden", "B"}},
        {"a canvas disabled", [](Scene& s) { s.b->GetComponent<Canvas>()->SetEnabled(false); }, {"A"}},
        {"a canvas destroyed", [](Scene& s) { s.e->Destroy(s.b->GetComponent<Canvas>()); }, {"A"}},
        {"a canvas added", [](Scene& s) { s.nested->SetParent(nullptr); }, {"A", "B", "Nested"}},
        {"a root destroyed", [](Scene& s) { s.e->Destroy(s.a); }, {"B"}},
        {"a root moved under another", [](Scene& s) { s.a->SetParent(s.b); }, {"B"}},
        {"a root made", [](Scene& s) { uitest::MakeCanvas(*s.e, "New", 1); }, {"A", "New", "B"}},
        {"a sorting order changed",
         [](Scene& s) { s.a->GetComponent<Canvas>()->sortingOrder = 9; },
         {"B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        Scene s{&e, uitest::MakeCanvas(e, "A", 0), uitest::MakeCanvas(e, "B", 2),
                uitest::MakeCanvas(e, "Hidden", 1), nullptr};
        s.hidden->SetActive(false);
        s.nested = uitest::MakeCanvas(e, "Nested", 3);
        // Nested is made as a root and then moved, so it has a canvas but is not listed until a
        // case takes it out from under A.
        s.nested->SetParent(s.a);
        // Names are compared rather than pointers, since some of the changes destroy the very
        // object or canvas.
        auto names = [&e] {
            std::vector<std::string> out;
            for (Canvas* canvas : Canvas::ActiveCanvases(e)) out.push_back(canvas->gameObject()->name());
            return out;
        };
        // This ask matters beyond its check: it fills the kept list, so that a change which fails
        // to renew it shows up below.
        ASSERT_EQ(names(), (std::vector<std::string>{"A", "B"}));
        c.change(s);
        // No frame runs after the change, so even a destroyed root or canvas must be gone from the
        // list at once.
        EXPECT_EQ(names(), c.expected);
    }
}

}  // namespace
