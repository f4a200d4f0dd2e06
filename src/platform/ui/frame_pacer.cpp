#include "platform/ui/frame_pacer.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace engine {

namespace {

uint64_t PixelVersion(const DrawCommand& c) {
    return c.sprite && c.sprite->texture ? c.sprite->texture->version : 0;
}

bool SameLines(const std::vector<TextLine>& a, const std::vector<TextLine>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].runs != b[i].runs || a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width ||
            a[i].height != b[i].height)
            return false;
    return true;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Everything that changes the picture; which object a command came from does not.
bool SameLook(const DrawCommand& a, const DrawCommand& b) {
    return a.kind == b.kind && SameRect(a.rect, b.rect) && a.color == b.color && a.rotation == b.rotation &&
           a.pivot == b.pivot && a.sprite == b.sprite && a.type == b.type && a.fillMethod == b.fillMethod &&
           a.fillOrigin == b.fillOrigin && a.fillClockwise == b.fillClockwise &&
           a.fillAmount == b.fillAmount && a.preserveAspect == b.preserveAspect &&
           a.cornerRadius == b.cornerRadius && SameLines(a.lines, b.lines);
}

}  // namespace

std::optional<FramePacer::Wake> FramePacer::NextWake(Engine& engine) {
    std::optional<Wake> wake;
    if (auto at = engine.NextScaledDeadline(); at && engine.timeScale > 0)
        wake = Wake{std::max(0.0, (*at - engine.time) / engine.timeScale), *at};
    if (auto at = engine.NextUnscaledDeadline()) {
        double in = std::max(0.0, *at - engine.unscaledTime);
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
