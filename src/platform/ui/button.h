#pragma once
// A pressable control: calls its listeners when a press starts and ends on it while interactable.
// Pressed and disabled states tint the graphics below it.
#include <functional>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/rect_transform.h"
#include "platform/ui/color.h"

namespace engine {

class Button : public Component {
public:
    bool interactable = true;
    Color32 pressedTint{200, 200, 200, 255};
    Color32 disabledTint{160, 160, 160, 200};
    // Scales the object down a little while held, as phone games do.
    bool pressScale = true;
    static constexpr float kPressedScale = 0.94f;

    struct ClickEvent {
        std::vector<std::function<void()>> listeners;
        void AddListener(std::function<void()> fn) { listeners.push_back(std::move(fn)); }
        void RemoveAllListeners() { listeners.clear(); }
        void Invoke() const {
            auto copy = listeners;  // a listener may change the list
            for (auto& fn : copy) fn();
        }
    } onClick;

    bool pressed() const { return pressed_; }
    // Interactable, enabled, and not switched off by an enclosing canvas group.
    bool IsInteractable() const;
    // The tint this button puts on graphics at and below it.
    Color32 CurrentTint() const;

protected:
    void OnCloned(const CloneMap& map) override;

private:
    friend class EventSystem;
    bool pressed_ = false;
    Vec2 restScale_{1, 1};  // the scale to return to when a press ends
};

}  // namespace engine
