// The advert manager with the desktop's main network fetching from a real velmora-server on a loopback
// port: the operator's rewarded unit loads, shows for its length on the virtual clock and pays.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net/curl_web_client.h"
#include "platform/net/served_ad_network.h"
#include "platform/services/advert_view.h"
#include "profile/ads_manager.h"
#include "profile/fake_adverts.h"
#include "profile/profile_fixture.h"
#include "room_server.h"

namespace Morvane::testing {
namespace {

namespace fs = std::filesystem;

// SetUp() starts the server alone, on a thread of its own; a test then calls StartAdverts() to
// launch the app against it and Until() to run frames while answers are on their way.
class AdsManagerServerTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's files, and
        // remove_all() clears what an earlier process with the same id left.
        dir = fs::temp_directory_path() / ("velmora-ads-server-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "ads" / "velmora-rewarded");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the server opens. The tests count on its 6 seconds and 10 coins.
        std::ofstream(dir / "ads" / "velmora-rewarded" / "advert.json")
            << R"({"kind":"rewarded","title":"The new tables are open","seconds":6,"picture":"picture.png",)"
               R"("reward":{"type":"coins","amount":10}})";
        fs::copy_file(engine::Assets().Path("adverts/rewardedVideo.png"),
                      dir / "ads" / "velmora-rewarded" / "picture.png");

        server::ServerConfig config;
        config.listen = "127.0.0.1";
        // Port 0 lets the system pick a free port; StartAdverts() asks the server which one it
        // got.
        config.port = 0;
        config.db = (dir / "accounts.sqlite3").string();
        config.auditLog = "";
        config.logLevel = server::LogLevel::Off;
        config.adsDir = (dir / "ads").string();
        config.adFill = fill;
        server = std::make_unique<server::RoomServer>(config);
        std::string error;
        ASSERT_TRUE(server->Open(error)) << error;
        thread = std::thread([this] { server->Run(); });
    }

    void TearDown() override {
        run.reset();  // the web client goes before the server
        if (server) {
            server->Stop();
            thread.join();
        }
        // The server's database and adverts are in this directory, so it goes after the server's
        // thread has ended.
        fs::remove_all(dir);
        ProfileTest::TearDown();
    }

    // Frames until `done`, for at most 5 s of real time: the answers come over real sockets.
    template <typename F>
    bool Until(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // A frame of zero length handles the answers that have come in without moving the
            // virtual clock, so waiting doesn't use up an advert's seconds.
            run->runner.Frame(0);
            std::this_thread::yield();
        }
        return true;
    }

    // The app's main network on the server, with a backup network that has nothing ready.
    AdsManager* StartAdverts() {
        Launch();
        engine::Engine& engine = run->engine;
        engine.SetService<engine::WebClient>(std::make_shared<engine::CurlWebClient>(engine.mainThread));
        const std::string url = "http://127.0.0.1:" + std::to_string(server->Port());
        engine.SetService<engine::MainAdNetwork>(
            std::make_shared<engine::ServedAdNetwork>(engine, url, "velmora-desktop"));
        engine.SetService<engine::BackupAdNetwork>(backup.backup);
        // The services are in place before the manager is created, and the zero-length frame after
        // it gets the loads going.
        AdsManager* ads = CreateAdsManager(engine);
        run->runner.Frame(0);
        return ads;
    }

    server::AdvertFill fill;
    FakeAdverts backup;
    fs::path dir;
    std::unique_ptr<server::RoomServer> server;
    std::thread thread;
};

TEST_F(AdsManagerServerTest, TheOperatorsRewardedVideoLoadsPlaysToItsEndAndPaysTenCoins) {
    AdsManager* ads = StartAdverts();  // nothing ready on the backup network: only the server can serve
    engine::Engine& engine = run->engine;

    ASSERT_TRUE(Until([&] { return LogHas("HandleRewardedAdLoaded event received"); }));
    EXPECT_TRUE(Until([&] { return LogHas("HandleFailedToReceiveAd event received with message: "); }))
        << "the server has no interstitial unit";
    ASSERT_TRUE(ads->rewardedAd->IsLoaded());
    ASSERT_TRUE(ads->ShowRewardVideo());
    EXPECT_TRUE(engine::AdvertView::Showing(engine));
    EXPECT_TRUE(backup.backup->shows.empty());

    const double shownAt = engine.unscaledTime;
    // 5.9 s is just short of the advert's 6 and another 0.2 makes 6.1, so the coins have to arrive
    // within that second step.
    run->runner.Advance(5.9);
    EXPECT_EQ(run->Profile().coins(), 15000) << "not watched to the end yet";
    run->runner.Advance(0.2);
    EXPECT_EQ(run->Profile().coins(), 15010);
    ASSERT_EQ(run->Profile().coinHistory.size(), 1u);
    EXPECT_EQ(run->Profile().coinHistory[0].action, Actions::FreeVideo);
    EXPECT_EQ(run->Profile().coinHistory[0].coins, "10");
    EXPECT_TRUE(LogHas("HandleRewardedAdRewarded event received for 10 coins"));

    run->runner.Advance(engine::AdvertView::kRewardLinger);
    EXPECT_FALSE(engine::AdvertView::Showing(engine));
    EXPECT_GE(engine.unscaledTime - shownAt, 6 + engine::AdvertView::kRewardLinger);
    EXPECT_TRUE(LogHas("HandleRewardedAdClosed event received"));
    // No show was asked for in between: closing the advert is enough to have the next one loaded.
    EXPECT_TRUE(Until([&] { return ads->rewardedAd->IsLoaded(); })) << "the next one loaded from the server";
    EXPECT_EQ(run->Profile().coins(), 15010);
}

class AdsManagerServerFillTest : public AdsManagerServerTest {
protected:
    // googletest calls SetUp() after the constructor, so the server is configured with this limit
    // from the start.
    AdsManagerServerFillTest() { fill.rewardedPerHour = 2; }
};

TEST_F(AdsManagerServerFillTest, TheServerFillsADeviceItsShareOfVideosAnHourAndThenSaysNoFill) {
    AdsManager* ads = StartAdverts();
    engine::Engine& engine = run->engine;
    for (int video = 1; video <= 2; ++video) {
        SCOPED_TRACE("video " + std::to_string(video));
        ASSERT_TRUE(Until([&] { return ads->rewardedAd->IsLoaded(); }));
        ASSERT_TRUE(ads->ShowRewardVideo());
        // Past the advert's 6 seconds and its linger, with half a second to spare, so the advert
        // has closed and the next load can begin.
        run->runner.Advance(6 + engine::AdvertView::kRewardLinger + 0.5);
        ASSERT_FALSE(engine::AdvertView::Showing(engine));
    }
    // Two videos at 10 coins each on top of the starting 15000.
    EXPECT_EQ(run->Profile().coins(), 15020);
    // The load after the second video is this device's third of the hour.
    ASSERT_TRUE(Until([&] {
        return LogHas(
            "HandleRewardedAdFailedToLoad event received with message: No fill: this device has had "
            "2 rewarded videos in the last hour");
    }));
    EXPECT_FALSE(ads->ShowRewardVideo()) << "the watch-video dialog says there is no video";
    EXPECT_EQ(run->Profile().coins(), 15020);
}

}  // namespace
}  // namespace Morvane::testing
