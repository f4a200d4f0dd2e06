#pragma once
// What a frame shows, as a flat list of commands in drawing order, in screen pixels with y up from
// the lower left corner. The UI pass builds it from the active canvases; the desktop runner executes
// it with SDL, and tests read it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/rect_transform.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace engine {

class Engine;

struct TextLine {
    std::vector<TextRun> runs;  // sizes in pixels
    float x = 0, y = 0;         // baseline-independent: top left of the line, pixels, y up
    float width = 0, height = 0;
};

// PushClip's rectangle is already cut to the enclosing clip; PopClip returns to the enclosing one.
struct DrawCommand {
    enum class Kind { Image, Text, PushClip, PopClip } kind = Kind::Image;
    Rect rect;  // pixels
    Color32 color;
    float rotation = 0;  // degrees, counter-clockwise about `pivot`
    Vec2 pivot;          // pixels
    // Image
    SpriteRef sprite;
    Image::Type type = Image::Type::Simple;
    Image::FillMethod fillMethod = Image::FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1;
    bool preserveAspect = false;
    float cornerRadius = 0;  // pixels
    // Text: laid-out lines
    std::vector<TextLine> lines;
    const GameObject* source = nullptr;
};

// Whether two commands paint the same picture: everything that changes it, but not which object a
// command came from and not the pixels of its picture (compare PixelVersion for those).
bool SameLook(const DrawCommand& a, const DrawCommand& b);
// The version of the pixels a command shows (0 without a picture).
uint64_t PixelVersion(const DrawCommand& c);

// Lays out every canvas and lists what it shows. `measurer` may be null (fixed-width estimate).
std::vector<DrawCommand> BuildDrawList(Engine& engine, TextMeasurer* measurer);

// The fixed-width estimate used when no font is at hand.
class EstimateMeasurer : public TextMeasurer {
public:
    float Width(const std::string& text, float pixelSize, bool bold) override;
};

// No text is drawn smaller than this many points (CSS pixels in a browser): a phone held sideways
// shrinks the 1280x720 layouts to about half, where their small print would be unreadable. Best fit
// stops there, and a label cut with "…" is cut at that size.
constexpr float kSmallestTextPoints = 11;

// Lays out a label's text into lines inside `box` (pixels), `scale` pixels per canvas unit, no run
// smaller than `smallestPx` pixels.
std::vector<TextLine> LayoutText(const Text& text, const Rect& box, float scale, TextMeasurer& measurer,
                                 int smallestPx = 1);
// The same for runs given by the caller (sizes in canvas units), with the label's alignment,
// wrapping and fitting: how an input field's caret joins its text.
std::vector<TextLine> LayoutText(const Text& style, const std::vector<TextRun>& runs, const Rect& box,
                                 float scale, TextMeasurer& measurer, int smallestPx = 1);

}  // namespace engine
