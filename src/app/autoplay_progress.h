#pragma once
// AutoplayProgress: the progress line of a long autoplay run on standard error (games done, games a
// second, time left). Quiet for the first few seconds, so short runs print nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace Morvane {

class AutoplayProgress {
public:
    using Clock = std::chrono::steady_clock;

    // `now` reads the wall clock; tests hand in their own.
    explicit AutoplayProgress(int64_t total, std::FILE* out = stderr,
                              std::function<Clock::time_point()> now = Clock::now);
    // Cheap enough to call after every game: it only looks at the clock.
    void Update(int64_t done);
    // Ends the line, if one was shown.
    void Finish();

private:
    int64_t total_;
    std::FILE* out_;
    std::function<Clock::time_point()> now_;
    bool terminal_;  // a terminal gets one line rewritten in place, a file a line now and then
    Clock::time_point start_;
    Clock::time_point next_;
    bool shown_ = false;
};

}  // namespace Morvane
