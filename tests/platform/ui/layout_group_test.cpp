#include "platform/ui/layout_group.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/ui/draw_list.h"
#include "ui_test_scene.h"

using namespace engine;
using uitest::SameRect;

namespace {

// A 1280 x 720 screen and canvas (scale 1), so canvas units are pixels.
struct LayoutGroupTest : ::testing::Test {
    Engine e;
    GameObject* ui = uitest::MakeCanvas(e, "UI");
    GameObject* list = uitest::Box(ui, "List", {100, 100}, {300, 400});  // top edge at y = 500

    GameObject* Item(const std::string& name, Vec2 size) { return uitest::Box(list, name, {0, 0}, size); }
    void Layout() { ui->GetComponent<Canvas>()->Layout(1280, 720); }
};

TEST_F(LayoutGroupTest, ColumnRunsTopToBottomWithPaddingAndSpacing) {
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    group->padding = {10, 20, 5, 0};
    group->spacing = 4;
    GameObject* a = Item("A", {50, 30});
    GameObject* hidden = Item("Hidden", {50, 999});
    hidden->SetActive(false);
    GameObject* b = Item("B", {50, 40});
    b->rect.pivot = {0.5f, 0.5f};  // the child's own pivot does not move it
    Layout();
    // Stretched across: 300 - 10 - 20 = 270 wide; inactive children take no room.
    EXPECT_PRED2(SameRect, a->WorldRect(), (Rect{110, 465, 270, 30}));
    EXPECT_PRED2(SameRect, b->WorldRect(), (Rect{110, 421, 270, 40}));

    // Stretching resized them; give them their own widths back.
    a->rect.sizeDelta = {50, 30};
    b->rect.sizeDelta = {50, 40};
    group->expandCross = false;
    group->childHeight = 25;
    Layout();
    EXPECT_PRED2(SameRect, a->WorldRect(), (Rect{110, 470, 50, 25}));
    EXPECT_PRED2(SameRect, b->WorldRect(), (Rect{110, 441, 50, 25}));
}

TEST_F(LayoutGroupTest, FitContentGrowsTheColumnFromItsPivot) {
    list->rect.pivot = {0, 1};  // a scroll content hangs from its top edge
    list->rect.anchoredPosition = {100, 500};
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    group->padding = {0, 0, 10, 10};
    group->spacing = 5;
    group->fitContent = true;
    for (int i = 0; i < 3; ++i) Item("I" + std::to_string(i), {10, 100});
    Layout();
    EXPECT_PRED2(SameRect, list->WorldRect(), (Rect{100, 500 - 330, 300, 330}));
    EXPECT_PRED2(SameRect, list->GetChild(2)->WorldRect(), (Rect{100, 180, 300, 100}));
}

TEST_F(LayoutGroupTest, RowRunsLeftToRight) {
    auto* group = list->AddComponent<HorizontalLayoutGroup>();
    group->padding = {10, 0, 20, 30};
    group->spacing = 6;
    group->fitContent = true;
    GameObject* a = Item("A", {50, 10});
    GameObject* b = Item("B", {70, 10});
    Layout();
    // Stretched down: 400 - 20 - 30 = 350 high, starting 20 below the top edge.
    EXPECT_PRED2(SameRect, a->WorldRect(), (Rect{110, 130, 50, 350}));
    EXPECT_PRED2(SameRect, b->WorldRect(), (Rect{166, 130, 70, 350}));
    EXPECT_FLOAT_EQ(list->WorldRect().w, 10 + 50 + 6 + 70);
}

struct GridCase {
    int columns;
    int expectedColumns;
};

TEST_F(LayoutGroupTest, GridFillsRowsFromTheUpperLeft) {
    // 300 wide, padding 10 each side, cells 60 + 10: four columns fit (4 * 70 - 10 = 270 <= 280).
    for (GridCase c : {GridCase{0, 4}, GridCase{2, 2}}) {
        auto* grid = list->GetComponent<GridLayoutGroup>();
        if (!grid) {
            grid = list->AddComponent<GridLayoutGroup>();
            for (int i = 0; i < 6; ++i) Item("C" + std::to_string(i), {1, 1});
        }
        grid->padding = {10, 10, 10, 10};
        grid->cellSize = {60, 40};
        grid->cellSpacing = {10, 5};
        grid->columns = c.columns;
        Layout();
        for (int i = 0; i < 6; ++i) {
            int col = i % c.expectedColumns, row = i / c.expectedColumns;
            Rect want{110.f + col * 70, 500.f - 10 - 40 - row * 45, 60, 40};
            EXPECT_PRED2(SameRect, list->GetChild(i)->WorldRect(), want)
                << "columns " << c.columns << " cell " << i;
        }
    }
}

TEST_F(LayoutGroupTest, GridFitContentCountsRows) {
    list->rect.pivot = {0, 1};
    list->rect.anchoredPosition = {100, 500};
    auto* grid = list->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    grid->cellSpacing = {0, 10};
    grid->columns = 3;
    grid->fitContent = true;
    for (int i = 0; i < 7; ++i) Item("C" + std::to_string(i), {1, 1});
    Layout();
    EXPECT_FLOAT_EQ(list->WorldRect().h, 3 * 50 + 2 * 10);
}

TEST_F(LayoutGroupTest, NestedGroupsSettleInOnePassAndStayPut) {
    // A column of sections, each a grid that grows to fit its cells: the grid needs its width from
    // the column, and the column needs the grid's height.
    auto* column = list->AddComponent<VerticalLayoutGroup>();
    column->spacing = 10;
    std::vector<GameObject*> sections;
    for (int s = 0; s < 2; ++s) {
        GameObject* section = Item("S" + std::to_string(s), {0, 0});
        auto* grid = section->AddComponent<GridLayoutGroup>();
        grid->cellSize = {100, 20};
        grid->fitContent = true;
        for (int i = 0; i < 4 + s; ++i) uitest::Box(section, "C" + std::to_string(i), {0, 0}, {1, 1});
        sections.push_back(section);
    }
    BuildDrawList(e, nullptr);
    // 300 wide: three cells a row; 4 cells -> 2 rows, 5 cells -> 2 rows.
    Rect first = sections[0]->WorldRect(), second = sections[1]->WorldRect();
    EXPECT_PRED2(SameRect, first, (Rect{100, 460, 300, 40}));
    EXPECT_PRED2(SameRect, second, (Rect{100, 410, 300, 40}));
    Rect cell = sections[1]->GetChild(4)->WorldRect();
    BuildDrawList(e, nullptr);
    EXPECT_PRED2(SameRect, sections[1]->WorldRect(), second);
    EXPECT_PRED2(SameRect, sections[1]->GetChild(4)->WorldRect(), cell);
    EXPECT_PRED2(SameRect, cell, (Rect{200, 410, 100, 20}));
}

}  // namespace
