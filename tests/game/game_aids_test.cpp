// The aids around the play: the wallet strip, the panels' marked counts and claim buttons, who
// closed a panel, and the keyboard.
#include "game/game_fixture.h"
#include "game/game_scene_parts.h"
#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/select_card.h"
#include "game/target.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "profile/scene_kit.h"

namespace Morvane::testing {
namespace {

using engine::GameObject;
using engine::Key;

// A first game: the player's own cards lead the draw.
class GameAidsTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // Set after the base SetUp, which makes the player a veteran with 3 games and 15000 coins,
        // and before StartGame, which takes the stake and fixes the draw order.
        Profile().totalPlayed(0);
        Profile().coins(45000);  // level 4
        StartGame();
    }

    const std::vector<std::string>& HandOf(Targets kind) { return LocalRecord().Hand(kind); }
    bool Marked(const std::string& card) {
        return Cell(card)->GetComponent<SelectCard>()->Selected->activeSelf();
    }
    std::string TextAt(Targets kind, const char* path) {
        return Panel(kind)->Find(path)->GetComponent<engine::Text>()->text;
    }
    bool ButtonLit(Targets kind) {
        // Lit is told by colour alone: ClaimHint has to carry exactly the kit's action colour.
        return Panel(kind)->Find("ClaimHint")->GetComponent<engine::Image>()->color == kit::kAction;
    }
    void Press(Key key) {
        // The key is only queued here; the short frame that follows lets the screen see it and
        // moves the clock on by 0.01 s.
        engine.input.keysDown.push_back(key);
        runner.Frame(0.01);
    }
    void MarkWhenDrawn(const std::string& card) {
        // The first card is drawn at 2 s and the others 6 s apart, so the third comes at 2 + 6 × 2
        // = 14 s. AdvanceTo never goes back, so a card already drawn is clicked at once. The click
        // is a toggle: calling this for a marked card would unmark it.
        AdvanceTo(CardDrawTime(card));
        Click(Cell(card));
    }
};

TEST_F(GameAidsTest, TheWalletShowsTheLevelTheStakeAndTheBalanceLeft) {
    // The fixture stakes level × 3000, here 4 × 3000 = 12000, which leaves 45000 - 12000 = 33000.
    EXPECT_EQ(screen->walletStake->text, "LEVEL 4  \u2022  STAKE 12000");
    EXPECT_EQ(screen->walletBalance->text, "BALANCE 33000");
}

TEST_F(GameAidsTest, APanelCountsItsMarkedCardsAndLightsItsButtonWhenComplete) {
    // Waiting for the draws takes many game seconds, in which a bot could otherwise close the
    // kind.
    DropBots();
    const Targets kind = Targets::Color;
    EXPECT_EQ(TextAt(kind, "Marked"), "0/3");
    EXPECT_FALSE(ButtonLit(kind));
    const auto& hand = HandOf(kind);
    MarkWhenDrawn(hand[0]);
    MarkWhenDrawn(hand[1]);
    EXPECT_EQ(TextAt(kind, "Marked"), "2/3");
    EXPECT_FALSE(ButtonLit(kind)) << "an incomplete hand's button stays quiet";
    MarkWhenDrawn(hand[2]);
    EXPECT_EQ(TextAt(kind, "Marked"), "3/3");
    EXPECT_TRUE(ButtonLit(kind));
    Click(Cell(hand[1]));  // unmark
    EXPECT_EQ(TextAt(kind, "Marked"), "2/3");
    EXPECT_FALSE(ButtonLit(kind));
}

// The hand shows which of its cards are marked: those are lit, the others dimmed, in the hand's order.
TEST_F(GameAidsTest, AHandLightsTheCardsMarkedOnTheBoard) {
    DropBots();
    const Targets kind = Targets::Sequence;
    const auto& hand = HandOf(kind);
    auto lit = [&] {
        std::vector<bool> shown;
        // The children are numbered from 1, so Card1 shows hand[0].
        for (int c = 1; c <= 3; ++c)
            shown.push_back(Panel(kind)->Find("Card" + std::to_string(c) + "/Lit")->activeSelf());
        return shown;
    };
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    MarkWhenDrawn(hand[0]);
    // hand[1] is left out on purpose: drawn or not, it must stay dimmed until it is marked.
    MarkWhenDrawn(hand[2]);
    EXPECT_EQ(lit(), (std::vector<bool>{true, false, true}));
    EXPECT_NE(Panel(kind)->Find("Card2")->GetComponent<engine::Image>()->color,
              Panel(kind)->Find("Card1")->GetComponent<engine::Image>()->color)
        << "the missing card is dimmed";
    Click(Cell(hand[0]));  // unmark
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, true}));
}

