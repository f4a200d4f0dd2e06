// The backup network's own adverts from the app's assets: loading, showing, watching and skipping.
#include "platform/services/offline_ad_network.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"
#include "platform/services/advert_view.h"
#include "platform/services/assets.h"
#include "platform/ui/event_system.h"
#include "platform/ui/text.h"

namespace engine {
namespace {

// Notes every callback as "Ready video", "Finish rewardedVideo 1" and so on.
struct RecordingListener : BackupAdListener {
    void OnBackupAdsReady(const std::string& id) override { heard.push_back("Ready " + id); }
    void OnBackupAdsDidError(const std::string& message) override { heard.push_back("Error " + message); }
    void OnBackupAdsDidStart(const std::string& id) override { heard.push_back("Start " + id); }
    void OnBackupAdsDidFinish(const std::string& id, ShowResult result) override {
        // The result is noted as its number: these tests expect 2 for a video watched to its end,
        // 1 for a skipped one and 0 for one that could not be shown.
        heard.push_back("Finish " + id + " " + std::to_string(int(result)));
    }
    std::vector<std::string> heard;
};

class OfflineAdNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        events = &EventSystem::Install(engine);
        // The network takes its pictures from the engine's Assets service, so one has to be in
        // place before the first Load().
        engine.SetService<Assets>(std::make_shared<Assets>());
        network.Initialize("velmora-desktop", false);
        network.AddListener(&listener);
    }
    // The listener is declared after the network and so is destroyed before it; taking it off here
    // keeps the network from holding a dead pointer.
    void TearDown() override { network.RemoveListener(&listener); }

    // Loads a placement and waits the frame its answer takes.
    void Ready(const std::string& id) {
        network.Load(id);
        runner.Frame(0);
        // A failed ASSERT leaves only this helper, not the test that called it, and what was heard
        // is then not cleared.
        ASSERT_TRUE(network.IsReady(id));
        listener.heard.clear();
    }

    Engine engine;
    HeadlessRunner runner{engine, 0.25};
    EventSystem* events = nullptr;
    OfflineAdNetwork network{engine};
    RecordingListener listener;
};

TEST_F(OfflineAdNetworkTest, BothPlacementsAreAmongTheAppsAssets) {
    Assets assets;
    for (const auto& [id, placement] : OfflineAdNetwork::Placements())
        EXPECT_TRUE(assets.Exists(OfflineAdNetwork::PicturePath(id))) << id;
    EXPECT_EQ(OfflineAdNetwork::Placements().size(), 2u);
    // The other tests lean on these two flags: "video" is held by the gap between interstitials,
    // "rewardedVideo" by the hourly count.
    EXPECT_FALSE(OfflineAdNetwork::Placements().at("video").rewarded);
    EXPECT_TRUE(OfflineAdNetwork::Placements().at("rewardedVideo").rewarded);
}

TEST_F(OfflineAdNetworkTest, APlacementIsReadyOnTheFrameAfterItsLoad) {
    network.Load("video");
    EXPECT_FALSE(network.IsReady("video"));
    EXPECT_TRUE(listener.heard.empty()) << "never inside the call";
    runner.Frame(0);
    EXPECT_TRUE(network.IsReady("video"));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Ready video"});
}

TEST_F(OfflineAdNetworkTest, AnUnknownPlacementIsAnError) {
    // An unknown id is answered like a known one, on the next frame and with a single callback.
    network.Load("banner");
    runner.Frame(0);
    EXPECT_FALSE(network.IsReady("banner"));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Error No placement \"banner\""});
}

TEST_F(OfflineAdNetworkTest, APictureMissingFromAnotherAssetFolderIsAnError) {
    // This load has to succeed first, so that the network has already found the picture once when
    // the folder is changed under it.
    Ready("video");
    // The picture is looked up once per folder: a folder put in its place is looked at anew.
    const auto empty = std::filesystem::temp_directory_path() / "velmora_no_adverts";
    std::filesystem::create_directories(empty);
    engine.SetService<Assets>(std::make_shared<Assets>(empty.string()));
    network.Load("video");
    runner.Frame(0);
    EXPECT_EQ(listener.heard,
              std::vector<std::string>{"Error The advert of \"video\" is missing from the app's assets"});
}

TEST_F(OfflineAdNetworkTest, AWatchedVideoFinishesAfterItsLengthAndMustBeLoadedAgain) {
    Ready("rewardedVideo");
    network.Show("rewardedVideo");
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Start rewardedVideo"});
    // Show() uses up the load at once, not when the video ends.
    EXPECT_FALSE(network.IsReady("rewardedVideo"));
    const double length = OfflineAdNetwork::Placements().at("rewardedVideo").seconds;
    // Stops a tenth of a second before the end, which is the video's length plus the linger, so
    // only the start has been heard. The 0.2 below then carries it a tenth past.
    runner.Advance(length + AdvertView::kRewardLinger - 0.1);
    EXPECT_EQ(listener.heard.size(), 1u);
    runner.Advance(0.2);
    EXPECT_EQ(listener.heard.back(), "Finish rewardedVideo 2");
}

TEST_F(OfflineAdNetworkTest, ASkippedVideoEndsAsSkipped) {
    Ready("rewardedVideo");
    network.Show("rewardedVideo");
    runner.Advance(4);
    std::string why;
    GameObject* skip = engine.FindPath("Advert/Close");
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->Find("Text")->GetComponent<Text>()->text, "Skip");
    ASSERT_TRUE(events->Click(skip, &why)) << why;
    // Long enough for a video that was still running to report its end too; the skip must stay the
    // only finish.
    runner.Advance(30);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"Start rewardedVideo", "Finish rewardedVideo 1"}));
}

