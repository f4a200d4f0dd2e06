/*
 * Plays the local player's side of a game, from marking drawn cards to closing all six kinds. The
 * helpers move the clock to a card's draw time and press its cell, and a press on a kind's panel
 * then claims the hand, provided every card in it is marked. Claims by others are fed straight
 * into CompleteClaim, where a player's own claim ends too, so both can be compared by their
 * sounds, counters and popup. The timed checks look just before and exactly at a deadline, which
 * pins the delay from both sides.
 */
#include "game/claim_winner.h"
#include "game/game_fixture.h"
#include "game/game_scene_parts.h"
#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/select_card.h"
#include "game/target.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"

namespace Morvane::testing {
namespace {

using engine::GameObject;

// A first game against no bots: the player's own cards lead the draw, and nobody else claims.
class ClaimsTest : public GameFixture {
protected:
    // The played count has to be zero before StartGame, since the base set-up leaves it at 3 and
    // the deal of a first game is wanted. The bots go last, because they only exist some frames
    // after the start.
    void SetUp() override {
        GameFixture::SetUp();
        Profile().totalPlayed(0);
        StartGame();
        DropBots();
    }

    const std::vector<std::string>& HandOf(Targets kind) { return LocalRecord().Hand(kind); }
    bool Marked(const std::string& card) {
        return Cell(card)->GetComponent<SelectCard>()->Selected->activeSelf();
    }
    // Waits for the card to be drawn, then presses its cell.
    void MarkWhenDrawn(const std::string& card) {
        // AdvanceTo never runs backwards, so a card that is already out is pressed at once. The
        // press toggles: calling this for a marked card would unmark it.
        AdvanceTo(CardDrawTime(card));
        Click(Cell(card));
    }
    // Marks the whole hand, each card as it comes, and returns when the last one was marked.
    double MarkHand(Targets kind) {
        // The latest draw time in the hand, by the fixture's 2 + 6 * index: a hand whose last card
        // is fifth in the draw order is complete at 2 + 6 * 4 = 26 seconds.
        double last = 0;
        for (const auto& card : HandOf(kind)) last = std::max(last, CardDrawTime(card));
        // Hands can share cards, so one marked earlier for another kind is skipped; a second press
        // would take its mark away.
        for (const auto& card : HandOf(kind))
            if (!Marked(card)) MarkWhenDrawn(card);
        AdvanceTo(last);
        return GameTime();
    }
    // Counts over the whole recording, so a test that expects 1 also proves that no earlier step
    // played the clip.
    size_t Count(const std::string& clip) {
        auto clips = Clips();
        return size_t(std::count(clips.begin(), clips.end(), clip));
    }
    engine::Animation* PanelAnimation(Targets kind) { return Panel(kind)->GetComponent<engine::Animation>(); }
    ClaimWinner& Popup() { return *screen->claimWinner; }
};

// ---- Marking ----

TEST_F(ClaimsTest, OnlyADrawnCardCanBeMarkedAndAMarkedOneUnmarks) {
    // The fourth card comes at 2 + 6 * 3 = 20 seconds; at 2.5 only the first one is out.
    const std::string card = drawOrder[3];
    AdvanceTo(2.5);
    Click(Cell(card));
    EXPECT_FALSE(Marked(card)) << "not drawn yet";
    EXPECT_TRUE(Cell(card)->GetComponent<engine::Animation>()->IsPlaying("press"));
    EXPECT_TRUE(scene::ShakeOf(Cell(card))->IsPlaying(scene::kRefusedClip)) << "a refused tap shakes";
    EXPECT_EQ(Count("6"), 1u) << "and says so softly";
    EXPECT_TRUE(screen->selectedCards.empty());
    EXPECT_EQ(Count(EffectClip(SoundEffect::MarkCard)), 0u);

    MarkWhenDrawn(card);
    EXPECT_TRUE(Marked(card));
    EXPECT_EQ(screen->selectedCards, std::vector<std::string>{card});
    EXPECT_EQ(Count(EffectClip(SoundEffect::MarkCard)), 1u);
    EXPECT_FALSE(screen->hand->activeSelf()) << "a mark puts the first-game pointer away";

    Click(Cell(card));
    EXPECT_FALSE(Marked(card));
    EXPECT_TRUE(screen->selectedCards.empty());
    EXPECT_EQ(Count(EffectClip(SoundEffect::MarkCard)), 1u) << "unmarking is silent";
}

TEST_F(ClaimsTest, AHandWithAnUnmarkedCardCannotBeClaimed) {
    const Targets kind = Targets::Sequence;
    MarkHand(kind);
    // MarkHand left the whole hand marked, so this press can only unmark.
    Click(Cell(HandOf(kind)[1]));  // unmark one
    Click(Panel(kind));
    EXPECT_FALSE(screen->isSequence);
    // The label counts the kinds still open, so a refused claim leaves it at six.
    EXPECT_EQ(screen->claims->text, "CLAIM 06");
    EXPECT_TRUE(PanelAnimation(kind)->IsPlaying("press"));
    EXPECT_TRUE(scene::ShakeOf(Panel(kind))->IsPlaying(scene::kRefusedClip));
    EXPECT_EQ(Count("6"), 1u);
    EXPECT_FALSE(screen->TargetOf(kind)->claimDone->activeSelf());
    EXPECT_EQ(Count(EffectClip(SoundEffect::CoinsPaid)), 0u);
}

#ifdef NDEBUG  // debug builds assert on the missing popup instead
TEST_F(ClaimsTest, AMissingClaimPopupIsLoggedAndTheClaimStillCloses) {
    const Targets kind = Targets::Pair;
    MarkHand(kind);
    screen->claimWinner = nullptr;
    // Emptied just before the press, so the line found below must come from the claim itself.
    engine::Log::ClearCaptured();
    Click(Panel(kind));
    EXPECT_TRUE(screen->isPair);
    EXPECT_TRUE(LogHas("Scene wiring: GameScreen.claimWinner is missing"));
}
#endif

// ---- Hints ----

TEST_F(ClaimsTest, ACompleteHandHintsOneSecondAfterItsLastMark) {
    for (Targets kind : kAllTargets) {
        SCOPED_TRACE(TargetName(kind));
        const double marked = MarkHand(kind);
        // The hint is due one second after the hand is complete; 0.99 and 1.0 close in on it from
        // both sides.
        AdvanceTo(marked + 0.99);
        EXPECT_FALSE(PanelAnimation(kind)->IsPlaying(Target::HintClip(kind)));
        AdvanceTo(marked + 1.0);
        EXPECT_TRUE(PanelAnimation(kind)->IsPlaying(Target::HintClip(kind)));
        EXPECT_EQ(screen->hand->WorldPosition(), Panel(kind)->WorldPosition())
            << "the pointer shows where to press";
    }
}

TEST_F(ClaimsTest, AKindClosedByAnotherPlayerGivesNoHintAndCannotBePressed) {
    const Targets kind = Targets::Color;
    std::vector<std::string> cards = HandOf(kind);
    double last = 0;
    for (const auto& card : cards) last = std::max(last, CardDrawTime(card));
    // Waiting for the last card first means every mark falls at this one moment, so the hint would
    // be due at exactly last + 1.0.
    AdvanceTo(last);
    for (const auto& card : cards)
        if (!Marked(card)) Click(Cell(card));
    // Closes the kind before the hint is due, with the local hand complete; only the closing can
    // be what holds the hint back.
    screen->CompleteClaim(kind, "bot_Rival");
    AdvanceTo(last + 1.0);
    EXPECT_FALSE(PanelAnimation(kind)->IsPlaying(Target::HintClip(kind)));
    // TryClick, since a refused press is the expected outcome here and Click would fail the test
    // on it.
    EXPECT_FALSE(TryClick(Panel(kind)));
    EXPECT_FALSE(screen->TargetOf(kind)->isClaimed);
}

// ---- Claims ----

TEST_F(ClaimsTest, ClaimingAPairClosesItForThePlayerWithEverySign) {
    WaitForRows();
    const double marked = MarkHand(Targets::Pair);
    Click(Panel(Targets::Pair));
    Target& pair = *screen->pair;
    EXPECT_TRUE(screen->isPair);
    EXPECT_TRUE(pair.isClaimed);
    EXPECT_TRUE(pair.claimDone->activeSelf());
    EXPECT_TRUE(Panel(Targets::Pair)->Find("Particle")->activeSelf());
    EXPECT_FALSE(Panel(Targets::Pair)->GetComponent<engine::Button>()->interactable);
    EXPECT_FALSE(Panel(Targets::Pair)->GetComponent<engine::Animation>()->enabled());
    // Row 0 is the local player's.
    EXPECT_EQ(screen->gameUsers[0]->claim(), 1);
    EXPECT_EQ(screen->gameUsers[0]->Claim->text, "Claim : 1");
    EXPECT_EQ(screen->claims->text, "CLAIM 05");
    EXPECT_EQ(Count(EffectClip(SoundEffect::CoinsPaid)), 1u);
    EXPECT_EQ(vibrator->calls, std::vector<int>{75});
    EXPECT_TRUE(Popup().gameObject()->activeSelf());
    EXPECT_EQ(Popup().PlayerImage->sprite, screen->gameUsers[0]->PlayerImage->sprite);
    EXPECT_EQ(Popup().PlayerName->text, "Alex");
    EXPECT_EQ(Popup().Claim->text, "Pair");
    EXPECT_TRUE(Popup().Star->activeSelf());
    EXPECT_FALSE(TryClick(Panel(Targets::Pair))) << "a closed kind can't be pressed again";

    // The press came at the moment MarkHand returned, so the popup's three seconds run from
    // `marked`.
    AdvanceTo(marked + 2.99);
    EXPECT_TRUE(Popup().gameObject()->activeSelf());
    AdvanceTo(marked + 3.0);
    EXPECT_FALSE(Popup().gameObject()->activeSelf());
}

TEST_F(ClaimsTest, ASecondClaimWithinThreeSecondsTakesOverThePopupAndRestartsIt) {
    WaitForRows();
    // Both hands are marked before the first claim, so the second can follow after exactly one
    // second with no draw to wait for.
    MarkHand(Targets::TrailOrSet);
    MarkHand(Targets::HighCard);
    Click(Panel(Targets::TrailOrSet));
    const double first = GameTime();
    Advance(1.0);
    Click(Panel(Targets::HighCard));
    EXPECT_EQ(Popup().Claim->text, "HighCard");
    // With claims at 0 and 1, the first timer would end at 3 and the second ends at 4: the popup
    // must still be up at 3.5 and gone at 4.
    AdvanceTo(first + 3.5);
    EXPECT_TRUE(Popup().gameObject()->activeSelf()) << "the first claim's timer no longer closes it";
    AdvanceTo(first + 4.0);
    EXPECT_FALSE(Popup().gameObject()->activeSelf());
}

TEST_F(ClaimsTest, ALaterCompletionOfAClosedKindOnlyChangesThePopup) {
    WaitForRows();
    MarkHand(Targets::Sequence);
    Click(Panel(Targets::Sequence));
    ASSERT_EQ(screen->claims->text, "CLAIM 05");
    // The kind is closed already, so the counter, the row and the sounds must stay as they are;
    // only the popup takes the new name and drops its star.
    screen->CompleteClaim(Targets::Sequence, "stranger");
    EXPECT_EQ(screen->claims->text, "CLAIM 05");
    EXPECT_EQ(screen->gameUsers[0]->claim(), 1);
    EXPECT_EQ(Count(EffectClip(SoundEffect::CoinsPaid)), 1u);
    EXPECT_EQ(Count(EffectClip(SoundEffect::OthersClaim)), 0u);
    EXPECT_EQ(Popup().PlayerName->text, "stranger");
    EXPECT_FALSE(Popup().Star->activeSelf());
}

TEST_F(ClaimsTest, AClaimerWithNoRowStillClosesTheKindAndIsNamedByItsId) {
    WaitForRows();
    screen->CompleteClaim(Targets::Color, "player_9");
    EXPECT_TRUE(screen->isColor);
    // Closed and claimed are separate: the kind is over for everybody, but isClaimed is set only
    // for the local player's own claim.
    EXPECT_FALSE(screen->color->isClaimed);
    EXPECT_TRUE(screen->color->claimDone->activeSelf());
    EXPECT_FALSE(Panel(Targets::Color)->Find("Particle")->activeSelf());
    EXPECT_EQ(screen->claims->text, "CLAIM 05");
    EXPECT_EQ(screen->gameUsers[0]->claim(), 0);
    EXPECT_EQ(Count(EffectClip(SoundEffect::OthersClaim)), 1u);
    EXPECT_TRUE(Popup().gameObject()->activeSelf());
    EXPECT_EQ(Popup().PlayerName->text, "player_9");
    EXPECT_EQ(Popup().Claim->text, "Color");
    EXPECT_FALSE(Popup().Star->activeSelf());
}

TEST_F(ClaimsTest, TheSixthClaimStopsTheDrawAndShowsTheResultsTwoSecondsLater) {
    WaitForRows();
    // Every card is marked as it comes and every complete hand claimed at once; the last claim waits
    // until two seconds before the next draw.
    std::vector<Targets> order(kAllTargets.begin(), kAllTargets.end());
    // The moment a hand can first be complete, which is the draw time of its latest card.
    auto lastCard = [&](Targets kind) {
        double t = 0;
        for (const auto& c : HandOf(kind)) t = std::max(t, CardDrawTime(c));
        return t;
    };
    // Earliest complete hand first. The clock can't go back, so in another order some hands would
    // be claimed later than they could be.
    std::sort(order.begin(), order.end(), [&](Targets a, Targets b) { return lastCard(a) < lastCard(b); });
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        MarkHand(order[i]);
        Click(Panel(order[i]));
    }
    // The last hand ends with the latest card of all the hands, so `ready` is a draw moment and
    // the next draw would be at ready + 6.
    const double ready = MarkHand(order.back());
    AdvanceTo(ready + 4.0);
    // Both sizes are taken before the final claim, to be compared once the draw should have
    // stopped.
    const size_t drawn = screen->outedCards.size();
    const size_t toCome = screen->finalCardList.size();
    EXPECT_EQ(screen->claims->text, "CLAIM 01");
    Click(Panel(order.back()));
    EXPECT_EQ(screen->claims->text, "CLAIM 00");
    EXPECT_TRUE(screen->isGameover);
    // Claimed at ready + 4, so the results are due at ready + 6, the very moment the next card
    // would have come.
    AdvanceTo(ready + 5.99);
    EXPECT_FALSE(screen->winGame->activeSelf());
    AdvanceTo(ready + 6.0);
    EXPECT_TRUE(screen->winGame->activeSelf());
    // At one card every six seconds, a timer still running would have had time for ten more draws.
    AdvanceTo(ready + 60);
    EXPECT_EQ(screen->outedCards.size(), drawn) << "no card after the sixth claim";
    EXPECT_EQ(screen->finalCardList.size(), toCome) << "the draw timer stopped";
    // Bypasses the stopped timer, to show that the screen itself turns a late card away once the
    // game is over.
    screen->GenerateCard(screen->finalCardList.front());
    EXPECT_EQ(screen->outedCards.size(), drawn) << "a card arriving now is ignored";
    for (Targets kind : kAllTargets) EXPECT_TRUE(screen->TargetOf(kind)->isClaimed) << TargetName(kind);
}

}  // namespace
}  // namespace Morvane::testing
