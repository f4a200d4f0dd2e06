/*
 * Checks the table state that ServerCode keeps outside the game scene: who has joined, the admin
 * flag, the room code and the stake. It sits on the persistent holder, so anything one game left
 * behind would still be there in the next. The tests look at it at the start, after a disconnect,
 * after quitting through the dialog, and in a room game whose list lacks this player.
 */
#include "game/game_fixture.h"
#include "game/game_user.h"
#include "profile/do_not_destroy.h"
#include "rooms/server_code.h"

namespace Morvane::testing {
namespace {

using TableStateTest = GameFixture;

TEST_F(TableStateTest, TheHolderCarriesTheTableStateFromTheStart) {
    ASSERT_NE(ServerCode::Instance, nullptr);
    EXPECT_EQ(ServerCode::Instance->gameObject(), DoNotDestroy::Instance->gameObject());
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_FALSE(Server().isAdmin);
    EXPECT_TRUE(Server().roomCode.empty());
    EXPECT_EQ(Server().gameScreen, nullptr);
}

TEST_F(TableStateTest, DisconnectPlayerEmptiesTheTableButKeepsTheStakeAndSendsNothing) {
    StartGame(3000);
    WaitForRows();
    ASSERT_EQ(Server().joinedPlayer.size(), 1u) << "the player; the bots sit in the game's round";
    ASSERT_EQ(screen->round().seatCount(), 5u);
    // Filled in by hand so that the disconnect has something to clear.
    Server().isAdmin = true;
    Server().roomCode = "Ab3xYz";
    screen->DisconnectPlayer();
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_FALSE(Server().isAdmin);
    EXPECT_EQ(Server().roomCode, "");
    EXPECT_EQ(Server().bootAmount, 3000);
    // Only the players, the admin flag and the room code are reset; the link to the screen stays,
    // as does the stake.
    EXPECT_EQ(Server().gameScreen, screen);
    EXPECT_TRUE(Server().msgList.empty());
    EXPECT_TRUE(web->Requests().empty());
}

TEST_F(TableStateTest, LeavingThroughTheQuitDialogGoesHomeAndTheNextGameHasFiveRecordsAgain) {
    StartGame();
    WaitForRows();
    EXPECT_EQ(Server().joinedPlayer.size(), 1u);
    EXPECT_EQ(screen->round().seatCount(), 5u);
    AdvanceTo(2);
    // Taken once the first stake is gone, so the second game should lower it by just one more
    // 3000.
    const int32_t afterFirstStake = Profile().coins();
    Click(screen->gameObject()->Find("Table/Header/Quit"));
    ASSERT_TRUE(screen->quitGame->activeSelf());
    Click(screen->quitGame->Find("Dialog/Yes"));
    EXPECT_TRUE(Server().joinedPlayer.empty());
    ASSERT_TRUE(ReachesHome());

    GameScreen& second = StartGame();
    WaitForRows();
    EXPECT_EQ(Server().joinedPlayer.size(), 1u) << "not two: the first game's player is gone";
    EXPECT_EQ(second.round().seatCount(), 5u) << "not ten: the first game's bots are gone";
    EXPECT_EQ(second.gameUsers.size(), 5u);
    EXPECT_EQ(Server().joinedPlayer.front()->playerID, LocalId());
    EXPECT_EQ(Profile().coins(), afterFirstStake - 3000) << "the first stake stays taken";
    EXPECT_EQ(Profile().totalPlayed(), 5);
}

TEST_F(TableStateTest, LeavingWithoutEnoughCoinsForAnotherStakeStillGoesHome) {
    // Enough for one stake only: 3500 − 3000 leaves 500, too little for another game.
    Profile().coins(3500);
    StartGame();
    AdvanceTo(2);
    Click(screen->gameObject()->Find("Table/Header/Quit"));
    Click(screen->quitGame->Find("Dialog/Yes"));
    EXPECT_TRUE(ReachesHome()) << "the player is never held on a table they left";
    EXPECT_EQ(Profile().coins(), 500);
}

TEST_F(TableStateTest, ARoomGameThatNeverListedThisPlayerSaysSoAndLeaves) {
    // The only record on the table has another id, so the game finds no seat for the local player.
    auto stranger = std::make_unique<PlayerData>();
    stranger->playerID = "someone_else";
    Server().joinedPlayer.push_back(std::move(stranger));
    Server().bootAmount = 2000;
    Profile().playType = PlayType::Party;
    const int32_t coins = Profile().coins();
    // Loads the scene directly instead of through StartGame, so the game meets the list, stake and
    // play type prepared above.
    engine.LoadSceneNow("Game");
    runner.Frame(0);
    screen = FindScreen();
    EXPECT_TRUE(screen->m_messageBox->activeSelf());
    EXPECT_EQ(screen->m_message->text, "Could not join this game, please try again");
    EXPECT_EQ(Profile().coins(), coins) << "no stake for a game that can't be played";
    Advance(1);
    // The message waits for this click; confirming it is what clears the table and leads home.
    Click(screen->m_messageBox->Find("Dialog/Ok"));
    Advance(0.1);
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_TRUE(ReachesHome());
}

}  // namespace
}  // namespace Morvane::testing
