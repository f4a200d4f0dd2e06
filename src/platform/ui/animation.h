#pragma once
// Named clips of keyframed position, scale, rotation and alpha, played by name. Disabling the
// component freezes the clip where it is.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/rect_transform.h"

namespace engine {

struct Keyframe {
    float time;
    float value;
};

struct AnimationCurve {
    std::vector<Keyframe> keys;  // linear between keys, held before the first and after the last
    float Evaluate(float t) const;
    bool empty() const { return keys.empty(); }
};

struct AnimationClip {
    float length = 1;
    bool loop = false;
    AnimationCurve posX, posY;  // offsets from the anchored position the clip started at
    AnimationCurve scaleX, scaleY;
    AnimationCurve rotation;  // degrees
    AnimationCurve alpha;     // multiplies the object's graphics through a CanvasGroup
};

class Animation : public Component {
public:
    std::string playAutomatically;  // a clip to play when enabled ("" none)

    // Adds the clip, or replaces the one of that name.
    void AddClip(const std::string& name, AnimationClip clip);
    bool HasClip(const std::string& name) const { return Find(name) != nullptr; }
    // Starts the clip from its beginning; false when there is no such clip.
    bool Play(const std::string& name);
    void Stop();
    bool isPlaying() const { return clip_ != nullptr; }
    bool IsPlaying(const std::string& name) const { return current_ == name; }
    const std::string& currentClip() const { return current_; }
    float clipTime() const { return time_; }

protected:
    void OnEnable() override;
    void Update() override;

private:
    using Clips = std::map<std::string, AnimationClip>;
    const AnimationClip* Find(const std::string& name) const;
    void Apply();
    void Rest(bool resting);
    // Shared by every copy (copied balls, a kept scene put back) and never changed once made: adding a
    // clip makes a new set.
    std::shared_ptr<const Clips> clips_;
    std::string current_;
    // The playing clip inside clips_, found once at Play (null when none plays); a new set made by
    // AddClip finds it again, so a clip replaced while playing takes effect as before.
    const AnimationClip* clip_ = nullptr;
    float time_ = 0;
    Vec2 basePosition_;
};

}  // namespace engine
