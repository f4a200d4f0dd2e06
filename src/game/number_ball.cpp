/*
 * Runs a ball's countdown frame by frame against the shared draw interval, and lets a reused ball
 * run it again.
 */
#include "game/number_ball.h"

#include "platform/core/engine.h"
#include "rooms/static_data.h"

namespace Morvane {

void NumberBall::Start() {
    time = StaticData::ballTime;
}

void NumberBall::Rearm(const NumberBall& original) {
    time = original.time;
    if (fillImage && original.fillImage) fillImage->SetFill(original.fillImage->fillAmount);
    rearmed_ = true;
    rearmedFrame_ = gameObject()->engine().frameCount();
    // A finished countdown has disabled itself, so without this Update would not run again.
    SetEnabled(true);
}

void NumberBall::Update() {
    if (rearmed_) {
        // A new ball starts on the next frame, and its countdown at its start.
        if (gameObject()->engine().frameCount() == rearmedFrame_) return;
        rearmed_ = false;
        Start();
    }
    time -= float(gameObject()->engine().deltaTime);
    // With an interval of 4 and 1 left, the fill is 0.25; a zero interval gives 0 instead of
    // dividing by zero.
    if (fillImage) fillImage->SetFill(StaticData::ballTime > 0 ? time / StaticData::ballTime : 0);
    if (time <= 0) SetEnabled(false);
}

void NumberBall::OnCloned(const engine::CloneMap& map) {
    fillImage = map.MapComponent(fillImage);
    face = map.MapComponent(face);
    cardNumber = map.MapComponent(cardNumber);
}

}  // namespace Morvane
