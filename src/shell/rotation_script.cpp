#include "shell/rotation_script.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"

namespace Morvane {

void RotationScript::Update() {
    auto& rect = gameObject()->rect;
    // Kept within a turn, so a spinner left running for days doesn't lose float precision.
    rect.localRotation =
        std::fmod(rect.localRotation + speed * float(gameObject()->engine().deltaTime), 360.0f);
}

}  // namespace Morvane
