// The home screen's advert moments as a player meets them: the app-open advert, the watch-video
// dialog, and the interstitial after each reward and on leaving a panel.
#include <functional>

#include "platform/services/advert_view.h"
#include "platform/services/offline_ad_network.h"
#include "profile/dialog_manager.h"
#include "profile/fake_adverts.h"
#include "profile/my_achievements.h"
#include "shell/home_screen.h"
#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

class HomeAdvertsTest : public ShellTest {
protected:
    // A returning guest on the home screen with both networks installed; `appOpens` runs came before.
    void Home(int appOpens = 0) {
        // Both networks go in before the launch, since the app-open advert is shown while the home
        // screen comes up.
        adverts.Install(engine);
        Stored stored = ReturningGuest();
        stored["AppOpen"] = appOpens;
        LaunchHome(stored);
    }
    // Counts the shows of one placement on the backup network; what the main network shows is not
    // in it.
    int BackupShows(const std::string& placement) const {
        return int(std::count(adverts.backup->shows.begin(), adverts.backup->shows.end(), placement));
    }

    static double OfflineSeconds(const std::string& placement) {
        return engine::OfflineAdNetwork::Placements().at(placement).seconds;
    }

    FakeAdverts adverts;
};

TEST_F(HomeAdvertsTest, TheFifthRunsFirstHomeScreenShowsTheAppOpenAdvertOnce) {
    adverts.backup->ready.insert("video");
    // The launch adds itself to the stored count, so 4 runs before make this the fifth, and the
    // new count is stored.
    Home(4);
    EXPECT_EQ(BackupShows("video"), 1);
    EXPECT_EQ(prefs->GetInt("AppOpen"), 5);
    // Ready once more, so that the count staying at 1 is the once-a-run rule at work and not an
    // empty network.
    adverts.backup->ready.insert("video");
    Press("Home/Header/OpenQuitGame");
    PressBack();
    engine.LoadScene("Home");
    ASSERT_TRUE(Reaches("Home"));
    EXPECT_EQ(BackupShows("video"), 1) << "home again in the same run";
    EXPECT_EQ(prefs->GetInt("AppOpen"), 5);
}

TEST_F(HomeAdvertsTest, TheFourthRunShowsNone) {
    adverts.backup->ready.insert("video");
    Home(3);
    EXPECT_EQ(adverts.Shown(), 0);
    EXPECT_EQ(prefs->GetInt("AppOpen"), 4);
}

TEST_F(HomeAdvertsTest, AWatchedVideoPaysThroughTheManagerAndTellsNothing) {
    Home();
    adverts.backup->MakeReady("rewardedVideo");
    Press("Home/Header/Coins/OpenWatchVideo");
    Press("Home/WatchVideo/Dialog/WatchVideo");
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(BackupShows("rewardedVideo"), 1);
    adverts.backup->Finish("rewardedVideo", engine::ShowResult::Finished);
    runner.Frame(0);
    // The guest's 15000 grow by 1000 for a video reported as Finished.
    EXPECT_EQ(Profile().coins(), 16000);
    EXPECT_EQ(TextAt("Home/Header/Coins/playerCoins"), "16000");
}

TEST_F(HomeAdvertsTest, WithNoVideoReadyThePlayerIsToldToTryLater) {
    Home();
    Press("Home/Header/Coins/OpenWatchVideo");
    Press("Home/WatchVideo/Dialog/WatchVideo");
    EXPECT_EQ(Message(), DialogManager::kNoVideoMessage);
    EXPECT_EQ(adverts.backup->loads.back(), "rewardedVideo") << "one is on its way";
}

TEST_F(HomeAdvertsTest, TheAppsOwnAdvertsServeFiveVideosAnHourAndAnInterstitialEveryThreeMinutes) {
    // No advert server: only the offline network serves, as on a desktop with nothing set.
    engine.SetService<engine::BackupAdNetwork>(std::make_shared<engine::OfflineAdNetwork>(engine));
    // Launched directly, because Home() would install the fake networks over the offline one.
    LaunchHome();
    std::string told;
    auto watch = [&] {
        Press("Home/Header/Coins/OpenWatchVideo");
        Press("Home/WatchVideo/Dialog/WatchVideo");
        // Read before the clock moves, because by the end of the wait the advert is gone; the
        // message is kept for the same reason, as Back closes its box.
        const bool shown = engine::AdvertView::Showing(engine);
        told = Message();
        // Waits out the advert, its linger and a second more, so the reward is paid and the screen
        // is free before Back is pressed.
        runner.Advance(OfflineSeconds("rewardedVideo") + engine::AdvertView::kRewardLinger + 1);
        if (!told.empty()) PressBack();  // the message box
        PressBack();                     // the dialog
        return shown;
    };
    for (int video = 1; video <= 5; ++video) ASSERT_TRUE(watch()) << "video " << video;
    // Five videos at 1000 each on top of 15000; the sixth within the hour is refused and pays
    // nothing.
    EXPECT_EQ(Profile().coins(), 20000);
    EXPECT_FALSE(watch());
    EXPECT_EQ(told, DialogManager::kNoVideoMessage);
    EXPECT_EQ(Profile().coins(), 20000);

    // Settings closed twice in a minute: one interstitial. Three minutes on, the next close finds the
    // one loaded meanwhile refused no longer: it loads, and the close after shows it.
    auto closeSettings = [&] {
        Press("Home/Header/OpenSettings");
        Press("Home/settings/Dialog/CloseSettings");
        const bool shown = engine::AdvertView::Showing(engine);
        runner.Advance(OfflineSeconds("video") + 1);
        return shown;
    };
    EXPECT_TRUE(closeSettings());
    runner.Advance(50);
    EXPECT_FALSE(closeSettings());
    // 180 seconds cover the three minutes by themselves, whatever the time spent on the adverts
    // and the closes before.
    runner.Advance(180);
    EXPECT_FALSE(closeSettings()) << "the moment asks for one";
    EXPECT_TRUE(closeSettings());

    runner.Advance(3600);
    // The wait inside the refused watch gives the newly asked video time to load, so the second
    // press shows it and pays the 1000 that make 21000.
    EXPECT_FALSE(watch()) << "an hour after the first video the press asks for one";
    EXPECT_TRUE(watch());
    EXPECT_EQ(Profile().coins(), 21000);
}

