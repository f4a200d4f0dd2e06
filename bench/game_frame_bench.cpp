// CPU time of one desktop frame of a game in progress: the engine step plus layout and drawing with
// SDL's software renderer at 1280x720, the whole frame or (as the window does) only the parts that
// changed. Reports the median and the 99th percentile, and for frames drawn by parts the share of the
// screen drawn again.
#include <filesystem>
#include <vector>

#include "app/engine_setup.h"
#include "frame_timing.h"
#include "game/autoplay_player.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/headless/headless_runner.h"

namespace {

void GameFrames(benchmark::State& state, bool byParts) {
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
    double redrawn = 0;
    TimeFrames(
        state, [] {},
        [&] {
            runner.Frame(1.0 / 60);
            if (byParts)
                redrawn += double(renderer.RenderChanges(e));
            else
                renderer.Render(e);
        });
    if (byParts) state.counters["redrawn_share"] = redrawn / (double(state.iterations()) * 1280 * 720);
    std::filesystem::remove_all(dir);
}

void BM_GameFrameSoftware1280x720(benchmark::State& state) {
    GameFrames(state, false);
}
BENCHMARK(BM_GameFrameSoftware1280x720)->Iterations(1200)->Unit(benchmark::kMillisecond);

void BM_GameFrameSoftwareByParts1280x720(benchmark::State& state) {
    GameFrames(state, true);
}
BENCHMARK(BM_GameFrameSoftwareByParts1280x720)->Iterations(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
