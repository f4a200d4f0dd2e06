#include "table/dealer.h"

#include <algorithm>

namespace Morvane {

namespace {

// Suits by their place in kSuitNames (Spade, Club, Heart, Diamond).
constexpr int kSpade = 0, kClub = 1, kHeart = 2, kDiamond = 3;
// The suit pools the dealer draws from; the order matters, since the draws index into it.
constexpr std::array<int, 4> kFourSuits{kHeart, kSpade, kDiamond, kClub};
constexpr std::array<int, 8> kEightSuits{kHeart, kSpade, kDiamond, kClub, kHeart, kSpade, kDiamond, kClub};

int NextRank(int rank) {
    return rank == 13 ? 1 : rank + 1;
}
int Card(int suit, int rank) {
    return suit * 13 + rank - 1;
}
Hand Three(int suit0, int rank0, int suit1, int rank1, int suit2, int rank2) {
    return {Card(suit0, rank0), Card(suit1, rank1), Card(suit2, rank2)};
}

}  // namespace

// Three suits taken one by one; each take removes the first equal entry, so the pool of four gives
// three different suits and the pool of eight never gives the same suit three times.
template <size_t N>
std::array<int, 3> Dealer::ThreeSuits(std::array<int, N> pool) {
    std::array<int, 3> suits;
    size_t left = N;
    for (int& suit : suits) {
        suit = pool[size_t(Pick(int(left)))];
        auto first = std::find(pool.begin(), pool.begin() + std::ptrdiff_t(left), suit);
        std::copy(first + 1, pool.begin() + std::ptrdiff_t(left), first);
        --left;
    }
    return suits;
}

// A run: a draw of 13 starts at the ace as well, so 1-2-3 comes twice as often and 13-1-2 never.
std::array<int, 3> Dealer::Run() {
    int r = DrawRank();
    int first = r == 13 ? 1 : r;
    return {first, NextRank(first), NextRank(NextRank(first))};
}

// Three different ranks in ascending order that are not three consecutive numbers; a rejected draw
// starts again from the full pool.
std::array<int, 3> Dealer::ThreeRanksNoRun() {
    for (;;) {
        std::array<int, 13> pool{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        size_t left = pool.size();
        std::array<int, 3> ranks;
        for (int& rank : ranks) {
            const auto i = std::ptrdiff_t(Pick(int(left)));
            rank = pool[size_t(i)];
            std::copy(pool.begin() + i + 1, pool.begin() + std::ptrdiff_t(left), pool.begin() + i);
            --left;
        }
        std::sort(ranks.begin(), ranks.end());
        if (!(ranks[2] - ranks[1] == 1 && ranks[1] - ranks[0] == 1)) return ranks;
    }
}

Hand Dealer::TrailOrSet() {
    auto s = ThreeSuits(kFourSuits);
    int c = DrawRank();
    return Three(s[0], c, s[1], c, s[2], c);
}

Hand Dealer::PureSequence() {
    const int s = kFourSuits[size_t(Pick(4))];
    auto c = Run();
    return Three(s, c[0], s, c[1], s, c[2]);
}

Hand Dealer::Sequence() {
    auto s = ThreeSuits(kEightSuits);
    auto c = Run();
    return Three(s[0], c[0], s[1], c[1], s[2], c[2]);
}

Hand Dealer::Color() {
    const int s = kFourSuits[size_t(Pick(4))];
    auto t = ThreeRanksNoRun();
    return Three(s, t[0], s, t[1], s, t[2]);
}

Hand Dealer::Pair() {
    std::array<int, 3> s;
    do {
        s = ThreeSuits(kEightSuits);
    } while (s[0] == s[1]);
    int p = DrawRank();
    int o;
    do {
        o = DrawRank();
    } while (o == p);
    if (p < o) return Three(s[0], p, s[1], p, s[2], o);
    return Three(s[2], o, s[0], p, s[1], p);
}

Hand Dealer::HighCard() {
    auto s = ThreeSuits(kEightSuits);
    auto t = ThreeRanksNoRun();
    return Three(s[0], t[0], s[1], t[1], s[2], t[2]);
}

Hand Dealer::Deal(Targets kind) {
    switch (kind) {
        case Targets::TrailOrSet:
            return TrailOrSet();
        case Targets::PureSequence:
            return PureSequence();
        case Targets::Sequence:
            return Sequence();
        case Targets::Color:
            return Color();
        case Targets::Pair:
            return Pair();
        case Targets::HighCard:
            break;
    }
    return HighCard();
}

Hands Dealer::DealAll() {
    Hands hands;
    for (Targets kind : kAllTargets) hands[size_t(kind)] = Deal(kind);
    return hands;
}

}  // namespace Morvane
