#pragma once
// Failures counted per key (an account, an address): the first few are free, then each further try must
// wait a time that doubles with every failure, up to a longest wait. A key quiet for `forgetAfter` starts
// afresh. Kept on the network thread; the table is bounded.
#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "timers.h"

namespace Morvane::server {

struct ThrottleRule {
    int freeFailures = 5;
    std::chrono::seconds firstWait{1};
    std::chrono::seconds longestWait{15 * 60};
    std::chrono::seconds forgetAfter{3600};
};

class FailureThrottle {
public:
    explicit FailureThrottle(ThrottleRule rule, size_t maxKeys = 100000) : rule_(rule), maxKeys_(maxKeys) {}

    // How long `key` must still wait at `now` before it may try again; zero when it may.
    std::chrono::seconds Wait(const std::string& key, Clock::time_point now);
    void Failed(const std::string& key, Clock::time_point now);
    void Succeeded(const std::string& key) { keys_.erase(key); }
    size_t Tracked() const { return keys_.size(); }

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last;
    };
    std::chrono::seconds WaitAfter(int failures) const;
    void Sweep(Clock::time_point now);

    ThrottleRule rule_;
    size_t maxKeys_;
    std::unordered_map<std::string, Entry> keys_;
};

}  // namespace Morvane::server
