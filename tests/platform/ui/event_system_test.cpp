/*
 * Checks the UI event system from both ends: pointer and wheel input queued on the engine and
 * consumed by a headless frame, and direct calls to Raycast, Click and PrepareLayout. The fixture
 * owns one engine, one canvas and one click counter. The tests that ask about remembered state
 * build a small tree, ask once so that there is something to remember, change the tree and ask
 * again. Positions are measured from the lower left with y pointing up, which the rectangles and
 * scroll distances below depend on.
 */
#include "platform/ui/event_system.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/headless/headless_runner.h"
#include "platform/ui/button.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"
#include "ui_test_scene.h"

using namespace engine;
using uitest::SameRect;

namespace {

// A 1280 x 720 screen with a canvas at scale 1: pointer pixels equal canvas units.
struct EventSystemTest : ::testing::Test {
    // The engine comes first because the members after it are built from it, and members are
    // destroyed in reverse order, so it also outlives them.
    Engine e;
    HeadlessRunner runner{e, 0.02};
    EventSystem& events = EventSystem::Install(e);
    GameObject* ui = uitest::MakeCanvas(e, "UI");
    int clicks = 0;

    // Puts the button on the same object as its picture, since the picture is what a raycast hits.
    // Buttons made here share the one counter, so a test with several of them learns how many
    // clicks happened, not which button got them.
    Button* MakeButton(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size) {
        Image* img = uitest::Panel(parent, name, pos, size);
        auto* b = img->gameObject()->AddComponent<Button>();
        b->onClick.AddListener([this] { ++clicks; });
        return b;
    }
    // Only queues the event; nothing reacts until Frame() runs. Several calls before one frame are
    // handled in order, while the position and the held flag keep just the values of the last
    // call.
    void Pointer(PointerPhase phase, Vec2 p) {
        e.input.pointerEvents.push_back({phase, p});
        e.input.pointerPosition = p;
        e.input.pointerHeld = phase != PointerPhase::Up;
    }
    void Frame() { runner.Frame(0.016); }
};

// Install is repeatable: a second call for the same engine hands back the first system instead of
// a new one. Get never creates one, so an engine without an install yields null.
TEST_F(EventSystemTest, InstallsOncePerEngine) {
    EXPECT_EQ(&EventSystem::Install(e), &events);
    EXPECT_EQ(EventSystem::Get(e), &events);
    Engine other;
    EXPECT_EQ(EventSystem::Get(other), nullptr);
}

TEST_F(EventSystemTest, PressAndReleaseOnAButtonClicksIt) {
    Button* b = MakeButton(ui, "Play", {100, 100}, {100, 50});
    Image* img = b->gameObject()->GetComponent<Image>();
    Pointer(PointerPhase::Down, {150, 125});
    Frame();
    EXPECT_TRUE(b->pressed());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(img->EffectiveColor(), b->pressedTint);
    EXPECT_LT(b->gameObject()->WorldRect().w, 100) << "held buttons shrink a little";

    // Released near the edge: the shrink must not make the release miss.
    Pointer(PointerPhase::Up, {199, 149});
    // The button covers x 100 to 200 and y 100 to 150, so (199, 149) is one unit inside its upper
    // right corner and would fall outside the shrunken rectangle.
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->pressed());
    EXPECT_PRED2(SameRect, b->gameObject()->WorldRect(), (Rect{100, 100, 100, 50}));
    EXPECT_EQ(events.currentSelectedGameObject(), b->gameObject());
    EXPECT_EQ(img->EffectiveColor(), colors::White);
}

// The press is still open when its component is marked for destruction. No frame runs after that,
// so the pointer to the component stays valid for the checks. Pressing another button has to close
// the old press first and undo its shrink, and the count of one shows that closing it is not a
// click.
TEST_F(EventSystemTest, AButtonDestroyedWhileHeldGetsItsSizeBackWhenTheNextPressReleasesIt) {
    Button* held = MakeButton(ui, "Held", {100, 100}, {100, 50});
    Button* next = MakeButton(ui, "Next", {400, 100}, {100, 50});
    Pointer(PointerPhase::Down, {150, 125});
    Frame();
    ASSERT_TRUE(held->pressed());
    e.Destroy(held);  // goes at the end of the frame; its object stays
    ASSERT_TRUE(events.Click(next->gameObject()));
    EXPECT_EQ(held->gameObject()->rect.localScale, (Vec2{1, 1}));
    EXPECT_EQ(clicks, 1);
}

