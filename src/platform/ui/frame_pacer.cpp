/*
 * Turns the engine's deadlines into a sleep time for the runner, and compares each new draw list
 * with the last accepted one so that unchanged frames are skipped.
 */
#include "platform/ui/frame_pacer.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace engine {

std::optional<FramePacer::Wake> FramePacer::NextWake(Engine& engine) {
    std::optional<Wake> wake;
    // Scaled time left becomes real seconds: 3 left at timeScale 2 is a wait of 1.5. A stopped
    // clock gives no scaled wake, and no division by zero.
    if (auto at = engine.NextScaledDeadline(); at && engine.timeScale > 0)
        wake = Wake{std::max(0.0, (*at - engine.time) / engine.timeScale), *at};
    if (auto at = engine.NextUnscaledDeadline()) {
        double in = std::max(0.0, *at - engine.unscaledTime);
        // On a tie the scaled wake stays, which keeps its snapTime.
        if (!wake || in < wake->in) wake = Wake{in, std::nullopt};
    }
    return wake;
}

std::optional<double> FramePacer::IdleWait(Engine& engine) {
    if (engine.HasPerFrameWork()) return 0.0;
    if (auto wake = NextWake(engine)) return wake->in;
    return std::nullopt;
}

bool FramePacer::NeedsPresent(const std::vector<DrawCommand>& list) {
    bool same = !forced_ && list.size() == last_.size();
    for (size_t i = 0; same && i < list.size(); ++i)
        same = SameLook(list[i], last_[i]) && PixelVersion(list[i]) == lastVersions_[i];
    if (same) return false;
    last_ = list;
    lastVersions_.resize(list.size());
    std::transform(list.begin(), list.end(), lastVersions_.begin(), PixelVersion);
    forced_ = false;
    ++presented_;
    return true;
}

}  // namespace engine
