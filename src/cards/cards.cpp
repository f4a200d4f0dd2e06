#include "cards/cards.h"

#include <cassert>
#include <cstring>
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
    // that letter picks the one name to compare. Spade is also the answer for no match.
    if (text.empty()) return 0;
    size_t suit = 0;
    switch (text[0]) {
        case 'C':
            suit = 1;
            break;
        case 'H':
            suit = 2;
            break;
        case 'D':
            suit = 3;
            break;
        default:
            return 0;
    }
    const std::string_view name = kSuitNames[suit];
    return text.size() >= name.size() && text.compare(0, name.size(), name) == 0 ? int(suit) : 0;
}

int CardRank(const std::string& card) {
    // One or two digits after the code's only bar. The bar is looked for where it must be, near the
    // end, before the rest of the code is checked for another one.
    const size_t n = card.size();
    size_t bar;
    if (n >= 2 && card[n - 2] == '_')
        bar = n - 2;
    else if (n >= 3 && card[n - 3] == '_')
        bar = n - 3;
    else
        return 0;
    if (std::memchr(card.data(), '_', bar)) return 0;
    int rank = 0;
    for (size_t i = bar + 1; i < n; ++i) {
        if (card[i] < '0' || card[i] > '9') return 0;
        rank = rank * 10 + (card[i] - '0');
    }
    return rank >= 1 && rank <= 13 ? rank : 0;
}

uint64_t CardBit(const std::string& card) {
    const int rank = CardRank(card);
    return rank ? uint64_t(1) << (SuitIndex(card) * 13 + rank - 1) : 0;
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
