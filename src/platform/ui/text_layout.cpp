// Label layout: rich-text runs broken into lines at spaces and explicit newlines, shrunk to fit
// when asked, and placed in the label's rectangle by its alignment.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/ui/draw_list.h"
#include "platform/ui/utf8.h"

namespace engine {

namespace {
constexpr float kSlack = 0.5f;  // pixels of rounding allowed when checking that text fits

// A slice of one run's text: a word, a run of spaces, or a character of a broken word.
struct Span {
    // `start` and `len` count bytes in the text of runs[run], so spans are valid only with the run
    // list they were cut from.
    size_t run, start, len;
    bool space;
    float width = 0;
};

// Words, runs of spaces and explicit breaks; a word may span runs ("he<b>llo</b>" stays one word).
struct Unit {
    enum Kind { Word, Space, Break } kind;
    std::vector<Span> spans;
};

// `width` stays the sum of the span widths, which lets the wrapping code test a line without
// measuring it again.
struct Line {
    std::vector<Span> spans;
    float width = 0;
    bool HasContent() const { return !spans.empty(); }
    void Add(const Span& s) {
        width += s.width;
        Span* last = spans.empty() ? nullptr : &spans.back();
        // Slices that touch in the same run become one, so a word broken into characters doesn't
        // leave one span per character.
        if (last && last->run == s.run && last->space == s.space && last->start + last->len == s.start) {
            last->len += s.len;
            last->width += s.width;
        } else {
            spans.push_back(s);
        }
    }
    void TrimTrailingSpaces() {
        while (!spans.empty() && spans.back().space) {
            width -= spans.back().width;
            spans.pop_back();
        }
    }
};

// Works byte by byte, which is fine for UTF-8: no byte of a multi-byte character equals a space or
// newline, so such characters stay within a word.
std::vector<Unit> Tokenize(const std::vector<TextRun>& runs) {
    std::vector<Unit> units;
    for (size_t r = 0; r < runs.size(); ++r) {
        const std::string& t = runs[r].text;
        for (size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c == '\r') continue;
            if (c == '\n') {
                units.push_back({Unit::Break, {}});
                continue;
            }
            Unit::Kind kind = c == ' ' ? Unit::Space : Unit::Word;
            // A unit goes on across runs while the kind is the same: runs "he" and "llo" give one
            // Word with spans {0, 0, 2} and {1, 0, 3}.
            if (units.empty() || units.back().kind != kind) units.push_back({kind, {}});
            auto& spans = units.back().spans;
            // A skipped carriage return also leaves a gap here, so a new span starts behind it and
            // the return stays out of the text.
            if (spans.empty() || spans.back().run != r || spans.back().start + spans.back().len != i) {
                spans.push_back({r, i, 0, kind == Unit::Space});
            }
            ++spans.back().len;
        }
    }
    return units;
}

struct Attempt {
    std::vector<Line> lines;
    std::vector<int> px;  // pixel size of each run
    std::vector<float> lineHeights;
    float height = 0, width = 0;
};

// Lays the units out once at the given pixel sizes. It overwrites the widths in `units`, but
// measures each word and space again before using it, so the same units serve one attempt after
// another.
Attempt Lay(std::vector<Unit>& units, const std::vector<TextRun>& runs, std::vector<int> px, int basePx,
            float boxW, bool wrap, TextMeasurer& m) {
    Attempt a;
    a.px = std::move(px);
    auto measure = [&](Span& s) {
        s.width = m.Width(runs[s.run].text.substr(s.start, s.len), float(a.px[s.run]), runs[s.run].bold);
        return s.width;
    };
    // There is a line from the start, so back() is valid throughout, even when the text opens with
    // a break.
    a.lines.emplace_back();
    // Spaces never start a wrap: the word after them does, and the spaces stay behind, trimmed.
    auto wrapLine = [&] {
        a.lines.back().TrimTrailingSpaces();
        a.lines.emplace_back();
    };
    for (Unit& u : units) {
        if (u.kind == Unit::Break) {
            // An explicit break opens a line even at the end of the text: "a" and a newline make
            // two lines, the second empty.
            a.lines.back().TrimTrailingSpaces();
            a.lines.emplace_back();
            continue;
        }
        float w = 0;
        for (Span& s : u.spans) w += measure(s);
        if (u.kind == Unit::Space) {
            // Spaces are added without a width check; they may run past the box, as they are
            // trimmed if the line ends there.
            for (const Span& s : u.spans) a.lines.back().Add(s);
            continue;
        }
        // With a box of 100, a line of 60, a space of 10 and a word of 35 make 105, over the 100.5
        // allowed, so the word moves down and the line is trimmed back to 60. An empty line
        // doesn't wrap, or a blank one would be left above.
        if (wrap && a.lines.back().HasContent() && a.lines.back().width + w > boxW + kSlack) wrapLine();
        if (wrap && w > boxW + kSlack) {
            // A word wider than the box breaks between characters.
            for (const Span& s : u.spans) {
                const std::string& t = runs[s.run].text;
                for (size_t i = s.start; i < s.start + s.len;) {
                    // A step of at least one byte keeps the loop moving.
                    size_t n = std::max<size_t>(1, utf8::Next(t, i));
                    Span ch{s.run, i, n, false};
                    measure(ch);
                    // The content test lets a character wider than the box stand alone on its line
                    // instead of wrapping without end.
                    if (a.lines.back().HasContent() && a.lines.back().width + ch.width > boxW + kSlack)
                        wrapLine();
                    a.lines.back().Add(ch);
                    i += n;
                }
            }
        } else {
            for (const Span& s : u.spans) a.lines.back().Add(s);
        }
    }
    a.lines.back().TrimTrailingSpaces();
    for (auto& line : a.lines) {
        float h = 0;
        for (auto& s : line.spans) h = std::max(h, m.LineHeight(float(a.px[s.run])));
        // Blank lines, and those that held only spaces, have no run to measure and take the
        // label's base size.
        if (line.spans.empty()) h = m.LineHeight(float(basePx));
        a.lineHeights.push_back(h);
        a.height += h;
        a.width = std::max(a.width, line.width);
    }
    return a;
}

// Drops characters from the end of `line` until it and a closing "…" fit `width`.
void CutToWidth(TextLine& line, float width, TextMeasurer& m) {
    static const std::string kEllipsis = "\u2026";
    if (line.runs.empty()) return;
    auto measure = [&] {
        float w = 0;
        for (const TextRun& r : line.runs) w += m.Width(r.text, float(r.size), r.bold);
        return w;
    };
    line.runs.back().text += kEllipsis;
    while (measure() > width + kSlack) {
        TextRun& last = line.runs.back();
        std::string& t = last.text;
        const size_t keep = t.size() - kEllipsis.size();
        if (keep == 0) {
            // This run is down to its "…": the cut goes on in the run before it.
            if (line.runs.size() == 1) break;
            line.runs.pop_back();
            line.runs.back().text += kEllipsis;
            continue;
        }
        const size_t previous = utf8::Prev(t, keep);
        t.erase(previous, keep - previous);
    }
    line.width = measure();
}

std::vector<int> PixelSizes(const std::vector<TextRun>& runs, float unitsToPx, int smallestPx) {
    std::vector<int> px;
    for (auto& r : runs) px.push_back(std::max(smallestPx, int(std::lround(r.size * unitsToPx))));
    return px;
}
}  // namespace

