/*
 * Checks how a label's rich text is split into styled runs and how those runs become positioned
 * lines in a box. The fixture gives each test a fresh grey label of size 20; most tests change its
 * fields and read back Runs() or LayoutText(). Widths come from a measurer that multiplies the
 * character count by a share of the font size, so expected numbers can be worked out by hand. The
 * last test goes through a canvas and BuildDrawList() instead, where scale and smallest size
 * follow from the screen.
 */
#include "platform/ui/text.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_list.h"

using namespace engine;

namespace engine {
// Lives in the run's own namespace because googletest finds it by argument-dependent lookup. The
// int casts make the colour channels print as numbers rather than characters.
void PrintTo(const TextRun& r, std::ostream* os) {
    *os << "{\"" << r.text << "\" b" << r.bold << " #" << int(r.color.r) << "," << int(r.color.g) << ","
        << int(r.color.b) << "," << int(r.color.a) << " s" << r.size << "}";
}
}  // namespace engine

namespace {

constexpr Color32 kGrey{100, 100, 100, 255};

struct RunCase {
    const char* input;
    std::vector<TextRun> expected;
};

struct TextTest : ::testing::Test {
    Engine e;
    Text* label = e.Create("Label")->AddComponent<Text>();
    EstimateMeasurer measurer;
    void SetUp() override {
        label->fontSize = 20;
        label->color = kGrey;
    }
    // Joins the runs of each line, so a comparison sees where lines break but not where styles
    // change; a line without runs gives an empty string.
    std::vector<std::string> LineTexts(const std::vector<TextLine>& lines) {
        std::vector<std::string> out;
        for (auto& l : lines) {
            std::string s;
            for (auto& r : l.runs) s += r.text;
            out.push_back(s);
        }
        return out;
    }
};

// A closing tag brings back the value outside its pair: in the nested size case `a` is 30, `b` 10
// and `c` 30 again. Tags that are unknown, have a value that can't be read or close nothing stay
// in the text and leave its style alone.
TEST_F(TextTest, RichTextParsesTagsAndShowsTheRestAsWritten) {
    const Color32 red{255, 0, 0, 255}, green{0, 128, 0, 255};
    // Eight hex digits carry alpha last, so 80 gives 128; with six digits alpha is 255.
    const RunCase cases[] = {
        {"plain", {{"plain", false, kGrey, 20}}},
        {"<b>Win</b> now", {{"Win", true, kGrey, 20}, {" now", false, kGrey, 20}}},
        {"<b>a<color=red>b</color></b>c",
         {{"a", true, kGrey, 20}, {"b", true, red, 20}, {"c", false, kGrey, 20}}},
        {"<color=#00FF0080>g</color>", {{"g", false, {0, 255, 0, 128}, 20}}},
        {"<color=#0000ff>x</color>", {{"x", false, {0, 0, 255, 255}, 20}}},
        {"<color=green><size=40>big</size></color>", {{"big", false, green, 40}}},
        {"<size=30>a<size=10>b</size>c</size>",
         {{"a", false, kGrey, 30}, {"b", false, kGrey, 10}, {"c", false, kGrey, 30}}},
        {"<i>x</i>", {{"<i>x</i>", false, kGrey, 20}}},
        {"<color=#12>x</color>", {{"<color=#12>x</color>", false, kGrey, 20}}},
        {"<color=purple>x", {{"<color=purple>x", false, kGrey, 20}}},
        {"<size=big>x", {{"<size=big>x", false, kGrey, 20}}},
        {"a </b> b", {{"a </b> b", false, kGrey, 20}}},
        {"1 < 2 > 0", {{"1 < 2 > 0", false, kGrey, 20}}},
        {"<<b>x", {{"<", false, kGrey, 20}, {"x", true, kGrey, 20}}},
        {"<b>open to the end", {{"open to the end", true, kGrey, 20}}},
        {"<b></b>", {}},
    };
    for (const auto& c : cases) {
        label->text = c.input;
        EXPECT_EQ(label->Runs(), c.expected) << c.input;
    }
    label->richText = false;
    label->bold = true;
    label->text = "<b>x</b>";
    EXPECT_EQ(label->Runs(), (std::vector<TextRun>{{"<b>x</b>", true, kGrey, 20}}));
}

// At size 20 a regular character is 20 * 0.55 = 11 wide and a bold one 12. The accented string has
// five bytes but three code points, hence 33 and not 55.
TEST_F(TextTest, EstimateCountsCodePoints) {
    EXPECT_FLOAT_EQ(measurer.Width("abcd", 20, false), 4 * 11);
    EXPECT_FLOAT_EQ(measurer.Width("\xC3\xA9t\xC3\xA9", 20, false), 3 * 11);  // "été"
    EXPECT_FLOAT_EQ(measurer.Width("ab", 20, true), 2 * 12);
}

struct WrapCase {
    const char* input;
    float boxWidth;
    bool wrap;
    std::vector<std::string> lines;
};

// A line may fill its box exactly: ten letters take 110. "hello world" is 11 characters, 121
// pixels, so it fits 130 but not 110. The half-bold "hello" takes 2 * 11 + 3 * 12 = 58, within 60
// on its own but not after "x ". Spaces at a break or a line's end are dropped, those inside a
// line kept.
TEST_F(TextTest, WrapsAtSpacesAndBreaksOnNewlines) {
    // 20 units at scale 1: 11 pixels a character.
    const WrapCase cases[] = {
        {"hello world again", 110, true, {"hello", "world", "again"}},
        {"hello world again", 130, true, {"hello world", "again"}},
        {"hello world again", 110, false, {"hello world again"}},
        {"a\n\nb", 500, true, {"a", "", "b"}},
        {"one  two", 500, true, {"one  two"}},
        {"abcdefghijklmn", 110, true, {"abcdefghij", "klmn"}},
        {"x he<b>llo</b>", 60, true, {"x", "hello"}},  // a word spanning runs moves as one
        {"trailing   \nx", 500, true, {"trailing", "x"}},
    };
    for (const auto& c : cases) {
        label->text = c.input;
        label->wrap = c.wrap;
        auto lines = LayoutText(*label, {0, 0, c.boxWidth, 500}, 1, measurer);
        EXPECT_EQ(LineTexts(lines), c.lines) << c.input << " in " << c.boxWidth;
    }
}

// y grows upwards and a line's y is its top edge. The box spans 100 to 300 across and 50 to 150
// up, and the block is 48 high: upper starts at 150, middle at 100 + 24 = 124, lower at 50 + 48 =
// 98. Each line is aligned by its own width, so centred lines start at 200 - 11 = 189 and 200 - 22
// = 178.
TEST_F(TextTest, AlignsTheBlockInItsBox) {
    label->text = "ab\ncdef";  // widths 22 and 44, two lines of 24
    const Rect box{100, 50, 200, 100};
    struct Case {
        TextAnchor anchor;
        float firstX, secondX, top;
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, 100, 100, 150},    {TextAnchor::UpperCenter, 189, 178, 150},
        {TextAnchor::UpperRight, 278, 256, 150},   {TextAnchor::MiddleLeft, 100, 100, 124},
        {TextAnchor::MiddleCenter, 189, 178, 124}, {TextAnchor::MiddleRight, 278, 256, 124},
        {TextAnchor::LowerLeft, 100, 100, 98},     {TextAnchor::LowerCenter, 189, 178, 98},
        {TextAnchor::LowerRight, 278, 256, 98},
    };
    for (const auto& c : cases) {
        label->alignment = c.anchor;
        auto lines = LayoutText(*label, box, 1, measurer);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_FLOAT_EQ(lines[0].x, c.firstX) << int(c.anchor);
        EXPECT_FLOAT_EQ(lines[1].x, c.secondX) << int(c.anchor);
        EXPECT_FLOAT_EQ(lines[0].y, c.top) << int(c.anchor);
        EXPECT_FLOAT_EQ(lines[1].y, c.top - 24) << int(c.anchor);
        EXPECT_FLOAT_EQ(lines[1].width, 44);
    }
}

