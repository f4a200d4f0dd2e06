// Wall time from the app's start to the first drawn frame of the home screen, for a returning guest:
// engine and services set up, the first scene with the persistent holder, the splash screen's wait of
// one second, the home scene built, laid out and drawn by SDL's software renderer at 1280x720. Frames
// run back to back on the real clock, as fast as they can.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "app/engine_setup.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/headless/headless_runner.h"
#include "platform/storage/sqlite_pref_store.h"
#include "shell/home_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_StartToFirstHomeFrame(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / "velmora-start-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        engine::SqlitePrefStore store((dir / engine::SqlitePrefStore::kFileName).string());
        store.SetInt("login", 1);
        store.SetString("username", "Guest_123");
        store.Save();
    }
    Morvane::AppConfig config;
    config.dataDir = dir.string();
    for (auto _ : state) {
        const auto start = Clock::now();
        engine::Engine e;
        Morvane::SetupHeadlessEngine(e, config);
        engine::OffscreenRenderer renderer(1280, 720);
        if (!renderer.ok()) {
            state.SkipWithError(renderer.error().c_str());
            return;
        }
        Morvane::StartApp(e, "");
        engine::HeadlessRunner runner(e);
        auto last = Clock::now();
        bool drawnHome = false;
        while (!drawnHome && Clock::now() - start < std::chrono::seconds(10)) {
            const auto now = Clock::now();
            runner.Frame(std::chrono::duration<double>(now - last).count());
            last = now;
            renderer.Render(e);
            drawnHome = Morvane::HomeScreen::Instance != nullptr;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!drawnHome) state.SkipWithError("the home screen never showed");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartToFirstHomeFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
