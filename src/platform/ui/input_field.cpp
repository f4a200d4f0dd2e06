/*
 * Edits one line of UTF-8 text at a byte-offset caret and mirrors it into a text label and a
 * placeholder. Type, Backspace and SetText change the text, call Refresh to update the labels, and
 * only then report through onValueChanged. Since the text and caret are public, Update catches
 * direct assignments, and ClampCaret repairs the caret before it is used as an index.
 */
#include "platform/ui/input_field.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/ui/event_system.h"
#include "platform/ui/text.h"
#include "platform/ui/utf8.h"

namespace engine {

void InputField::Focus() {
    if (!interactable || !isActiveAndEnabled()) return;
    if (!focused_) {
        focused_ = true;
        // Set only when focus is gained, so focusing again moves the caret to the end without
        // restarting its blink.
        focusTime_ = gameObject()->engine().unscaledTime;
    }
    caret = text.size();
    Refresh();
    if (auto* events = EventSystem::Get(gameObject()->engine())) events->FieldFocused(this);
}

void InputField::Unfocus() {
    if (!focused_) return;
    // Cleared before the callback, so an onEndEdit that calls Unfocus again returns at once.
    focused_ = false;
    Refresh();
    if (onEndEdit) onEndEdit(text);
}

void InputField::Type(const std::string& utf8Text) {
    if (!interactable) return;
    ClampCaret();
    size_t count = utf8::Count(text);
    std::string insert;
    for (size_t i = 0; i < utf8Text.size();) {
        // At least one byte, so the loop advances whatever the input holds.
        size_t n = std::max<size_t>(1, utf8::Next(utf8Text, i));
        auto c = static_cast<unsigned char>(utf8Text[i]);
        // One line: control characters (newlines, tabs) and malformed bytes are dropped.
        bool bad = n == 1 && (c < 0x20 || c == 0x7F || c >= 0x80);
        if (!bad) {
            // Stops at the first character that doesn't fit, so a shorter one after it isn't let
            // in out of order.
            if (characterLimit > 0 && count >= size_t(characterLimit)) break;
            if (byteLimit > 0 && text.size() + insert.size() + n > byteLimit) break;
            insert.append(utf8Text, i, n);
            ++count;
        }
        i += n;
    }
    if (insert.empty()) return;
    text.insert(caret, insert);
    caret += insert.size();
    Refresh();
    if (onValueChanged) onValueChanged(text);
}

void InputField::Backspace() {
    if (!interactable) return;
    ClampCaret();
    if (caret == 0) return;
    size_t start = utf8::Prev(text, caret);
    text.erase(start, caret - start);
    caret = start;
    Refresh();
    if (onValueChanged) onValueChanged(text);
}

void InputField::SetText(std::string value) {
    if (characterLimit > 0) {
        size_t end = 0;
        for (int n = 0; n < characterLimit && end < value.size(); ++n) end += utf8::Next(value, end);
        value.resize(end);
    }
    if (byteLimit > 0 && value.size() > byteLimit) {
        // Steps back to a whole character: with a limit of 4, "aéé" (5 bytes) would be cut inside
        // the second "é", so 3 bytes stay.
        size_t end = byteLimit;
        while (end > 0 && !utf8::IsBoundary(value, end)) --end;
        value.resize(end);
    }
    // Compared after the cuts and before the move empties `value`.
    bool changed = value != text;
    text = std::move(value);
    caret = text.size();
    Refresh();
    if (changed && onValueChanged) onValueChanged(text);
}

// Focused at 10.0, it shows at 10.3, hides at 10.7 and shows again at 11.2.
bool InputField::CaretVisible(double now) const {
    // On for the first half of every second since the focus, so it shows at once.
    return focused_ && std::fmod(std::max(0.0, now - focusTime_), 1.0) < 0.5;
}

void InputField::Update() {
    SetUpdateIdle(true);
    bool stale = (textComponent && textComponent->text != text) ||
                 (placeholder && placeholder->enabled() != text.empty());
    if (stale) {
        ClampCaret();
        Refresh();
    }
}

void InputField::OnDisable() {
    focused_ = false;
}

void InputField::OnCloned(const CloneMap& map) {
    textComponent = map.MapComponent(textComponent);
    placeholder = map.MapComponent(placeholder);
    focused_ = false;
}

void InputField::Refresh() {
    if (textComponent) {
        // What the player typed shows as typed, tags included.
        textComponent->richText = false;
        textComponent->text = text;
    }
    if (placeholder) placeholder->SetEnabled(text.empty());
}

void InputField::ClampCaret() {
    caret = std::min(caret, text.size());
    while (caret > 0 && !utf8::IsBoundary(text, caret)) --caret;
}

}  // namespace engine
