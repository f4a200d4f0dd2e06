#include "cards/hand_rules.h"

#include <gtest/gtest.h>

#include <random>

namespace Morvane {
namespace {

TEST(HandRules, OnlyTheFiftyTwoCodesAreCards) {
    EXPECT_EQ(DeckIndex("Spade_1"), 0);
    EXPECT_EQ(DeckIndex("Club_1"), 13);
    EXPECT_EQ(DeckIndex("Diamond_13"), 51);
    for (const char* notACard : {"Spade_01", "Joker_5", "Heart_14", "Heart_0", "Heart", "", "Spades_1",
                                 "Club_1x", "club_1", "Club-1"})
        EXPECT_EQ(DeckIndex(notACard), -1) << notACard;
    for (size_t i = 0; i < Deck().size(); ++i) EXPECT_EQ(DeckIndex(Deck()[i]), int(i));
}

TEST(HandRules, RunsIncludeQueenKingAceButNotKingAceTwo) {
    EXPECT_TRUE(IsRun(1, 2, 3));
    EXPECT_TRUE(IsRun(13, 11, 12));
    EXPECT_TRUE(IsRun(12, 13, 1));
    EXPECT_FALSE(IsRun(13, 1, 2));
    EXPECT_FALSE(IsRun(2, 3, 5));
    EXPECT_FALSE(IsRun(4, 4, 5));
}

struct HandCase {
    const char* name;
    std::array<std::string, 3> cards;
    // Which of the six kinds the three cards form, in Targets order.
    std::array<bool, 6> is;
};

void PrintTo(const HandCase& c, std::ostream* os) {
    *os << c.name;
}

// T = TrailOrSet, P = PureSequence, S = Sequence, C = Color, Pr = Pair, H = HighCard
const HandCase kHands[] = {
    {"Trail", {"Spade_9", "Heart_9", "Club_9"}, {true, false, false, false, false, false}},
    {"PureRun", {"Heart_4", "Heart_5", "Heart_6"}, {false, true, false, false, false, false}},
    {"PureRunUnordered", {"Heart_6", "Heart_4", "Heart_5"}, {false, true, false, false, false, false}},
    {"PureQueenKingAceIsAlsoColor",
     {"Club_12", "Club_13", "Club_1"},
     {false, true, false, true, false, false}},
    {"PureKingAceTwoIsColor", {"Club_13", "Club_1", "Club_2"}, {false, false, false, true, false, false}},
    {"MixedRun", {"Heart_4", "Heart_5", "Club_6"}, {false, false, true, false, false, false}},
    {"MixedQueenKingAceIsAlsoHighCard",
     {"Spade_12", "Heart_13", "Club_1"},
     {false, false, true, false, false, true}},
    {"MixedKingAceTwoIsHighCard",
     {"Spade_13", "Heart_1", "Club_2"},
     {false, false, false, false, false, true}},
    {"Color", {"Diamond_2", "Diamond_7", "Diamond_11"}, {false, false, false, true, false, false}},
    {"PairLow", {"Spade_4", "Heart_4", "Spade_9"}, {false, false, false, false, true, false}},
    {"PairHigh", {"Club_4", "Diamond_9", "Heart_9"}, {false, false, false, false, true, false}},
    {"HighCard", {"Spade_2", "Heart_7", "Spade_11"}, {false, false, false, false, false, true}},
    {"SameCardTwice", {"Spade_4", "Spade_4", "Heart_4"}, {false, false, false, false, false, false}},
    {"NotACard", {"Spade_4", "Heart_4", "Joker_4"}, {false, false, false, false, false, false}},
};

class HandRulesByCase : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandRulesByCase, EachKindAcceptsExactlyItsHands) {
    const HandCase& c = GetParam();
    for (Targets kind : kAllTargets) EXPECT_EQ(IsHand(kind, c.cards), c.is[int(kind)]) << TargetName(kind);
}

INSTANTIATE_TEST_SUITE_P(Hands, HandRulesByCase, ::testing::ValuesIn(kHands),
                         [](const auto& info) { return std::string(info.param.name); });

// Every three distinct cards of the deck: the kinds relate as their definitions say.
TEST(HandRules, TheKindsPartitionAsDefinedOverTheWholeDeck) {
    const auto& deck = Deck();
    int counts[6] = {};
    for (size_t a = 0; a < 52; ++a)
        for (size_t b = a + 1; b < 52; ++b)
            for (size_t c = b + 1; c < 52; ++c) {
                std::array<std::string, 3> hand{deck[a], deck[b], deck[c]};
                bool is[6];
                for (Targets kind : kAllTargets) is[int(kind)] = IsHand(kind, hand);
                for (int k = 0; k < 6; ++k) counts[k] += is[k];
                // A pure sequence is never a sequence, a trail never a pair.
                EXPECT_FALSE(is[1] && is[2]);
                EXPECT_FALSE(is[0] && is[4]);
            }
    // 13 ranks x 4 suit triples; 12 runs x 4 suits; 12 runs x (64 - 4) suit choices;
    // 4 suits x (286 - 11 plain runs); 13 x 6 pairs x 48 odd cards; (286 - 11) rank sets x 60 suit choices.
    EXPECT_EQ(counts[0], 52);
    EXPECT_EQ(counts[1], 48);
    EXPECT_EQ(counts[2], 720);
    EXPECT_EQ(counts[3], 1100);
    EXPECT_EQ(counts[4], 3744);
    EXPECT_EQ(counts[5], 16500);
}

}  // namespace
}  // namespace Morvane