// The scale multiplies both the label's size and a tag's: 20 * 2 = 40 and 30 * 2 = 60. Line height
// is 1.2 times the largest size, 1.2 * 60 = 72.
TEST_F(TextTest, SizesComeOutInPixels) {
    label->text = "a<size=30>b</size>";
    auto lines = LayoutText(*label, {0, 0, 1000, 1000}, 2, measurer);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].runs.size(), 2u);
    EXPECT_EQ(lines[0].runs[0].size, 40);
    EXPECT_EQ(lines[0].runs[1].size, 60);
    EXPECT_FLOAT_EQ(lines[0].height, 72);  // the tallest run sets the line
    EXPECT_FLOAT_EQ(lines[0].width, 22 + 33);
}

TEST_F(TextTest, BestFitShrinksUntilItFitsButNotBelowHalf) {
    label->text = "abcdefghij";  // 110 pixels at full size
    label->wrap = false;
    label->bestFit = true;
    auto lines = LayoutText(*label, {0, 0, 66, 100}, 1, measurer);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].runs[0].size, 12);  // 10 * 0.55 * 12 = 66
    // Ten pixels would need a size below 2, so the search stops at half of 20 and the text runs
    // past its box.
    lines = LayoutText(*label, {0, 0, 10, 100}, 1, measurer);
    EXPECT_EQ(lines[0].runs[0].size, 10);
    label->bestFit = false;
    lines = LayoutText(*label, {0, 0, 10, 100}, 1, measurer);
    EXPECT_EQ(lines[0].runs[0].size, 20);
}

