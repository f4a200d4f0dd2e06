/*
 * Deals random hands by kind and returns them as card codes. Each call makes a short-lived Dealer
 * over the shared generator, so the random state lives on between calls while the dealer doesn't.
 */
#include "rooms/game_targets.h"

#include "rooms/shared_random.h"
#include "table/dealer.h"

namespace Morvane {

std::vector<std::string> GameTargets::GetTrailOrSet() {
    return HandCodes(Dealer(SharedRandom::Instance()).TrailOrSet());
}

std::vector<std::string> GameTargets::GetPureSequence() {
    return HandCodes(Dealer(SharedRandom::Instance()).PureSequence());
}

std::vector<std::string> GameTargets::GetSequence() {
    return HandCodes(Dealer(SharedRandom::Instance()).Sequence());
}

std::vector<std::string> GameTargets::GetColor() {
    return HandCodes(Dealer(SharedRandom::Instance()).Color());
}

std::vector<std::string> GameTargets::GetPair() {
    return HandCodes(Dealer(SharedRandom::Instance()).Pair());
}

std::vector<std::string> GameTargets::GetHighCard() {
    return HandCodes(Dealer(SharedRandom::Instance()).HighCard());
}

void GameTargets::DealAll(PlayerData& player) {
    const Hands hands = Dealer(SharedRandom::Instance()).DealAll();
    // The kind's number is the index into the dealt hands, so the order of Targets and of Dealer's
    // result must agree.
    for (Targets kind : kAllTargets) player.Hand(kind) = HandCodes(hands[size_t(kind)]);
}

}  // namespace Morvane
