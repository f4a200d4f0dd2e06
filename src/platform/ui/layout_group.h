#pragma once
// Arranges the active children of its object: in a column, a row, or a grid of fixed cells.
// Layout is applied by the UI pass before drawing and before presses are routed.
#include "platform/core/component.h"
#include "platform/core/rect_transform.h"

namespace engine {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    float spacing = 0;
    // For columns and rows: stretch children across (width of a column, height of a row).
    bool expandCross = true;
    // Grow this object to fit its children along the main axis (scroll contents).
    bool fitContent = false;
    virtual void Arrange() = 0;
    bool arrangesChildren() const override { return true; }

protected:
    // Live groups are listed per engine, so a layout pass need not search the tree for them.
    void OnEnable() override;
    void OnDisable() override;
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    float childHeight = -1;  // < 0: keep each child's own height
    void Arrange() override;
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    float childWidth = -1;
    void Arrange() override;
};

class GridLayoutGroup : public LayoutGroup {
public:
    Vec2 cellSize{100, 100};
    Vec2 cellSpacing{0, 0};
    int columns = 0;  // 0: as many as fit the width
    void Arrange() override;
};

}  // namespace engine