float EstimateMeasurer::Width(const std::string& text, float pixelSize, bool bold) {
    // A count of 10 at 20 pixels gives 110, or 120 in bold.
    return float(utf8::Count(text)) * pixelSize * (bold ? 0.6f : 0.55f);
}

std::vector<TextLine> LayoutText(const Text& text, const Rect& box, float scale, TextMeasurer& measurer,
                                 int smallestPx) {
    return LayoutText(text, text.Runs(), box, scale, measurer, smallestPx);
}

std::vector<TextLine> LayoutText(const Text& style, const std::vector<TextRun>& runs, const Rect& box,
                                 float scale, TextMeasurer& measurer, int smallestPx) {
    if (runs.empty()) return {};
    auto units = Tokenize(runs);
    int fontSize = std::max(1, style.fontSize);
    smallestPx = std::max(1, smallestPx);
    auto attempt = [&](int size) {
        float k = scale * float(size) / float(fontSize);
        return Lay(units, runs, PixelSizes(runs, k, smallestPx),
                   std::max(smallestPx, int(std::lround(fontSize * k))), box.w, style.wrap && !style.ellipsis,
                   measurer);
    };
    Attempt a = attempt(fontSize);
    if (style.bestFit) {
        // Shrink one canvas unit at a time, down to half size or the smallest readable one, until the
        // text fits its box.
        const int floor =
            std::max((fontSize + 1) / 2, int(std::ceil(float(smallestPx) / std::max(scale, 1e-6f))));
        for (int size = fontSize - 1; size >= floor; --size) {
            if (a.height <= box.h + kSlack && a.width <= box.w + kSlack) break;
            a = attempt(size);
        }
    }

    // A label cut with "…" is one line, shortened below to the box at the size best fit reached.
    const bool cut = style.ellipsis && (a.height > box.h + kSlack || a.width > box.w + kSlack);
    if (cut) {
        a.lines.resize(1);
        a.lineHeights.resize(1);
        a.height = a.lineHeights[0];
    }

    int a9 = int(style.alignment);
    int column = a9 % 3, row = a9 / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float top = row == 0 ? box.y + box.h : row == 1 ? box.y + (box.h + a.height) / 2 : box.y + a.height;
    std::vector<TextLine> out;
    for (size_t i = 0; i < a.lines.size(); ++i) {
        const Line& line = a.lines[i];
        TextLine tl;
        for (const Span& sp : line.spans) {
            const TextRun& r = runs[sp.run];
            std::string_view piece = std::string_view(r.text).substr(sp.start, sp.len);
            if (!tl.runs.empty() && tl.runs.back().bold == r.bold && tl.runs.back().color == r.color &&
                tl.runs.back().size == a.px[sp.run]) {
                tl.runs.back().text += piece;
            } else {
                tl.runs.push_back({std::string(piece), r.bold, r.color, a.px[sp.run]});
            }
        }
        tl.width = line.width;
        if (cut) CutToWidth(tl, box.w, measurer);
        tl.height = a.lineHeights[i];
        tl.x = column == 0 ? box.x : column == 1 ? box.x + (box.w - tl.width) / 2 : box.x + box.w - tl.width;
        tl.y = top;
        top -= tl.height;
        out.push_back(std::move(tl));
    }
    return out;
}

}  // namespace engine