// The down, move and up are all queued before a single frame, so the frame has to replay them in
// order. The press lands on the button and selects it, and the release at (600, 600) is off it, so
// there is no click, yet the selection stays until a press hits nothing.
TEST_F(EventSystemTest, ReleaseElsewhereDoesNotClickAndEmptyPressesClearTheSelection) {
    Button* b = MakeButton(ui, "Play", {100, 100}, {100, 50});
    Pointer(PointerPhase::Down, {150, 125});
    Pointer(PointerPhase::Move, {600, 600});
    Pointer(PointerPhase::Up, {600, 600});
    Frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->pressed());
    EXPECT_EQ(events.currentSelectedGameObject(), b->gameObject()) << "the press selected it";

    Pointer(PointerPhase::Down, {600, 600});
    Pointer(PointerPhase::Up, {600, 600});
    Frame();
    EXPECT_EQ(events.currentSelectedGameObject(), nullptr);
}

TEST_F(EventSystemTest, DisabledButtonsTintAndIgnorePresses) {
    Button* b = MakeButton(ui, "Play", {100, 100}, {100, 50});
    Image* img = b->gameObject()->GetComponent<Image>();
    // A colour other than white tells a tint that multiplies the picture's own colour from one
    // that replaces it. The tint is read before any frame, so it must follow the flag at once.
    img->color = {200, 100, 50, 255};
    b->interactable = false;
    EXPECT_EQ(img->EffectiveColor(), img->color.Multiply(b->disabledTint));
    Pointer(PointerPhase::Down, {150, 125});
    Pointer(PointerPhase::Up, {150, 125});
    Frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(events.currentSelectedGameObject(), nullptr);

    // The button's own flag is set back first, so that the group on the canvas is the only thing
    // left that can refuse the press.
    b->interactable = true;
    ui->AddComponent<CanvasGroup>()->interactable = false;
    EXPECT_FALSE(b->IsInteractable());
    Pointer(PointerPhase::Down, {150, 125});
    Pointer(PointerPhase::Up, {150, 125});
    Frame();
    EXPECT_EQ(clicks, 0);
}

TEST_F(EventSystemTest, RaycastFindsTheTopmostGraphic) {
    // Canvas order beats root order; among equals the later root is on top.
    GameObject* high = uitest::MakeCanvas(e, "High", 2);
    GameObject* later = uitest::MakeCanvas(e, "Later", 0);
    uitest::Panel(high, "HighPanel", {0, 0}, {100, 100});
    GameObject* a = uitest::Panel(ui, "A", {0, 0}, {400, 400})->gameObject();
    GameObject* child = uitest::Panel(a, "Child", {50, 50}, {100, 100})->gameObject();
    GameObject* b = uitest::Panel(ui, "B", {200, 200}, {400, 400})->gameObject();
    uitest::Panel(ui, "C", {600, 0}, {100, 100});
    GameObject* laterPanel = uitest::Panel(later, "LaterPanel", {600, 0}, {100, 100})->gameObject();
    auto* label = ui->CreateChild("Label")->AddComponent<Text>();  // labels let presses through
    label->gameObject()->rect.StretchFull();
    struct Case {
        Vec2 at;
        GameObject* expected;
    };
    // The points sit where rectangles overlap. (100, 100) is the far corner of HighPanel, which
    // spans 0 to 100, and the child is expected there, so a far edge does not belong to its
    // rectangle. (250, 250) is in both A and B, and B wins as the later sibling. (120, 350) is in
    // A alone. (650, 50) is in C and in LaterPanel, whose root came later. At (900, 650) there is
    // only the full-screen label.
    const Case cases[] = {
        {{50, 50}, high->Find("HighPanel")},
        {{100, 100}, child},
        {{250, 250}, b},
        {{120, 350}, a},
        {{650, 50}, laterPanel},
        {{900, 650}, nullptr},
    };
    for (const auto& c : cases) {
        GameObject* hit = events.Raycast(c.at);
        EXPECT_EQ(hit, c.expected) << c.at.x << "," << c.at.y << " hit " << (hit ? hit->path() : "nothing");
    }
}

