// The advert manager on faked networks: what it loads at the start, which network each show goes to,
// the app-open advert over several runs, and the coins of watched videos.
#include "profile/ads_manager.h"

#include <thread>

#include "profile/fake_adverts.h"
#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {

using engine::ShowResult;

// Many tests here go in two steps: a fake network reports an event, then Frame() lets the manager
// act on it. Rewards and the requests after a closed main advert wait for that frame; the reload
// after a backup interstitial doesn't.
class AdsManagerTest : public ProfileTest {
protected:
    // A run of the app with the manager on both fake networks, started.
    AdsManager& Start(Stored stored = {}) {
        // Fresh fakes start their counters at zero, and they are installed before the manager
        // exists so that its first frame finds both networks. Each call replaces `adverts` and
        // `manager`, so a test that starts several runs takes the returned reference anew.
        adverts = FakeAdverts{};
        Launch(std::move(stored));
        adverts.Install(run->engine);
        manager = CreateAdsManager(run->engine);
        run->runner.Frame(0);
        return *manager;
    }
    void Frame() { run->runner.Frame(0.02); }
    int32_t Coins() const { return run->Profile().coins(); }
    // Checks each entry's action and type on the way and returns the amounts as stored, as text,
    // so one comparison covers both how many payments there were and what they were.
    std::vector<std::string> FreeVideoEntries() const {
        std::vector<std::string> coins;
        for (const CoinHistory& entry : run->Profile().coinHistory) {
            EXPECT_EQ(entry.action, Actions::FreeVideo);
            EXPECT_EQ(entry.type, "Credit");
            coins.push_back(entry.coins);
        }
        return coins;
    }

    FakeAdverts adverts;
    AdsManager* manager = nullptr;
};

TEST_F(AdsManagerTest, StartsOneAdvertOfEachKindLoadingOnBothNetworks) {
    // The unit ids are compared with those of a default AppConfig, so the launched app has to run
    // with the default settings.
    AppConfig settings;
    AdsManager& ads = Start();
    ASSERT_NE(adverts.main->interstitial(), nullptr);
    ASSERT_NE(adverts.main->rewarded(), nullptr);
    EXPECT_EQ(adverts.main->interstitial()->unitId, settings.adInterstitialUnitId);
    EXPECT_EQ(adverts.main->rewarded()->unitId, settings.adRewardedUnitId);
    EXPECT_EQ(adverts.main->interstitial()->loads, 1);
    EXPECT_EQ(adverts.main->rewarded()->loads, 1);
    EXPECT_NE(ads.interstitial_request, nullptr);
    EXPECT_NE(ads.rewarded_request, nullptr);
    EXPECT_EQ(adverts.backup->calls,
              std::vector<std::string>{"Initialize " + settings.adBackupGameId + " live"});
    EXPECT_EQ(adverts.backup->loads, (std::vector<std::string>{"video", "rewardedVideo"}));
    EXPECT_EQ(adverts.backup->listeners, std::vector<engine::BackupAdListener*>{&ads});
    EXPECT_EQ(AdsManager::Instance, &ads);
}

TEST_F(AdsManagerTest, ASecondManagerRemovesItselfAndTheFirstKeepsItsState) {
    AdsManager& first = Start();
    // Gives the first manager state to lose: without this call the check of `isAppOpened` below
    // could not hold.
    first._ShowAds();
    CreateAdsManager(run->engine);
    Frame();
    EXPECT_EQ(AdsManager::Instance, &first);
    EXPECT_TRUE(first.isAppOpened);
    EXPECT_EQ(run->engine.FindAll("AdsManager").size(), 1u);
    EXPECT_EQ(adverts.main->interstitialsCreated, 1) << "the newcomer requested nothing";
}

// ---- The app-open advert over runs ----

struct AppOpenCase {
    // Becomes the test's name suffix as well as its printed form, so it has to be unique in the
    // list and made of letters, digits or underscores.
    const char* name;
    bool mainReady;  // which network has the interstitial ready; the other has none
};

void PrintTo(const AppOpenCase& c, std::ostream* os) {
    *os << c.name;
}

class AppOpenTest : public AdsManagerTest, public ::testing::WithParamInterface<AppOpenCase> {};

