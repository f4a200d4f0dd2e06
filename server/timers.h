#pragma once
// One-shot timers on the server's thread. Rooms schedule their draws and grace periods through this
// interface, so tests can run a whole game on a virtual clock.
#include <chrono>
#include <cstdint>
#include <functional>

namespace Morvane::server {

using Clock = std::chrono::steady_clock;

class Timers {
public:
    using Id = uint64_t;
    virtual ~Timers() = default;

    // Calls `fn` once after `delay`, unless cancelled first. Never calls it from inside After.
    virtual Id After(Clock::duration delay, std::function<void()> fn) = 0;
    // Cancelling a timer that ran or was cancelled already does nothing.
    virtual void Cancel(Id id) = 0;
    virtual Clock::time_point Now() const = 0;
};

}  // namespace Morvane::server
