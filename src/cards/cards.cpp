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

int DeckIndex(std::string_view card) {
    // Every drawn card, mark and claim check asks this, so it reads the code once from the end: a rank
    // of 1 to 9, or 10 to 13, after a bar; before the bar one of the suits' names exactly. The names
    // differ in length but for Spade and Heart, and a compare of a fixed length is a load or two.
    const size_t n = card.size();
    if (n < 6 || n > 10) return -1;  // "Club_1" to "Diamond_13"
    const char* p = card.data();
    const unsigned last = unsigned(p[n - 1] - '0');
    size_t bar;
    int rank;
    if (p[n - 2] == '_' && last - 1 < 9) {
        bar = n - 2;
        rank = int(last);
    } else if (p[n - 3] == '_' && p[n - 2] == '1' && last <= 3) {
        bar = n - 3;
        rank = 10 + int(last);
    } else {
        return -1;
    }
    int suit;
    switch (bar) {
        case 4:
            suit = std::memcmp(p, "Club", 4) == 0 ? 1 : -1;
            break;
        case 5:
            suit = std::memcmp(p, "Spade", 5) == 0 ? 0 : std::memcmp(p, "Heart", 5) == 0 ? 2 : -1;
            break;
        case 7:
            suit = std::memcmp(p, "Diamond", 7) == 0 ? 3 : -1;
            break;
        default:
            return -1;
    }
    return suit < 0 ? -1 : suit * 13 + rank - 1;
}

uint64_t CardBit(std::string_view card) {
    const int index = DeckIndex(card);
    return index < 0 ? 0 : uint64_t(1) << index;
}

bool CardSet::Add(std::string_view card) {
    const uint64_t bit = CardBit(card);
    if (!bit || (bits_ & bit)) return false;
    bits_ |= bit;
    return true;
}

CardSet CardSet::Of(const std::vector<std::string>& cards) {
    CardSet set;
    for (const std::string& card : cards) {
        const uint64_t bit = CardBit(card);
        set.bits_ |= bit ? bit : kNoCard;
    }
    return set;
}

size_t CardSet::CountOf(const std::vector<std::string>& cards) const {
    size_t n = 0;
    for (const std::string& card : cards) n += Has(card) ? 1 : 0;
    return n;
}

bool CardSet::HasAll(const std::vector<std::string>& cards) const {
    for (const std::string& card : cards)
        if (!Has(card)) return false;
    return true;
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
