/*
 * Turns a label's tagged text into runs of one style each. Runs scans the text once and gathers
 * plain characters; a recognised tag first flushes them under the style in force, then changes
 * that style. ParseColor and ParseSize judge the values in tags, and a tag they refuse stays in
 * the text as written.
 */
#include "platform/ui/text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace engine {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes a value with or without double quotes and writes `out` only on success. Names match in
// lower case only.
bool ParseColor(std::string_view v, Color32& out) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        v.remove_prefix(1);
        if (v.size() != 6 && v.size() != 8) return false;
        // Alpha starts at 255, so six digits give an opaque colour: #FF8000 becomes 255, 128, 0,
        // 255.
        uint8_t bytes[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < v.size(); i += 2) {
            int hi = HexDigit(v[i]), lo = HexDigit(v[i + 1]);
            if (hi < 0 || lo < 0) return false;
            bytes[i / 2] = uint8_t(hi * 16 + lo);
        }
        out = {bytes[0], bytes[1], bytes[2], bytes[3]};
        return true;
    }
    struct Named {
        std::string_view name;
        Color32 color;
    };
    static constexpr Named kNames[] = {
        {"red", {255, 0, 0, 255}},       {"green", {0, 128, 0, 255}}, {"blue", {0, 0, 255, 255}},
        {"white", {255, 255, 255, 255}}, {"black", {0, 0, 0, 255}},   {"yellow", {255, 255, 0, 255}},
        {"orange", {255, 165, 0, 255}},
    };
    for (auto& n : kNames)
        if (n.name == v) {
            out = n.color;
            return true;
        }
    return false;
}

bool ParseSize(std::string_view v, int& out) {
    // Four digits at most keep the number at 9999 or below, so the sum can't overflow. Signs,
    // spaces and zero are refused further down.
    if (v.empty() || v.size() > 4) return false;
    int n = 0;
    for (char c : v) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        n = n * 10 + (c - '0');
    }
    if (n <= 0) return false;
    out = n;
    return true;
}

bool SameStyle(const TextRun& a, const TextRun& b) {
    return a.bold == b.bold && a.color == b.color && a.size == b.size;
}
}  // namespace

std::vector<TextRun> Text::Runs() const {
    std::vector<TextRun> out;
    if (!richText) {
        if (!text.empty()) out.push_back({text, bold, color, fontSize});
        return out;
    }
    // Each tag kind keeps its own stack, so a closing tag ends the latest opening of its kind.
    int boldDepth = 0;
    std::vector<Color32> colorStack;
    std::vector<int> sizeStack;
    std::string pending;
    // Must run before a tag changes the depth or a stack, or the gathered text would take the new
    // style.
    auto flush = [&] {
        if (pending.empty()) return;
        TextRun run{std::move(pending), bold || boldDepth > 0, colorStack.empty() ? color : colorStack.back(),
                    sizeStack.empty() ? fontSize : sizeStack.back()};
        pending.clear();
        // A tag pair with nothing inside leaves equal styles on both sides; joining them keeps
        // neighbouring runs different in style.
        if (!out.empty() && SameStyle(out.back(), run)) {
            out.back().text += run.text;
        } else {
            out.push_back(std::move(run));
        }
    };
    // Applies a tag (the text between '<' and '>'); false leaves it to be shown as written.
    auto apply = [&](std::string_view tag) {
        Color32 c;
        int n = 0;
        if (tag == "b") {
            flush();
            // A depth rather than a flag, so an inner closing tag doesn't end the outer bold.
            ++boldDepth;
        } else if (tag == "/b" && boldDepth > 0) {
            flush();
            --boldDepth;
        } else if (tag.starts_with("color=") && ParseColor(tag.substr(6), c)) {
            flush();
            colorStack.push_back(c);
        } else if (tag == "/color" && !colorStack.empty()) {
            flush();
            colorStack.pop_back();
        } else if (tag.starts_with("size=") && ParseSize(tag.substr(5), n)) {
            flush();
            sizeStack.push_back(n);
        } else if (tag == "/size" && !sizeStack.empty()) {
            flush();
            sizeStack.pop_back();
        } else {
            return false;
        }
        return true;
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            size_t close = text.find('>', i + 1);
            // A refused '<' is added as one character and the scan goes on right behind it, so in
            // "1 < 2 <b>x" the first '<' is shown and the bold tag still works.
            if (close != std::string::npos && apply(std::string_view(text).substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
        }
        pending += text[i++];
    }
    // Writes out the tail; tags left open simply last to the end of the text.
    flush();
    return out;
}

}  // namespace engine