// Each round is one run of the app, with the preferences of the round before. `_ShowAds()` is
// called three times in a run yet the stored count goes up by one: in run 4 it becomes 4 and
// nothing shows, in run 5 it becomes 5 and a single advert shows. The rounds go on to 7, past the
// point where adverts begin.
TEST_P(AppOpenTest, RunsOneToFourShowNoneAndEveryLaterRunOneOnItsFirstHomeScreen) {
    Stored stored;
    for (int runNumber = 1; runNumber <= 7; ++runNumber) {
        AdsManager& ads = Start(stored);
        if (GetParam().mainReady)
            adverts.main->interstitial()->FinishLoading();
        else
            adverts.backup->MakeReady("video");
        for (int home = 0; home < 3; ++home) ads._ShowAds();  // home reached three times in the run

        EXPECT_EQ(adverts.Shown(), runNumber >= 5 ? 1 : 0) << "run " << runNumber;
        EXPECT_EQ(run->prefs->GetInt(AdsManager::kAppOpenKey), runNumber) << "run " << runNumber;
        EXPECT_TRUE(ads.isAppOpened);
        // What is committed here is what the next round's Start() gets; without the save the new
        // count would be lost, since `_ShowAds()` doesn't commit it.
        run->prefs->Save();  // the app's exit
        stored = run->Committed();
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, AppOpenTest,
                         ::testing::Values(AppOpenCase{"MainNetworkReady", true},
                                           AppOpenCase{"BackupNetworkReady", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reaching home raises the count from 2 to 3, but the number of commits stays the same, so
// something else has to save for the count to outlast the run.
TEST_F(AdsManagerTest, TheAppOpenCountIsLeftForTheStoresNextSave) {
    AdsManager& ads = Start({{"AppOpen", 2}});
    const size_t commits = run->prefs->commits.size();
    ads._ShowAds();
    EXPECT_EQ(run->prefs->commits.size(), commits);
    EXPECT_EQ(run->prefs->GetInt("AppOpen"), 3);
}

// ---- Which network shows ----

TEST_F(AdsManagerTest, AnInterstitialComesFromTheMainNetworkWhileOneIsLoaded) {
    AdsManager& ads = Start();
    adverts.main->interstitial()->FinishLoading();
    adverts.backup->MakeReady("video");
    ads.ShowInterstitial();
    EXPECT_EQ(adverts.main->interstitial()->shows, 1);
    EXPECT_TRUE(adverts.backup->shows.empty());
}

// Start() made the first interstitial, so a count of 2 means one new request. The main network is
// asked again even though the backup had an advert to show.
TEST_F(AdsManagerTest, WithoutAMainInterstitialTheBackupShowsAndTheMainOneIsRequestedAgain) {
    AdsManager& ads = Start();
    adverts.backup->MakeReady("video");
    ads.ShowInterstitial();
    EXPECT_EQ(adverts.backup->shows, std::vector<std::string>{"video"});
    EXPECT_EQ(adverts.main->interstitialsCreated, 2);
    EXPECT_EQ(adverts.main->interstitial()->loads, 1);
}

TEST_F(AdsManagerTest, WithNoInterstitialReadyNothingShowsAndBothNetworksAreAskedToLoad) {
    AdsManager& ads = Start();
    // Drops the loads asked for in Start(), leaving those caused by the show request.
    adverts.backup->loads.clear();
    ads.ShowInterstitial();
    EXPECT_EQ(adverts.Shown(), 0);
    EXPECT_EQ(adverts.main->interstitialsCreated, 2);
    EXPECT_EQ(adverts.backup->loads, std::vector<std::string>{"video"});
}

// A ready main video ends the search: the backup is neither shown nor asked to load, and showing
// the video doesn't yet request its successor, which comes after it closes.
TEST_F(AdsManagerTest, ALoadedMainRewardedVideoShowsWithoutTouchingTheBackupNetwork) {
    AdsManager& ads = Start();
    adverts.main->rewarded()->FinishLoading();
    adverts.backup->MakeReady("rewardedVideo");
    adverts.backup->loads.clear();
    EXPECT_TRUE(ads.ShowRewardVideo());
    EXPECT_EQ(adverts.main->rewarded()->shows, 1);
    EXPECT_TRUE(adverts.backup->shows.empty());
    EXPECT_TRUE(adverts.backup->loads.empty());
    EXPECT_EQ(adverts.main->rewardedCreated, 1);
}

TEST_F(AdsManagerTest, WithoutAMainRewardedVideoTheBackupOneShows) {
    AdsManager& ads = Start();
    adverts.backup->MakeReady("rewardedVideo");
    EXPECT_TRUE(ads.ShowRewardVideo());
    EXPECT_EQ(adverts.backup->shows, std::vector<std::string>{"rewardedVideo"});
    EXPECT_EQ(adverts.main->rewardedCreated, 2) << "a fresh main request";
}

// The false answer is how a caller learns that no video will play; the loads started here are for
// a later request.
TEST_F(AdsManagerTest, WithNoRewardedVideoReadyTheAnswerIsNoAndBothNetworksLoadOne) {
    AdsManager& ads = Start();
    adverts.backup->loads.clear();
    EXPECT_FALSE(ads.ShowRewardVideo());
    EXPECT_EQ(adverts.Shown(), 0);
    EXPECT_EQ(adverts.main->rewardedCreated, 2);
    EXPECT_EQ(adverts.main->rewarded()->loads, 1);
    EXPECT_EQ(adverts.backup->loads, std::vector<std::string>{"rewardedVideo"});
}

TEST_F(AdsManagerTest, AFailedMainLoadIsNotRetriedUntilTheNextShowRequest) {
    AdsManager& ads = Start();
    adverts.main->interstitial()->FailLoading("No fill");
    adverts.main->rewarded()->FailLoading("Timed out");
    // A minute of virtual time goes by without a new request, so nothing retries on a timer within
    // it.
    run->runner.Advance(60);
    EXPECT_EQ(adverts.main->interstitialsCreated, 1);
    EXPECT_EQ(adverts.main->rewardedCreated, 1);
    EXPECT_TRUE(LogHas("HandleFailedToReceiveAd event received with message: No fill"));
    EXPECT_TRUE(LogHas("HandleRewardedAdFailedToLoad event received with message: Timed out"));
    ads.ShowInterstitial();
    EXPECT_EQ(adverts.main->interstitialsCreated, 2);
}

// When the next rewarded video is expected: now while one is ready, else the soonest wait a network
// named, and none while neither names one (or the one named has run out with nothing loaded).
TEST_F(AdsManagerTest, TheNextRewardedVideoIsExpectedWhenTheSoonerNetworkSaid) {
    const struct {
        const char* name;
        bool mainLoaded, backupReady;
        // An empty value means no time is known, while an expected 0 means a video can be shown
        // now. The last case keeps these apart: a wait of 0 with nothing loaded gives an empty
        // answer, not 0.
        std::optional<double> mainWait, backupWait, expected;
    } cases[] = {
        {"nothing said", false, false, std::nullopt, std::nullopt, std::nullopt},
        {"a main video ready", true, false, 300.0, 600.0, 0.0},
        {"a backup video ready", false, true, 300.0, std::nullopt, 0.0},
        {"the backup's wait", false, false, std::nullopt, 720.0, 720.0},
        {"the main's wait", false, false, 90.0, std::nullopt, 90.0},
        {"the sooner of two", false, false, 900.0, 120.0, 120.0},
        {"a wait run out", false, false, 0.0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new start for each case keeps the ready flags and waits of the last one from carrying
        // over.
        AdsManager& ads = Start();
        adverts.main->rewarded()->loaded = c.mainLoaded;
        adverts.main->rewarded()->untilFill = c.mainWait;
        if (c.backupReady) adverts.backup->ready.insert(ads.rewardAdUnitId_Backup);
        // The wait is entered only when the case names one, so a missing entry stands for a
        // network that said nothing.
        if (c.backupWait) adverts.backup->untilFill[ads.rewardAdUnitId_Backup] = *c.backupWait;
        EXPECT_EQ(ads.RewardVideoIn(), c.expected);
    }
}

// ---- Closing, and asking for the next advert ----

TEST_F(AdsManagerTest, AClosedMainAdvertIsReplacedByAFreshOneLoading) {
    AdsManager& ads = Start();
    adverts.main->interstitial()->FinishLoading();
    adverts.main->rewarded()->FinishLoading();
    ads.ShowInterstitial();
    ASSERT_TRUE(ads.ShowRewardVideo());
    adverts.main->interstitial()->Close();
    adverts.main->rewarded()->Close();  // before any reward was earned
    Frame();
    EXPECT_EQ(adverts.main->interstitialsCreated, 2);
    EXPECT_EQ(adverts.main->rewardedCreated, 2);
    EXPECT_EQ(adverts.main->interstitial()->loads, 1);
    EXPECT_EQ(adverts.main->rewarded()->loads, 1);
    EXPECT_EQ(adverts.main->interstitials.size(), 1u) << "the closed one is released";
    EXPECT_EQ(Coins(), 15000) << "closed early: nothing paid";
    EXPECT_TRUE(FreeVideoEntries().empty());
}

TEST_F(AdsManagerTest, AnAdvertClosedOnAnotherThreadAsksForTheNextOneInTheFrameLoop) {
    Start();
    adverts.main->rewarded()->FinishLoading();
    // Joined at once, so the checks below don't race with the closing thread. The close handler
    // leaves the request to the next frame, which runs on the test's own thread.
    std::thread([&] { adverts.main->rewarded()->Close(); }).join();
    EXPECT_EQ(adverts.main->rewardedCreated, 1) << "nothing requested off the frame loop";
    Frame();
    EXPECT_EQ(adverts.main->rewardedCreated, 2);
}

// ---- Rewards ----

struct RewardCase {
    const char* name;
    double amount;
    int32_t credited;
};

void PrintTo(const RewardCase& c, std::ostream* os) {
    *os << c.name;
}

class RewardTest : public AdsManagerTest, public ::testing::WithParamInterface<RewardCase> {};

// Halves go to the even neighbour: 2.5 pays 2, 3.5 pays 4 and 0.5 pays 0, while 2.51 pays 3. A
// payment of 0, also the result for -20, still writes its ledger entry, "0".
TEST_P(RewardTest, AMainNetworkRewardIsCreditedAsWholeCoinsWithOneLedgerEntry) {
    AdsManager& ads = Start();
    adverts.main->rewarded()->FinishLoading();
    ASSERT_TRUE(ads.ShowRewardVideo());
    adverts.main->rewarded()->EarnReward("coins", GetParam().amount);
    EXPECT_EQ(Coins(), 15000) << "the handler never touches the profile";
    Frame();
    EXPECT_EQ(Coins(), 15000 + GetParam().credited);
    EXPECT_EQ(FreeVideoEntries(), std::vector<std::string>{std::to_string(GetParam().credited)});
    EXPECT_TRUE(run->BalanceCommittedWithItsLedgerEntry());
    // The pending reward has to be cleared once paid, or this second frame would pay it again.
    Frame();
    EXPECT_EQ(Coins(), 15000 + GetParam().credited) << "credited once";
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, RewardTest,
    ::testing::Values(RewardCase{"Ten", 10, 10}, RewardCase{"TwoAndAHalfToEvenTwo", 2.5, 2},
                      RewardCase{"ThreeAndAHalfToEvenFour", 3.5, 4}, RewardCase{"AHalfToZero", 0.5, 0},
                      RewardCase{"JustAboveAHalf", 2.51, 3}, RewardCase{"NegativePaysNothing", -20, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The log carries the amount as the network gave it, not the rounded 2 that would be credited.
TEST_F(AdsManagerTest, TheRewardLogLineNamesTheAmountAndType) {
    Start();
    adverts.main->rewarded()->EarnReward("coins", 2.5);
    EXPECT_TRUE(LogHas("HandleRewardedAdRewarded event received for 2.5 coins"));
}

// Rewards that arrive before a frame don't add up: two of 10 pay 10 and write one entry, and the
// second Frame() shows that none is left waiting. One of them comes from another thread, joined so
// that both are in before the first frame.
TEST_F(AdsManagerTest, TwoRewardsEarnedBeforeTheNextFrameAreCreditedOnce) {
    Start();
    adverts.main->rewarded()->EarnReward("coins", 10);
    std::thread([&] { adverts.main->rewarded()->EarnReward("coins", 10); }).join();
    Frame();
    Frame();
    EXPECT_EQ(Coins(), 15010);
    EXPECT_EQ(FreeVideoEntries(), std::vector<std::string>{"10"});
}

// With no main reward so far a backup video pays the default 1000, giving 16000. The main reward
// of 50 is paid itself and remembered, so the next backup video pays 50 too, for 16100 in the end.
TEST_F(AdsManagerTest, AWatchedBackupVideoPaysTheLastMainRewardOrTheDefault) {
    AdsManager& ads = Start();
    adverts.backup->MakeReady("rewardedVideo");
    adverts.backup->loads.clear();
    ASSERT_TRUE(ads.ShowRewardVideo());
    adverts.backup->Finish("rewardedVideo", ShowResult::Finished);
    Frame();
    EXPECT_EQ(Coins(), 16000);
    EXPECT_EQ(adverts.backup->loads, std::vector<std::string>{"rewardedVideo"}) << "the next one loads";

    adverts.main->rewarded()->EarnReward("coins", 50);
    Frame();
    adverts.backup->MakeReady("rewardedVideo");
    ASSERT_TRUE(ads.ShowRewardVideo());
    adverts.backup->Finish("rewardedVideo", ShowResult::Finished);
    Frame();
    EXPECT_EQ(Coins(), 16000 + 50 + 50);
    EXPECT_EQ(FreeVideoEntries(), (std::vector<std::string>{"1000", "50", "50"}));
}

struct UnpaidCase {
    const char* name;
    ShowResult result;
    // Whether this end logs the failure warning; a skip is the viewer's choice and doesn't.
    bool warned;
};

void PrintTo(const UnpaidCase& c, std::ostream* os) {
    *os << c.name;
}

class UnpaidBackupTest : public AdsManagerTest, public ::testing::WithParamInterface<UnpaidCase> {};

// Unlike a finished video, a skipped or failed one starts no load. The next load waits until
// ShowRewardVideo() finds nothing ready, answers false and asks for one.
TEST_P(UnpaidBackupTest, PaysNothingAndLoadsNothingUntilTheNextRequestFindsNothingReady) {
    AdsManager& ads = Start();
    adverts.backup->MakeReady("rewardedVideo");
    adverts.backup->loads.clear();
    ASSERT_TRUE(ads.ShowRewardVideo());
    adverts.backup->Finish("rewardedVideo", GetParam().result);
    Frame();
    EXPECT_EQ(Coins(), 15000);
    EXPECT_TRUE(FreeVideoEntries().empty());
    EXPECT_TRUE(adverts.backup->loads.empty());
    EXPECT_EQ(LogHas(AdsManager::kBackupFailedWarning), GetParam().warned);

    EXPECT_FALSE(ads.ShowRewardVideo());
    EXPECT_EQ(adverts.backup->loads, std::vector<std::string>{"rewardedVideo"});
}

INSTANTIATE_TEST_SUITE_P(Ends, UnpaidBackupTest,
                         ::testing::Values(UnpaidCase{"Skipped", ShowResult::Skipped, false},
                                           UnpaidCase{"Failed", ShowResult::Failed, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsManagerTest, TheBackupInterstitialLoadsAgainHoweverItEnded) {
    Start();
    for (ShowResult result : {ShowResult::Finished, ShowResult::Skipped, ShowResult::Failed}) {
        adverts.backup->loads.clear();
        adverts.backup->Finish("video", result);
        // Checked without a frame in between: the manager asks for the next interstitial within
        // the callback itself.
        EXPECT_EQ(adverts.backup->loads, std::vector<std::string>{"video"}) << int(result);
    }
    adverts.backup->loads.clear();
    // A placement the manager doesn't know causes no load and no payment, even when it finished.
    adverts.backup->Finish("somethingElse", ShowResult::Finished);
    Frame();
    EXPECT_TRUE(adverts.backup->loads.empty());
    EXPECT_EQ(Coins(), 15000);
}

// ---- Log lines ----

TEST_F(AdsManagerTest, EachHandlerWritesItsOwnLine) {
    AdsManager& ads = Start();
    // Drops what Start() may have logged, so that the lines found below come from the direct
    // handler calls.
    engine::Log::ClearCaptured();
    ads.HandleOnAdLoaded();
    ads.HandleOnAdOpened();
    ads.HandleOnAdLeavingApplication();
    ads.HandleRewardedAdLoaded();
    ads.HandleRewardedAdOpening();
    ads.HandleRewardedAdFailedToShow("busy");
    ads.OnBackupAdsReady("video");
    ads.OnBackupAdsDidStart("rewardedVideo");
    ads.OnBackupAdsDidError("offline");
    for (const char* line :
         {"HandleAdLoaded event received", "HandleAdOpened event received",
          "HandleAdLeavingApplication event received", "HandleRewardedAdLoaded event received",
          "HandleRewardedAdOpening event received",
          "HandleRewardedAdFailedToShow event received with message: busy", "OnBackupAdsReady : video",
          "OnBackupAdsDidStart : rewardedVideo", "OnBackupAdsDidError : offline"})
        EXPECT_TRUE(LogHas(line)) << line;
}

}  // namespace
}  // namespace Morvane::testing
