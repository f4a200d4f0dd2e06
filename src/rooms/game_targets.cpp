#include "rooms/game_targets.h"

#include <algorithm>
#include <array>

#include "platform/core/random.h"

namespace Morvane {

namespace {

using Hand = std::vector<std::string>;

// The suit pools the dealer draws from; the order matters, since the draws index into it.
const std::vector<std::string> kFourSuits{"Heart", "Spade", "Diamond", "Club"};
const std::vector<std::string> kEightSuits{"Heart", "Spade", "Diamond", "Club",
                                           "Heart", "Spade", "Diamond", "Club"};

int Pick(int n) {
    return engine::Random::Range(0, n);
}
int DrawRank() {
    return engine::Random::Range(1, 14);
}
int NextRank(int rank) {
    return rank == 13 ? 1 : rank + 1;
}

// Three suits taken one by one; each take removes the first equal entry, so the pool of four gives
// three different suits and the pool of eight never gives the same suit three times.
std::array<std::string, 3> ThreeSuits(std::vector<std::string> pool) {
    std::array<std::string, 3> suits;
    for (auto& suit : suits) {
        suit = pool[size_t(Pick(int(pool.size())))];
        pool.erase(std::find(pool.begin(), pool.end(), suit));
    }
    return suits;
}

// A run: a draw of 13 starts at the ace as well, so 1-2-3 comes twice as often and 13-1-2 never.
std::array<int, 3> Run() {
    int r = DrawRank();
    int first = r == 13 ? 1 : r;
    return {first, NextRank(first), NextRank(NextRank(first))};
}

// Three different ranks in ascending order that are not three consecutive numbers; a rejected draw
// starts again from the full pool.
std::array<int, 3> ThreeRanksNoRun() {
    for (;;) {
        std::vector<int> pool{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        std::array<int, 3> ranks;
        for (int& rank : ranks) {
            size_t i = size_t(Pick(int(pool.size())));
            rank = pool[i];
            pool.erase(pool.begin() + std::ptrdiff_t(i));
        }
        std::sort(ranks.begin(), ranks.end());
        if (!(ranks[2] - ranks[1] == 1 && ranks[1] - ranks[0] == 1)) return ranks;
    }
}

}  // namespace

std::vector<std::string> GameTargets::GetTrailOrSet() {
    auto s = ThreeSuits(kFourSuits);
    int c = DrawRank();
    return Hand{MakeCard(s[0], c), MakeCard(s[1], c), MakeCard(s[2], c)};
}

std::vector<std::string> GameTargets::GetPureSequence() {
    const std::string& s = kFourSuits[size_t(Pick(4))];
    auto c = Run();
    return Hand{MakeCard(s, c[0]), MakeCard(s, c[1]), MakeCard(s, c[2])};
}

std::vector<std::string> GameTargets::GetSequence() {
    auto s = ThreeSuits(kEightSuits);
    auto c = Run();
    return Hand{MakeCard(s[0], c[0]), MakeCard(s[1], c[1]), MakeCard(s[2], c[2])};
}

std::vector<std::string> GameTargets::GetColor() {
    const std::string& s = kFourSuits[size_t(Pick(4))];
    auto t = ThreeRanksNoRun();
    return Hand{MakeCard(s, t[0]), MakeCard(s, t[1]), MakeCard(s, t[2])};
}

std::vector<std::string> GameTargets::GetPair() {
    std::array<std::string, 3> s;
    do {
        s = ThreeSuits(kEightSuits);
    } while (s[0] == s[1]);
    int p = DrawRank();
    int o;
    do {
        o = DrawRank();
    } while (o == p);
    if (p < o) return Hand{MakeCard(s[0], p), MakeCard(s[1], p), MakeCard(s[2], o)};
    return Hand{MakeCard(s[2], o), MakeCard(s[0], p), MakeCard(s[1], p)};
}

std::vector<std::string> GameTargets::GetHighCard() {
    auto s = ThreeSuits(kEightSuits);
    auto t = ThreeRanksNoRun();
    return Hand{MakeCard(s[0], t[0]), MakeCard(s[1], t[1]), MakeCard(s[2], t[2])};
}

void GameTargets::DealAll(PlayerData& player) {
    player.TrailOrSet = GetTrailOrSet();
    player.PureSequence = GetPureSequence();
    player.Sequence = GetSequence();
    player.Color = GetColor();
    player.Pair = GetPair();
    player.HighCard = GetHighCard();
}

}  // namespace Morvane
