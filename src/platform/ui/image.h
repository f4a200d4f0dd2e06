#pragma once
// A picture or a plain coloured rectangle, optionally filled partly (progress bars, countdowns).
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"

namespace engine {

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    SpriteRef sprite;  // null: a rectangle of `color`
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;  // 0..1, used when Filled
    bool preserveAspect = false;
    float cornerRadius = 0;  // canvas units; rounded rectangles for panels and buttons

    void SetFill(float amount) { fillAmount = amount < 0 ? 0 : amount > 1 ? 1 : amount; }
};

}  // namespace engine
