/*
 * Drives a ScrollRect through its scroll, drag and normalized position calls and measures where
 * the content ends up in world pixels. The fixture's content is taller than its view, which leaves
 * a fixed range to move in. Some tests then change the content's size, the canvas scale or the
 * axis, and check that the position stays within the new range.
 */
#include "platform/ui/scroll_rect.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/ui/layout_group.h"
#include "ui_test_scene.h"

using namespace engine;

namespace {

// A 200 high view on the canvas with a content hanging from its top edge.
struct ScrollRectTest : ::testing::Test {
    // Members initialise in this order, and each object below is built from one above it.
    Engine e;
    GameObject* ui = uitest::MakeCanvas(e, "UI");
    GameObject* view = uitest::Box(ui, "View", {100, 100}, {300, 200});
    GameObject* content = view->CreateChild("Content");
    ScrollRect* scroll = view->AddComponent<ScrollRect>();

    // The content spans the view's width and hangs from its top edge. With 500 of content in a 200
    // high view, the scroll range is 300.
    void SetUp() override {
        content->rect.anchorMin = {0, 1};
        content->rect.anchorMax = {1, 1};
        content->rect.pivot = {0.5f, 1};
        content->rect.sizeDelta = {0, 500};
        scroll->content = content;
    }
    // How far the content's top sits above the view's top, in pixels.
    float Offset() {
        Rect c = content->WorldRect(), v = view->WorldRect();
        return (c.y + c.h) - (v.y + v.h);
    }
};

TEST_F(ScrollRectTest, ScrollingStopsAtBothEnds) {
    struct Step {
        float by;
        float offset, normalized;
    };
    // Steps add up, each starting where the last one stopped: -50 after the stop at 300 gives 250,
    // and 1 - 250 / 300 = 50 / 300. Normalized 1 is the top and 0 the bottom.
    const Step steps[] = {
        {0, 0, 1}, {100, 100, 1 - 100.f / 300}, {1000, 300, 0}, {-50, 250, 50.f / 300}, {-5000, 0, 1},
    };
    for (const auto& s : steps) {
        scroll->ScrollBy(s.by);
        EXPECT_FLOAT_EQ(Offset(), s.offset) << "after " << s.by;
        EXPECT_NEAR(scroll->normalizedPosition(), s.normalized, 1e-5) << "after " << s.by;
    }
    scroll->SetNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(Offset(), 150);
    scroll->SetNormalizedPosition(-3);
    EXPECT_FLOAT_EQ(Offset(), 300);
}

TEST_F(ScrollRectTest, ShortContentStaysAtTheTop) {
    // 120 is less than the view's 200, so there is no range, and the position reads 1 rather than
    // dividing by zero.
    content->rect.sizeDelta = {0, 120};
    scroll->ScrollBy(80);
    EXPECT_FLOAT_EQ(Offset(), 0);
    EXPECT_FLOAT_EQ(scroll->normalizedPosition(), 1);
}

TEST_F(ScrollRectTest, CanvasUnitsFollowTheCanvasScale) {
    e.input.screenWidth = 2560;
    e.input.screenHeight = 1440;
    ui->GetComponent<Canvas>()->Fit(2560, 1440);
    // The scale is 2 here, so 100 canvas units move 200 pixels and the range is 300 * 2 = 600
    // pixels.
    scroll->ScrollBy(100);
    EXPECT_FLOAT_EQ(Offset(), 200);
    EXPECT_NEAR(scroll->normalizedPosition(), 1 - 200.f / 600, 1e-5);
}

TEST_F(ScrollRectTest, LayoutKeepsTheContentInRangeWhenItShrinks) {
    auto* column = content->AddComponent<VerticalLayoutGroup>();
    column->fitContent = true;
    for (int i = 0; i < 10; ++i) uitest::Box(content, "Row" + std::to_string(i), {0, 0}, {10, 50});
    ui->GetComponent<Canvas>()->Layout(1280, 720);
    scroll->SetNormalizedPosition(0);
    EXPECT_FLOAT_EQ(Offset(), 300);
    // Four rows of 50 remain, exactly the view's 200, so the range drops to 0 and the layout must
    // pull the content back from 300.
    for (int i = 4; i < 10; ++i) content->GetChild(i)->SetActive(false);
    ui->GetComponent<Canvas>()->Layout(1280, 720);
    EXPECT_FLOAT_EQ(content->WorldRect().h, 200);
    EXPECT_FLOAT_EQ(Offset(), 0);
}

// At scales that aren't a power of two the world rectangles round, so a content scrolled to an
// end reads a hair outside its range; the layout must not move it back and forth by that hair.
TEST_F(ScrollRectTest, ContentAtAnEndStaysPutThroughLayoutsAtAnOddScale) {
    auto* column = content->AddComponent<VerticalLayoutGroup>();
    column->fitContent = true;
    for (int i = 0; i < 13; ++i) uitest::Box(content, "Row" + std::to_string(i), {0, 0}, {10, 47.3f});
    view->rect.anchoredPosition = {101.7f, 93.1f};
    for (auto [w, h] :
         {std::pair{1000, 562}, std::pair{1366, 768}, std::pair{777, 437}, std::pair{1913, 1077}}) {
        e.input.screenWidth = w;
        e.input.screenHeight = h;
        ui->GetComponent<Canvas>()->Layout(w, h);
        for (float end : {0.f, 1.f}) {
            scroll->SetNormalizedPosition(end);
            // Compared exactly below, since even a tiny shift per layout would add up over 50
            // passes.
            const Vec2 at = content->rect.anchoredPosition;
            for (int i = 0; i < 50; ++i) ui->GetComponent<Canvas>()->Layout(w, h);
            EXPECT_EQ(content->rect.anchoredPosition.y, at.y) << w << "x" << h << " at " << end;
        }
    }
}

// The range is 900 - 300 = 600. Position 1 is the left end, and scrolling forward moves the
// content left, so 300 gives 0.5. A drag of -1000 goes the same way and stops at 600.
TEST_F(ScrollRectTest, HorizontalViewsScrollLeftToRight) {
    scroll->vertical = false;
    scroll->horizontal = true;
    content->rect.anchorMin = {0, 0};
    content->rect.anchorMax = {0, 1};
    content->rect.pivot = {0, 0.5f};
    content->rect.sizeDelta = {900, 0};
    EXPECT_FLOAT_EQ(scroll->normalizedPosition(), 1);
    scroll->ScrollBy(300);
    EXPECT_FLOAT_EQ(content->WorldRect().x, 100 - 300);
    EXPECT_NEAR(scroll->normalizedPosition(), 0.5f, 1e-5);
    scroll->DragBy({-1000, 0});
    EXPECT_FLOAT_EQ(content->WorldRect().x, 100 - 600);
}

}  // namespace
