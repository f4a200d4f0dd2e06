#pragma once
// StaticData: the seconds between two drawn cards, shared by the draw timer, the ball countdown and
// the end-of-game delay. A room's start message overwrites it and nothing sets it back.
#include "platform/core/component.h"

namespace Morvane {

class StaticData : public engine::Component {
public:
    static inline float ballTime = 6.0f;
};

}  // namespace Morvane
