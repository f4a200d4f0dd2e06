#pragma once
// Small builders for UI tests: a canvas at a known scale and boxes placed by their lower left corner.
#include <cmath>
#include <ostream>
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"

namespace engine {
// Readable rectangles in failure messages.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << "}";
}
}  // namespace engine

namespace uitest {

// A root canvas whose scaler maps the 1280 x 720 reference onto the engine's screen.
inline engine::GameObject* MakeCanvas(engine::Engine& e, const std::string& name, int sortingOrder = 0) {
    engine::GameObject* root = e.Create(name);
    root->AddComponent<engine::CanvasScaler>();
    root->AddComponent<engine::Canvas>()->sortingOrder = sortingOrder;
    return root;
}

// A child whose lower left corner sits at `pos` in its parent's content, `size` canvas units big.
inline engine::GameObject* Box(engine::GameObject* parent, const std::string& name, engine::Vec2 pos,
                               engine::Vec2 size) {
    engine::GameObject* o = parent->CreateChild(name);
    o->rect.anchorMin = o->rect.anchorMax = {0, 0};
    o->rect.pivot = {0, 0};
    o->rect.anchoredPosition = pos;
    o->rect.sizeDelta = size;
    return o;
}

// The same with an Image that takes presses.
inline engine::Image* Panel(engine::GameObject* parent, const std::string& name, engine::Vec2 pos,
                            engine::Vec2 size) {
    return Box(parent, name, pos, size)->AddComponent<engine::Image>();
}

// Equal to a thousandth of a pixel (for EXPECT_PRED2, which wants two arguments).
inline bool SameRect(const engine::Rect& a, const engine::Rect& b) {
    constexpr float eps = 1e-3f;
    return std::abs(a.x - b.x) < eps && std::abs(a.y - b.y) < eps && std::abs(a.w - b.w) < eps &&
           std::abs(a.h - b.h) < eps;
}

}  // namespace uitest
