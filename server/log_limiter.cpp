/*
 * Counts lines per event in windows of at least one second, each opened by a line and not by the
 * clock's full second.
 */
#include "log_limiter.h"

namespace Morvane::server {

bool LogLimiter::Allow(const std::string& event, Clock::time_point now, uint64_t& heldBack) {
    auto [it, added] = windows_.try_emplace(event, Window{now});
    Window& window = it->second;
    if (now - window.start >= std::chrono::seconds(1)) {
        window.start = now;
        window.written = 0;
    }
    if (window.written >= linesPerSecond_) {
        // Kept when a new window opens: 25 lines within a second at a quota of 10 leave 15 here,
        // which the next allowed line reports.
        ++window.heldBack;
        return false;
    }
    ++window.written;
    heldBack = window.heldBack;
    window.heldBack = 0;
    return true;
}

}  // namespace Morvane::server
