#include "platform/ui/scroll_rect.h"

#include <algorithm>

#include "platform/core/game_object.h"

namespace engine {

namespace {
float ParentScale(const GameObject* content, bool vertical) {
    const GameObject* p = content->parent();
    float s = p ? (vertical ? p->WorldScaleY() : p->WorldScaleX()) : 1;
    return s == 0 ? 1 : s;
}
}  // namespace

ScrollRect::Axis ScrollRect::VerticalAxis() const {
    if (!content) return {};
    Rect view = gameObject()->WorldRect(), c = content->WorldRect();
    // Scrolling down lifts the content: its top rises above the view's top.
    return {(c.y + c.h) - (view.y + view.h), std::max(0.f, c.h - view.h)};
}

ScrollRect::Axis ScrollRect::HorizontalAxis() const {
    if (!content) return {};
    Rect view = gameObject()->WorldRect(), c = content->WorldRect();
    return {view.x - c.x, std::max(0.f, c.w - view.w)};
}

void ScrollRect::SetOffset(bool verticalAxis, float offset) {
    if (!content) return;
    Axis a = verticalAxis ? VerticalAxis() : HorizontalAxis();
    float delta = std::clamp(offset, 0.f, a.range) - a.offset;
    if (delta == 0) return;
    float s = ParentScale(content, verticalAxis);
    if (verticalAxis) {
        content->rect.anchoredPosition.y += delta / s;
    } else {
        content->rect.anchoredPosition.x -= delta / s;
    }
}

float ScrollRect::normalizedPosition() const {
    Axis a = vertical || !horizontal ? VerticalAxis() : HorizontalAxis();
    return a.range <= 0 ? 1.f : std::clamp(1 - a.offset / a.range, 0.f, 1.f);
}

void ScrollRect::SetNormalizedPosition(float p) {
    bool v = vertical || !horizontal;
    Axis a = v ? VerticalAxis() : HorizontalAxis();
    SetOffset(v, (1 - std::clamp(p, 0.f, 1.f)) * a.range);
}

void ScrollRect::ScrollBy(float delta) {
    if (!content || (!vertical && !horizontal)) return;
    bool v = vertical;
    SetOffset(v, (v ? VerticalAxis() : HorizontalAxis()).offset + delta * ParentScale(content, v));
}

void ScrollRect::DragBy(Vec2 screenDelta) {
    if (vertical) SetOffset(true, VerticalAxis().offset + screenDelta.y);
    if (horizontal) SetOffset(false, HorizontalAxis().offset - screenDelta.x);
}

void ScrollRect::Clamp() {
    // The world rectangles round at most scales, so a content sitting at an end can read a hair
    // outside its range; moving it back by that hair at every layout pass would make it creep.
    constexpr float kSlack = 1e-3f;  // screen pixels
    auto clamp = [&](bool v) {
        Axis a = v ? VerticalAxis() : HorizontalAxis();
        if (a.offset < -kSlack || a.offset > a.range + kSlack) SetOffset(v, a.offset);
    };
    if (vertical) clamp(true);
    if (horizontal) clamp(false);
}

void ScrollRect::OnCloned(const CloneMap& map) {
    content = map.Map(content);
}

}  // namespace engine
