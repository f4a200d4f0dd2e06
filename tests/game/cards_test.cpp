/*
 * Checks the card codes the game is built on, then how a launched screen shows and calls a card.
 * The plain tests work on codes made of a suit name, an underscore and a rank, on the fixed deck
 * order, and on the way from a kind to its name and to a player's hand. The fixture tests launch
 * the app first and move the runner's clock by hand, so that voice delays can be compared with
 * exact times.
 */
#include "game/cards.h"

#include <set>

#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {

TEST(Cards, TheDeckRunsSpadeClubHeartDiamondAceToKing) {
    const auto& deck = Deck();
    ASSERT_EQ(deck.size(), 52u);
    // The index is suit * 13 + rank - 1: Heart_1 sits at 2 * 13 + 0 = 26 and Diamond_13 at 3 * 13
    // + 12 = 51.
    EXPECT_EQ(deck[0], "Spade_1");
    EXPECT_EQ(deck[12], "Spade_13");
    EXPECT_EQ(deck[13], "Club_1");
    EXPECT_EQ(deck[26], "Heart_1");
    EXPECT_EQ(deck[51], "Diamond_13");
    EXPECT_EQ(std::set<std::string>(deck.begin(), deck.end()).size(), 52u);
}

TEST(Cards, SuitAndRankAreReadFromTheCode) {
    // An unknown suit name such as Joker reads as suit 0 but keeps its rank; a missing rank, or
    // one above 13, reads as 0 while the suit is still found.
    const std::tuple<const char*, int, int> table[] = {
        {"Spade_1", 0, 1}, {"Club_13", 1, 13}, {"Heart_12", 2, 12}, {"Diamond_10", 3, 10},
        {"Joker_5", 0, 5}, {"", 0, 0},         {"Heart", 2, 0},     {"Club_14", 1, 0},
    };
    for (auto [card, suit, rank] : table) {
        EXPECT_EQ(SuitIndex(card), suit) << card;
        EXPECT_EQ(CardRank(card), rank) << card;
    }
    EXPECT_EQ(MakeCard("Diamond", 7), "Diamond_7");
}

TEST(Cards, TargetNamesReadBack) {
    // Must stay in enum order, because int(t) is the index into it.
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

class CardOperationsTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        Launch();
    }
};

TEST_F(CardOperationsTest, LabelsColoursAndPictures) {
    // The flag asks for the bare number; without it, ranks 1, 11, 12 and 13 turn into letters.
    const std::tuple<const char*, bool, const char*> labels[] = {
        {"Spade_1", false, "A"}, {"Spade_1", true, "1"},    {"Diamond_10", false, "10"},
        {"Club_13", false, "K"}, {"Heart_12", true, "12"},  {"Heart_12", false, "Q"},
        {"Club_11", false, "J"}, {"Diamond_2", false, "2"},
    };
    for (auto [card, number, text] : labels) EXPECT_EQ(Screen().CardNumber(card, number), text) << card;

    const std::pair<const char*, engine::Color32> colours[] = {
        {"Spade_3", {244, 188, 57, 255}},  {"Club_2", {0, 199, 146, 255}},
        {"Heart_7", {254, 129, 234, 255}}, {"Diamond_9", {5, 207, 237, 255}},
        {"Joker_1", {244, 188, 57, 255}},
    };
    for (auto [card, colour] : colours) EXPECT_EQ(Screen().NumberColor(card), colour) << card;

    EXPECT_EQ(Screen().CardImage("Diamond_5"), run->Holder().cardImages[3]);
    EXPECT_EQ(Screen().CardImage("Club_5"), run->Holder().cardImages[1]);
    EXPECT_EQ(Screen().CardImage("Joker_5"), run->Holder().cardImages[0]);
}

TEST_F(CardOperationsTest, ACardIsCalledRankFirstThenSuitOneSecondLater) {
    run->runner.Advance(2.5);
    // Taken after the clock has moved, so the delays are measured from the call and not from zero.
    double start = run->engine.time;
    Screen().PlayVoice(12, "Heart_12");
    run->runner.Advance(3);
    ASSERT_EQ(run->audio->played.size(), 2u);
    EXPECT_EQ(run->audio->played[0].clip, "rank_12");
    EXPECT_DOUBLE_EQ(run->audio->played[0].time, start);
    EXPECT_EQ(run->audio->played[1].clip, "suit_2");
    EXPECT_DOUBLE_EQ(run->audio->played[1].time, start + 1);
}

TEST_F(CardOperationsTest, NoCallOutWithSoundOff) {
    run->Profile().sound(0);
    Screen().PlayVoice(1, "Spade_1");
    run->runner.Advance(3);
    EXPECT_TRUE(run->Clips().empty());
}

TEST_F(CardOperationsTest, TheSuitIsNotCalledOnceTheScreenHasGone) {
    Screen().PlayVoice(7, "Club_7");
    run->runner.Advance(0.5);
    // At half a second the rank has been called, but the suit, due at one second, has not.
    run->engine.Destroy(Screen().gameObject());
    run->runner.Advance(3);
    EXPECT_EQ(run->Clips(), std::vector<std::string>{"rank_7"});
}

}  // namespace
}  // namespace Morvane::testing
