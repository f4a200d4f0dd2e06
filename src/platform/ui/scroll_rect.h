#pragma once
// A scroll view: moves its `content` child inside its own (clipped) rectangle by wheel and drag.
#include "platform/core/component.h"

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
    // Moves the content by `delta` canvas units, kept inside its range.
    void ScrollBy(float delta);

protected:
    void OnCloned(const CloneMap& map) override;
};

}  // namespace engine
