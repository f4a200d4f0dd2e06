#pragma once
// ClaimWinner: the popup that names who closed a kind, with a star when it was the local player.
#include "platform/core/component.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace Morvane {

class ClaimWinner : public engine::Component {
public:
    engine::Image* PlayerImage = nullptr;
    engine::Text* PlayerName = nullptr;
    engine::Text* Claim = nullptr;
    engine::GameObject* Star = nullptr;
};

}  // namespace Morvane
