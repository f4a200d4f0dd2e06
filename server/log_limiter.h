#pragma once
// Bounds how often one kind of log line is written, so that a client sending refused requests as fast
// as it can fills neither the disk nor the journal: at most a number of lines of each event a second,
// and the first line written after some were held back says how many.
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace Morvane::server {

class LogLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kDefaultLinesPerSecond = 10;

    explicit LogLimiter(size_t linesPerSecond = kDefaultLinesPerSecond) : linesPerSecond_(linesPerSecond) {}

    // Whether a line of `event` may be written at `now`; when it may, `heldBack` is how many of its lines
    // were not written since the last one that was.
    bool Allow(const std::string& event, Clock::time_point now, uint64_t& heldBack);

private:
    struct Window {
        Clock::time_point start;
        size_t written = 0;
        uint64_t heldBack = 0;
    };

    size_t linesPerSecond_;
    std::unordered_map<std::string, Window> windows_;  // one per event name: a fixed, small set
};

}  // namespace Morvane::server
