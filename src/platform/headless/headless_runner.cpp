/*
 * Drives the engine on virtual time, frame by frame. Advance sizes each step by the time left and
 * the nearest scaled or unscaled deadline, while Frame takes the given dt as it is. Both add to
 * frames_.
 */
#include "platform/headless/headless_runner.h"

#include <algorithm>

namespace engine {

void HeadlessRunner::Frame(double dt) {
    ++frames_;
    engine_.Step(dt);
}

void HeadlessRunner::Advance(double seconds) {
    const double end = engine_.unscaledTime + seconds;
    int zeroFrames = 0;
    while (engine_.unscaledTime < end) {
        double remaining = end - engine_.unscaledTime;
        double dt = remaining;
        if (engine_.HasPerFrameWork()) dt = std::min(dt, maxFrame_);
        std::optional<double> snap;
        if (auto sd = engine_.NextScaledDeadline(); sd && engine_.timeScale > 0) {
            // Turns scaled time into unscaled: at timeScale 2, a deadline 0.01 s ahead is due in
            // 0.005 s. An overdue one gives 0.
            double in = std::max(0.0, (*sd - engine_.time) / engine_.timeScale);
            if (in <= dt) {
                dt = in;
                snap = *sd;
            }
        }
        if (auto ud = engine_.NextUnscaledDeadline()) {
            double in = std::max(0.0, *ud - engine_.unscaledTime);
            if (in < dt) {
                dt = in;
                // The earlier unscaled deadline ends this frame, so the scaled one must not be
                // passed on.
                snap.reset();
            }
        }
        // Something that re-arms itself for "now" forever must not stall the clock.
        if (dt <= 0 && ++zeroFrames > 1000) {
            dt = std::min(maxFrame_, remaining);
            snap.reset();
        } else if (dt > 0) {
            zeroFrames = 0;
        }
        ++frames_;
        bool last = dt >= remaining;
        engine_.Step(dt, snap);
        if (last) engine_.unscaledTime = end;  // land exactly on the end of the advance
    }
}

}  // namespace engine
