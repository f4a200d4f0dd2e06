#pragma once
// A scroll view: moves its `content` child inside its own (clipped) rectangle by wheel and drag.
#include "platform/core/component.h"
#include "platform/core/rect_transform.h"

namespace engine {

class GameObject;

class ScrollRect : public Component {
public:
    GameObject* content = nullptr;
    bool vertical = true;
    bool horizontal = false;
    float wheelStep = 60;  // canvas units a wheel notch scrolls
    // 1 at the top (or left), 0 at the bottom (or right).
    float normalizedPosition() const;
    void SetNormalizedPosition(float p);
    // Moves the content by `delta` canvas units, kept inside its range; positive scrolls towards
    // the bottom (or right) end.
    void ScrollBy(float delta);
    // Follows a pointer drag of `screenDelta` pixels (the content moves with the pointer).
    void DragBy(Vec2 screenDelta);
    // Puts the content back inside its range after its size changed.
    void Clamp();

protected:
    void OnCloned(const CloneMap& map) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // Scroll offsets in screen pixels: 0 at the top (left) limit, `range` at the bottom (right).
    struct Axis {
        float offset = 0, range = 0;
    };
    Axis VerticalAxis() const;
    Axis HorizontalAxis() const;
    void SetOffset(bool verticalAxis, float offset);
};

}  // namespace engine
