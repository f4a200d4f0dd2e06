#include "platform/ui/button.h"

#include "platform/core/game_object.h"
#include "platform/ui/canvas.h"

namespace engine {

bool Button::IsInteractable() const {
    return interactable && enabled() && CanvasGroup::AllowsInteraction(gameObject());
}

Color32 Button::CurrentTint() const {
    if (!IsInteractable()) return disabledTint;
    return pressed_ ? pressedTint : colors::White;
}

void Button::OnCloned(const CloneMap&) {
    // A copy made while the template was held starts released.
    if (pressed_ && pressScale) gameObject()->rect.localScale = restScale_;
    pressed_ = false;
}

}  // namespace engine
