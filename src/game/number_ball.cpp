#include "game/number_ball.h"

#include "platform/core/engine.h"
#include "rooms/static_data.h"

namespace Morvane {

void NumberBall::Start() {
    time = StaticData::ballTime;
}

void NumberBall::Update() {
    time -= float(gameObject()->engine().deltaTime);
    if (fillImage) fillImage->SetFill(StaticData::ballTime > 0 ? time / StaticData::ballTime : 0);
    if (time <= 0) SetEnabled(false);
}

void NumberBall::OnCloned(const engine::CloneMap& map) {
    fillImage = map.MapComponent(fillImage);
}

}  // namespace Morvane
