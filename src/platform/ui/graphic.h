#pragma once
// The base of everything a canvas draws: a colour and whether pointer presses land on it.
#include "platform/core/component.h"
#include "platform/ui/color.h"

namespace engine {

class Graphic : public Component {
public:
    Color32 color = colors::White;
    // Whether pointer presses land on it.
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool takesPresses);
    // The colour after the tints of pressable parents and the alpha of enclosing canvas groups.
    Color32 EffectiveColor() const;
    // Its two parts: the tint of the nearest button at or above, and the canvas groups' alpha.
    Color32 InheritedTint() const;
    float InheritedAlpha() const;
    HitPart hitPart() const override { return raycastTarget_ ? HitPart::Target : HitPart::Graphic; }

protected:
    bool raycastTarget_ = true;
};

}  // namespace engine
