#pragma once
// Routes the pointer to the UI: finds the topmost graphic under a press (canvases by sorting order,
// later siblings over earlier ones), presses the Button at or above it, clicks it when the press
// ends on it, scrolls scroll views by wheel and drag, and keeps the currently selected object (set
// by the press that clicked it). Installed on an Engine as a per-frame system.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"

namespace engine {

class Canvas;
class InputField;

class EventSystem {
public:
    // Installs the event system on the engine (once per engine) and returns it.
    static EventSystem& Install(Engine& engine);
    static EventSystem* Get(Engine& engine);

    GameObject* currentSelectedGameObject() const;
    void SetSelectedGameObject(GameObject* obj);

    // The topmost object whose graphic takes presses at this screen point (pixels, y up).
    GameObject* Raycast(Vec2 screenPoint);

    // A click on `target` as a pointer would make it: a press and release at its centre. Fails,
    // with a reason, when the object is inactive, covered by another object, or nothing there can
    // be pressed.
    bool Click(GameObject* target, std::string* why = nullptr);

    // Lays out and fits every canvas for the current screen size (before drawing and routing).
    void PrepareLayout();

    // One frame of routing: this frame's pointer events and wheel (after a layout pass), then typing.
    void ProcessFrame();

    // The input field that takes typing now, if any.
    InputField* focusedField() const;

    // Pixels a press may move before it becomes a drag of the scroll view under it.
    static constexpr float kDragThreshold = 10;

private:
    friend class InputField;
    explicit EventSystem(Engine& engine) : engine_(engine) {}
    struct LayoutKey {
        uint64_t version = ~0ull;
        int width = 0, height = 0;
        friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
    };
    LayoutKey laidOut_;
    std::vector<const void*> laidOutPlaces_, places_;  // LiveLayouts::Places at the last pass and now
    void PointerDown(Vec2 p);
    void PointerMove(Vec2 p);
    void PointerUp(Vec2 p);
    // The pressable control that takes a press on `hit`: the nearest Button or InputField at or above.
    struct Control;
    static Control FindControl(GameObject* hit);
    // A press on the control under the pointer, and a release at `p` (on `hit` when the caller
    // already looked, else on what is there once the press is undone).
    void PressOn(const Control& control, Vec2 p);
    void ReleaseAt(Vec2 p, GameObject* hit);
    void ReleasePress();
    void FieldFocused(InputField* field);
    // The target, unless it is gone or waiting for its deferred destruction.
    static GameObject* Alive(const Ref<GameObject>& obj);

    Engine& engine_;
    Ref<InputField> focused_;
    Vec2 pressPosition_;
    bool dragging_ = false;
    Ref<GameObject> selected_;
    Ref<GameObject> pressed_;  // the object holding a Button or InputField that took the press
    Ref<GameObject> dragScroll_;
    Vec2 lastPointer_;
    std::vector<Canvas*> canvases_;  // the raycast's and the layout's, kept for their storage
};

}  // namespace engine
