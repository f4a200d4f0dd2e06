/*
 * Fits the design size into the parent's content frame, or the screen's when there is no parent.
 */
#include "platform/ui/scale_to_fit.h"

#include <algorithm>

#include "platform/core/game_object.h"

namespace engine {

void ScaleToFit::Apply() {
    GameObject* obj = gameObject();
    if (designSize.x <= 0 || designSize.y <= 0) return;
    GameObject::Frame parent =
        obj->parent() ? obj->parent()->ContentFrame() : GameObject::ScreenFrame(obj->engine());
    // A 1280x720 design in a 960x720 parent gets min(1, 0.75, 1) = 0.75.
    float scale = std::min({1.0f, parent.w / designSize.x, parent.h / designSize.y});
    if (!(scale > 0)) return;
    obj->rect.sizeDelta = designSize;
    obj->rect.localScale = {scale, scale};
}

}  // namespace engine
