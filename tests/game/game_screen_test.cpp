/*
 * Plays games on the game screen in a simulated clock and checks what the player would see and
 * hear: prizes, rows, drawn cards, balls, the back key and the results. A test starts a game
 * through the fixture, moves game time to a chosen moment and then reads the scene's objects, so
 * the order of starting, advancing and reading matters. Profile values, screen size and the room's
 * interval are set before the start when the start is meant to use them. Most timing follows one
 * schedule: the first card at 2 s, then one per interval. Tests that play several games leave each
 * one before starting the next.
 */
#include "game/game_screen.h"

#include <set>

#include "game/game_fixture.h"
#include "game/game_user.h"
#include "game/number_ball.h"
#include "game/target.h"
#include "platform/ui/animation.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"

namespace Morvane::testing {
namespace {

using engine::GameObject;

class GameScreenTest : public GameFixture {
protected:
    // Reads the text shown on the kind's panel, not the target's own number, so a test can compare
    // the two separately.
    std::string WinAmountText(Targets kind) {
        return Panel(kind)->Find("WinAmount")->GetComponent<engine::Text>()->text;
    }
    // Skips children already marked destroyed, which may still be listed under the slot.
    size_t Balls(int slot) {
        size_t n = 0;
        for (auto& child : screen->positions[size_t(slot)]->children()) n += child->destroyed() ? 0 : 1;
        return n;
    }
};

// ---- Set-up ----

TEST_F(GameScreenTest, PrizesComeFromTheBalanceBeforeTheStakeIsTaken) {
    struct Case {
        int32_t coins;
        int32_t stake;
        std::array<int32_t, 6> prizes;
    };
    // 40000 is level 4, and 28000 after its stake would be level 2: the prizes show which one was used.
    const Case cases[] = {
        {19999, 3000, {8000, 7000, 5000, 4000, 2000, 1000}},
        {40000, 12000, {11000, 10000, 8000, 7000, 5000, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coins);
        Profile().coins(c.coins);
        // The history keeps ten entries at most. Taking its size before the start lets the check
        // below expect one more entry, or still ten when it was already full.
        size_t ledger = Profile().coinHistory.size();
        // The capture fixes the number of commits before the game starts, so only later ones are
        // searched. The first of them that holds the coins decides the result: it must hold the
        // history too, and finding none counts as a failure.
        auto commitHasStake = [this, before = prefs->commits.size()] {
            for (size_t i = before; i < prefs->commits.size(); ++i)
                if (prefs->commits[i].count("Coins")) return prefs->commits[i].count("coinhistory") == 1;
            return false;
        };
        StartGame();
        EXPECT_EQ(Server().bootAmount, c.stake);
        for (Targets kind : kAllTargets) {
            EXPECT_EQ(screen->TargetOf(kind)->winAmount, c.prizes[size_t(kind)]) << TargetName(kind);
            EXPECT_EQ(WinAmountText(kind), std::to_string(c.prizes[size_t(kind)]));
        }
        EXPECT_EQ(Profile().coins(), c.coins - c.stake);
        ASSERT_EQ(Profile().coinHistory.size(), std::min<size_t>(ledger + 1, 10));
        const CoinHistory& entry = Profile().coinHistory.back();
        EXPECT_EQ(entry.action, Actions::Play);
        EXPECT_EQ(entry.coins, std::to_string(c.stake));
        EXPECT_EQ(entry.type, "Debit");
        EXPECT_TRUE(commitHasStake()) << "the stake and its entry are one commit";
        // Leaves the game so that the next case starts its own with a new balance.
        screen->DisconnectPlayer();
    }
}

TEST_F(GameScreenTest, StartCountsTheGameShowsTheHandsAndPlaysTheStartSound) {
    StartGame();
    // Read straight after the start, so a game counts as played when it begins, not when it is
    // finished.
    EXPECT_EQ(Profile().totalPlayed(), 4);
    EXPECT_EQ(Clips(), std::vector<std::string>{EffectClip(SoundEffect::GameStart)});
    EXPECT_EQ(screen->claims->text, "CLAIM 06");
    EXPECT_TRUE(screen->waitingScreen->activeSelf());
    EXPECT_EQ(ServerCode::Instance->gameScreen, screen);
    // The rows come some time after the start. Without this wait the loop below could run over an
    // empty list and check nothing.
    WaitForRows();
    for (size_t i = 0; i < screen->gameUsers.size(); ++i)
        EXPECT_EQ(screen->gameUsers[i]->gameObject()->Find("You")->activeSelf(), i == 0)
            << "only our row says YOU";
    const PlayerData& me = LocalRecord();
    EXPECT_EQ(me.playerID, LocalId());
    EXPECT_EQ(me.playerName, "Alex");
    for (Targets kind : kAllTargets) {
        const auto& hand = me.Hand(kind);
        EXPECT_EQ(screen->TargetOf(kind)->cards, hand);
        // The panel's card objects are named from 1 while the hand is indexed from 0, so Card1
        // shows hand[0].
        for (int i = 1; i <= 3; ++i) {
            GameObject* card = Panel(kind)->Find("Card" + std::to_string(i));
            EXPECT_EQ(card->GetComponent<engine::Image>()->sprite, screen->CardImage(hand[size_t(i - 1)]));
            EXPECT_EQ(card->Find("Text")->GetComponent<engine::Text>()->text,
                      screen->CardNumber(hand[size_t(i - 1)], false));
        }
    }
}

// The scene comes with the rows of a game against the bots; a table of more players gets rows made for
// the rest, as complete and in the same order.
TEST_F(GameScreenTest, MorePlayersThanTheScenesRowsStillGetARowEachInTableOrder) {
    StartGame();
    for (const char* guest : {"guest_a", "guest_b", "guest_c"})
        screen->round().Join({guest, std::string("Name of ") + guest, "3"});
    // Three guests on top of the five players already seated make eight. The outcome of the wait
    // isn't checked here, but the size assertions below fail if the rows didn't come in time.
    runner.AdvanceUntil([this] { return screen->gameUsers.size() == 8; }, 1.0);
    const Round& round = screen->round();
    ASSERT_EQ(round.seatCount(), 8u);
    ASSERT_EQ(screen->gameUsers.size(), 8u);
    ASSERT_EQ(screen->usersContent->childCount(), 8u);
    // A set drops duplicates, so one object standing in for two players would leave fewer than
    // eight entries at the end.
    std::set<GameObject*> rows;
    for (size_t i = 0; i < 8; ++i) {
        GameUser* row = screen->gameUsers[i];
        GameObject* obj = row->gameObject();
        rows.insert(obj);
        EXPECT_EQ(screen->usersContent->GetChild(i), obj) << i;
        EXPECT_TRUE(obj->activeInHierarchy()) << i;
        EXPECT_EQ(obj->name(), round.seat(int(i)).id);
        EXPECT_EQ(row->PlayerName->text, round.seat(int(i)).name);
        EXPECT_EQ(row->Claim->text, "Claim : 0");
        EXPECT_EQ(obj->Find("You")->activeSelf(), i == 0) << i;
        EXPECT_FALSE(obj->Find("Left")->activeSelf()) << i;
    }
    EXPECT_EQ(rows.size(), 8u) << "a row for each player";
}

TEST_F(GameScreenTest, ScalingWeightFollowsTheScreenShape) {
    const std::tuple<int, int, float> cases[] = {{1024, 768, 0.15f}, {2340, 1080, 1.0f}, {1280, 720, 0.5f}};
    for (auto [w, h, weight] : cases) {
        // The size has to be in place before StartGame, because the weight is read right after it
        // with no time advanced in between.
        engine.input.screenWidth = w;
        engine.input.screenHeight = h;
        StartGame();
        EXPECT_FLOAT_EQ(screen->gameObject()->GetComponent<engine::CanvasScaler>()->matchWidthOrHeight,
                        weight)
            << w;
        screen->DisconnectPlayer();
    }
}

// ---- Draw order ----

TEST_F(GameScreenTest, FirstGameDrawsTheHandsCardsFirstInKindOrderThenTheDeck) {
    StartGame();
    // The running game was not a first one. Putting the count back to zero and calling
    // WinAlgorithm directly gives the first-game order for hands chosen here, so the expected list
    // can be written out card by card.
    Profile().totalPlayed(0);
    PlayerData hands;
    hands.TrailOrSet = {"Heart_5", "Spade_5", "Club_5"};
    hands.PureSequence = {"Club_7", "Club_8", "Club_9"};
    hands.Sequence = {"Heart_1", "Club_2", "Heart_3"};
    hands.Color = {"Diamond_2", "Diamond_6", "Diamond_11"};
    // Heart_5 is also the first card of TrailOrSet. This one overlap turns 18 hand cards into 17
    // distinct ones, drawn as 5 + 6 + 6 over the three passes.
    hands.Pair = {"Heart_5", "Diamond_5", "Spade_9"};
    hands.HighCard = {"Spade_1", "Heart_8", "Club_12"};
    screen->WinAlgorithm(hands);
    const std::vector<std::string> lead = {
        "Heart_5", "Club_7", "Heart_1", "Diamond_2",  "Spade_1",  // first cards; Pair's Heart_5 adds nothing
        "Spade_5", "Club_8", "Club_2",  "Diamond_6",  "Diamond_5", "Heart_8",   // second cards
        "Club_5",  "Club_9", "Heart_3", "Diamond_11", "Spade_9",   "Club_12"};  // third cards
    ASSERT_EQ(screen->finalCardList.size(), 52u);
    EXPECT_EQ(std::vector<std::string>(screen->finalCardList.begin(), screen->finalCardList.begin() + 17),
              lead);
    EXPECT_EQ(screen->finalCardList[17], "Spade_2") << "the rest in deck order; Spade_1 was already dealt";
    // The 35 cards left after the 17 must match the deck with those 17 taken out, in the same
    // order, which also rules out repeats and gaps.
    std::vector<std::string> rest(screen->finalCardList.begin() + 17, screen->finalCardList.end());
    std::vector<std::string> deckRest;
    for (const auto& card : Deck())
        if (std::find(lead.begin(), lead.end(), card) == lead.end()) deckRest.push_back(card);
    EXPECT_EQ(rest, deckRest);
}

TEST_F(GameScreenTest, APlayersFirstGameCompletesEveryHandWithinEighteenDraws) {
    Profile().totalPlayed(0);
    StartGame();
    EXPECT_TRUE(screen->isFirstGame);
    std::set<std::string> own;
    for (Targets kind : kAllTargets)
        for (const auto& card : LocalRecord().Hand(kind)) own.insert(card);
    // Hands may share cards, so the six of them need 18 distinct cards at most. The first
    // own.size() draws must be exactly that set, with no other card among them.
    ASSERT_LE(own.size(), 18u);
    EXPECT_EQ(std::set<std::string>(drawOrder.begin(), drawOrder.begin() + long(own.size())), own);
    AdvanceTo(CardDrawTime(drawOrder[0]));
    EXPECT_EQ(screen->outedCards, std::vector<std::string>{drawOrder[0]});
}

TEST_F(GameScreenTest, LaterGamesDrawTheWholeDeckShuffled) {
    std::set<std::vector<std::string>> orders;
    for (int game = 0; game < 3; ++game) {
        StartGame();
        EXPECT_FALSE(screen->isFirstGame);
        // 52 distinct cards in a list of 52 means that nothing is repeated or left out.
        EXPECT_EQ(std::set<std::string>(drawOrder.begin(), drawOrder.end()).size(), 52u);
        EXPECT_EQ(drawOrder.size(), 52u);
        EXPECT_NE(drawOrder, Deck());
        orders.insert(drawOrder);
        screen->DisconnectPlayer();
    }
    // Two fair shuffles agree once in 52 factorial, so a repeated order would mean that the games
    // share one shuffle.
    EXPECT_EQ(orders.size(), 3u);
}

// ---- Draw timing and the end ----

TEST_F(GameScreenTest, FiftyTwoCardsEverySixSecondsThenResultsEightSecondsAfterTheLast) {
    StartGame();
    DropBots();
    std::vector<double> times;
    for (int n = 1; n <= 52; ++n) {
        // Card n is due at 2 + 6 * (n - 1) seconds: card 1 at 2, card 2 at 8, card 52 at 308.
        // Looking 0.01 s before and then exactly on time pins each draw from both sides.
        AdvanceTo(2 + 6.0 * (n - 1) - 0.01);
        EXPECT_EQ(screen->outedCards.size(), size_t(n - 1)) << "card " << n << " too early";
        AdvanceTo(2 + 6.0 * (n - 1));
        ASSERT_EQ(screen->outedCards.size(), size_t(n)) << "card " << n;
    }
    EXPECT_DOUBLE_EQ(GameTime(), 308);
    EXPECT_EQ(screen->outedCards, drawOrder);
    AdvanceTo(315.99);
    EXPECT_FALSE(screen->winGame->activeSelf());
    AdvanceTo(316);
    EXPECT_TRUE(screen->winGame->activeSelf());
    // Long after the results have opened, the count must still be 52: drawing stops with the deck.
    AdvanceTo(400);
    EXPECT_EQ(screen->outedCards.size(), 52u);
}

TEST_F(GameScreenTest, ARoomsIntervalStaysForLaterGamesAndTheBallCountdown) {
    // With 4 s between cards, the second card comes at 6 s and the last at 2 + 4 * 51 = 206 s.
    StaticData::ballTime = 4;
    StartGame();
    DropBots();
    AdvanceTo(2);
    ASSERT_EQ(screen->outedCards.size(), 1u);
    auto* ball = screen->positions[0]->GetChild(0)->GetComponent<NumberBall>();
    // Two of the ball's four seconds have passed, so its ring is half full.
    AdvanceTo(4);
    EXPECT_NEAR(ball->fillImage->fillAmount, 0.5f, 0.02f);
    AdvanceTo(5.99);
    EXPECT_EQ(screen->outedCards.size(), 1u);
    EXPECT_TRUE(ball->enabled());
    AdvanceTo(6.05);
    EXPECT_EQ(screen->outedCards.size(), 2u);
    EXPECT_FALSE(ball->enabled());
    EXPECT_FLOAT_EQ(ball->fillImage->fillAmount, 0);
    AdvanceTo(2 + 4 * 51);
    EXPECT_EQ(screen->outedCards.size(), 52u);
    // The results follow the last card by the interval plus 2 s: 4 + 2 = 6 here, 6 + 2 = 8 at the
    // usual interval.
    AdvanceTo(2 + 4 * 51 + 6 - 0.01);
    EXPECT_FALSE(screen->winGame->activeSelf());
    AdvanceTo(2 + 4 * 51 + 6);
    EXPECT_TRUE(screen->winGame->activeSelf());
}

TEST_F(GameScreenTest, ADrawnCardShowsItsBallNumberBoardLabelAndVoice) {
    StartGame();
    AdvanceTo(2);
    const std::string card = drawOrder[0];
    EXPECT_FALSE(screen->waitingScreen->activeSelf());
    GameObject* ball = screen->positions[0]->GetChild(0);
    EXPECT_EQ(ball->GetComponent<engine::Image>()->sprite, screen->CardImage(card));
    EXPECT_EQ(ball->Find("CardNumber")->GetComponent<engine::Text>()->text, screen->CardNumber(card, false));
    EXPECT_EQ(ball->Find("FillAmount")->GetComponent<engine::Image>()->color, screen->NumberColor(card));
    ASSERT_EQ(screen->sideNumbers.size(), 52u);
    for (engine::Text* label : screen->sideNumbers) {
        // Comparing the colour test with drawn checks both directions: the drawn card's label has
        // the colour, and the other 51 don't.
        bool drawn = label->gameObject()->name() == card;
        EXPECT_EQ(label->color == screen->NumberColor(card), drawn) << label->gameObject()->name();
    }
    AdvanceTo(3.5);
    const std::string rank = "rank_" + screen->CardNumber(card, true);
    const std::string suit = "suit_" + std::to_string(SuitIndex(card));
    // The first clip is the game's start sound, so the card's rank and suit are the second and
    // third. At 3.5 s both have started, and the next card isn't due until 8 s.
    auto clips = Clips();
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[1], rank);
    EXPECT_EQ(clips[2], suit);
    EXPECT_DOUBLE_EQ(audio->played[2].time - audio->played[1].time, 1.0);
}

TEST_F(GameScreenTest, TheSixthCardRetiresTheOldestBallAndMovesTheRestAlong) {
    StartGame();
    DropBots();
    // At 26 s five cards are out, one ball per slot, with the newest in slot 0 and the oldest in
    // slot 4.
    AdvanceTo(2 + 6 * 4);
    std::array<GameObject*, 5> before{};
    for (int s = 0; s < 5; ++s) {
        ASSERT_EQ(Balls(s), 1u) << "slot " << s;
        before[size_t(s)] = screen->positions[size_t(s)]->GetChild(0);
    }
    // Frames of at most 0.02 s keep the looks at 0.39 s and 0.41 s apart; a longer frame could
    // step over both.
    runner.SetMaxFrame(0.02);
    AdvanceTo(2 + 6 * 5);
    auto* anim = before[4]->GetComponent<engine::Animation>();
    EXPECT_TRUE(anim->IsPlaying("ball_destroy"));
    AdvanceTo(2 + 6 * 5 + 0.39);
    EXPECT_FALSE(before[4]->destroyed());
    AdvanceTo(2 + 6 * 5 + 0.41);
    for (int s = 1; s < 5; ++s) {
        // The ball now in slot s stood in slot s - 1 before the sixth card.
        GameObject* moved = before[size_t(s - 1)];
        EXPECT_EQ(moved->parent(), screen->positions[size_t(s)]) << "slot " << s;
        EXPECT_EQ(moved->WorldPosition(), screen->positions[size_t(s)]->WorldPosition()) << "slot " << s;
    }
    EXPECT_EQ(Balls(4), 1u) << "the retired ball is gone";
    EXPECT_EQ(Balls(0), 1u);
    EXPECT_EQ(screen->positions[0]->GetChild(0)->Find("CardNumber")->GetComponent<engine::Text>()->text,
              screen->CardNumber(drawOrder[5], false));
}

// A room may send cards faster than a ball crosses to the next slot: the later move takes the ball on
// from the slot it was crossing to, and every ball still lands on its own slot.
TEST_F(GameScreenTest, CardsCloserThanAMoveStillLeaveEachBallOnItsSlot) {
    StartGame();
    DropBots();
    // The game's own first card is due at 2 s. The steps below end at 1.8 s, so only the three
    // cards generated here are on the row.
    AdvanceTo(1);
    runner.SetMaxFrame(0.02);
    screen->GenerateCard("Spade_1");
    GameObject* first = screen->positions[0]->GetChild(0);
    Advance(0.1);
    screen->GenerateCard("Heart_2");
    Advance(0.1);
    screen->GenerateCard("Club_3");
    // A ball gets its new parent as soon as the card comes, while its position is still catching
    // up.
    EXPECT_EQ(first->parent(), screen->positions[2]);
    // On its way, between the slot it was crossing to and the one it is sent on to.
    Advance(0.1);
    const float x = first->WorldPosition().x;
    EXPECT_GT(x, screen->positions[1]->WorldPosition().x);
    EXPECT_LT(x, screen->positions[2]->WorldPosition().x);
    Advance(0.5);
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(Balls(s), 1u) << "slot " << s;
        EXPECT_EQ(screen->positions[size_t(s)]->GetChild(0)->WorldPosition(),
                  screen->positions[size_t(s)]->WorldPosition())
            << "slot " << s;
    }
    EXPECT_EQ(screen->positions[2]->GetChild(0), first);
}

// The retired ball is kept and shown again for a later card: it must look and count down like a new one.
TEST_F(GameScreenTest, ARetiredBallComesBackForALaterCardAsNewAsTheFirst) {
    StartGame();
    DropBots();
    AdvanceTo(2);
    GameObject* first = screen->positions[0]->GetChild(0);
    // A copy, not a reference: the ball moves on and shrinks or fades later, and the values from
    // its first showing are needed for comparison.
    const engine::RectTransform fresh = first->rect;
    AdvanceTo(2 + 6 * 4);
    GameObject* retired = screen->positions[4]->GetChild(0);
    // One second after the sixth card, well past the ball's fade.
    AdvanceTo(2 + 6 * 5 + 1);
    EXPECT_NE(retired->parent(), screen->positions[4]) << "out of the row once faded";
    EXPECT_FALSE(retired->activeInHierarchy());

    runner.SetMaxFrame(0.02);
    AdvanceTo(2 + 6 * 6);
    GameObject* shown = screen->positions[0]->GetChild(0);
    ASSERT_EQ(shown, retired) << "the seventh card reuses the ball the sixth retired";
    EXPECT_EQ(Balls(0), 1u);
    EXPECT_TRUE(shown->activeInHierarchy());
    EXPECT_EQ(shown->rect.localScale, fresh.localScale);
    EXPECT_EQ(shown->rect.anchoredPosition, fresh.anchoredPosition);
    EXPECT_EQ(shown->WorldPosition(), screen->positions[0]->WorldPosition());
    // The fade's leftovers must be removed before reuse, or the ball would come back still faded.
    EXPECT_EQ(shown->GetComponent<engine::CanvasGroup>(), nullptr) << "no fade left over";
    EXPECT_FALSE(shown->GetComponent<engine::Animation>()->isPlaying());
    EXPECT_EQ(shown->Find("CardNumber")->GetComponent<engine::Text>()->text,
              screen->CardNumber(drawOrder[6], false));
    EXPECT_EQ(shown->GetComponent<engine::Image>()->sprite, screen->CardImage(drawOrder[6]));
    auto* countdown = shown->GetComponent<NumberBall>();
    EXPECT_TRUE(countdown->enabled());
    EXPECT_FLOAT_EQ(countdown->fillImage->fillAmount, 1) << "full on the frame it is shown";
    // Three of the six seconds have passed since the seventh card, so the ring is at one half.
    AdvanceTo(2 + 6 * 6 + 3);
    EXPECT_NEAR(countdown->fillImage->fillAmount, 0.5f, 0.01f);
    AdvanceTo(2 + 6 * 51);
    EXPECT_EQ(screen->outedCards.size(), 52u);
    size_t kept = 0;
    // Spare balls are parked beside the prefab, which is itself not counted. Keeping every retired
    // ball without reusing any would leave 52 - 5 = 47 here.
    for (auto& child : screen->cardPrefab->parent()->children())
        kept += child.get() != screen->cardPrefab && child->GetComponent<NumberBall>();
    EXPECT_LE(kept, 2u) << "the row's five balls and a spare or two serve the whole game";
}

TEST_F(GameScreenTest, TheFirstGamePointerShowsTheDrawnCardOnTheBoard) {
    for (bool firstGame : {true, false}) {
        SCOPED_TRACE(firstGame);
        // Set before the start, which decides whether this is a first game.
        Profile().totalPlayed(firstGame ? 0 : 5);
        StartGame();
        AdvanceTo(2);
        EXPECT_EQ(screen->hand->activeSelf(), firstGame);
        if (firstGame) {
            EXPECT_EQ(screen->hand->WorldPosition(), Cell(drawOrder[0])->WorldPosition());
        }
        screen->DisconnectPlayer();
    }
}

// ---- Back key ----

TEST_F(GameScreenTest, BackKeyActsOnlyOnceTheGameIsShownAndThenByWhatIsOpen) {
    StartGame();
    PressBack();
    EXPECT_FALSE(screen->quitGame->activeSelf()) << "the waiting cover is still up";
    // The first card, at 2 s, takes the waiting cover away; from then on the key opens and closes
    // the quit panel.
    AdvanceTo(2);
    PressBack();
    EXPECT_TRUE(screen->quitGame->activeSelf());
    PressBack();
    EXPECT_FALSE(screen->quitGame->activeSelf());
    // Open settings take the key first: one press closes them and must not open the quit panel as
    // well.
    screen->settings->SetActive(true);
    PressBack();
    EXPECT_FALSE(screen->settings->activeSelf());
    EXPECT_FALSE(screen->quitGame->activeSelf());
    screen->m_loadingPanel->SetActive(true);
    PressBack();
    EXPECT_FALSE(screen->quitGame->activeSelf()) << "nothing while loading";
    screen->m_loadingPanel->SetActive(false);
}

TEST_F(GameScreenTest, BackKeyOnTheResultsGoesHomeWithoutStartingAnotherGame) {
    StartGame();
    WaitForRows();
    ASSERT_TRUE(runner.AdvanceUntil([this] { return screen->winGame->activeSelf(); }, 400));
    // Read once the results are open, so the comparison at the end covers only what going home
    // does to the balance.
    int32_t coins = Profile().coins();
    PressBack();
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_TRUE(screen->m_loadingPanel->activeSelf());
    ASSERT_TRUE(ReachesHome());
    // Five more seconds at home would bring out a game that starts after a delay, which the check
    // right after the press can't see.
    Advance(5);
    EXPECT_TRUE(Server().joinedPlayer.empty()) << "no game starts by itself";
    EXPECT_EQ(Profile().coins(), coins) << "and no stake is taken";
}

}  // namespace
}  // namespace Morvane::testing
