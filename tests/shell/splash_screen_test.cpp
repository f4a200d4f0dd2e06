/*
 * Checks what the splash does between launch and the next scene: how long it stays, which scene
 * the stored login number leads to, and how its bar and label start and change.
 */
#include "shell/splash_screen.h"

#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

struct LaunchCase {
    const char* name;
    int login;
    const char* scene;
};

void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << c.name;
}

class SplashScreenTest : public ShellTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(SplashScreenTest, TheStoredLoginKindPicksTheFirstScreenAfterTheSplash) {
    Stored stored = ReturningGuest();
    // Only the login number varies; name, balance and id stay those of a returning guest, so they
    // can't explain a different scene.
    stored["login"] = GetParam().login;
    Launch(stored);
    EXPECT_TRUE(engine.input.neverSleep);
    // Stops 0.01 seconds short of the wait, so leaving early fails here and leaving late fails at
    // the limit below.
    runner.Advance(SplashScreen::kWaitSeconds - 0.01);
    EXPECT_EQ(engine.sceneName(), "Splash") << "the splash stays its second";
    EXPECT_TRUE(Reaches(GetParam().scene, 0.5));
}

// Only 0 leads to the login screen; each signed-in kind goes straight home.
INSTANTIATE_TEST_SUITE_P(Kinds, SplashScreenTest,
                         ::testing::Values(LaunchCase{"SignedOut", 0, "Login"},
                                           LaunchCase{"Guest", 1, "Home"}, LaunchCase{"Google", 2, "Home"},
                                           LaunchCase{"Facebook", 3, "Home"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, TheSplashBarAndPercentageFollowTheLoad) {
    Launch();
    GameObject* bar = At("Splash/Bar/Fill");
    ASSERT_NE(bar, nullptr);
    auto* fill = bar->GetComponent<engine::Image>();
    EXPECT_FLOAT_EQ(fill->fillAmount, 0);
    std::vector<std::string> labels;
    runner.AdvanceUntil(
        [&] {
            // The label vanishes with the splash scene, which ends the run before TextAt could
            // return its placeholder.
            if (!At("Splash/Percent")) return true;
            std::string t = TextAt("Splash/Percent");
            // Keeps a text only when it changes, so two entries prove that the label moved.
            if (labels.empty() || labels.back() != t) labels.push_back(t);
            return false;
        },
        3);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front(), "Loading... 00%");
    for (const auto& l : labels) EXPECT_TRUE(l.starts_with("Loading... ")) << l;
    EXPECT_EQ(engine.sceneName(), "Login");
}

}  // namespace
}  // namespace Morvane::testing
