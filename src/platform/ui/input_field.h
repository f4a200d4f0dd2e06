#pragma once
// A one-line text input: focused by a press, takes typed text and backspace at the caret, pastes
// from the clipboard, shows its text (or the placeholder while empty) through child labels.
#include <functional>
#include <string>

#include "platform/core/component.h"

namespace engine {

class Text;

class InputField : public Component {
public:
    std::string text;
    int characterLimit = 0;  // 0: no limit (counted in characters, not bytes)
    size_t byteLimit = 0;    // 0: no limit; else at most this many bytes of UTF-8, whole characters only
    bool interactable = true;
    Text* textComponent = nullptr;  // shows `text`
    Text* placeholder = nullptr;    // shown while `text` is empty
    size_t caret = 0;               // byte offset into `text`
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onEndEdit;

    bool focused() const { return focused_; }
    void Focus();
    void Unfocus();
    // Typing as the keyboard delivers it: inserts at the caret, honouring the limit.
    void Type(const std::string& utf8);
    void Backspace();
    void SetText(std::string value);
    // Whether the blinking caret shows at this unscaled time (drawn after the text while focused).
    bool CaretVisible(double now) const;

protected:
    // Keeps the labels in step with `text` when code assigns it directly; idle otherwise.
    void Update() override;
    // Losing the object drops the focus quietly (no end-of-edit call while a scene unloads).
    void OnDisable() override;
    void OnCloned(const CloneMap& map) override;

private:
    void Refresh();
    void ClampCaret();
    bool focused_ = false;
    double focusTime_ = 0;
};

}  // namespace engine
