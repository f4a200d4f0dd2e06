// Complete simulated games per second through the autoplay: the real "Game" scene, its buttons and
// the results dialog on the virtual clock, one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "app/autoplay.h"

namespace {

namespace fs = std::filesystem;

// Each run starts from a new profile, so every iteration plays the same stakes and prizes.
void PlayGames(benchmark::State& state, bool report) {
    const fs::path dir = fs::temp_directory_path() / ("velmora_autoplay_bench_" + std::to_string(::getpid()));
    const int games = int(state.range(0));
    std::ostringstream summary;
    auto* out = std::cout.rdbuf(summary.rdbuf());
    int64_t played = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir);
        state.ResumeTiming();
        Morvane::AutoplayOptions options;
        options.games = games;
        options.seed = 1;
        options.dataDir = (dir / "data").string();
        if (report) options.reportPath = (dir / "report.jsonl").string();
        summary.str("");
        const int code = Morvane::RunAutoplay(options);
        if (code != 0 && code != 3) state.SkipWithError("autoplay failed");
        // A run that ran out of coins stops early: count the games of its summary, "games N, ...".
        int n = 0;
        std::sscanf(summary.str().c_str(), "games %d", &n);
        played += n;
    }
    std::cout.rdbuf(out);
    fs::remove_all(dir);
    state.SetItemsProcessed(played);
    state.counters["games/s"] = benchmark::Counter(double(played), benchmark::Counter::kIsRate);
}

void BM_AutoplayGames(benchmark::State& state) {
    PlayGames(state, false);
}
void BM_AutoplayGamesWithReport(benchmark::State& state) {
    PlayGames(state, true);
}

BENCHMARK(BM_AutoplayGames)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoplayGamesWithReport)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
