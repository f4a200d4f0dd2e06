#pragma once
// ScaleToFit: keeps its object at a design size and, where its parent is smaller, scales it down
// uniformly about its pivot until it fits. A layout that can't stretch stays whole on any screen
// shape, with bands beside or above it (letterboxed); it never grows, as the canvas scaler already
// sizes the design for the screen. Applied by the UI pass, before layout groups.
#include "platform/core/component.h"
#include "platform/core/rect_transform.h"

namespace engine {

class ScaleToFit : public Component {
public:
    Vec2 designSize{1280, 720};
    void Apply();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
