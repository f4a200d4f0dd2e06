// Pictures of the login screen, home, the lobby, settings and the waiting room for people to look at, at the
// window shapes the layout test checks (the smallest desktop window's old size, an old monitor, a tall
// window, a short wide one and a phone held sideways), drawn by the desktop renderer for a player with the
// longest name. The table at the same shapes is in game_screenshots_test.cpp. CI keeps them in the build
// tree's screenshots folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/engine_setup.h"
#include "app/full_room.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/headless/headless_runner.h"
#include "platform/services/advert_view.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/ui/button.h"
#include "profile/player_info.h"
#include "profile/screenshot_file.h"
#include "shell/home_screen.h"

namespace fs = std::filesystem;

namespace Morvane {
namespace {

struct Window {
    int width, height;
};

class WindowScreenshots : public ::testing::TestWithParam<Window> {};

TEST_P(WindowScreenshots, LoginHomeAndItsPanels) {
    const auto [width, height] = GetParam();
    const fs::path data =
        fs::temp_directory_path() / ("velmora-window-shots-" + std::to_string(getpid()) + "-" +
                                     std::to_string(width) + "x" + std::to_string(height));
    fs::remove_all(data);
    AppConfig config;
    config.dataDir = data.string();
    engine::Engine e;
    SetupHeadlessEngine(e, config);
    e.SetService<engine::PrefStore>(std::make_shared<engine::MemoryPrefStore>());
    e.input.screenWidth = width;
    e.input.screenHeight = height;
    engine::OffscreenRenderer renderer(width, height);
    if (!renderer.ok()) GTEST_SKIP() << renderer.error();
    engine::HeadlessRunner runner(e, 1.0 / 30);
    StartApp(e, "");
    ASSERT_TRUE(runner.AdvanceUntil([&] { return e.sceneName() == "Login"; }, 30));
    runner.Advance(1);
    testing::SaveScreenshot(renderer, e, "login", width, height);
    PlayerInfo::Instance->userName("WWWWWWWWWWWWWWWWWWWW");
    PlayerInfo::Instance->login(1);
    e.LoadScene("Home");
    ASSERT_TRUE(runner.AdvanceUntil([] { return HomeScreen::Instance != nullptr; }, 30));
    runner.Advance(3);
    HomeScreen& home = *HomeScreen::Instance;
    // The advert of the app's opening, if one came, is closed first.
    if (auto* advert = engine::AdvertView::Current(e)) advert->Close();
    runner.Advance(0.5);
    testing::SaveScreenshot(renderer, e, "home", width, height);
    home.createOrJoin->SetActive(true);
    runner.Advance(1);
    testing::SaveScreenshot(renderer, e, "lobby", width, height);
    home.createOrJoin->SetActive(false);
    home.settings->SetActive(true);
    runner.Advance(1);
    testing::SaveScreenshot(renderer, e, "settings", width, height);
    home.settings->Find("logoutConfirm")->SetActive(true);
    runner.Advance(0.5);
    testing::SaveScreenshot(renderer, e, "logout_question", width, height);
    home.settings->SetActive(false);

    // The rules' page of the keys, the last page.
    home.howToPlay->SetActive(true);
    home.howToPlay->Find("Dialog/PreviousPage")->GetComponent<engine::Button>()->onClick.Invoke();
    runner.Advance(0.5);
    testing::SaveScreenshot(renderer, e, "rules_keys", width, height);
    home.howToPlay->SetActive(false);

    // Out of coins, with the ways to coins.
    home.ShowMessageBox("You dont have enough coins!");
    runner.Advance(0.5);
    testing::SaveScreenshot(renderer, e, "out_of_coins", width, height);
    home.m_messageBox->SetActive(false);

    // The waiting room of a full room, the friends' names too long for their tiles.
    testing::FillWaitingRoom(home, {"Jo", "Maximilian-Alexander"});
    runner.Advance(1);
    testing::SaveScreenshot(renderer, e, "waiting_room", width, height);
    testing::EmptyWaitingRoom(home);
    fs::remove_all(data);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowScreenshots,
                         ::testing::Values(Window{640, 480}, Window{1024, 768}, Window{800, 1000},
                                           Window{1600, 500}, Window{844, 390}, Window{2532, 1170}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Morvane
