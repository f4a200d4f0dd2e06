// Pictures of the economy panels for people to look at, drawn by the desktop renderer over a plain
// table at the two display shapes the game is laid out for: the daily bonus with a day claimed and
// the next offered, the achievements with one ready and one claimed, a full coin history, and the
// wheel mid-turn and with its reward. CI keeps them in the build tree's screenshots folder.
#include "platform/core/random.h"
#include "platform/desktop/offscreen_renderer.h"
#include "profile/daily_bonus.h"
#include "profile/fortune_wheel_manager.h"
#include "profile/my_achievements.h"
#include "profile/my_coin_history.h"
#include "profile/panel_fixture.h"
#include "profile/player_info.h"
#include "profile/scene_kit.h"
#include "profile/screenshot_file.h"

namespace Morvane::testing {
namespace {

struct Display {
    int width, height;
    float match;  // the scaler weight the home screen picks for this shape
};
void PrintTo(const Display& d, std::ostream* os) {
    *os << d.width << "x" << d.height;
}

class EconomyScreenshots : public PanelTest, public ::testing::WithParamInterface<Display> {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        Start();
        canvas->GetComponent<engine::CanvasScaler>()->matchWidthOrHeight = GetParam().match;
        kit::Shape(kit::Fill(canvas, "Table"), kit::kTable);
        renderer = std::make_unique<engine::OffscreenRenderer>(GetParam().width, GetParam().height);
    }

    void Save(const std::string& name) {
        SaveScreenshot(*renderer, Engine(), name, GetParam().width, GetParam().height);
    }

    std::unique_ptr<engine::OffscreenRenderer> renderer;
};

TEST_P(EconomyScreenshots, EveryPanel) {
    if (!renderer->ok()) GTEST_SKIP() << renderer->error();
    PlayerInfo& profile = run->Profile();

    // Daily bonus: day 1 claimed yesterday, day 2 on offer.
    auto bonus = BuildDailyBonus(canvas);
    Show(bonus.panel);
    Press(bonus.panel, "Dialog/Packages/OnClick1");
    Hide(bonus.panel);
    ShiftHours(26);
    Show(bonus.panel);
    Advance(1);  // after the later days' pulse
    Save("daily_bonus");
    Hide(bonus.panel);

    // Achievements: the daily bonus one ready, the Facebook one claimed, the game ones on their way.
    profile.CompleteAchievement("achievement1");
    profile.achievements[0].status = true;
    profile.CompleteAchievement("achievement2");
    for (int game = 0; game < 7; ++game)
        for (auto [id, cap] :
             {std::pair{"achievement3", 10.f}, {"achievement4", 20.f}, {"achievement5", 30.f}})
            profile.CountAchievement(id, cap);
    auto achievements = BuildAchievements(canvas);
    Show(achievements.panel);
    Advance(1);
    Save("achievements");
    Hide(achievements.panel);

    // Coin history: ten movements of every kind.
    const std::pair<Actions, int> moves[] = {{Actions::Play, 3000},        {Actions::GameWin, 12500},
                                             {Actions::Play, 3000},        {Actions::DailySpin, 750},
                                             {Actions::Achievement, 1000}, {Actions::Play, 3000},
                                             {Actions::GameWin, 4500},     {Actions::FreeVideo, 500},
                                             {Actions::Play, 3000},        {Actions::DailyBonus, 1000}};
    for (auto [action, coins] : moves) {
        ShiftSeconds(1337);
        const bool debit = action == Actions::Play;
        Screen().AddCoinHistory(action, coins, debit ? TransactionType::Debit : TransactionType::Credit);
    }
    auto history = BuildCoinHistory(canvas);
    Show(history.panel);
    Advance(1.5);
    Save("coin_history");
    Hide(history.panel);

    // The wheel half way through its turn, then with its reward.
    auto wheel = BuildFortuneWheel(canvas);
    Show(wheel.panel);
    engine::Random::Script({950});
    Press(wheel.panel, "Dialog/Side/TurnWheelButtonClick");
    run->runner.SetMaxFrame(1.0 / 60);
    Advance(1.6);
    Save("fortune_wheel_turning");
    Advance(2.5);
    Advance(0.3);
    Save("fortune_wheel_reward");
    wheel.screen->EarnCoinPanel->SetActive(false);
    Frame();
    Save("fortune_wheel_locked");
}

INSTANTIATE_TEST_SUITE_P(Displays, EconomyScreenshots,
                         ::testing::Values(Display{1280, 720, 0.5f}, Display{2340, 1080, 0.9f}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Morvane::testing
