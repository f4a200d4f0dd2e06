/*
 * Checks the flat list of draw commands that BuildDrawList makes from the scene: their order, what
 * is left out, clipping, and the pixel values each command carries. Each test builds a small tree
 * under one canvas, asks for the list and compares either a readable summary of it or single
 * commands by index. Layout is written in canvas units, while the list holds screen pixels with
 * scale, tint, group alpha and rotation already worked in.
 */
#include "platform/ui/draw_list.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "ui_test_scene.h"

using namespace engine;
using uitest::SameRect;

namespace {

struct DrawListTest : ::testing::Test {
    Engine e;
    GameObject* ui = uitest::MakeCanvas(e, "UI");

    // Turns a list into names that can be compared in one go. Clip and text commands get a prefix;
    // any other kind shows as the bare object name, and a command without a source as "?".
    std::vector<std::string> Sources(const std::vector<DrawCommand>& list) {
        std::vector<std::string> out;
        for (auto& cmd : list) {
            std::string tag = cmd.kind == DrawCommand::Kind::PushClip  ? "push:"
                              : cmd.kind == DrawCommand::Kind::PopClip ? "pop:"
                              : cmd.kind == DrawCommand::Kind::Text    ? "text:"
                                                                       : "";
            out.push_back(tag + (cmd.source ? cmd.source->name() : "?"));
        }
        return out;
    }
};

TEST_F(DrawListTest, DrawsDepthFirstInChildOrderAndCanvasesBySortingOrder) {
    // Top is filled before the other canvas, yet Dialog must come last: sorting order decides, not
    // the order of creation.
    GameObject* top = uitest::MakeCanvas(e, "Top", 1);
    uitest::Panel(top, "Dialog", {0, 0}, {10, 10});
    GameObject* a = uitest::Panel(ui, "A", {0, 0}, {10, 10})->gameObject();
    uitest::Panel(a, "A1", {0, 0}, {10, 10});
    uitest::Panel(ui, "B", {0, 0}, {10, 10});
    // Four ways to be left out: an inactive object, a disabled component, a clear colour and a
    // group alpha of 0.
    uitest::Panel(ui, "Hidden", {0, 0}, {10, 10})->gameObject()->SetActive(false);
    uitest::Panel(ui, "Off", {0, 0}, {10, 10})->SetEnabled(false);
    uitest::Panel(ui, "Clear", {0, 0}, {10, 10})->color = colors::Clear;
    GameObject* faded = uitest::Panel(ui, "Faded", {0, 0}, {10, 10})->gameObject();
    faded->AddComponent<CanvasGroup>()->alpha = 0;
    GameObject* label = uitest::Box(a, "Label", {0, 0}, {100, 40});
    label->AddComponent<Text>()->text = "Hi";
    // The label was added after A1; moving it to index 0 puts it first among A's children, but
    // still after A itself.
    label->SetSiblingIndex(0);
    EXPECT_EQ(Sources(BuildDrawList(e, nullptr)),
              (std::vector<std::string>{"A", "text:Label", "A1", "B", "Dialog"}));
}

TEST_F(DrawListTest, MasksClipTheirSubtree) {
    GameObject* outer = uitest::Panel(ui, "Outer", {100, 100}, {200, 200})->gameObject();
    outer->AddComponent<RectMask>();
    // Inner has a mask but no image, so it yields only a push and a pop.
    GameObject* inner = uitest::Box(outer, "Inner", {150, 150}, {100, 100});
    inner->AddComponent<RectMask>();
    uitest::Panel(inner, "Row", {0, 0}, {100, 100});
    uitest::Panel(ui, "After", {0, 0}, {10, 10});
    auto list = BuildDrawList(e, nullptr);
    // Outer's own image comes before its push: a mask clips the children, not the object that
    // carries it.
    EXPECT_EQ(Sources(list), (std::vector<std::string>{"Outer", "push:Outer", "push:Inner", "Row",
                                                       "pop:Inner", "pop:Outer", "After"}));
    EXPECT_PRED2(SameRect, list[1].rect, (Rect{100, 100, 200, 200}));
    // Inner starts at (100 + 150, 100 + 150) and would reach 350, but Outer ends at 300, which
    // leaves 50 x 50.
    EXPECT_PRED2(SameRect, list[2].rect, (Rect{250, 250, 50, 50})) << "cut to the enclosing clip";
    // Index 4 is the pop of Inner. A pop carries the clip that applies from then on, not the one
    // it ends.
    EXPECT_PRED2(SameRect, list[4].rect, (Rect{100, 100, 200, 200})) << "back to the enclosing clip";
}

TEST_F(DrawListTest, ImageFillIsPassedOnAndClamped) {
    Image* bar = uitest::Panel(ui, "Bar", {0, 0}, {100, 10});
    bar->type = Image::Type::Filled;
    bar->fillMethod = Image::FillMethod::Radial360;
    bar->fillOrigin = 2;
    bar->fillClockwise = false;
    struct Case {
        float written;
        float drawn;
    };
    // Writing the field directly can leave it out of range, so the list has to clamp it: 1.7 is
    // drawn as 1 and -0.3 as 0.
    for (Case c : {Case{0.25f, 0.25f}, Case{1.7f, 1}, Case{-0.3f, 0}}) {
        bar->fillAmount = c.written;
        auto list = BuildDrawList(e, nullptr);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FLOAT_EQ(list[0].fillAmount, c.drawn);
        EXPECT_EQ(list[0].type, Image::Type::Filled);
        EXPECT_EQ(list[0].fillMethod, Image::FillMethod::Radial360);
        EXPECT_EQ(list[0].fillOrigin, 2);
        EXPECT_FALSE(list[0].fillClockwise);
    }
    // SetFill clamps on the way in, so the field itself ends up within 0 to 1.
    bar->SetFill(3);
    EXPECT_FLOAT_EQ(bar->fillAmount, 1);
    bar->SetFill(-1);
    EXPECT_FLOAT_EQ(bar->fillAmount, 0);
}

TEST_F(DrawListTest, TextAndCornersComeOutInPixels) {
    // Fit is not called here; the list has to pick up the scale from the engine's screen size.
    e.input.screenWidth = 2560;
    e.input.screenHeight = 1440;  // canvas scale 2
    Image* panel = uitest::Panel(ui, "Panel", {10, 20}, {300, 100});
    panel->cornerRadius = 8;
    panel->color = {10, 20, 30, 255};
    auto* label = panel->gameObject()->CreateChild("Label")->AddComponent<Text>();
    label->gameObject()->rect.StretchFull();
    label->text = "<color=red>Go</color>";
    label->fontSize = 30;
    auto list = BuildDrawList(e, nullptr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_PRED2(SameRect, list[0].rect, (Rect{20, 40, 600, 200}));
    // Corner radius and font size scale with the canvas just as the rect does: 8 becomes 16 and 30
    // becomes 60.
    EXPECT_FLOAT_EQ(list[0].cornerRadius, 16);
    EXPECT_EQ(list[0].color, panel->color);
    ASSERT_EQ(list[1].lines.size(), 1u);
    EXPECT_EQ(list[1].lines[0].runs[0].size, 60);
    EXPECT_EQ(list[1].lines[0].runs[0].color, (Color32{255, 0, 0, 255}));
    // Only the two letters of "Go" count towards the width, not the tags. At 0.55 of the size each
    // they take 66 pixels, so the centred line starts at 20 + (600 - 66) / 2 = 287.
    EXPECT_FLOAT_EQ(list[1].lines[0].x, 20 + (600 - 2 * 0.55f * 60) / 2);
}

TEST_F(DrawListTest, TintsAndGroupAlphaReachEveryRun) {
    GameObject* b = uitest::Panel(ui, "Button", {0, 0}, {200, 50})->gameObject();
    auto* button = b->AddComponent<Button>();
    button->interactable = false;
    b->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* label = b->CreateChild("Label")->AddComponent<Text>();
    // The explicit colour tag checks that tint and group alpha also apply to runs with a colour of
    // their own, not just to the label's colour.
    label->text = "<color=#FFFFFF>x</color>";
    auto list = BuildDrawList(e, nullptr);
    ASSERT_EQ(list.size(), 2u);
    // A button that is not interactable applies its disabled tint to its own image and to the
    // label below it.
    Color32 expected = colors::White.Multiply(button->disabledTint).WithAlpha(0.5f);
    EXPECT_EQ(list[0].color, expected);
    EXPECT_EQ(list[1].lines[0].runs[0].color, expected);
    EXPECT_EQ(label->EffectiveColor(), expected);
}

TEST_F(DrawListTest, RotationTurnsChildrenAboutTheirParentsPivot) {
    GameObject* wheel = uitest::Panel(ui, "Wheel", {100, 100}, {200, 200})->gameObject();
    wheel->rect.pivot = {0.5f, 0.5f};
    // With the pivot moved to the centre, the position has to move to (200, 200) to keep the wheel
    // on 100 to 300.
    wheel->rect.anchoredPosition = {200, 200};  // centred on (200, 200)
    wheel->rect.localRotation = 90;
    GameObject* tip = uitest::Panel(wheel, "Tip", {190, 100}, {20, 20})->gameObject();
    tip->rect.pivot = {0.5f, 0.5f};  // centred on the right edge: (290, 200) unturned
    auto list = BuildDrawList(e, nullptr);
    ASSERT_EQ(list.size(), 2u);
    // Rotation and pivot are passed on beside the rect. The tip has no turn of its own, so its 90
    // comes from the wheel.
    EXPECT_FLOAT_EQ(list[0].rotation, 90);
    EXPECT_FLOAT_EQ(list[0].pivot.x, 200);
    EXPECT_FLOAT_EQ(list[1].rotation, 90);
    // A quarter turn counter-clockwise carries the tip to the top.
    EXPECT_NEAR(list[1].rect.Center().x, 200, 1e-3);
    // Unturned, the tip is 90 to the right of the pivot at (200, 200). The turn puts it 90 above,
    // at (200, 290), so the command's rect already holds the moved centre.
    EXPECT_NEAR(list[1].rect.Center().y, 290, 1e-3);
}

}  // namespace
