#pragma once
// SelectCard: one cell of the player's board; `Selected` is the mark shown while its card is marked.
#include "platform/core/component.h"

namespace Morvane {

class SelectCard : public engine::Component {
public:
    engine::GameObject* Selected = nullptr;
};

}  // namespace Morvane
