// Complete simulated games per second through the autoplay: the real "Game" scene, its buttons and
// the results dialog on the virtual clock; on one core, and shared among worker processes. And the
// same games on the rules alone (--rules), which leave the same bytes.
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
void PlayGames(benchmark::State& state, int games, int jobs, bool report, int32_t refill,
               bool rules = false) {
    const fs::path dir = fs::temp_directory_path() / ("velmora_autoplay_bench_" + std::to_string(::getpid()));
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
        options.jobs = jobs;
        options.refill = refill;
        options.rules = rules;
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
    PlayGames(state, int(state.range(0)), 1, false, 0);
}
void BM_AutoplayGamesWithReport(benchmark::State& state) {
    PlayGames(state, int(state.range(0)), 1, true, 0);
}
// A longer run on one core, refilled so it never stops early: the start-up weighs little here, so
// this is the rate a long balancing run keeps.
void BM_AutoplayLongRun(benchmark::State& state) {
    PlayGames(state, 2000, 1, false, 15000);
}
void BM_AutoplayLongRunWithReport(benchmark::State& state) {
    PlayGames(state, 2000, 1, true, 15000);
}
// The rules-only games, long enough that the start-up (through the scenes, to the home screen) weighs
// little.
void BM_RulesLongRun(benchmark::State& state) {
    PlayGames(state, 100000, 1, false, 15000, true);
}
void BM_RulesLongRunWithReport(benchmark::State& state) {
    PlayGames(state, 100000, 1, true, 15000, true);
}
// The same 4000 games shared among more and more workers; refills keep every share going to its end.
void BM_AutoplayJobs(benchmark::State& state) {
    PlayGames(state, 4000, int(state.range(0)), false, 15000);
}
void BM_AutoplayJobsWithReport(benchmark::State& state) {
    PlayGames(state, 4000, int(state.range(0)), true, 15000);
}

BENCHMARK(BM_AutoplayGames)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoplayGamesWithReport)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoplayLongRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoplayLongRunWithReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RulesLongRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RulesLongRunWithReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoplayJobs)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AutoplayJobsWithReport)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