// A mark recounts only the panels holding its card: every one of them, and the rest keep their counts.
TEST_F(GameAidsTest, AMarkCountsOnEveryPanelHoldingItsCard) {
    DropBots();
    // Fixed hands replace the dealt ones so that the overlaps are known: Club_2 is in HighCard and
    // Color, Spade_4 in Pair and HighCard. Club_9 is shared too but never marked, so it must add
    // to no count.
    screen->SetTarget({"Spade_4", "Heart_4", "Club_9"}, Targets::Pair, 2000);
    screen->SetTarget({"Club_2", "Spade_4", "Diamond_11"}, Targets::HighCard, 1000);
    screen->SetTarget({"Club_2", "Club_5", "Club_9"}, Targets::Color, 4000);
    // A full recount after the hands are replaced, so the later clicks start from labels that
    // match them.
    screen->ShowMarkedCounts();
    // Puts the cards out directly instead of waiting for their turn in the draw.
    for (const char* card : {"Club_2", "Spade_4"}) screen->GenerateCard(card);
    Click(Cell("Club_2"));
    EXPECT_EQ(TextAt(Targets::Pair, "Marked"), "0/3");
    EXPECT_EQ(TextAt(Targets::HighCard, "Marked"), "1/3");
    EXPECT_EQ(TextAt(Targets::Color, "Marked"), "1/3");
    Click(Cell("Spade_4"));
    EXPECT_EQ(TextAt(Targets::Pair, "Marked"), "1/3");
    EXPECT_EQ(TextAt(Targets::HighCard, "Marked"), "2/3");
    EXPECT_EQ(TextAt(Targets::Color, "Marked"), "1/3");
    Click(Cell("Club_2"));  // unmark
    EXPECT_EQ(TextAt(Targets::HighCard, "Marked"), "1/3");
    EXPECT_EQ(TextAt(Targets::Color, "Marked"), "0/3");
    EXPECT_EQ(TextAt(Targets::Pair, "Marked"), "1/3");
}

TEST_F(GameAidsTest, AClosedPanelNamesWhoClosedIt) {
    // The bots stay in this test, and must be seated before seat 1 is read below.
    WaitForRows();
    // The local player's own claim.
    const Targets mine = Targets::TrailOrSet;
    for (const auto& card : HandOf(mine)) MarkWhenDrawn(card);
    Click(Panel(mine));
    ASSERT_TRUE(screen->isTrailOrSet);
    EXPECT_EQ(TextAt(mine, "ClaimDone/Shade/By"), "YOU");

    // A bot's claim: its display name.
    const Round::Seat& bot = screen->round().seat(1);
    const Targets theirs = Targets::HighCard;
    // The bot's hand holds indexes into Deck(), turned into names here. With all its cards out,
    // the bot claims by itself during the wait below.
    for (int card : bot.hands[size_t(theirs)]) screen->GenerateCard(Deck()[size_t(card)]);
    Advance(3.01);
    ASSERT_TRUE(screen->isHighCard);
    EXPECT_EQ(TextAt(theirs, "ClaimDone/Shade/By"), bot.name);
}

TEST_F(GameAidsTest, SpaceMarksTheLastDrawnCardAndLeavesItMarked) {
    DropBots();
    AdvanceTo(2.01);
    // A copy, because outedCards grows before the test ends and a reference into it could dangle.
    const std::string first = screen->outedCards.back();
    Press(Key::Space);
    EXPECT_TRUE(Marked(first));
    Press(Key::Space);
    EXPECT_TRUE(Marked(first)) << "a second press is no unmark";
    // The second card comes at 2 + 6 = 8 s.
    AdvanceTo(8.01);
    Press(Key::Space);
    EXPECT_TRUE(Marked(screen->outedCards.back()));
    // Three presses but two marks, so the repeated press added no second entry.
    EXPECT_EQ(screen->selectedCards.size(), 2u);
}

TEST_F(GameAidsTest, DigitsClaimTheKindsInTheirOrder) {
    DropBots();
    const Targets kind = Targets::Pair;  // the fifth kind: key 5
    AdvanceTo(2.01);                     // the waiting cover is gone
    Press(Key::Digit5);
    EXPECT_FALSE(screen->isPair);
    EXPECT_TRUE(scene::ShakeOf(Panel(kind))->IsPlaying(scene::kRefusedClip)) << "not complete: refused";
    for (const auto& card : HandOf(kind)) MarkWhenDrawn(card);
    Press(Key::Digit5);
    EXPECT_TRUE(screen->isPair);
    EXPECT_TRUE(screen->TargetOf(kind)->isClaimed);
}

TEST_F(GameAidsTest, KeysLeaveACoveredTableAlone) {
    DropBots();
    Press(Key::Digit1);  // the waiting cover is up
    // A key that got through would have met an incomplete hand and started the refusal shake, so
    // its absence shows the key was ignored.
    EXPECT_FALSE(scene::ShakeOf(Panel(Targets::TrailOrSet))->IsPlaying(scene::kRefusedClip));
    AdvanceTo(2.01);
    // By now a card is out for Space to mark, so only the open quit dialog can hold the key back.
    screen->quitGame->SetActive(true);
    Press(Key::Space);
    EXPECT_TRUE(screen->selectedCards.empty());
}

}  // namespace
}  // namespace Morvane::testing
