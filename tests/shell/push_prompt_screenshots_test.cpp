// The notification prompt as a player first meets it, over the home screen, at the two display shapes.
#include "platform/desktop/offscreen_renderer.h"
#include "platform/services/push_prompt.h"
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

class PushPromptScreenshots : public ShellTest, public ::testing::WithParamInterface<Display> {};

TEST_P(PushPromptScreenshots, ThePromptOverTheHomeScreen) {
    engine.input.screenWidth = GetParam().width;
    engine.input.screenHeight = GetParam().height;
    engine::OffscreenRenderer renderer(GetParam().width, GetParam().height);
    if (!renderer.ok()) GTEST_SKIP() << renderer.error();
    LaunchHome();
    std::optional<bool> answer;
    engine::ShowPushPrompt(engine, "Velmora", [&](bool allowed) { answer = allowed; });
    runner.Advance(0.5);
    SaveScreenshot(renderer, engine, "push_prompt", GetParam().width, GetParam().height);
    // The home screen under it takes no press until the player answers.
    EXPECT_FALSE(events->Click(At("Home/Header/OpenSettings")));
    Press("PushPrompt/Dialog/Allow");
    EXPECT_EQ(answer, true);
    EXPECT_EQ(At("PushPrompt"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Displays, PushPromptScreenshots,
                         ::testing::Values(Display{1280, 720}, Display{2340, 1080}),
                         [](const ::testing::TestParamInfo<Display>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Morvane::testing
