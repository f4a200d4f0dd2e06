#pragma once
// The card vocabulary: card codes "Suit_rank", the deck order, suits, and the six kinds of target hand.
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Morvane {

enum class Targets : int32_t {
    TrailOrSet = 0,
    PureSequence = 1,
    Sequence = 2,
    Color = 3,
    Pair = 4,
    HighCard = 5
};
inline constexpr int kTargetCount = 6;
inline constexpr std::array<Targets, 6> kAllTargets{Targets::TrailOrSet, Targets::PureSequence,
                                                    Targets::Sequence,   Targets::Color,
                                                    Targets::Pair,       Targets::HighCard};
const char* TargetName(Targets t);
// -1 when the text names no kind.
int TargetFromName(const std::string& name);

inline constexpr std::array<const char*, 4> kSuitNames{"Spade", "Club", "Heart", "Diamond"};
// The suit index of a text by its start; 0 (Spade) when none matches.
int SuitIndex(const std::string& text);
// The rank of a card code (1..13), 0 when there is none: the one reader of a code's rank.
int CardRank(const std::string& card);
// The position of a card code in the deck (0..51), or -1 for a text that is not exactly one of the
// 52 codes ("Spade_01", "Joker_5" and "Heart_14" are not cards).
int DeckIndex(std::string_view card);
// The bit of a card code in a 52-bit set, by deck position; 0 for a text that is no card code.
uint64_t CardBit(std::string_view card);
std::string MakeCard(const std::string& suit, int rank);
// The 52 card codes: Spade 1..13, Club, Heart, Diamond.
const std::vector<std::string>& Deck();

// A set of deck cards, a bit for each: whether a card is in it is answered without comparing texts.
// A text that is no card code is never in it.
class CardSet {
public:
    // The set of a hand's cards, to ask about the hand as a whole: a hand with a text that is no card
    // code is never all in a set.
    static CardSet Of(const std::vector<std::string>& cards);

    // False when the text is no card code (nothing is added) or the card was already in.
    bool Add(std::string_view card);
    void Remove(std::string_view card) { bits_ &= ~CardBit(card); }
    bool Has(std::string_view card) const {
        const uint64_t bit = CardBit(card);
        return bit && (bits_ & bit);
    }
    // How many of `cards` are in the set; a card listed twice counts twice.
    size_t CountOf(const std::vector<std::string>& cards) const;
    // Whether every one of `cards` is (true for none).
    bool HasAll(const std::vector<std::string>& cards) const;
    // The same for a hand's set (made by `Of`), without reading a text.
    bool Covers(const CardSet& hand) const { return (bits_ & hand.bits_) == hand.bits_; }

    // The same by deck position (0..51), for the rules that hold cards as small numbers; a position
    // outside the deck is never in the set and is not added.
    bool AddAt(int index) {
        if (index < 0 || index >= 52 || HasAt(index)) return false;
        bits_ |= uint64_t(1) << index;
        return true;
    }
    void RemoveAt(int index) {
        if (index >= 0 && index < 52) bits_ &= ~(uint64_t(1) << index);
    }
    bool HasAt(int index) const { return index >= 0 && index < 52 && (bits_ >> index) & 1; }
    // How many deck cards the set holds.
    int Count() const { return std::popcount(bits_ & ~kNoCard); }
    bool operator==(const CardSet&) const = default;

private:
    // Past the deck's 52: set only by `Of` for a text that is no card, so no set made by `Add` has it.
    static constexpr uint64_t kNoCard = uint64_t(1) << 63;
    uint64_t bits_ = 0;
};

// One player of a game.
struct PlayerData {
    std::string playerID;
    std::string playerName;
    std::string playerImage;
    std::vector<std::string> TrailOrSet;
    std::vector<std::string> PureSequence;
    std::vector<std::string> Sequence;
    std::vector<std::string> Color;
    std::vector<std::string> Pair;
    std::vector<std::string> HighCard;

    // The hand of each kind, by kind.
    static const std::array<std::vector<std::string> PlayerData::*, kTargetCount> kHands;
    std::vector<std::string>& Hand(Targets t) { return this->*kHands[size_t(t)]; }
    const std::vector<std::string>& Hand(Targets t) const { return this->*kHands[size_t(t)]; }
};

}  // namespace Morvane
