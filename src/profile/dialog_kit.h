#pragma once
// The dialogs of every scene, built one way: a dimmed cover over the whole screen that takes every
// press, a raised box "Dialog" in its middle with a title bar and a close button "Close<Panel>" in its
// top right corner.
// The cover is the panel: showing and hiding it shows and hides the dialog.
#include <functional>
#include <string>

#include "profile/scene_kit.h"

namespace Morvane::dialog {

using engine::GameObject;
using engine::Vec2;

struct Dialog {
    GameObject* panel = nullptr;  // the cover, named after the panel's field, built hidden
    GameObject* box = nullptr;    // "Dialog": the box; its content goes below the title bar
    engine::Button* close = nullptr;
};
// The height of a dialog's title bar, at the top of its box.
inline constexpr float kTitleHeight = 72;

// A panel as its builder hands it over: the root (named after the screen's field, hidden) and the
// component that runs it.
template <typename T>
struct PanelOf {
    GameObject* panel = nullptr;
    T* screen = nullptr;
};

// A dialog of `size` canvas units on `canvas`; the close button hides the panel after `onClose`.
Dialog Build(GameObject* canvas, const std::string& field, const std::string& title, Vec2 size,
             std::function<void()> onClose = {});
// "Open" and "Close" followed by the field's name with its first letter raised: "dailyBonus" gives
// "OpenDailyBonus" and "CloseDailyBonus".
std::string OpenName(const std::string& field);
std::string CloseName(const std::string& field);
// Shows a panel when the scene has one (panels of later features may be absent).
void Show(GameObject* panel);
bool Shown(const GameObject* panel);

// A line of text in a dialog's box, `y` from the box's top.
engine::Text* Line(GameObject* box, const std::string& name, const std::string& text, float y, float height,
                   int fontSize, engine::Color32 color, bool bold = false);

}  // namespace Morvane::dialog
