#pragma once
// NumberBall: the countdown on a drawn card's ball; its fill runs from full to empty over one draw
// interval, then the countdown switches itself off.
#include "platform/core/component.h"
#include "platform/ui/image.h"

namespace Morvane {

class NumberBall : public engine::Component {
public:
    engine::Image* fillImage = nullptr;
    float time = 0;

protected:
    void Start() override;
    void Update() override;
    void OnCloned(const engine::CloneMap& map) override;
};

}  // namespace Morvane