// "aaaa bbbb" takes 9 * 0.55 * 13 = 64.35 at size 13, too wide for 60, while at 12 it would take
// 59.4 and share a line. The larger size wins though it needs three lines.
TEST_F(TextTest, BestFitAlsoShrinksWrappedTextToFitTheHeight) {
    label->text = "aaaa bbbb cccc";
    label->bestFit = true;
    // Three lines at every size that still wraps after each word: 3 * 1.2 * 13 = 46.8 fits 49,
    // 3 * 1.2 * 14 = 50.4 does not.
    auto lines = LayoutText(*label, {0, 0, 60, 49}, 1, measurer);
    EXPECT_EQ(LineTexts(lines), (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
    EXPECT_EQ(lines[0].runs[0].size, 13);
}

// A name too long even at half size: one line, cut with "…" inside the box, at the size best fit
// reached; one that fits is left whole, and a cut that reaches a second run goes on in the first.
TEST_F(TextTest, EllipsisCutsWhatStillDoesNotFit) {
    label->ellipsis = true;
    label->bestFit = true;
    label->text = "abcdefghijklmnopqrst";  // 20 characters: 220 pixels at full size, 110 at half
    auto lines = LayoutText(*label, {0, 0, 66, 30}, 1, measurer);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].runs.size(), 1u);
    EXPECT_EQ(lines[0].runs[0].size, 10);
    EXPECT_EQ(lines[0].runs[0].text, "abcdefghijk\u2026");  // 12 * 5.5 = 66
    EXPECT_LE(lines[0].width, 66.5f);

    label->text = "abc";
    lines = LayoutText(*label, {0, 0, 66, 30}, 1, measurer);
    EXPECT_EQ(LineTexts(lines), (std::vector<std::string>{"abc"}));

    label->bestFit = false;
    label->text = "ab<b>cdefgh</b>";
    lines = LayoutText(*label, {0, 0, 33, 30}, 1, measurer);  // 3 characters at 20 pixels: 33
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(LineTexts(lines), (std::vector<std::string>{"ab\u2026"}));
    EXPECT_LE(lines[0].width, 33.5f);
}

// The smallest readable size: a run below it (a label's own or a <size=N> one) is raised to it, best
// fit stops there, and what still doesn't fit is cut at that size; the draw list takes it from the
// display's pixels per point.
TEST_F(TextTest, NoRunIsLaidOutSmallerThanTheSmallestReadableSize) {
    label->text = "ab<b><size=8>cd</size></b>";
    auto lines = LayoutText(*label, {0, 0, 500, 100}, 0.5f, measurer, 11);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].runs.size(), 2u);
    EXPECT_EQ(lines[0].runs[0].size, 11);  // 20 * 0.5 = 10, raised
    EXPECT_EQ(lines[0].runs[1].size, 11);  // 8 * 0.5 = 4, raised

    label->text = "abcdefghijklmnopqrst";  // 20 characters
    label->bestFit = true;
    label->ellipsis = true;
    lines = LayoutText(*label, {0, 0, 66, 30}, 1, measurer, 14);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].runs[0].size, 14);               // half size would be 10
    EXPECT_EQ(lines[0].runs[0].text, "abcdefg\u2026");  // 8 * 14 * 0.55 = 61.6
    EXPECT_LE(lines[0].width, 66.5f);
}

TEST_F(TextTest, TheDrawListKeepsTextReadableAtTheDisplaysDensity) {
    auto* canvas = e.Create("Canvas");
    canvas->AddComponent<Canvas>();
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    scaler->keepReference = true;
    auto* small = canvas->CreateChild("Small")->AddComponent<Text>();
    small->text = "small print";
    small->fontSize = 16;
    small->gameObject()->rect.sizeDelta = {400, 40};
    // A phone held sideways at 740x360 CSS pixels and 3 pixels each: the layout at half size, so 16
    // units would be 8 points.
    e.input.screenWidth = 2220;
    e.input.screenHeight = 1080;
    e.input.pixelRatio = 3;
    // Stays 0 when no command comes from the label, so text that isn't drawn fails the test too.
    int smallest = 0;
    for (const DrawCommand& c : BuildDrawList(e, &measurer))
        if (c.source == small->gameObject()) smallest = c.lines.at(0).runs.at(0).size;
    // 16 units at 1.5 pixels each would be 24 pixels; the expected 33 is 11 points at 3 pixels a
    // point.
    EXPECT_EQ(smallest, 33);
}

}  // namespace
