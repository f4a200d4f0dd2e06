// Pictures of the two full-screen adverts over the home screen, drawn by the desktop renderer: the
// interstitial after the settings panel closes and the rewarded video halfway through its countdown.
#include "platform/desktop/offscreen_renderer.h"
#include "platform/desktop/sdl_image_decoder.h"
#include "platform/services/advert_view.h"
#include "platform/services/offline_ad_network.h"
#include "profile/screenshot_file.h"
#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

struct Display {
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Display's namespace.
// Failures then show 1280x720 rather than raw bytes.
void PrintTo(const Display& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

// Uses WithParamInterface and not TestWithParam, because ShellTest already brings in the
// ::testing::Test base.
class AdvertScreenshots : public ShellTest, public ::testing::WithParamInterface<Display> {};

TEST_P(AdvertScreenshots, TheInterstitialAndTheRewardedVideoMidCountdown) {
    engine::OffscreenRenderer renderer(GetParam().width, GetParam().height);
    // A machine that cannot create the renderer skips the test instead of failing it.
    if (!renderer.ok()) GTEST_SKIP() << renderer.error();
    // The shell's screen size must equal the renderer's, and it is set before the home screen
    // launches.
    engine.input.screenWidth = GetParam().width;
    engine.input.screenHeight = GetParam().height;
    engine.SetService<engine::BackupAdNetwork>(std::make_shared<engine::OfflineAdNetwork>(engine));
    LaunchHome();
    // The adverts' pictures as a desktop run decodes them.
    engine::SdlImageDecoder decoder;
    engine.SetService<engine::Assets>(std::make_shared<engine::Assets>("", &decoder));
    runner.Advance(0.5);

    Press("Home/Header/OpenSettings");
    Press("Home/settings/Dialog/CloseSettings");
    ASSERT_TRUE(engine::AdvertView::Showing(engine));
    runner.Advance(1.5);
    SaveScreenshot(renderer, engine, "advert_interstitial", GetParam().width, GetParam().height);
    runner.Advance(5);
    // The interstitial must be gone before the video is opened, or the next check for a showing
    // advert could be met by the wrong one.
    ASSERT_FALSE(engine::AdvertView::Showing(engine));

    Press("Home/Header/Coins/OpenWatchVideo");
    Press("Home/WatchVideo/Dialog/WatchVideo");
    ASSERT_TRUE(engine::AdvertView::Showing(engine));
    runner.Advance(6.5);
    // The shown 9 fits a 15 s countdown rounded up to whole seconds: 15 less 6.5 leaves 8.5.
    EXPECT_EQ(TextAt("Advert/Countdown"), "Reward in 9 s");
    SaveScreenshot(renderer, engine, "advert_rewarded", GetParam().width, GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Displays, AdvertScreenshots,
                         ::testing::Values(Display{1280, 720}, Display{2340, 1080}), [](const auto& info) {
                             // The size becomes the end of the test's name, such as 1280x720, in
                             // place of a bare index.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Morvane::testing
