#include "cards/cards.h"

#include <cassert>
#include <string_view>

namespace Morvane {

const char* TargetName(Targets t) {
    static constexpr std::array<const char*, kTargetCount> kNames{"TrailOrSet", "PureSequence", "Sequence",
                                                                  "Color",      "Pair",         "HighCard"};
    // A kind read from outside (a room message) may be out of range.
    return size_t(t) < kNames.size() ? kNames[size_t(t)] : "";
}

int TargetFromName(const std::string& name) {
    for (Targets t : kAllTargets)
        if (name == TargetName(t)) return int(t);
    return -1;
}

int SuitIndex(const std::string& text) {
    // Every drawn card and every claim check asks this: the suits differ in their first letter, so
    // that letter settles all but the one comparison that counts.
    static constexpr std::array<std::string_view, 4> kSuits{kSuitNames[0], kSuitNames[1], kSuitNames[2],
                                                            kSuitNames[3]};
    for (size_t i = 0; i < kSuits.size(); ++i)
        if (!text.empty() && text[0] == kSuits[i][0] && text.starts_with(kSuits[i])) return int(i);
    return 0;
}

int CardRank(const std::string& card) {
    size_t bar = card.find('_');
    if (bar == std::string::npos || bar + 1 >= card.size() || card.size() - bar > 3) return 0;
    int rank = 0;
    for (size_t i = bar + 1; i < card.size(); ++i) {
        if (card[i] < '0' || card[i] > '9') return 0;
        rank = rank * 10 + (card[i] - '0');
    }
    return rank >= 1 && rank <= 13 ? rank : 0;
}

std::string MakeCard(const std::string& suit, int rank) {
    assert(rank >= 1 && rank <= 13);
    return suit + "_" + std::to_string(rank);
}

const std::vector<std::string>& Deck() {
    static const std::vector<std::string> deck = [] {
        std::vector<std::string> d;
        d.reserve(52);
        for (const char* suit : kSuitNames)
            for (int rank = 1; rank <= 13; ++rank) d.push_back(MakeCard(suit, rank));
        return d;
    }();
    return deck;
}

const std::array<std::vector<std::string> PlayerData::*, kTargetCount> PlayerData::kHands{
    &PlayerData::TrailOrSet, &PlayerData::PureSequence, &PlayerData::Sequence,
    &PlayerData::Color,      &PlayerData::Pair,         &PlayerData::HighCard};

}  // namespace Morvane
