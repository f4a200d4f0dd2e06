#pragma once
// A pressable control: calls its listeners when a press starts and ends on it while interactable.
// Pressed and disabled states tint the graphics below it.
#include <functional>
#include <memory>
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

    // The listeners are shared by every copy of the button (copied rows, a kept scene put back) and
    // never changed in place: adding one makes a new list, so a listener that changes the list while
    // the buttons are told doesn't change the list being walked.
    class ClickEvent {
    public:
        void AddListener(std::function<void()> fn) {
            auto more = listeners_ ? std::make_shared<Listeners>(*listeners_) : std::make_shared<Listeners>();
            more->push_back(std::move(fn));
            listeners_ = std::move(more);
        }
        void RemoveAllListeners() { listeners_.reset(); }
        void Invoke() const {
            if (!listeners_) return;
            const std::shared_ptr<const Listeners> told = listeners_;
            for (auto& fn : *told) fn();
        }

    private:
        using Listeners = std::vector<std::function<void()>>;
        std::shared_ptr<const Listeners> listeners_;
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
