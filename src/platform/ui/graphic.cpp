/*
 * Combines a graphic's own colour with what its ancestors impose, and drops the object's hit
 * summary when its press flag changes.
 */
#include "platform/ui/graphic.h"

#include "platform/core/game_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"

namespace engine {

Color32 Graphic::EffectiveColor() const {
    return color.Multiply(InheritedTint()).WithAlpha(InheritedAlpha());
}

// The walk ends at the nearest enabled button, this object included, so tints of nested buttons
// don't multiply.
Color32 Graphic::InheritedTint() const {
    for (const GameObject* o = gameObject(); o; o = o->parent())
        if (auto* b = o->GetComponent<Button>(); b && b->enabled()) return b->CurrentTint();
    return colors::White;
}

void Graphic::SetRaycastTarget(bool takesPresses) {
    if (raycastTarget_ == takesPresses) return;
    raycastTarget_ = takesPresses;
    // The event system remembers which subtrees hold targets.
    if (gameObject()) gameObject()->ForgetHitSummary();
}

float Graphic::InheritedAlpha() const {
    return CanvasGroup::AlphaAt(gameObject());
}

}  // namespace engine
