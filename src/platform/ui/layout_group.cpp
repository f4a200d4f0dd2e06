#include "platform/ui/layout_group.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/game_object.h"

namespace engine {

namespace {
// The active children a group arranges, with their current rectangles in the group's content.
struct Child {
    GameObject* obj;
    Rect now;
};

// A list kept per thread for its storage: layout passes run often, and an arrangement calls out to
// nothing that could arrange again meanwhile.
const std::vector<Child>& ActiveChildren(const GameObject* o, float w, float h) {
    thread_local std::vector<Child> out;
    out.clear();
    for (auto& c : o->children())
        if (c->activeSelf() && !c->destroyed()) out.push_back({c.get(), c->rect.Resolve({0, 0, w, h})});
    return out;
}

// Puts a child's rectangle `x` right of and `y` below the group's upper left corner, keeping its
// pivot; anchoring to that corner keeps it there when the group grows to fit.
void PlaceFromTopLeft(RectTransform& r, float x, float y, float w, float h) {
    r.anchorMin = r.anchorMax = {0, 1};
    r.sizeDelta = {w, h};
    r.anchoredPosition = {x + w * r.pivot.x, -(y + h * (1 - r.pivot.y))};
}

void Grow(GameObject* o, float currentW, float currentH, float w, float h) {
    o->rect.sizeDelta.x += w - currentW;
    o->rect.sizeDelta.y += h - currentH;
}
}  // namespace

void VerticalLayoutGroup::Arrange() {
    GameObject* o = gameObject();
    auto f = o->ContentFrame();
    const auto& kids = ActiveChildren(o, f.w, f.h);
    float y = padding.top;
    for (auto& k : kids) {
        float h = childHeight >= 0 ? childHeight : k.now.h;
        float w = expandCross ? f.w - padding.left - padding.right : k.now.w;
        PlaceFromTopLeft(k.obj->rect, padding.left, y, w, h);
        y += h + spacing;
    }
    if (!kids.empty()) y -= spacing;
    if (fitContent) Grow(o, f.w, f.h, f.w, y + padding.bottom);
}

void HorizontalLayoutGroup::Arrange() {
    GameObject* o = gameObject();
    auto f = o->ContentFrame();
    const auto& kids = ActiveChildren(o, f.w, f.h);
    float x = padding.left;
    for (auto& k : kids) {
        float w = childWidth >= 0 ? childWidth : k.now.w;
        float h = expandCross ? f.h - padding.top - padding.bottom : k.now.h;
        PlaceFromTopLeft(k.obj->rect, x, padding.top, w, h);
        x += w + spacing;
    }
    if (!kids.empty()) x -= spacing;
    if (fitContent) Grow(o, f.w, f.h, x + padding.right, f.h);
}

void GridLayoutGroup::Arrange() {
    GameObject* o = gameObject();
    auto f = o->ContentFrame();
    const auto& kids = ActiveChildren(o, f.w, f.h);
    int cols = columns;
    if (cols <= 0) {
        float step = cellSize.x + cellSpacing.x;
        float avail = f.w - padding.left - padding.right + cellSpacing.x;
        // A hair of slack so a width that fits exactly is not lost to rounding.
        cols = step > 0 ? int(std::floor((avail + 0.001f) / step)) : 1;
        cols = std::max(1, cols);
    }
    for (size_t i = 0; i < kids.size(); ++i) {
        int col = int(i) % cols, row = int(i) / cols;
        PlaceFromTopLeft(kids[i].obj->rect, padding.left + col * (cellSize.x + cellSpacing.x),
                         padding.top + row * (cellSize.y + cellSpacing.y), cellSize.x, cellSize.y);
    }
    if (fitContent) {
        int rows = (int(kids.size()) + cols - 1) / cols;
        float h = padding.top + padding.bottom + rows * cellSize.y + std::max(0, rows - 1) * cellSpacing.y;
        Grow(o, f.w, f.h, f.w, h);
    }
}

}  // namespace engine
