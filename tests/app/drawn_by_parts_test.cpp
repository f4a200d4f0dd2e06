// The app's own scenes drawn by parts, frame after frame, as the window draws them on SDL's software
// renderer: a game from its first frame to its results, and the home screen with the fortune wheel
// turning under its dimmed cover. After every frame the picture is the one a whole frame draws; on a
// difference both pictures are saved for a person to compare.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/engine_setup.h"
#include "game/autoplay_player.h"
#include "game/claim_winner.h"
#include "game/game_screen.h"
#include "platform/core/random.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/headless/headless_runner.h"
#include "profile/fortune_wheel_manager.h"
#include "shell/home_screen.h"

namespace fs = std::filesystem;

namespace Morvane {
namespace {

constexpr int kW = 1280, kH = 720;
constexpr double kStep = 1.0 / 30;

bool Shown(GameObject* o) {
    return o && o->activeInHierarchy();
}

class DrawnByParts : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = fs::temp_directory_path() /
                ("velmora-by-parts-" + std::to_string(getpid()) + "-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(data_);
        if (!parts_.ok()) GTEST_SKIP() << parts_.error();
    }
    void TearDown() override { fs::remove_all(data_); }

    void Start(const std::string& scene, bool autoplay) {
        AppConfig config;
        config.dataDir = data_.string();
        engine::Random::Seed(5);
        SetupHeadlessEngine(e_, config);
        e_.input.screenWidth = kW;
        e_.input.screenHeight = kH;
        if (autoplay) {
            auto* holder = e_.Create("Autoplay");
            e_.DontDestroyOnLoad(holder);
            holder->AddComponent<AutoplayPlayer>(1, 5, 1.0, false, [](const AutoplayRecord&) {});
        }
        StartApp(e_, scene);
        runner_ = std::make_unique<engine::HeadlessRunner>(e_, kStep);
    }

    // Steps and draws `frames` frames both ways, or until `until` holds; fails at the first frame whose
    // pictures differ. Returns the frames drawn.
    int Frames(const std::string& what, int frames, const std::function<bool()>& until = nullptr) {
        int f = 0;
        for (; f < frames && !(until && until()); ++f) {
            runner_->Frame(kStep);
            redrawn_ += parts_.RenderChanges(e_);
            whole_.Render(e_);
            ++drawn_;
            if (!SamePictures()) {
                const fs::path out = VELMORA_SCREENSHOT_DIR;
                fs::create_directories(out);
                const std::string name = what + "_frame_" + std::to_string(f);
                parts_.SavePng((out / ("by_parts_" + name + ".png")).string());
                whole_.SavePng((out / ("whole_" + name + ".png")).string());
                ADD_FAILURE() << what << ", frame " << f << " (" << e_.sceneName()
                              << "): the frame drawn by parts differs from the whole one; both saved in "
                              << out;
                return f;
            }
        }
        return f;
    }

    bool SamePictures() const {
        for (int y = 0; y < kH; ++y)
            if (std::memcmp(reinterpret_cast<const uint8_t*>(parts_.pixels()) + size_t(y) * parts_.pitch(),
                            reinterpret_cast<const uint8_t*>(whole_.pixels()) + size_t(y) * whole_.pitch(),
                            size_t(kW) * 4) != 0)
                return false;
        return true;
    }

    // The share of the screen drawn again per frame, on average.
    double RedrawnShare() const { return double(redrawn_) / (double(drawn_) * kW * kH); }

    fs::path data_;
    engine::Engine e_;
    std::unique_ptr<engine::HeadlessRunner> runner_;
    engine::OffscreenRenderer parts_{kW, kH}, whole_{kW, kH};
    size_t redrawn_ = 0, drawn_ = 0;
};

TEST_F(DrawnByParts, AGameFromItsStartToItsResults) {
    Start("", true);
    auto playing = [] { return GameScreen::Current() != nullptr; };
    ASSERT_TRUE(runner_->AdvanceUntil(playing, 30)) << "no game started";
    // The table coming up, the players joining, the first balls: every frame.
    Frames("start", 180);
    if (HasFatalFailure() || HasNonfatalFailure()) return;
    auto popup = [] {
        GameScreen* s = GameScreen::Current();
        return s && s->claimWinner && Shown(s->claimWinner->gameObject());
    };
    ASSERT_TRUE(runner_->AdvanceUntil(popup, 330)) << "no claim popup during the game";
    Frames("claim", 45);
    EXPECT_LT(RedrawnShare(), 0.25) << "a game in progress changes small parts of the screen";
    auto results = [] {
        GameScreen* s = GameScreen::Current();
        return s && Shown(s->winGame);
    };
    ASSERT_TRUE(runner_->AdvanceUntil(results, 330)) << "the results never showed";
    Frames("results", 60);
}

TEST_F(DrawnByParts, TheHomeScreenWithTheWheelTurningUnderItsCover) {
    Start("Home", false);
    runner_->Advance(1.5);
    HomeScreen* home = HomeScreen::Instance;
    ASSERT_TRUE(home && home->dailySpin) << "no home screen with a wheel";
    Frames("home", 15);
    home->dailySpin->SetActive(true);
    auto* wheel = home->dailySpin->GetComponent<FortuneWheelManager>();
    ASSERT_NE(wheel, nullptr);
    wheel->TurnWheel(false);
    EXPECT_GT(Frames("wheel", 150, [&] { return !wheel->_isStarted; }), 30) << "the wheel hardly turned";
    Frames("reward", 30);
}

}  // namespace
}  // namespace Morvane
