// The Facebook device login's panel over the login screen, at the two display shapes the game is laid
// out for, for people to look at.
#include "platform/desktop/offscreen_renderer.h"
#include "profile/screenshot_file.h"
#include "shell/device_login_panel.h"
#include "shell/social_clients_fixture.h"

namespace Morvane::testing {
namespace {

struct Display {
    int width, height;
};

void PrintTo(const Display& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class DeviceLoginScreenshots : public SocialClientsTest, public ::testing::WithParamInterface<Display> {};

TEST_P(DeviceLoginScreenshots, TheCodePanel) {
    const auto [width, height] = GetParam();
    engine.input.screenWidth = width;
    engine.input.screenHeight = height;
    engine::OffscreenRenderer renderer(width, height);
    if (!renderer.ok()) GTEST_SKIP() << renderer.error();
    Configure(false, true);
    OpenLogin();
    StartFacebookLogin();
    ASSERT_TRUE(Shown(std::string(DeviceLoginPanel::kRootName) + "/deviceLogin"));
    SaveScreenshot(renderer, engine, "device_login", width, height);
}

INSTANTIATE_TEST_SUITE_P(Displays, DeviceLoginScreenshots,
                         ::testing::Values(Display{1280, 720}, Display{2340, 1080}), [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Morvane::testing