// Declared ahead because each case's function takes the fixture, while the fixture takes the case
// as its parameter.
class AdvertMomentTest;

struct MomentCase {
    const char* name;
    std::function<void(AdvertMomentTest&)> act;
};

// GoogleTest prints parameters through this; without it a failing case would show as raw bytes.
void PrintTo(const MomentCase& c, std::ostream* os) {
    *os << c.name;
}

// The cases' functions stand outside the class, so the members they use are made public here.
class AdvertMomentTest : public HomeAdvertsTest, public ::testing::WithParamInterface<MomentCase> {
public:
    using HomeAdvertsTest::engine;
    using HomeAdvertsTest::Press;
    using HomeAdvertsTest::runner;
};

TEST_P(AdvertMomentTest, ShowsOneInterstitial) {
    Home();
    // The launch leaves an interstitial loading; it must be ready before the moment comes, or
    // there is nothing to show.
    adverts.main->interstitial()->FinishLoading();
    GetParam().act(*this);
    // The pointer may be null after the act; -1 then fails the check instead of crashing. The
    // second check rules out another advert beside this one.
    EXPECT_EQ(adverts.main->interstitial() ? adverts.main->interstitial()->shows : -1, 1);
    EXPECT_EQ(adverts.Shown(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AdvertMomentTest,
    ::testing::Values(
        MomentCase{"SettingsClosed",
                   [](AdvertMomentTest& t) {
                       t.Press("Home/Header/OpenSettings");
                       t.Press("Home/settings/Dialog/CloseSettings");
                   }},
        MomentCase{"ProfileNameSaved",
                   [](AdvertMomentTest& t) {
                       t.Press("Home/Header/OpenPlayerProfile");
                       t.runner.Advance(0.5);
                       t.Press("Home/playerProfile/Dialog/Done");
                   }},
        MomentCase{"DailyBonusCollected",
                   [](AdvertMomentTest& t) {
                       t.Press("Home/Tiles/OpenDailyBonus");
                       t.Press("Home/dailyBonus/Dialog/Packages/OnClick1");
                   }},
        MomentCase{"WheelPaid",
                   [](AdvertMomentTest& t) {
                       t.Press("Home/Tiles/OpenDailySpin");
                       t.runner.Advance(0.1);
                       t.Press("Home/dailySpin/Dialog/Side/TurnWheelButtonClick");
                       // The moment is the payment when the wheel stops and not the press, so the
                       // clock runs past the spin.
                       t.runner.Advance(4.5);
                   }},
        MomentCase{"AchievementPaid",
                   [](AdvertMomentTest&) {
                       HomeScreen::Instance->achievement->GetComponent<MyAchievements>()->GiveWinAmount(1000);
                   }},
        MomentCase{"GameLeftThroughItsQuitDialog",
                   [](AdvertMomentTest& t) {
                       t.Press("Home/PlayArea/OpenCreateOrJoin");
                       t.Press("Home/createOrJoin/Dialog/Choose/Play0");
                       // A failed ASSERT leaves this function alone; the test body goes on to
                       // count the shows.
                       ASSERT_TRUE(t.runner.AdvanceUntil([&] { return t.engine.sceneName() == "Game"; }, 2));
                       // Once the first card has lifted the waiting cover, as a player leaves.
                       ASSERT_TRUE(t.runner.AdvanceUntil(
                           [&] { return !t.engine.FindPath("GameScreen/WaitingScreen")->activeSelf(); }, 20));
                       t.Press("GameScreen/Table/Header/Quit");
                       t.Press("GameScreen/QuitGame/Dialog/Yes");
                       ASSERT_TRUE(t.runner.AdvanceUntil([&] { return t.engine.sceneName() == "Home"; }, 2));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Morvane::testing
