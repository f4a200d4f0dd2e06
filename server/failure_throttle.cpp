/*
 * Keeps a failure count and the time of the last failure for each key, and works out the wait from
 * both. Failed raises the count and restarts the clock; Wait reads them and drops an entry that
 * has gone stale. Nothing here blocks: holding back a try is up to the caller.
 */
#include "failure_throttle.h"

#include <algorithm>

namespace Morvane::server {

std::chrono::seconds FailureThrottle::WaitAfter(int failures) const {
    // With the default rule, 4 failures give no wait, 5 give 1 s, 6 give 2 s, and 15 would give
    // 1024 s but are cut to 900.
    int over = failures - rule_.freeFailures;
    if (over < 0) return std::chrono::seconds(0);
    // Doubling, stopped before it could overflow: 2^20 first waits is past any longest wait used.
    auto wait = rule_.firstWait * (int64_t(1) << std::min(over, 20));
    return std::min(wait, rule_.longestWait);
}

std::chrono::seconds FailureThrottle::Wait(const std::string& key, Clock::time_point now) {
    auto it = keys_.find(key);
    if (it == keys_.end()) return std::chrono::seconds(0);
    if (now - it->second.last >= rule_.forgetAfter) {
        keys_.erase(it);
        return std::chrono::seconds(0);
    }
    auto left = it->second.last + WaitAfter(it->second.failures) - now;
    if (left <= Clock::duration::zero()) return std::chrono::seconds(0);
    // Rounded up, so that a client waiting what it was told is heard.
    return std::chrono::ceil<std::chrono::seconds>(left);
}

void FailureThrottle::Failed(const std::string& key, Clock::time_point now) {
    auto it = keys_.find(key);
    if (it == keys_.end()) {
        if (keys_.size() >= maxKeys_) Sweep(now);
        // Still full after the sweep: a new key goes uncounted, so the table keeps its bound and
        // the keys in it keep their counts.
        if (keys_.size() >= maxKeys_) return;
        it = keys_.emplace(key, Entry{}).first;
    } else if (now - it->second.last >= rule_.forgetAfter) {
        it->second.failures = 0;
    }
    ++it->second.failures;
    it->second.last = now;
}

void FailureThrottle::Sweep(Clock::time_point now) {
    std::erase_if(keys_, [&](const auto& entry) { return now - entry.second.last >= rule_.forgetAfter; });
}

}  // namespace Morvane::server
