#pragma once
// Runs an Engine on a virtual clock: Advance(seconds) runs frames that end exactly on the next
// deadline, or after at most `maxFrame` seconds while something wants every frame, and otherwise
// fast-forwards straight to the next deadline.
#include <optional>

#include "platform/core/engine.h"

namespace engine {

// The longest stretch a scripted `advance` or `--run-for` runs in one go: a day of virtual time. Idle
// time costs next to nothing, but a screen that moves every frame costs a frame per 1/60 s, and a
// mistyped exponent must not run for hours.
inline constexpr double kMaxAdvanceSeconds = 86400;

class HeadlessRunner {
public:
    explicit HeadlessRunner(Engine& engine, double maxFrame = 1.0 / 60.0)
        : engine_(engine), maxFrame_(maxFrame) {}

    // Runs frames until `seconds` of unscaled virtual time have passed.
    void Advance(double seconds);
    // Exactly one frame of `dt` seconds (tests that look at motion).
    void Frame(double dt);
    // Runs until the predicate holds or `limit` seconds passed; returns whether it holds.
    template <typename Pred>
    bool AdvanceUntil(Pred pred, double limit) {
        double end = engine_.unscaledTime + limit;
        while (!pred() && engine_.unscaledTime < end)
            Advance(std::min(maxFrame_, end - engine_.unscaledTime));
        return pred();
    }

    double maxFrame() const { return maxFrame_; }
    void SetMaxFrame(double seconds) { maxFrame_ = seconds; }
    uint64_t framesRun() const { return frames_; }

private:
    Engine& engine_;
    double maxFrame_;
    uint64_t frames_ = 0;
};

}  // namespace engine
