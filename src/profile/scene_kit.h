#pragma once
// The look of every scene: the palette and the small builders the panels are made of (placed
// boxes, filled shapes, labels, buttons, press and pulse clips), so every panel reads the same.
#include <functional>
#include <string>

#include "platform/core/game_object.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace Morvane::kit {

using engine::Color32;
using engine::GameObject;
using engine::Vec2;

// ---- Palette: a night-blue table, light text, gold for coins, one warm colour for actions ----
inline constexpr Color32 kTable{14, 20, 38, 255};
inline constexpr Color32 kPanel{27, 36, 64, 255};
inline constexpr Color32 kPanelRaised{38, 50, 88, 255};
inline constexpr Color32 kText{240, 243, 250, 255};
inline constexpr Color32 kMuted{150, 162, 196, 255};
inline constexpr Color32 kFaint{70, 82, 118, 255};
inline constexpr Color32 kGold{255, 206, 84, 255};
inline constexpr Color32 kAction{255, 128, 64, 255};
inline constexpr Color32 kGood{60, 206, 120, 255};
inline constexpr Color32 kScrim{6, 10, 22, 200};
inline constexpr Color32 kShade{10, 14, 28, 170};

// ---- Objects ----
// A child at `pos` from an anchor point of its parent (pivot on the same point), of `size`.
GameObject* Box(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size);
// A child filling its parent, less `inset` on every side.
GameObject* Fill(GameObject* parent, const std::string& name, float inset = 0);
// A plain or rounded coloured shape on `obj`; it takes presses only when asked.
engine::Image* Shape(GameObject* obj, Color32 color, float cornerRadius = 0, bool takesPresses = false);
// A label on `obj` itself.
engine::Text* TextOn(GameObject* obj, const std::string& text, int fontSize, Color32 color, bool bold = true,
                     engine::TextAnchor align = engine::TextAnchor::MiddleCenter);
// A label on a new child `name` filling `parent`.
engine::Text* Label(GameObject* parent, const std::string& name, const std::string& text, int fontSize,
                    Color32 color, bool bold = true,
                    engine::TextAnchor align = engine::TextAnchor::MiddleCenter);
// A rounded button with a label; `onClick` runs on a press.
engine::Button* ActionButton(GameObject* parent, const std::string& name, const std::string& text,
                             Vec2 anchor, Vec2 pos, Vec2 size, Color32 color, std::function<void()> onClick);

// ---- Effects ----
// A hidden burst of gold coins at `pos` from the middle of `parent`; showing it sets it off.
GameObject* CoinBurst(GameObject* parent, const std::string& name, Vec2 pos, int count, float speed,
                      float lifetime);

// ---- Clips ----
// A quick squeeze, played on every press.
engine::AnimationClip PressClip();
// `beats` gentle swells over `length` seconds: "this one is ready".
engine::AnimationClip PulseClip(float length, int beats, float amount);

}  // namespace Morvane::kit
