// CPU time of one desktop frame of the home screen while the fortune wheel turns: the engine step
// plus layout and drawing with SDL's software renderer at 1280x720. The wheel is kept turning by
// spinning again whenever a turn ends. The whole frame, or (as the window does) only the parts that
// changed. Reports the median and the 99th percentile.
#include <filesystem>
#include <vector>

#include "app/engine_setup.h"
#include "frame_timing.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/headless/headless_runner.h"
#include "profile/fortune_wheel_manager.h"
#include "shell/home_screen.h"

namespace {

void WheelFrames(benchmark::State& state, bool byParts) {
    auto dir = std::filesystem::temp_directory_path() / "velmora-wheel-bench";
    std::filesystem::remove_all(dir);
    Morvane::AppConfig config;
    config.dataDir = dir.string();
    engine::Engine e;
    Morvane::SetupHeadlessEngine(e, config);
    Morvane::StartApp(e, "Home");
    engine::HeadlessRunner runner(e, 1.0 / 60);
    runner.Advance(1.5);
    Morvane::HomeScreen* home = Morvane::HomeScreen::Instance;
    if (!home || !home->dailySpin) {
        state.SkipWithError("no home screen with a wheel");
        return;
    }
    home->dailySpin->SetActive(true);
    runner.Frame(1.0 / 60);
    auto* wheel = home->dailySpin->GetComponent<Morvane::FortuneWheelManager>();

    engine::OffscreenRenderer renderer(1280, 720);
    if (!renderer.ok()) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    TimeFrames(
        state,
        [&] {
            if (wheel->_isStarted) return;
            // A new turn at once; the reward panel of the last one would cover the wheel.
            wheel->EarnCoinPanel->SetActive(false);
            wheel->TurnWheel(false);
        },
        [&] {
            runner.Frame(1.0 / 60);
            if (byParts)
                renderer.RenderChanges(e);
            else
                renderer.Render(e);
        });
    std::filesystem::remove_all(dir);
}

void BM_HomeWheelFrameSoftware1280x720(benchmark::State& state) {
    WheelFrames(state, false);
}
BENCHMARK(BM_HomeWheelFrameSoftware1280x720)->Iterations(1200)->Unit(benchmark::kMillisecond);

void BM_HomeWheelFrameSoftwareByParts1280x720(benchmark::State& state) {
    WheelFrames(state, true);
}
BENCHMARK(BM_HomeWheelFrameSoftwareByParts1280x720)->Iterations(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
