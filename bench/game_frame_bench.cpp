// CPU time of one desktop frame of a game in progress: the engine step plus layout and drawing with
// SDL's software renderer at 1280x720. Reports the median and the 99th percentile.
#include <filesystem>
#include <vector>

#include "app/engine_setup.h"
#include "frame_timing.h"
#include "game/autoplay_player.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/headless/headless_runner.h"

namespace {

void BM_GameFrameSoftware1280x720(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "velmora-frame-bench";
    std::filesystem::remove_all(dir);
    Morvane::AppConfig config;
    config.dataDir = dir.string();
    engine::Engine e;
    Morvane::SetupHeadlessEngine(e, config);
    auto* holder = e.Create("Autoplay");
    e.DontDestroyOnLoad(holder);
    holder->AddComponent<Morvane::AutoplayPlayer>(1, 7, 1.0, false, [](const Morvane::AutoplayRecord&) {});
    Morvane::StartApp(e, "");
    engine::HeadlessRunner runner(e, 1.0 / 60);
    runner.Advance(40);  // marks, balls in the row and a few claims on the table

    engine::OffscreenRenderer renderer(1280, 720);
    if (!renderer.ok()) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    TimeFrames(
        state, [] {},
        [&] {
            runner.Frame(1.0 / 60);
            renderer.Render(e);
        });
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GameFrameSoftware1280x720)->Iterations(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
