#pragma once
// NumberBall: the countdown on a drawn card's ball; its fill runs from full to empty over one draw
// interval, then the countdown switches itself off.
#include <cstdint>

#include "platform/core/component.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace Morvane {

class NumberBall : public engine::Component {
public:
    engine::Image* fillImage = nullptr;
    float time = 0;
    // The ball's suit picture and its "CardNumber" label, which every draw sets (wired by the builder).
    engine::Image* face = nullptr;
    engine::Text* cardNumber = nullptr;

    // A ball shown again counts down from the start, as a new copy of `original` would: full, and
    // from the frame after this one.
    void Rearm(const NumberBall& original);

protected:
    void Start() override;
    void Update() override;
    void OnCloned(const engine::CloneMap& map) override;

private:
    bool rearmed_ = false;
    uint64_t rearmedFrame_ = 0;
};

}  // namespace Morvane
