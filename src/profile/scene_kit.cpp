/*
 * Builds the pieces that panels are put together from, on top of the engine's plain widget
 * helpers. Box and Fill create and place child objects, Shape and TextOn put a visual on an object
 * that already exists, and the larger builders combine these. The clip functions only return scale
 * keyframes; playing them is up to the caller.
 */
#include "profile/scene_kit.h"

#include "platform/ui/particle_burst.h"
#include "platform/ui/plain_widgets.h"

namespace Morvane::kit {

GameObject* Box(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size) {
    return engine::plain::Place(parent, name, anchor, pos, size);
}

GameObject* Fill(GameObject* parent, const std::string& name, float inset) {
    GameObject* obj = parent->CreateChild(name);
    obj->rect.StretchFull();
    // The inset comes off both opposite sides, so it counts twice: an inset of 10 gives -20 in
    // width and height.
    obj->rect.sizeDelta = {-2 * inset, -2 * inset};
    return obj;
}

engine::Image* Shape(GameObject* obj, Color32 color, float cornerRadius, bool takesPresses) {
    return engine::plain::Fill(obj, color, cornerRadius, takesPresses);
}

engine::Text* Label(GameObject* parent, const std::string& name, const std::string& text, int fontSize,
                    Color32 color, bool bold, engine::TextAnchor align) {
    return TextOn(Fill(parent, name), text, fontSize, color, bold, align);
}

engine::Text* TextOn(GameObject* obj, const std::string& text, int fontSize, Color32 color, bool bold,
                     engine::TextAnchor align) {
    return engine::plain::Label(obj, text, fontSize, color, bold, align);
}

engine::Button* ActionButton(GameObject* parent, const std::string& name, const std::string& text,
                             Vec2 anchor, Vec2 pos, Vec2 size, Color32 color, std::function<void()> onClick) {
    GameObject* obj = Box(parent, name, anchor, pos, size);
    // A radius of half the height makes the ends fully round. Presses are asked for because Shape
    // leaves them off by default.
    Shape(obj, color, size.y / 2, true);
    auto* button = obj->AddComponent<engine::Button>();
    button->onClick.AddListener(std::move(onClick));
    // The font size follows the height, cut to a whole number: a button 60 high gets 25.
    Label(obj, "Text", text, int(size.y * 0.42f), kText);
    return button;
}

GameObject* CoinBurst(GameObject* parent, const std::string& name, Vec2 pos, int count, float speed,
                      float lifetime) {
    GameObject* effect = Box(parent, name, {0.5f, 0.5f}, pos, {10, 10});
    auto* burst = effect->AddComponent<engine::ParticleBurst>();
    burst->count = count;
    burst->lifetime = lifetime;
    burst->speed = speed;
    burst->size = 14;
    burst->palette = {kGold, {232, 176, 48, 255}, {255, 244, 200, 255}};
    effect->SetActive(false);
    return effect;
}

engine::AnimationClip PressClip() {
    engine::AnimationClip clip;
    clip.length = 0.16f;
    clip.scaleX.keys = {{0, 1}, {0.06f, 0.9f}, {0.16f, 1}};
    clip.scaleY = clip.scaleX;
    return clip;
}

// Each beat puts a key at rest on its start and a swollen one on its middle. With length 1, 2
// beats and amount 0.25 the scale is 1 at 0, 1.25 at 0.25, 1 at 0.5 and 1.25 at 0.75; the closing
// key brings it back to 1 at the end.
engine::AnimationClip PulseClip(float length, int beats, float amount) {
    engine::AnimationClip clip;
    clip.length = length;
    float beat = length / float(beats);
    for (int i = 0; i < beats; ++i) {
        clip.scaleX.keys.push_back({beat * float(i), 1});
        clip.scaleX.keys.push_back({beat * (float(i) + 0.5f), 1 + amount});
    }
    clip.scaleX.keys.push_back({length, 1});
    clip.scaleY = clip.scaleX;
    return clip;
}

}  // namespace Morvane::kit
