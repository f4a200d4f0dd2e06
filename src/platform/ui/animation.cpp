/*
 * Plays one clip at a time on the object's rectangle and CanvasGroup. Play finds the clip, records
 * the base position and shows time zero; Update then advances the time and applies the curves
 * again until a clip that doesn't loop reaches its length. Position curves add to the recorded
 * base, while the others overwrite their property. Rest follows the playing state.
 */
#include "platform/ui/animation.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/ui/canvas.h"

namespace engine {

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Keyframe& a = keys[i - 1];
        const Keyframe& b = keys[i];
        // Between keys (0, 0) and (2, 10), t = 0.5 gives 10 * 0.5 / 2 = 2.5. The strict test lets
        // the later of two keys at the same time win from that time on.
        if (t < b.time) {
            float span = b.time - a.time;
            return span <= 0 ? b.value : a.value + (b.value - a.value) * (t - a.time) / span;
        }
    }
    return keys.back().value;
}

void Animation::AddClip(const std::string& name, AnimationClip clip) {
    auto clips = clips_ ? std::make_shared<Clips>(*clips_) : std::make_shared<Clips>();
    (*clips)[name] = std::move(clip);
    clips_ = std::move(clips);
    // The old set may have been freed just above, so the pointer into it must be found again; the
    // time runs on.
    if (clip_) clip_ = Find(current_);
}

const AnimationClip* Animation::Find(const std::string& name) const {
    if (!clips_) return nullptr;
    auto it = clips_->find(name);
    return it == clips_->end() ? nullptr : &it->second;
}

bool Animation::Play(const std::string& name) {
    const AnimationClip* clip = Find(name);
    if (!clip) return false;
    // A clip started over a playing one keeps the original base, so replays don't drift.
    if (!clip_) basePosition_ = gameObject()->rect.anchoredPosition;
    clip_ = clip;
    current_ = name;
    time_ = 0;
    Apply();
    Rest(false);
    return true;
}

// The object keeps the pose it had; the base position isn't put back.
void Animation::Stop() {
    clip_ = nullptr;
    current_.clear();
    time_ = 0;
    Rest(true);
}

void Animation::OnEnable() {
    if (!playAutomatically.empty() && Play(playAutomatically)) return;
    // Without an automatic clip, one frozen by disabling goes on from its time.
    Rest(!clip_);
}

void Animation::Rest(bool resting) {
    // A resting clip has nothing to do each frame: its Update sleeps until the next Play.
    SetUpdateIdle(resting);
    SetUpdateAsleep(resting);
}

void Animation::Update() {
    if (!clip_) return;  // idle
    const AnimationClip& clip = *clip_;
    time_ += float(gameObject()->engine().deltaTime);
    bool ended = false;
    if (time_ >= clip.length) {
        if (clip.loop && clip.length > 0) {
            // Keeps the overshoot so loops stay in step: 2.3 in a clip of length 2 becomes 0.3.
            time_ = std::fmod(time_, clip.length);
        } else {
            time_ = clip.length;
            ended = true;
        }
    }
    // The final pose is written before the clip is cleared, as Apply does nothing without one.
    Apply();
    if (ended) {
        clip_ = nullptr;
        current_.clear();
        Rest(true);
    }
}

void Animation::Apply() {
    if (!clip_) return;
    const AnimationClip& c = *clip_;
    RectTransform& r = gameObject()->rect;
    // A property whose curve has no keys is left alone, free for other code to set.
    if (!c.posX.empty()) r.anchoredPosition.x = basePosition_.x + c.posX.Evaluate(time_);
    if (!c.posY.empty()) r.anchoredPosition.y = basePosition_.y + c.posY.Evaluate(time_);
    if (!c.scaleX.empty()) r.localScale.x = c.scaleX.Evaluate(time_);
    if (!c.scaleY.empty()) r.localScale.y = c.scaleY.Evaluate(time_);
    if (!c.rotation.empty()) r.localRotation = c.rotation.Evaluate(time_);
    if (!c.alpha.empty()) {
        auto* group = gameObject()->GetComponent<CanvasGroup>();
        if (!group) group = gameObject()->AddComponent<CanvasGroup>();
        group->alpha = c.alpha.Evaluate(time_);
    }
}

}  // namespace engine
