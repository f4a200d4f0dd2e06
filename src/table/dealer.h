#pragma once
// Dealer: deals target hands from a RoundRandom. Each kind has its own distribution (the suit pools,
// the runs that start at the ace twice as often, the ranks drawn again until they are no run); the
// numbers are taken in a fixed order, so a seed deals the same hands everywhere.
#include "table/hand.h"
#include "table/round_random.h"

namespace Morvane {

class Dealer {
public:
    explicit Dealer(RoundRandom& random) : random_(random) {}

    Hand TrailOrSet();
    Hand PureSequence();
    Hand Sequence();
    Hand Color();
    Hand Pair();
    Hand HighCard();
    Hand Deal(Targets kind);
    // The six hands of one player, dealt in kind order.
    Hands DealAll();

private:
    int Pick(int n) { return random_.Range(0, n); }
    int DrawRank() { return random_.Range(1, 14); }
    template <size_t N>
    std::array<int, 3> ThreeSuits(std::array<int, N> pool);
    std::array<int, 3> Run();
    std::array<int, 3> ThreeRanksNoRun();

    RoundRandom& random_;
};

}  // namespace Morvane