TEST_F(OfflineAdNetworkTest, ShowingAPlacementThatIsNotReadyFails) {
    network.Show("video");
    runner.Frame(0);
    // A refused show still sends a finish after its error, so a caller that waits for the finish
    // is not left hanging.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"Error \"video\" is not ready", "Finish video 0"}));
    EXPECT_FALSE(AdvertView::Showing(engine));
}

// Shows `id` and lets it run to its end.
void WatchToTheEnd(OfflineAdNetwork& network, HeadlessRunner& runner, const std::string& id) {
    network.Show(id);
    // The half second on top puts the finish safely behind us. The start and finish stay in the
    // listener, so callers clear it before they compare.
    runner.Advance(OfflineAdNetwork::Placements().at(id).seconds + AdvertView::kRewardLinger + 0.5);
}

TEST_F(OfflineAdNetworkTest, FiveRewardedVideosAnHourAndThenNoFillUntilTheFirstIsAnHourOld) {
    // Read before the first video starts: the hour is counted from that start, not from its end.
    const double first = engine.unscaledTime;
    for (int video = 1; video <= 5; ++video) {
        SCOPED_TRACE("video " + std::to_string(video));
        Ready("rewardedVideo");
        WatchToTheEnd(network, runner, "rewardedVideo");
    }
    // Ready() cleared the earlier videos' callbacks, but the fifth one's start and finish are
    // still there.
    listener.heard.clear();
    network.Load("rewardedVideo");
    runner.Frame(0);
    EXPECT_FALSE(network.IsReady("rewardedVideo"));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Error No fill: 5 rewarded videos in the last hour"});

    // The wait it names runs to the moment the first video is an hour old.
    ASSERT_TRUE(network.SecondsUntilFill("rewardedVideo"));
    EXPECT_NEAR(*network.SecondsUntilFill("rewardedVideo"), first + 3600 - engine.unscaledTime, 1e-9);
    EXPECT_EQ(network.SecondsUntilFill("video"), 0.0) << "the interstitial is not held";

    // Moves the clock to first + 3599, one second short of the hour.
    runner.Advance(first + 3600 - engine.unscaledTime - 1);
    EXPECT_NEAR(*network.SecondsUntilFill("rewardedVideo"), 1, 1e-9);
    network.Load("rewardedVideo");
    runner.Frame(0);
    EXPECT_FALSE(network.IsReady("rewardedVideo")) << "the first is not an hour old yet";
    // Now at first + 3600.5. The load refused in between must not have pushed the wait back.
    runner.Advance(1.5);
    EXPECT_EQ(network.SecondsUntilFill("rewardedVideo"), 0.0);
    Ready("rewardedVideo");
    // An unknown placement gives no value at all, which keeps it apart from the 0 of one that can
    // be filled now.
    EXPECT_EQ(network.SecondsUntilFill("nothing"), std::nullopt);
}

TEST_F(OfflineAdNetworkTest, AnInterstitialIsNotLoadedWithinThreeMinutesOfTheLastOne) {
    Ready("video");
    // The gap is measured from here, just before the show, so the time spent watching counts
    // towards the 180 seconds.
    const double shown = engine.unscaledTime;
    WatchToTheEnd(network, runner, "video");
    listener.heard.clear();
    network.Load("video");
    runner.Frame(0);
    EXPECT_FALSE(network.IsReady("video"));
    EXPECT_EQ(listener.heard,
              std::vector<std::string>{"Error No fill: an interstitial less than 180 seconds ago"});
    EXPECT_NEAR(*network.SecondsUntilFill("video"), shown + 180 - engine.unscaledTime, 1e-9);
    runner.Advance(shown + 180 - engine.unscaledTime + 0.5);
    EXPECT_EQ(network.SecondsUntilFill("video"), 0.0);
    Ready("video");
}

TEST_F(OfflineAdNetworkTest, TheOperatorSetsTheFillAndZeroLiftsIt) {
    const struct {
        const char* name;
        // First the rewarded videos allowed in an hour, then the seconds between interstitials; a
        // zero in either place lifts that limit.
        OfflineAdNetwork::Fill fill;
        // Eight without a cap goes beyond the five at which the fixture's network stops, so a zero
        // taken for the default would fail.
        int videos;       // served in a row
        bool thenServes;  // and one more
    } cases[] = {
        {"two an hour", {2, 180}, 2, false},
        {"no cap", {0, 0}, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineAdNetwork own(engine, c.fill);
        RecordingListener heard;
        own.AddListener(&heard);
        for (int video = 0; video < c.videos; ++video) {
            own.Load("rewardedVideo");
            runner.Frame(0);
            ASSERT_TRUE(own.IsReady("rewardedVideo")) << "video " << video + 1;
            WatchToTheEnd(own, runner, "rewardedVideo");
            own.Load("video");
            runner.Frame(0);
            ASSERT_TRUE(own.IsReady("video")) << "an interstitial each time with no gap";
            // With a gap set, the interstitial is loaded but never shown, so the gap never starts
            // and the next round can load it again. With no gap it is shown every round, and a gap
            // still in force would fail the next load.
            if (c.fill.interstitialGapSeconds == 0) WatchToTheEnd(own, runner, "video");
        }
        own.Load("rewardedVideo");
        runner.Frame(0);
        // With {2, 180} this is the third rewarded video and is refused; with {0, 0} it is the
        // ninth and is served.
        EXPECT_EQ(own.IsReady("rewardedVideo"), c.thenServes);
        // The listener goes out of scope before its network at the end of each round, so it is
        // taken off first.
        own.RemoveListener(&heard);
    }
}

}  // namespace
}  // namespace engine
