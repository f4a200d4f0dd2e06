/*
 * Launches the home screen from a stored profile and checks first what it does unasked: it fills
 * the header, pays a spin left unpaid, plays the welcome and sends a nameless profile to the
 * login. Then buttons and the Back key are pressed to see which panels open, close or hold the
 * key, some of them switched on directly to set up the case. Profile, preferences and the
 * DoNotDestroy holder outlive the scene, so the rules that hold once a run are tested by loading
 * Home again. Shares, store pages and quitting end in recorders that the tests read.
 */
#include "shell/home_screen.h"

#include "shell/rotation_script.h"
#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

using HomeScreenTest = ShellTest;

struct DisplayCase {
    const char* name;
    int width, height;
    float weight;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class HomeScreenDisplayTest : public ShellTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(HomeScreenDisplayTest, SetScreenPicksTheScalerWeightByTheDisplaysShape) {
    const DisplayCase& c = GetParam();
    // Set before the launch, as the scaler's weight is picked while the home screen starts.
    engine.input.screenWidth = c.width;
    engine.input.screenHeight = c.height;
    HomeScreen& home = LaunchHome();
    EXPECT_FLOAT_EQ(home.scaler->matchWidthOrHeight, c.weight);
}

INSTANTIATE_TEST_SUITE_P(Displays, HomeScreenDisplayTest,
                         ::testing::Values(DisplayCase{"Tablet1280x800KeepsTheScenesWeight", 1280, 800, 0.5f},
                                           DisplayCase{"Square1024x768", 1024, 768, 0.1f},
                                           DisplayCase{"ExactlyPoint65", 1000, 650, 0.1f},
                                           DisplayCase{"Phone2340x1080", 2340, 1080, 0.9f},
                                           DisplayCase{"ExactlyOneHalf", 1000, 500, 0.9f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeScreenTest, TheHeaderShowsLevelNameCoinsAndPictureAndFollowsTheBalance) {
    HomeScreen& home = LaunchHome(ReturningGuest(25000));
    EXPECT_EQ(home.playerCoins->text, "25000") << "no separators";
    // The level is the whole 10000s in the balance, padded to two digits: 25000 / 10000 = 2 reads
    // 02, while 1234567 gives 123 uncut.
    EXPECT_EQ(home.playerLevel->text, "Level : 02");
    EXPECT_EQ(home.playerName->text, "Guest_417");
    EXPECT_EQ(home.playerImage->sprite, home.GetPlayerImage(3));

    Profile().coins(70000);
    EXPECT_EQ(home.playerCoins->text, "70000");
    EXPECT_EQ(home.playerLevel->text, "Level : 07");
    Profile().coins(1234567);
    EXPECT_EQ(home.playerLevel->text, "Level : 123");
}

TEST_F(HomeScreenTest, AWheelSpinTheLastRunCutShortIsPaidAsTheHomeScreenStarts) {
    Stored stored = ReturningGuest(15000);
    stored["LastTurnTime"] = std::string("1/15/2026 11:00:00 AM");
    // The reward is stored until it is paid, so a spin cut short is still owed: 15000 + 5000 =
    // 20000.
    stored["PendingTurnReward"] = 5000;
    HomeScreen& home = LaunchHome(stored);
    EXPECT_EQ(Profile().coins(), 20000);
    EXPECT_EQ(home.playerCoins->text, "20000");
    ASSERT_EQ(Profile().coinHistory.size(), 1u);
    EXPECT_EQ(Profile().coinHistory[0].action, Actions::DailySpin);
    // Dropping the key is what keeps the next home screen from paying again; the turn time stays,
    // so paying does not restart the wait for the next spin.
    EXPECT_FALSE(prefs->HasKey("PendingTurnReward"));
    EXPECT_EQ(prefs->GetString("LastTurnTime"), "1/15/2026 11:00:00 AM");

    engine.LoadScene("Home");
    ASSERT_TRUE(Reaches("Home"));
    EXPECT_EQ(Profile().coins(), 20000) << "paid once";
}

TEST_F(HomeScreenTest, AProfileWithoutANameIsSentToTheLoginScene) {
    Stored stored = ReturningGuest();
    stored["username"] = std::string();
    Launch(stored);
    ASSERT_TRUE(Reaches("Home"));
    EXPECT_TRUE(HomeScreen::Instance->m_loadingPanel->activeSelf());
    EXPECT_EQ(HomeScreen::Instance->playerCoins->text, "15000") << "the header is still filled";
    EXPECT_TRUE(Reaches("Login", 1));
    // Instance is null once another scene has taken Home's place, so a reference kept from before
    // must not be used.
    EXPECT_EQ(HomeScreen::Instance, nullptr);
}

TEST_F(HomeScreenTest, TheWelcomeSoundPlaysOnTheRunsFirstHomeScreenOnly) {
    LaunchHome();
    const std::string welcome = EffectClip(SoundEffect::Welcome);
    EXPECT_EQ(Clips(), std::vector<std::string>{welcome});
    // The flag sits on the holder that survives scene loads, which is how the next home screen
    // knows to be silent.
    EXPECT_TRUE(DoNotDestroy::Instance->gameStarted);
    engine.LoadScene("Home");
    ASSERT_TRUE(Reaches("Home"));
    runner.Advance(0.5);
    EXPECT_EQ(Clips(), std::vector<std::string>{welcome}) << "going home again is silent";
}

TEST_F(HomeScreenTest, WithSoundOffTheWelcomeIsSilentButCountsAsPlayed) {
    Stored stored = ReturningGuest();
    stored["sound"] = 0;
    LaunchHome(stored);
    EXPECT_TRUE(Clips().empty());
    // Set even with the sound off; otherwise the second home screen would play the welcome late.
    EXPECT_TRUE(DoNotDestroy::Instance->gameStarted);
    Profile().sound(1);
    engine.LoadScene("Home");
    ASSERT_TRUE(Reaches("Home"));
    EXPECT_TRUE(Clips().empty()) << "turning sound on later doesn't bring it back";
}

TEST_F(HomeScreenTest, BackClosesTheMessageBoxThenThePanelThenTogglesTheQuitDialog) {
    HomeScreen& home = LaunchHome();
    Press("Home/Header/OpenSettings");
    ASSERT_TRUE(home.settings->activeSelf());
    home.ShowMessageBox("Hello");
    PressBack();
    EXPECT_FALSE(home.m_messageBox->activeSelf());
    EXPECT_TRUE(home.settings->activeSelf());
    PressBack();
    EXPECT_FALSE(home.settings->activeSelf());
    EXPECT_FALSE(home.quitGame->activeSelf());
    PressBack();
    EXPECT_TRUE(home.quitGame->activeSelf());
    PressBack();
    EXPECT_FALSE(home.quitGame->activeSelf());
}

TEST_F(HomeScreenTest, BackClosesOnlyTheFirstShownPanelInItsOrder) {
    HomeScreen& home = LaunchHome();
    // Shown together on purpose: each press takes away the first in the order.
    const std::vector<GameObject*> order = {home.createOrJoin, home.playConfirmation, home.settings,
                                            home.howToPlay,    home.WatchVideo,       home.rateUs};
    for (GameObject* panel : order) panel->SetActive(true);
    for (size_t i = 0; i < order.size(); ++i) {
        PressBack();
        // Press i closes panel i and no other: after the first, i = 0, panels 1 to 5 are still up.
        for (size_t j = 0; j < order.size(); ++j)
            EXPECT_EQ(order[j]->activeSelf(), j > i) << "press " << i + 1 << ", panel " << order[j]->name();
    }
    // A panel used up each of the six presses, so none was left to open the quit dialog.
    EXPECT_FALSE(home.quitGame->activeSelf());
}

TEST_F(HomeScreenTest, BackDoesNothingWhileLoadingOrInTheWaitingRoom) {
    HomeScreen& home = LaunchHome();
    // Both are up, and the loading panel comes first: the key stops there before it reaches the
    // message box.
    home.m_loadingPanel->SetActive(true);
    home.m_messageBox->SetActive(true);
    PressBack();
    EXPECT_TRUE(home.m_messageBox->activeSelf()) << "the loading panel holds the key";
    home.m_loadingPanel->SetActive(false);
    home.m_messageBox->SetActive(false);

    // The waiting room is the room issue's panel; any object stands in for it here.
    home.playerWaiting = engine.Create("WaitingStandIn");
    home.settings->SetActive(true);
    // Neither of the key's usual answers may happen: the open panel stays and the quit dialog does
    // not appear.
    PressBack();
    EXPECT_TRUE(home.settings->activeSelf());
    EXPECT_FALSE(home.quitGame->activeSelf());
}

TEST_F(HomeScreenTest, PanelsThatArentBuiltLeaveTheirButtonsHarmless) {
    HomeScreen& home = LaunchHome();
    // As a build without these features leaves them.
    for (GameObject** field :
         {&home.dailyBonus, &home.dailySpin, &home.achievement, &home.coinHistory, &home.playerProfile})
        *field = nullptr;
    for (const char* path :
         {"Home/Tiles/OpenDailyBonus", "Home/Tiles/OpenDailySpin", "Home/Tiles/OpenAchievement",
          "Home/Tiles/OpenCoinHistory", "Home/Header/OpenPlayerProfile"})
        Press(path);
    // Back walks through the same fields, so it too must pass over the null ones to reach the quit
    // dialog.
    PressBack();
    EXPECT_TRUE(home.quitGame->activeSelf()) << "nothing else was open";
}

TEST_F(HomeScreenTest, ShareCopiesTheInvitationAndSaysSoForTwoSeconds) {
    HomeScreen& home = LaunchHome();
    share->result = engine::ShareSheet::Result::Copied;
    Press("Home/Header/Share");
    ASSERT_EQ(share->requests.size(), 1u);
    EXPECT_EQ(share->requests[0].subject, "Share");
    EXPECT_EQ(share->requests[0].title, "Share");
    EXPECT_EQ(
        share->requests[0].text,
        "I want to play Velmora with you! Please install from : "
        "https://play.google.com/store/apps/details?id=com.velmora.game Play with your friends and family.");
    EXPECT_TRUE(home.copiedNotice->activeSelf());
    // Two checks bracket the notice's two seconds: still up at 1.9, gone at 2.1.
    runner.Advance(HomeScreen::kNoticeSeconds - 0.1);
    EXPECT_TRUE(home.copiedNotice->activeSelf());
    runner.Advance(0.2);
    EXPECT_FALSE(home.copiedNotice->activeSelf());

    share->result = engine::ShareSheet::Result::Shown;
    Press("Home/Header/Share");
    EXPECT_FALSE(home.copiedNotice->activeSelf()) << "a real share sheet speaks for itself";
}

TEST_F(HomeScreenTest, MoreGamesAndRateUsOpenTheStore) {
    // Set before the launch and put into the link, where its space has to be written %20.
    config->developerName = "Velmora Games";
    LaunchHome();
    Press("Home/Tiles/MoreGame");
    Press("Home/Tiles/OpenRateUs");
    Press("Home/rateUs/Dialog/RateUs");
    EXPECT_EQ(device->OpenedUrls(),
              (std::vector<std::string>{"https://play.google.com/store/apps/developer?id=Velmora%20Games",
                                        "https://play.google.com/store/apps/details?id=com.velmora.game"}));
}

TEST_F(HomeScreenTest, QuitYesEndsTheAppAndWatchVideoSaysNoVideoIsReady) {
    LaunchHome();
    Press("Home/Header/Coins/OpenWatchVideo");
    Press("Home/WatchVideo/Dialog/WatchVideo");
    EXPECT_EQ(Message(), "No video to serve, please try after few minutes");
    Press("Home/MessageBox/Dialog/Ok");
    Press("Home/WatchVideo/Dialog/No");
    EXPECT_EQ(device->QuitCalls(), 0);
    Press("Home/Header/OpenQuitGame");
    Press("Home/quitGame/Dialog/QuitYes");
    EXPECT_EQ(device->QuitCalls(), 1);
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(HomeScreenTest, TheRulesPagesTurnBothWays) {
    LaunchHome();
    Press("Home/Tiles/OpenHowToPlay");
    EXPECT_TRUE(Shown("Home/howToPlay/Dialog/Page1"));
    Press("Home/howToPlay/Dialog/NextPage");
    EXPECT_TRUE(Shown("Home/howToPlay/Dialog/Page2"));
    EXPECT_FALSE(Shown("Home/howToPlay/Dialog/Page1"));
    EXPECT_EQ(TextAt("Home/howToPlay/Dialog/PageNumber"), "2 / 6");
    Press("Home/howToPlay/Dialog/PreviousPage");
    // The first press goes from page 2 to 1, the second from 1 round to 6.
    Press("Home/howToPlay/Dialog/PreviousPage");
    EXPECT_TRUE(Shown("Home/howToPlay/Dialog/Page6")) << "the pages go round";
    Press("Home/howToPlay/Dialog/CloseHowToPlay");
    EXPECT_FALSE(Shown("Home/howToPlay"));
}

// The rules say each hand in plain words beside its name, and name the keys of the table.
TEST_F(HomeScreenTest, TheRulesExplainEveryHandAndNameTheKeys) {
    LaunchHome();
    Press("Home/Tiles/OpenHowToPlay");
    // The six texts are joined, so a hand may move to another page without breaking the test;
    // TextAt reads the hidden pages too.
    std::string all;
    for (int page = 1; page <= 6; ++page)
        all += TextAt("Home/howToPlay/Dialog/Page" + std::to_string(page) + "/Text");
    for (const char* name : {"TRAIL OR SET:", "PURE SEQUENCE:", "SEQUENCE:", "COLOR:", "PAIR:", "HIGH CARD:"})
        EXPECT_NE(all.find(name), std::string::npos) << name;
    for (const char* key : {"SPACE", "1 to 6", "ESCAPE"}) EXPECT_NE(all.find(key), std::string::npos) << key;
    Press("Home/howToPlay/Dialog/CloseHowToPlay");
    EXPECT_FALSE(Shown("Home/howToPlay"));
}

TEST_F(HomeScreenTest, TheSpinnerTurnsAsFarPerSecondAtThirtyAndSixtyFramesASecond) {
    LaunchHome();
    float turned[2] = {};
    const int rates[2] = {30, 60};
    for (int i = 0; i < 2; ++i) {
        GameObject* spinner = engine.Create("Spinner" + std::to_string(i));
        spinner->AddComponent<RotationScript>();
        runner.Frame(0);
        // One second passes either way, as 30 frames of 1/30 or 60 of 1/60; a fixed step per frame
        // would turn the second spinner twice as far.
        for (int f = 0; f < rates[i]; ++f) runner.Frame(1.0 / rates[i]);
        // Read at once, because the first spinner goes on turning during the second one's frames.
        turned[i] = spinner->rect.localRotation;
    }
    EXPECT_NEAR(turned[0], 30, 1e-3);
    EXPECT_NEAR(turned[1], 30, 1e-3);
}

}  // namespace
}  // namespace Morvane::testing
