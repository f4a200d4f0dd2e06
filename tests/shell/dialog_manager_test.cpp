/*
 * Ends a running game through QuitYes and checks what becomes of the room: a scene name clears the
 * players and the room code and then loads that scene, while "Quit" ends the app and leaves the
 * room as it was.
 */
#include "profile/dialog_manager.h"

#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

class DialogManagerTest : public ShellTest {
protected:
    // A game against the bots under way, with a quit dialog's operations at hand.
    DialogManager& InAGame() {
        LaunchHome();
        Press("Home/PlayArea/OpenCreateOrJoin");
        Press("Home/createOrJoin/Dialog/Choose/Play0");
        EXPECT_TRUE(Reaches("Game", 2));
        // Gives the game time to seat its players; without them the later check for an empty room
        // would prove nothing.
        runner.Advance(0.5);
        EXPECT_FALSE(Server().joinedPlayer.empty());
        return *engine.Create("QuitDialog")->AddComponent<DialogManager>();
    }
};

TEST_F(DialogManagerTest, QuitYesWithASceneNameLeavesTheRoomBeforeLoadingIt) {
    DialogManager& dialog = InAGame();
    Server().roomCode = "abc123";
    dialog.QuitYes("Home");
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_EQ(Server().roomCode, "");
    EXPECT_TRUE(DoNotDestroy::Instance->loadingPanel->activeSelf()) << "behind the holder's loading panel";
    EXPECT_TRUE(Reaches("Home", 1));
    EXPECT_EQ(device->QuitCalls(), 0);
}

TEST_F(DialogManagerTest, QuitYesQuitInAGameQuitsWithoutTellingTheRoom) {
    DialogManager& dialog = InAGame();
    const size_t players = Server().joinedPlayer.size();
    dialog.QuitYes("Quit");
    EXPECT_EQ(device->QuitCalls(), 1);
    EXPECT_EQ(Server().joinedPlayer.size(), players);
    // A second on, the scene is unchanged: "Quit" is not loaded as a scene name.
    runner.Advance(1);
    EXPECT_EQ(engine.sceneName(), "Game");
}

}  // namespace
}  // namespace Morvane::testing
