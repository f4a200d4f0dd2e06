#pragma once
// Target: one of the six target panels: its kind, the local player's hand of that kind, the prize,
// the pending and done marks, and whether the local player won it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "platform/core/component.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace Morvane {

class Target : public engine::Component {
public:
    Targets target = Targets::TrailOrSet;
    std::vector<std::string> cards;
    int32_t winAmount = 0;
    engine::GameObject* loader = nullptr;
    engine::GameObject* claimDone = nullptr;
    // The count of the hand's marked cards and the claim button's look, lit once all are marked.
    engine::Text* markedCount = nullptr;
    engine::Image* claimHint = nullptr;
    engine::Text* claimHintLabel = nullptr;
    // The "WinAmount" label and the "Card1".."Card3" pictures with their rank labels, set at every
    // deal (wired by the scene builder, so a deal finds them without a search).
    engine::Text* winAmountLabel = nullptr;
    std::array<engine::Image*, 3> cardImages{};
    std::array<engine::Text*, 3> cardLabels{};
    bool isClaimed = false;

    // The hint clip of each kind, played when the hand is complete and the kind still open.
    static const char* HintClip(Targets kind);
    // What each kind is called on its panels.
    static const char* Title(Targets kind);
};

}  // namespace Morvane