TEST_F(EventSystemTest, GroupsAndMasksStopRaycasts) {
    GameObject* a = uitest::Panel(ui, "A", {0, 0}, {400, 400})->gameObject();
    GameObject* b = uitest::Panel(ui, "B", {200, 200}, {400, 400})->gameObject();
    // The point (300, 300) lies in both panels and B is on top, so A can be hit only because the
    // group takes B out of the raycast.
    b->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(events.Raycast({300, 300}), a);

    GameObject* mask = uitest::Box(ui, "Mask", {800, 300}, {100, 100});
    mask->AddComponent<RectMask>();
    // The row is 300 wide in a mask that spans x 800 to 900, so it runs on to 1100. The point at
    // 950 is inside the row's own rectangle but outside the mask.
    GameObject* inside = uitest::Panel(mask, "Row", {0, 0}, {300, 100})->gameObject();
    EXPECT_EQ(events.Raycast({850, 350}), inside);
    EXPECT_EQ(events.Raycast({950, 350}), nullptr) << "the row's part outside the mask is clipped";
}

// The raycast remembers which subtrees hold nothing that takes presses: every change that puts a
// target into one, or takes the last one out, must be seen by the next raycast. "Over" is drawn
// over "Under"; each case raycasts once, changes the tree, and raycasts again.
TEST(EventSystemRaycast, SeesEveryChangeSinceTheLastRaycast) {
    // The tree each case works on: Leaf inside Deep inside Over, with Under behind them at the
    // same place. Spare is a ready picture on the hidden Shelf, waiting to be moved or copied in.
    struct Scene {
        GameObject *under, *over, *deep, *leaf, *shelf, *spare;
    };
    struct Case {
        const char* name;
        std::function<void(Scene&)> before;                  // shapes "Over" before the first raycast
        bool leafFirst;                                      // the first raycast hits "Leaf", else "Under"
        std::function<GameObject*(Engine&, Scene&)> change;  // returns what the second raycast hits
    };
    const Case cases[] = {
        {"a picture added", nullptr, false,
         [](Engine&, Scene& s) { return s.leaf->AddComponent<Image>()->gameObject(); }},
        {"a picture made to take presses",
         [](Scene& s) { s.leaf->AddComponent<Image>()->SetRaycastTarget(false); }, false,
         [](Engine&, Scene& s) {
             s.leaf->GetComponent<Image>()->SetRaycastTarget(true);
             return s.leaf;
         }},
        {"a disabled picture enabled", [](Scene& s) { s.leaf->AddComponent<Image>()->SetEnabled(false); },
         false,
         [](Engine&, Scene& s) {
             s.leaf->GetComponent<Image>()->SetEnabled(true);
             return s.leaf;
         }},
        {"a hidden picture shown",
         [](Scene& s) {
             s.leaf->AddComponent<Image>();
             // Hides the parent and not the picture itself, so the change that brings the target
             // back happens one level above it.
             s.deep->SetActive(false);
         },
         false,
         [](Engine&, Scene& s) {
             s.deep->SetActive(true);
             return s.leaf;
         }},
        {"a picture added to an object made before", [](Scene& s) { s.deep->CreateChild("Late"); }, false,
         [](Engine&, Scene& s) { return s.deep->Find("Late")->AddComponent<Image>()->gameObject(); }},
        {"a picture added under an empty object shown again",
         [](Scene& s) { s.deep->CreateChild("Empty")->SetActive(false); }, false,
         [](Engine&, Scene& s) {
             GameObject* empty = s.deep->Find("Empty");
             empty->SetActive(true);
             return uitest::Panel(empty, "Late", {0, 0}, {100, 100})->gameObject();
         }},
        {"a picture moved in", nullptr, false,
         [](Engine&, Scene& s) {
             // Spare is active itself and hidden only through Shelf, so the new parent alone makes
             // it a target, with no call to SetActive.
             s.spare->SetParent(s.deep);
             return s.spare;
         }},
        {"a copy of a picture", nullptr, false,
         [](Engine& e, Scene& s) { return e.Instantiate(s.spare, s.deep); }},
        {"a copy of a picture already raycast",
         [](Scene& s) {
             // Deep starts at (100, 100), so this model lands at 600 to 700 on both axes, clear of
             // the tested point. The first raycast therefore still finds Under although the
             // subtree already holds a target.
             uitest::Panel(s.deep, "Model", {500, 500}, {100, 100});
         },
         false,
         [](Engine& e, Scene& s) {
             GameObject* copy = e.Instantiate(s.deep->Find("Model"), s.deep);
             // The copy starts at the model's place, so it has to be moved over the tested point
             // before it can be hit.
             copy->rect.anchoredPosition = {0, 0};
             return copy;
         }},
        {"the covering picture destroyed", [](Scene& s) { s.leaf->AddComponent<Image>(); }, true,
         [](Engine& e, Scene& s) {
             // No frame runs between this call and the next raycast, so an object waiting to be
             // destroyed must stop taking presses at once.
             e.Destroy(s.leaf);
             return s.under;
         }},
        {"the covering picture's component destroyed", [](Scene& s) { s.leaf->AddComponent<Image>(); }, true,
         [](Engine& e, Scene& s) {
             e.Destroy(s.leaf->GetComponent<Image>());
             return s.under;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps anything remembered from one tree out of the next.
        Engine e;
        EventSystem& events = EventSystem::Install(e);
        GameObject* ui = uitest::MakeCanvas(e, "UI");
        Scene s;
        s.under = uitest::Panel(ui, "Under", {100, 100}, {100, 100})->gameObject();
        s.over = uitest::Box(ui, "Over", {100, 100}, {100, 100});
        s.over->AddComponent<Text>()->text = "over";  // a graphic that lets presses through
        s.deep = uitest::Box(s.over, "Deep", {0, 0}, {100, 100});
        s.leaf = uitest::Box(s.deep, "Leaf", {0, 0}, {100, 100});
        s.shelf = uitest::Box(ui, "Shelf", {100, 100}, {100, 100});
        s.shelf->SetActive(false);
        s.spare = uitest::Panel(s.shelf, "Spare", {0, 0}, {100, 100})->gameObject();
        if (c.before) c.before(s);
        const Vec2 at{150, 150};
        // This raycast is part of the setup as well as a check: it gives the event system
        // something to remember, which the change below must then overturn.
        EXPECT_EQ(events.Raycast(at), c.leafFirst ? s.leaf : s.under);
        GameObject* expected = c.change(e, s);
        GameObject* hit = events.Raycast(at);
        EXPECT_EQ(hit, expected) << "hit " << (hit ? hit->path() : "nothing");
    }
}

// A kept scene comes back as built, and so does what the raycast knows of it: whatever play did to
// the scene before it was left (each case raycasts it first, so that changed state was known), the
// panel takes the press again after the scene is entered anew.
TEST(EventSystemRaycast, AKeptSceneTakesPressesAsBuiltWhenEnteredAgain) {
    struct Case {
        const char* name;
        std::function<void(GameObject* root)> play;
    };
    const Case cases[] = {
        {"the panel hidden", [](GameObject* root) { root->Find("Panel")->SetActive(false); }},
        {"the panel's picture letting presses through",
         [](GameObject* root) { root->Find("Panel")->GetComponent<Image>()->SetRaycastTarget(false); }},
        {"the panel's picture disabled",
         [](GameObject* root) { root->Find("Panel")->GetComponent<Image>()->SetEnabled(false); }},
        {"the cover over it shown", [](GameObject* root) { root->Find("Cover")->SetActive(true); }},
        {"a cover added over it",
         [](GameObject* root) {
             // This cover does not belong to the scene as built, so it has to be gone when the
             // scene is entered again. The other cases change objects that were built with the
             // scene and need their old state back.
             uitest::Panel(root, "Added", {0, 0}, {400, 400});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        HeadlessRunner runner{e, 0.02};
        EventSystem& events = EventSystem::Install(e);
        e.RegisterScene("Kept", [](Engine& engine) {
            GameObject* root = uitest::MakeCanvas(engine, "Kept");
            root->SetActive(false);
            uitest::Panel(root, "Panel", {100, 100}, {100, 100});
            // Cover is made after Panel and spans 0 to 400, so it would take the press at (150,
            // 150) if shown. It is built hidden, and one of the cases shows it.
            uitest::Panel(root, "Cover", {0, 0}, {400, 400})->gameObject()->SetActive(false);
            root->SetActive(true);
        });
        e.RegisterScene("Other", [](Engine& engine) { uitest::MakeCanvas(engine, "Other"); });
        // The scene is marked as kept before it is first loaded. Each load below is followed by a
        // frame before the scene's objects are looked up or raycast.
        e.KeepScene("Kept");
        const Vec2 at{150, 150};
        e.LoadScene("Kept");
        runner.Frame(0.02);
        GameObject* root = e.FindPath("Kept");
        ASSERT_EQ(events.Raycast(at), root->Find("Panel"));
        c.play(root);
        // What is hit instead depends on the case: nothing once the panel stops taking presses, or
        // the cover that now lies over it. That is why only a difference from the panel is asked
        // for.
        EXPECT_NE(events.Raycast(at), root->Find("Panel")) << "play changed what the press finds";
        e.LoadScene("Other");
        runner.Frame(0.02);
        e.LoadScene("Kept");
        runner.Frame(0.02);
        ASSERT_EQ(e.FindPath("Kept"), root) << "the scene is kept, not built again";
        GameObject* hit = events.Raycast(at);
        EXPECT_EQ(hit, root->Find("Panel")) << "hit " << (hit ? hit->path() : "nothing");
    }
}

// Click aims at an object as a pointer would, so whatever lies on top counts. It returns whether
// the press went through and otherwise gives a reason, and a success completes both press and
// release with no frame run.
TEST_F(EventSystemTest, ClickPressesLikeAPointerOrSaysWhyNot) {
    Button* ok = MakeButton(ui, "Ok", {0, 0}, {100, 100});
    uitest::Panel(ok->gameObject(), "Icon", {25, 25}, {50, 50});  // the hit lands on the icon
    ok->gameObject()->CreateChild("Label")->AddComponent<Text>()->text = "OK";
    Button* covered = MakeButton(ui, "Covered", {200, 0}, {100, 100});
    // Spans 150 to 350 by 0 to 200 and is made after the button at 200 to 300, so it hides that
    // button fully. The expected reason names it by its path.
    uitest::Panel(ui, "Cover", {150, 0}, {200, 200});
    Button* off = MakeButton(ui, "Off", {400, 0}, {100, 100});
    off->interactable = false;
    Button* grouped = MakeButton(ui, "Grouped", {600, 0}, {100, 100});
    grouped->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
    GameObject* picture = uitest::Panel(ui, "Picture", {800, 0}, {100, 100})->gameObject();
    Button* hidden = MakeButton(ui, "Hidden", {1000, 0}, {100, 100});
    hidden->gameObject()->SetActive(false);
    GameObject* bare = MakeButton(ui, "Bare", {1000, 200}, {100, 100})->gameObject();
    // The button component is there and usable, but its only picture lets presses through, so the
    // reason is the same as for a picture without a button.
    bare->GetComponent<Image>()->SetRaycastTarget(false);

    struct Case {
        GameObject* target;
        bool ok;
        std::string why;
    };
    // The refusals come first and the one success last, so a count of one after the loop proves
    // that no refused target was clicked on the way.
    const Case cases[] = {
        {covered->gameObject(), false, "covered by UI/Cover"},
        {off->gameObject(), false, "not interactable"},
        {grouped->gameObject(), false, "not interactable"},
        {picture, false, "nothing to press"},
        {hidden->gameObject(), false, "not active"},
        {bare, false, "nothing to press"},
        {ok->gameObject(), true, ""},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(events.Click(c.target, &why), c.ok) << c.target->path();
        EXPECT_EQ(why, c.why) << c.target->path();
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events.currentSelectedGameObject(), ok->gameObject());
    EXPECT_FALSE(ok->pressed());
    EXPECT_PRED2(SameRect, ok->gameObject()->WorldRect(), (Rect{0, 0, 100, 100}));
}

// The layout before a press runs again after every change of the tree that a layout pass reads, and
// only then. Each case moves the first row of a column by hand (a layout reads no rectangle's change),
// makes its change and lays out as a press does: the row is back in the column only when the pass ran.
TEST(EventSystemLayout, LaysOutAgainAfterEveryChangeALayoutReads) {
    struct Scene {
        GameObject *ui, *panel, *column, *shelf;
        Engine* e;
        // Counts hidden rows too, since Row(3) is still reached after it is switched off. The
        // index is a position, so after a reorder or a removal the same number may give another
        // row.
        GameObject* Row(int i) const { return column->GetChild(size_t(i)); }
    };
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        bool laidOut;
        std::function<void(Scene&)> before = nullptr;  // before the first pass
    };
    // The cases expected to lay out touch the column's list of rows, its group, the canvases or
    // the screen size. Those that must not touch only what is inside a row or what stands beside
    // the column, which the column's layout does not read.
    const Case cases[] = {
        {"a row shown", [](Scene& s) { s.Row(3)->SetActive(true); }, true},
        {"a row hidden", [](Scene& s) { s.Row(1)->SetActive(false); }, true},
        {"a row added",
         [](Scene& s) {
             uitest::Box(s.column, "Added", {0, 0}, {10, 10});
         },
         true},
        {"a row destroyed", [](Scene& s) { s.e->Destroy(s.Row(2)); }, true},
        {"the rows reordered", [](Scene& s) { s.Row(2)->SetSiblingIndex(1); }, true},
        {"a row moved in", [](Scene& s) { s.shelf->GetChild(0)->SetParent(s.column); }, true},
        {"a row moved out", [](Scene& s) { s.Row(2)->SetParent(s.shelf); }, true},
        {"a row copied in", [](Scene& s) { s.e->Instantiate(s.Row(1), s.column); }, true},
        {"the column moved whole", [](Scene& s) { s.column->SetParent(s.shelf); }, true},
        {"the column's group enabled",
         [](Scene& s) { s.column->GetComponent<LayoutGroup>()->SetEnabled(true); }, true,
         [](Scene& s) { s.column->GetComponent<LayoutGroup>()->SetEnabled(false); }},
        {"a canvas made", [](Scene& s) { uitest::MakeCanvas(*s.e, "Over"); }, true},
        {"the canvas's scaler disabled",
         [](Scene& s) { s.ui->GetComponent<CanvasScaler>()->SetEnabled(false); }, true},
        {"the screen resized", [](Scene& s) { s.e->input.screenWidth = 1000; }, true},
        {"a picture added to a row",
         [](Scene& s) {
             uitest::Panel(s.Row(1), "Picture", {0, 0}, {5, 5});
         },
         false},
        {"a row's label hidden", [](Scene& s) { s.Row(1)->GetChild(0)->SetActive(false); }, false},
        {"a label's text disabled",
         [](Scene& s) { s.Row(1)->GetChild(0)->GetComponent<Text>()->SetEnabled(false); }, false},
        {"an object made beside the column",
         [](Scene& s) {
             uitest::Box(s.panel, "Beside", {0, 0}, {5, 5});
         },
         false},
        {"an object moved beside the column", [](Scene& s) { s.shelf->GetChild(0)->SetParent(s.panel); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        EventSystem& events = EventSystem::Install(e);
        Scene s;
        s.e = &e;
        s.ui = uitest::MakeCanvas(e, "UI");
        s.panel = uitest::Box(s.ui, "Panel", {100, 100}, {400, 500});
        s.column = uitest::Box(s.panel, "Column", {0, 0}, {300, 400});
        s.shelf = uitest::Box(s.panel, "Shelf", {0, 0}, {300, 400});
        uitest::Box(s.shelf, "Spare", {0, 0}, {10, 10});
        auto* group = s.column->AddComponent<VerticalLayoutGroup>();
        group->childHeight = 40;
        for (int i = 0; i < 4; ++i) {
            GameObject* row = uitest::Box(s.column, "Row" + std::to_string(i), {0, 0}, {10, 10});
            row->CreateChild("Label")->AddComponent<Text>()->text = "row";
        }
        // One row starts hidden so that the case that shows a row has one to show.
        s.Row(3)->SetActive(false);
        if (c.before) c.before(s);
        events.PrepareLayout();
        // The pointer is taken before the change, and no case moves, hides or destroys row 0, so
        // it stays valid and remains the column's first row throughout.
        GameObject* first = s.Row(0);
        const Vec2 byHand{-500, -500};
        first->rect.anchoredPosition = byHand;
        // A pass with nothing changed must leave the row where it was put by hand. If this one ran
        // the layout, the check after the change could not tell whether the change had caused it.
        events.PrepareLayout();
        ASSERT_EQ(first->rect.anchoredPosition, byHand) << "nothing changed, nothing laid out";
        c.change(s);
        events.PrepareLayout();
        EXPECT_EQ(!(first->rect.anchoredPosition == byHand), c.laidOut);
    }
}

// Whether a group above lets a button be used is asked of the path to the press every time, even
// where the last press found no group on it.
TEST_F(EventSystemTest, ClickSeesEveryGroupThatStopsInteractionSinceTheLastPress) {
    struct Case {
        const char* name;
        std::function<void(GameObject* panel)> change;
    };
    const Case cases[] = {
        {"a group added",
         [](GameObject* panel) { panel->AddComponent<CanvasGroup>()->interactable = false; }},
        {"a group enabled",
         [](GameObject* panel) {
             // The flag is set while the group is still disabled, so enabling it is the step that
             // must be noticed. In the next case the group is enabled from the start and the flag
             // is that step.
             auto* g = panel->GetComponent<CanvasGroup>();
             g->interactable = false;
             g->SetEnabled(true);
         }},
        {"a group made not interactable",
         [](GameObject* panel) {
             auto* g = panel->GetComponent<CanvasGroup>();
             g->SetEnabled(true);
             g->interactable = false;
         }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        GameObject* panel = uitest::Box(ui, "Panel" + std::to_string(i), {0, 0}, {300, 300});
        // Sets up the starting state by index: case 0 has no group, case 1 a disabled one and case
        // 2 an enabled one. None of these stops the first click.
        if (i > 0) panel->AddComponent<CanvasGroup>()->SetEnabled(i == 2);
        // The extra Row puts the group two levels above the button, so looking at the button or
        // its direct parent would not find it.
        Button* b = MakeButton(uitest::Box(panel, "Row", {0, 0}, {300, 300}), "Button", {0, 0}, {100, 100});
        // The counter runs on through the cases, so each one compares with its own starting value.
        const int before = clicks;
        ASSERT_TRUE(events.Click(b->gameObject()));
        cases[i].change(panel);
        std::string why;
        EXPECT_FALSE(events.Click(b->gameObject(), &why));
        EXPECT_EQ(why, "not interactable");
        EXPECT_EQ(clicks, before + 1);
        // The panels share one place on the canvas, so the used one is hidden before the next case
        // builds its own there.
        panel->SetActive(false);
    }
}

// A 300 by 200 view, from (100, 100) to (400, 300), over content 1000 high that hangs from the
// view's top edge. Unscrolled, the content spans y -700 to 300, and its row, 900 above the
// content's bottom, shows at y 200 to 300.
struct ScrollFixture : EventSystemTest {
    GameObject* view = uitest::Panel(ui, "View", {100, 100}, {300, 200})->gameObject();
    GameObject* content = view->CreateChild("Content");
    ScrollRect* scroll = view->AddComponent<ScrollRect>();
    Button* row = nullptr;
    void SetUp() override {
        view->AddComponent<RectMask>();
        // Both anchors lie on the view's top edge and span its width, so a sizeDelta of zero makes
        // the content exactly as wide as the view. The pivot on the content's top edge makes its
        // height extend downwards.
        content->rect.anchorMin = {0, 1};
        content->rect.anchorMax = {1, 1};
        content->rect.pivot = {0.5f, 1};
        content->rect.sizeDelta = {0, 1000};
        scroll->content = content;
        row = MakeButton(content, "Row", {0, 900}, {300, 100});  // the top row
    }
    // The world height of the content's upper edge: 300 when unscrolled, and larger as the content
    // moves up to show its lower part.
    float ContentTop() { return content->WorldRect().y + content->WorldRect().h; }
};

TEST_F(ScrollFixture, DraggingScrollsTheViewAndCancelsTheClick) {
    Pointer(PointerPhase::Down, {200, 250});
    Pointer(PointerPhase::Move, {200, 255});  // within the threshold: still a press
    Frame();
    EXPECT_TRUE(row->pressed());
    EXPECT_FLOAT_EQ(ContentTop(), 300);
    Pointer(PointerPhase::Move, {200, 280});  // the drag starts here
    Pointer(PointerPhase::Move, {200, 320});
    Frame();
    EXPECT_FALSE(row->pressed());
    // The scroll is counted from where the drag began, not from the press: 320 - 280 = 40, so the
    // top goes from 300 to 340. Counting from the press at 250 would give 370. The last point is
    // above the view's edge at 300, so the drag goes on outside the view.
    EXPECT_FLOAT_EQ(ContentTop(), 340);
    Pointer(PointerPhase::Up, {200, 320});
    Frame();
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScrollFixture, WheelScrollsTheViewUnderThePointer) {
    e.input.pointerPosition = {200, 200};
    e.input.wheelDelta = -2;  // two notches down
    Frame();
    EXPECT_FLOAT_EQ(ContentTop(), 300 + 2 * scroll->wheelStep);
    // Outside the view the same wheel turn must change nothing, so the expected height is the one
    // from the first turn.
    e.input.pointerPosition = {900, 600};
    e.input.wheelDelta = -2;
    Frame();
    EXPECT_FLOAT_EQ(ContentTop(), 300 + 2 * scroll->wheelStep);
}

}  // namespace
