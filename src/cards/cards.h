#pragma once
// The card vocabulary: card codes "Suit_rank", the deck order, suits, and the six kinds of target hand.
#include <array>
#include <cstdint>
#include <string>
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
// The bit of a card code in a 52-bit set, by deck position (suit × 13 + rank − 1); 0 for a text with
// no rank. Equal codes have equal bits, so a code whose bit is missing from a set of codes' bits is
// none of them.
uint64_t CardBit(const std::string& card);
std::string MakeCard(const std::string& suit, int rank);
// The 52 card codes: Spade 1..13, Club, Heart, Diamond.
const std::vector<std::string>& Deck();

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
