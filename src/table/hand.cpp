/*
 * Converts target hands between deck positions and card codes; the way back from codes checks
 * them, while the way out indexes the deck directly and needs positions from 0 to 51.
 */
#include "table/hand.h"

namespace Morvane {

CardSet HandSet(const Hand& hand) {
    CardSet set;
    for (int card : hand) set.AddAt(card);
    return set;
}

std::vector<std::string> HandCodes(const Hand& hand) {
    std::vector<std::string> codes;
    codes.reserve(3);
    for (int card : hand) codes.push_back(Deck()[size_t(card)]);
    return codes;
}

std::optional<Hand> HandOf(const std::vector<std::string>& codes) {
    if (codes.size() != 3) return std::nullopt;
    Hand hand;
    for (size_t i = 0; i < 3; ++i) {
        // A negative position means the code is not in the deck.
        hand[i] = DeckIndex(codes[i]);
        if (hand[i] < 0) return std::nullopt;
    }
    return hand;
}

std::optional<Hands> HandsOf(const PlayerData& player) {
    Hands hands;
    for (Targets kind : kAllTargets) {
        const auto hand = HandOf(player.Hand(kind));
        // One bad hand drops all six, so a returned set is complete.
        if (!hand) return std::nullopt;
        hands[size_t(kind)] = *hand;
    }
    return hands;
}

}  // namespace Morvane
