#pragma once
// FramePacer: the frame decision of a windowed runner. A still screen must cost nothing, so the
// runner asks it how long it may sleep before the engine needs its next step, and after each step
// whether the frame's draw list shows anything new; only then does it draw and present.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/draw_list.h"

namespace engine {

class Engine;

class FramePacer {
public:
    // The next timed wait or delayed call on either clock: due in `in` real seconds; a scaled one
    // also names the scaled time a step must land on exactly, so waits end on their deadlines.
    struct Wake {
        double in = 0;
        std::optional<double> snapTime;
    };
    static std::optional<Wake> NextWake(Engine& engine);
    // Seconds the runner may wait for events before the next step: 0 while something wants every
    // frame (an animation, a countdown, a pending load), the time to the next wake otherwise, or
    // nothing when only an event can change the screen.
    static std::optional<double> IdleWait(Engine& engine);

    // Whether `list` must be drawn: it differs from the last list drawn (pictures whose pixels changed
    // count as different), or a redraw was asked for. Remembers the list when it says yes.
    bool NeedsPresent(const std::vector<DrawCommand>& list);
    // The window lost its picture (exposed, resized, restored): the next frame is drawn whatever it shows.
    void ForceRedraw() { forced_ = true; }
    uint64_t framesPresented() const { return presented_; }

private:
    std::vector<DrawCommand> last_;
    std::vector<uint64_t> lastVersions_;  // each picture's pixel version when it was last drawn
    bool forced_ = true;                  // nothing has been drawn yet
    uint64_t presented_ = 0;
};

}  // namespace engine
