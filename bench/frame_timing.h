#pragma once
// What the frame benchmarks share: the CPU time of this thread, and the median and 99th percentile of
// the frames measured, reported as counters.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <vector>

inline double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs `prepare` (untimed) and then `frame` (timed) once per iteration, and reports the frames.
template <typename Prepare, typename Frame>
void TimeFrames(benchmark::State& state, Prepare prepare, Frame frame);

inline void ReportFrames(benchmark::State& state, std::vector<double> frames) {
    if (frames.empty()) return;
    std::sort(frames.begin(), frames.end());
    state.counters["p50_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}

template <typename Prepare, typename Frame>
void TimeFrames(benchmark::State& state, Prepare prepare, Frame frame) {
    std::vector<double> frames;
    for (auto _ : state) {
        prepare();
        const double start = ThreadCpuMs();
        frame();
        frames.push_back(ThreadCpuMs() - start);
    }
    ReportFrames(state, std::move(frames));
}
