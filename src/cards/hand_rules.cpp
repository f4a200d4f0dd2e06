/*
 * Decides whether three card codes make a hand of a given kind. IsHand turns the codes into suits
 * and ranks through their deck positions, rejects texts that are no cards and repeated cards, then
 * applies the test of the kind. IsRun supplies the run test for the two sequence kinds. Neither
 * keeps state, and sorting makes the order of the cards irrelevant.
 */
#include "cards/hand_rules.h"

#include <algorithm>

namespace Morvane {

bool IsRun(int a, int b, int c) {
    std::array<int, 3> r{a, b, c};
    std::sort(r.begin(), r.end());
    if (r[0] < 1 || r[2] > 13) return false;
    bool plain = r[1] == r[0] + 1 && r[2] == r[1] + 1;
    // The ace counts as 1, so queen, king, ace sorts to 1, 12, 13 and fails the plain test; king,
    // ace, two sorts to 1, 2, 13 and fails both.
    bool queenKingAce = r[0] == 1 && r[1] == 12 && r[2] == 13;
    return plain || queenKingAce;
}

bool IsHand(Targets kind, const std::array<std::string, 3>& cards) {
    std::array<int, 3> rank{}, suit{};
    for (size_t i = 0; i < 3; ++i) {
        int index = DeckIndex(cards[i]);
        if (index < 0) return false;
        // Each suit fills 13 positions in rank order: position 25 gives suit 1 and rank 13, the
        // king of Clubs.
        suit[i] = index / 13;
        rank[i] = index % 13 + 1;
    }
    // Without this, one card given three times would pass as a TrailOrSet.
    if (cards[0] == cards[1] || cards[1] == cards[2] || cards[0] == cards[2]) return false;

    std::array<int, 3> sorted = rank;
    std::sort(sorted.begin(), sorted.end());
    bool oneRank = sorted[0] == sorted[2];
    bool differentRanks = sorted[0] != sorted[1] && sorted[1] != sorted[2];
    bool consecutive = sorted[1] == sorted[0] + 1 && sorted[2] == sorted[1] + 1;
    bool run = IsRun(rank[0], rank[1], rank[2]);
    bool oneSuit = suit[0] == suit[1] && suit[1] == suit[2];

    switch (kind) {
        case Targets::TrailOrSet:
            // Distinct cards of one rank always differ in suit.
            return oneRank;
        case Targets::PureSequence:
            return run && oneSuit;
        case Targets::Sequence:
            return run && !oneSuit;
        case Targets::Color:
            return oneSuit && differentRanks && !consecutive;
        case Targets::Pair: {
            // Exactly two of one rank; distinct cards of one rank differ in suit.
            bool twoOfOne = sorted[0] == sorted[1] || sorted[1] == sorted[2];
            return twoOfOne && !oneRank;
        }
        case Targets::HighCard:
            return differentRanks && !consecutive && !oneSuit;
    }
    return false;
}

}  // namespace Morvane
