#pragma once
// A label. Rich text understands <b>…</b>, <color=#RRGGBB[AA]>…</color> (and colour names) and
// <size=N>…</size>; anything else shows as written.
#include <string>
#include <vector>

#include "platform/ui/graphic.h"

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// One styled run of a label after rich-text parsing.
struct TextRun {
    std::string text;
    bool bold = false;
    Color32 color;
    int size = 0;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

class Text : public Graphic {
public:
    Text() { raycastTarget_ = false; }
    std::string text;
    int fontSize = 28;  // canvas units
    bool bold = false;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;  // break lines at the rectangle's width
    bool richText = true;
    bool bestFit = false;  // shrink (down to half size) until it fits the rectangle
    // One line that never wraps: what still doesn't fit (after best fit) is cut with "…" at the width.
    bool ellipsis = false;

    void SetText(std::string t) { text = std::move(t); }
    // The runs of `text` with the label's own style as the default.
    std::vector<TextRun> Runs() const;
};

// Measures text for wrapping and alignment. The desktop runner installs the real font's metrics;
// headless runs use a fixed-width estimate, so layouts are the same on every machine.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width in pixels of `text` at `pixelSize`.
    virtual float Width(const std::string& text, float pixelSize, bool bold) = 0;
    virtual float LineHeight(float pixelSize) { return pixelSize * 1.2f; }
};

}  // namespace engine
