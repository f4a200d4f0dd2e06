/*
 * Checks how a card name such as Heart_12 is turned into a label, a colour, a suit picture and two
 * spoken clips. SetUp launches the app before each test, so Screen() has a holder to take pictures
 * and clips from; the spoken parts are read back from the fake audio's list of played clips as
 * frames advance.
 */
#include "profile/game_manager.h"
#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {
class CardOperationsTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        Launch();
    }
};

TEST_F(CardOperationsTest, LabelsColoursAndPictures) {
    // The flag asks for the rank in digits: Heart_12 gives 12 with it and Q without it.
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
    // An unknown suit falls back to the first picture, as its colour above falls back to that of
    // Spade.
    EXPECT_EQ(Screen().CardImage("Joker_5"), run->Holder().cardImages[0]);
}

// High contrast swaps the suit colours, and the suit pictures with them, for four hues colour-blind
// players tell apart.
TEST_F(CardOperationsTest, HighContrastTakesTheColourBlindSafeSuits) {
    AppConfig settings;
    settings.highContrast = true;
    Launch({}, settings);
    // Forgets the screen of the run that Launch replaced, so the next Screen() call belongs to the
    // high-contrast run.
    screen = nullptr;
    const std::pair<const char*, engine::Color32> colours[] = {
        {"Spade_1", {238, 238, 238, 255}},
        {"Club_2", {240, 228, 66, 255}},
        {"Heart_7", {236, 100, 20, 255}},
        {"Diamond_9", {86, 180, 233, 255}},
    };
    for (auto [card, colour] : colours) EXPECT_EQ(Screen().NumberColor(card), colour) << card;
    EXPECT_EQ(run->Holder().cardImages[2]->name, "Heart");
    EXPECT_EQ(DoNotDestroy::SuitPicturePath(2, true), "suits_contrast/Heart.png");
}

TEST_F(CardOperationsTest, ACardIsCalledRankFirstThenSuitOneSecondLater) {
    // Moves the clock off its start, so the times below are measured from the call and not from
    // zero.
    run->runner.Advance(2.5);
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
    // Half a second in, the rank has played and the suit is still waiting.
    run->engine.Destroy(Screen().gameObject());
    run->runner.Advance(3);
    EXPECT_EQ(run->Clips(), std::vector<std::string>{"rank_7"});
}

}  // namespace
}  // namespace Morvane::testing
