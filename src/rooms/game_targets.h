#pragma once
// The dealer of target hands as the screens know it: each operation returns a fresh random hand of
// three card codes, in the order the hand's cards are shown, dealt by the rules' Dealer from the
// app's shared generator.
#include <string>
#include <vector>

#include "cards/cards.h"
#include "profile/game_manager.h"

namespace Morvane {

class GameTargets : public GameManager {
public:
    static std::vector<std::string> GetTrailOrSet();
    static std::vector<std::string> GetPureSequence();
    static std::vector<std::string> GetSequence();
    static std::vector<std::string> GetColor();
    static std::vector<std::string> GetPair();
    static std::vector<std::string> GetHighCard();
    // The six hands of one player, dealt in kind order.
    static void DealAll(PlayerData& player);
};

}  // namespace Morvane
