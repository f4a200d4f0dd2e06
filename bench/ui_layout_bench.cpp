// The UI pass of one drawn frame: fitting the canvas, arranging its layout groups and listing what
// it shows, over a menu-sized scene of 500 objects and 50 labels.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

namespace {

using namespace engine;

// A scrolling list of 50 rows (icon, label, a badge with a dot) inside a panel, plus a grid of
// 246 tiles: 500 objects in all, counting the canvas.
void BuildScene(Engine& e) {
    GameObject* ui = e.Create("UI");
    ui->AddComponent<CanvasScaler>()->referenceResolution = {2340, 1080};
    ui->AddComponent<Canvas>();
    GameObject* view = ui->CreateChild("List");
    view->rect.Anchor({0, 0}, {20, 20}, {600, 680});
    view->AddComponent<Image>();
    view->AddComponent<RectMask>();
    GameObject* content = view->CreateChild("Content");
    // Both anchors and the pivot sit at y = 1, so the content spans the width of the list and a
    // change of height moves only its far edge.
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.pivot = {0.5f, 1};
    auto* column = content->AddComponent<VerticalLayoutGroup>();
    column->spacing = 6;
    column->childHeight = 80;
    // The rows and gaps come to 50 * 80 + 49 * 6 = 4294, far more than the list's 680, so most
    // rows lie outside the mask.
    column->fitContent = true;
    view->AddComponent<ScrollRect>()->content = content;
    // Each row adds five objects: itself, icon, label, badge and dot. That makes 250, and the 246
    // tiles plus UI, List, Content and Board bring it to 500.
    for (int i = 0; i < 50; ++i) {
        GameObject* row = content->CreateChild("Row" + std::to_string(i));
        row->AddComponent<Image>()->cornerRadius = 12;
        GameObject* icon = row->CreateChild("Icon");
        icon->rect.Anchor({0, 0.5f}, {10, 0}, {60, 60});
        icon->AddComponent<Image>();
        GameObject* label = row->CreateChild("Label");
        label->rect.StretchFull();
        auto* text = label->AddComponent<Text>();
        // The tags put a bold and a coloured part in each label, so the cost of styled text is
        // measured too.
        text->text = "Player <b>" + std::to_string(i) + "</b> won <color=#FFD700>" +
                     std::to_string(i * 1000) + "</color> coins in the last game";
        text->alignment = TextAnchor::MiddleLeft;
        GameObject* badge = row->CreateChild("Badge");
        badge->rect.Anchor({1, 0.5f}, {-10, 0}, {40, 40});
        badge->AddComponent<Image>();
        badge->CreateChild("Dot")->AddComponent<Image>();
    }
    GameObject* board = ui->CreateChild("Board");
    board->rect.Anchor({1, 1}, {-20, -20}, {640, 640});
    auto* grid = board->AddComponent<GridLayoutGroup>();
    // Sixteen cells with their gaps take 16 * 38 + 15 * 2 = 638 of the board's 640, and 246 tiles
    // need 16 such rows, the last holding 6.
    grid->cellSize = {38, 38};
    grid->cellSpacing = {2, 2};
    for (int i = 0; i < 246; ++i) board->CreateChild("Tile" + std::to_string(i))->AddComponent<Image>();
}

void BM_LayoutAndDrawList(benchmark::State& state) {
    // The scene is built once outside the timing and doesn't change between passes.
    Engine e;
    BuildScene(e);
    EstimateMeasurer measurer;
    size_t commands = 0;
    for (auto _ : state) {
        // The list is created and freed in each pass, so its allocation is part of the time.
        auto list = BuildDrawList(e, &measurer);
        commands = list.size();
        // Keeps the compiler from dropping work whose result is otherwise barely used.
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_LayoutAndDrawList)->Unit(benchmark::kMicrosecond);

// Leaves out the draw list, so the difference from BM_LayoutAndDrawList shows roughly what listing
// costs. Finding the active canvases is timed as well.
void BM_LayoutOnly(benchmark::State& state) {
    Engine e;
    BuildScene(e);
    for (auto _ : state)
        for (Canvas* c : Canvas::ActiveCanvases(e)) c->Layout(e.input.screenWidth, e.input.screenHeight);
}
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
