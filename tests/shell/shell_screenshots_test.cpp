// Pictures of the shell's screens for people to look at, drawn by the desktop renderer at the two
// display shapes the game is laid out for: the login screen, the home screen, its settings panel, the
// lobby's two views, the party's waiting room, the quick game, the rules and the quit dialog. CI keeps them
// in the build tree's screenshots folder.
#include "platform/desktop/offscreen_renderer.h"
#include "platform/desktop/sdl_image_decoder.h"
#include "profile/screenshot_file.h"
#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

struct Display {
    int width, height;
};

void PrintTo(const Display& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class ShellScreenshots : public ShellTest, public ::testing::WithParamInterface<Display> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        engine.input.screenWidth = GetParam().width;
        engine.input.screenHeight = GetParam().height;
        renderer = std::make_unique<engine::OffscreenRenderer>(GetParam().width, GetParam().height);
        // The player's picture in the header, and every other picture, as the app decodes them.
        pictures = &decoder;
    }

    void Save(const std::string& name) {
        SaveScreenshot(*renderer, engine, name, GetParam().width, GetParam().height);
    }

    std::unique_ptr<engine::OffscreenRenderer> renderer;
    engine::SdlImageDecoder decoder;
};

TEST_P(ShellScreenshots, LoginHomeAndTheShellsPanels) {
    if (!renderer->ok()) GTEST_SKIP() << renderer->error();
    Launch();
    ASSERT_TRUE(Reaches("Login"));
    Save("login");

    Press("Login/LoginPanel/LoginAsGuest");
    ASSERT_TRUE(Reaches("Home"));
    runner.Advance(0.5);
    Save("home");

    Press("Home/Header/OpenSettings");
    Press("Home/settings/Dialog/VibrateRow/Vibrate0");
    Save("settings");
    Press("Home/settings/Dialog/CloseSettings");

    Press("Home/PlayArea/OpenCreateOrJoin");
    Save("lobby");
    Press("Home/createOrJoin/Dialog/Choose/Play1");
    Press("Home/createOrJoin/Dialog/Party/RoomCode");
    engine.input.typedText = "Ab3xYz";
    runner.Frame(0);
    Save("lobby_party");
    PressBack();

    Press("Home/PlayArea/OpenPlayConfirmation");
    Save("play_confirmation");
    PressBack();
    Press("Home/Tiles/OpenHowToPlay");
    Press("Home/howToPlay/Dialog/NextPage");
    Save("how_to_play");
    PressBack();
    Press("Home/Header/OpenQuitGame");
    Save("quit_game");
}

// The creator's waiting room with two friends in it, one of them on a picture of another device, hosted
// for the LAN.
TEST_P(ShellScreenshots, WaitingRoomWithThreeMembers) {
    if (!renderer->ok()) GTEST_SKIP() << renderer->error();
    LaunchHome();
    config->lanServerUrl = "http://192.168.1.20:41717";
    Press("Home/PlayArea/OpenCreateOrJoin");
    Profile().playType = PlayType::Party;
    Server().isAdmin = true;
    Server().roomCode = "Ab3xYz";
    HomeScreen::Instance->ShowWaitingRoom();
    for (RoomMessage m :
         std::vector<RoomMessage>{{"JoinPlayer", {"device-1", "Guest_417", "3"}},
                                  {"JoinPlayer", {"friend-1", "Ann", "6"}},
                                  {"JoinPlayer", {"friend-2", "Guest_208", "/home/bo/me.png"}}})
        Server().handlemessage(nullptr, m);
    runner.Advance(0.5);
    ASSERT_TRUE(Shown("Home/playerWaiting/Dialog/StartParty"));
    Save("waiting_room");
}

INSTANTIATE_TEST_SUITE_P(Displays, ShellScreenshots,
                         ::testing::Values(Display{1280, 720}, Display{2340, 1080}), [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Morvane::testing
