#include "cards/cards.h"

#include <gtest/gtest.h>

#include <set>

namespace Morvane {
namespace {

TEST(Cards, TheDeckRunsSpadeClubHeartDiamondAceToKing) {
    const auto& deck = Deck();
    ASSERT_EQ(deck.size(), 52u);
    EXPECT_EQ(deck[0], "Spade_1");
    EXPECT_EQ(deck[12], "Spade_13");
    EXPECT_EQ(deck[13], "Club_1");
    EXPECT_EQ(deck[26], "Heart_1");
    EXPECT_EQ(deck[51], "Diamond_13");
    EXPECT_EQ(std::set<std::string>(deck.begin(), deck.end()).size(), 52u);
}

TEST(Cards, SuitAndRankAreReadFromTheCode) {
    const std::tuple<const char*, int, int> table[] = {
        {"Spade_1", 0, 1},  {"Club_13", 1, 13},  {"Heart_12", 2, 12},   {"Diamond_10", 3, 10},
        {"Joker_5", 0, 5},  {"", 0, 0},          {"Heart", 2, 0},       {"Club_14", 1, 0},
        {"Spade_01", 0, 1}, {"Clubs_3", 1, 3},   {"Hear_3", 0, 3},      {"D_2", 0, 2},
        {"Club_", 1, 0},    {"Heart_1_2", 2, 0}, {"Diamond_100", 3, 0}, {"Club_x", 1, 0},
        {"_7", 0, 7},
    };
    for (auto [card, suit, rank] : table) {
        EXPECT_EQ(SuitIndex(card), suit) << card;
        EXPECT_EQ(CardRank(card), rank) << card;
    }
    EXPECT_EQ(MakeCard("Diamond", 7), "Diamond_7");
}

TEST(Cards, EachCardHasTheBitOfItsDeckPosition) {
    const auto& deck = Deck();
    for (size_t i = 0; i < deck.size(); ++i) EXPECT_EQ(CardBit(deck[i]), uint64_t(1) << i) << deck[i];
    // Digits are told by their range, so the characters either side of them ('/' and ':') are no ranks.
    for (const char* text : {"", "Heart", "Club_14", "Spade_0", "Heart_1_2", "Club_:", "Club_/",
                             "Heart_1:", "Heart_1/", "Spades_1", "Diamonds_1", "Clu_b_1", "Diamond1_1"})
        EXPECT_EQ(CardBit(text), 0u) << text;
}

// A set answers by the code's bit: texts that only look like a card (a zero, another suit's spelling,
// a stray bar) must never be taken for the card they resemble.
TEST(Cards, ACardSetHoldsOnlyCardCodesAndKnowsEachByItsText) {
    CardSet set;
    EXPECT_TRUE(set.Add("Spade_5"));
    EXPECT_FALSE(set.Add("Spade_5")) << "already in";
    EXPECT_TRUE(set.Add("Diamond_13"));
    for (const char* notACard : {"Joker_5", "Spade_05", "spade_5", "Spade_5 ", "", "Spade__5", "_5"}) {
        EXPECT_FALSE(set.Add(notACard)) << notACard;
        EXPECT_FALSE(set.Has(notACard)) << notACard;
    }
    EXPECT_TRUE(set.Has("Spade_5"));
    EXPECT_FALSE(set.Has("Club_5")) << "same rank, other suit";
    EXPECT_FALSE(set.Has("Spade_6"));

    const std::vector<std::string> hand{"Spade_5", "Club_5", "Diamond_13"};
    EXPECT_EQ(set.CountOf(hand), 2u);
    EXPECT_FALSE(set.HasAll(hand));
    EXPECT_EQ(set.CountOf({"Spade_5", "Spade_5"}), 2u) << "a card listed twice counts twice";
    EXPECT_TRUE(set.HasAll({})) << "nothing to miss";
    EXPECT_FALSE(set.HasAll({"Spade_5", "Joker_5"}));
    set.Add("Club_5");
    EXPECT_TRUE(set.HasAll(hand));

    set.Remove("Spade_5");
    set.Remove("Joker_5");  // no card: nothing changes
    EXPECT_FALSE(set.Has("Spade_5"));
    EXPECT_EQ(set.CountOf(hand), 2u);
}

// A hand's set is asked instead of its texts, so it must answer as they do, texts that are no card
// included: such a hand is never complete, even in a set that holds the hand's real cards.
TEST(Cards, AHandsSetIsCompleteExactlyWhenItsTextsAre) {
    CardSet drawn;
    for (const char* card : {"Spade_5", "Club_5", "Diamond_13", "Heart_1"}) drawn.Add(card);
    const std::vector<std::vector<std::string>> hands{
        {"Spade_5", "Club_5", "Diamond_13"},
        {"Spade_5", "Club_5", "Diamond_12"},
        {"Spade_5", "Joker_5"},
        {"Spade_5", "Spade_5"},
        {},
        {"Heart_1", "Heart_01"},
        {"Diamond_13"},
        {"Club_6", "Heart_1"},
    };
    for (const auto& hand : hands) {
        std::string name;
        for (const auto& card : hand) name += card + " ";
        EXPECT_EQ(drawn.Covers(CardSet::Of(hand)), drawn.HasAll(hand)) << name;
    }
    EXPECT_TRUE(drawn.Covers(CardSet::Of({"Spade_5", "Heart_1"})));
    EXPECT_FALSE(drawn.Covers(CardSet::Of({"Spade_5", "Heart_01"}))) << "a zero makes no card";
}

TEST(Cards, TargetNamesReadBack) {
    const char* names[] = {"TrailOrSet", "PureSequence", "Sequence", "Color", "Pair", "HighCard"};
    for (Targets t : kAllTargets) {
        EXPECT_STREQ(TargetName(t), names[int(t)]);
        EXPECT_EQ(TargetFromName(names[int(t)]), int(t));
    }
    EXPECT_EQ(TargetFromName("Trail"), -1);
}

TEST(Cards, PlayerHandsAreReachedByKind) {
    PlayerData player;
    player.Hand(Targets::Pair) = {"Spade_9", "Heart_9", "Club_2"};
    player.Hand(Targets::HighCard) = {"Spade_1"};
    EXPECT_EQ(player.Pair, (std::vector<std::string>{"Spade_9", "Heart_9", "Club_2"}));
    EXPECT_EQ(player.HighCard.size(), 1u);
    EXPECT_TRUE(player.TrailOrSet.empty());
}
}  // namespace
}  // namespace Morvane
