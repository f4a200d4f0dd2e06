/*
 * Tests text fields first through direct calls, then with pointer and keyboard input routed by the
 * event system. Editing changes the field's text and caret, and the field passes the result on to
 * a label and a placeholder. The fixture logs both callbacks, so tests can check which steps
 * reported a change or the end of an edit as well as the final text. What the user would see is
 * read from the draw list, because the caret is drawn without being part of the text.
 */
#include "platform/ui/input_field.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_runner.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/event_system.h"
#include "platform/ui/text.h"
#include "ui_test_scene.h"

using namespace engine;

namespace {

struct InputFieldTest : ::testing::Test {
    Engine e;
    HeadlessRunner runner{e, 0.05};
    GameObject* ui = uitest::MakeCanvas(e, "UI");
    // Runs MakeField during construction, so the canvas must be declared above it. The logs below
    // do not exist yet at this point, which is why the callbacks are attached in SetUp.
    InputField* field = MakeField("Name", {100, 100});
    std::vector<std::string> changes, ends;

    InputField* MakeField(const std::string& name, Vec2 pos) {
        GameObject* o = uitest::Panel(ui, name, pos, {300, 60})->gameObject();
        auto* f = o->AddComponent<InputField>();
        GameObject* label = o->CreateChild("Text");
        label->rect.StretchFull();
        f->textComponent = label->AddComponent<Text>();
        GameObject* hint = o->CreateChild("Placeholder");
        hint->rect.StretchFull();
        f->placeholder = hint->AddComponent<Text>();
        f->placeholder->text = "Your name";
        return f;
    }
    void SetUp() override {
        field->onValueChanged = [this](const std::string& s) { changes.push_back(s); };
        field->onEndEdit = [this](const std::string& s) { ends.push_back(s); };
    }
    // What the field's label draws this frame.
    std::string Shown() {
        // Picks the text command that came from the label's own object and joins its runs, so the
        // placeholder is never mistaken for the field's text. A label that draws nothing gives an
        // empty string.
        for (auto& cmd : BuildDrawList(e, nullptr))
            if (cmd.kind == DrawCommand::Kind::Text && cmd.source == field->textComponent->gameObject()) {
                std::string s;
                for (auto& line : cmd.lines)
                    for (auto& run : line.runs) s += run.text;
                return s;
            }
        return "";
    }
};

TEST_F(InputFieldTest, TypingCountsCharactersNotBytes) {
    field->characterLimit = 5;
    field->Type("h\xC3\xA9llo w\xC3\xB6rld");  // "héllo wörld"
    EXPECT_EQ(field->text, "h\xC3\xA9llo");
    // The caret counts bytes although the limit counts characters: these five characters take six
    // bytes, so it stands at 6.
    EXPECT_EQ(field->caret, field->text.size());
    field->Type("!");
    EXPECT_EQ(field->text, "h\xC3\xA9llo") << "full";
    field->Backspace();
    field->Backspace();
    field->Backspace();
    EXPECT_EQ(field->text, "h\xC3\xA9");
    field->Backspace();
    EXPECT_EQ(field->text, "h") << "a two-byte character goes in one backspace";
    field->Backspace();
    field->Backspace();
    EXPECT_EQ(field->text, "");
    // Typing into a full field and backspacing in an empty one report nothing, so the nine edits
    // leave six entries.
    EXPECT_EQ(changes,
              (std::vector<std::string>{"h\xC3\xA9llo", "h\xC3\xA9ll", "h\xC3\xA9l", "h\xC3\xA9", "h", ""}));
}

TEST_F(InputFieldTest, TypesAtTheCaretAndDropsControlCharacters) {
    field->SetText("ac");
    field->caret = 1;
    // Only the b is kept, so the caret moves by one, from 1 to 2, and the backspace below removes
    // the character before it.
    field->Type("b\n\t");
    EXPECT_EQ(field->text, "abc");
    EXPECT_EQ(field->caret, 2u);
    field->caret = 2;
    field->Backspace();
    EXPECT_EQ(field->text, "ac");
    field->interactable = false;
    field->Type("x");
    field->Backspace();
    EXPECT_EQ(field->text, "ac");
}

TEST_F(InputFieldTest, SetTextHonoursTheLimit) {
    field->characterLimit = 3;
    // Each symbol takes three bytes, so a limit applied to bytes would keep just one of them.
    field->SetText("\xE2\x99\xA0\xE2\x99\xA3\xE2\x99\xA5\xE2\x99\xA6");  // four suit symbols
    EXPECT_EQ(field->text, "\xE2\x99\xA0\xE2\x99\xA3\xE2\x99\xA5");
}

TEST_F(InputFieldTest, LabelsShowTheTextOrThePlaceholder) {
    EXPECT_EQ(Shown(), "");
    runner.Frame(0.01);
    EXPECT_TRUE(field->placeholder->enabled());
    // Typing updates both labels at once, with no frame in between, unlike the direct assignment
    // further down.
    field->Type("<b>Ann");
    EXPECT_EQ(field->textComponent->text, "<b>Ann");
    EXPECT_FALSE(field->placeholder->enabled());
    EXPECT_EQ(Shown(), "<b>Ann") << "typed tags show as typed";
    // Code that assigns the text directly is picked up by the next frame.
    field->text = "";
    runner.Frame(0.01);
    EXPECT_TRUE(field->placeholder->enabled());
    EXPECT_EQ(field->textComponent->text, "");
}

TEST_F(InputFieldTest, CaretBlinksAfterTheTextWhileFocused) {
    field->SetText("Ann");
    field->Focus();
    EXPECT_EQ(Shown(), "Ann|");
    EXPECT_EQ(field->text, "Ann");
    // The caret shows at the moment of focus, is gone after 0.6 seconds and is back after 1.1.
    runner.Advance(0.6);
    EXPECT_EQ(Shown(), "Ann");
    runner.Advance(0.5);
    EXPECT_EQ(Shown(), "Ann|");
    field->Unfocus();
    EXPECT_EQ(Shown(), "Ann");
    EXPECT_EQ(ends, (std::vector<std::string>{"Ann"}));
    field->Unfocus();
    EXPECT_EQ(ends.size(), 1u) << "only a focused field ends an edit";
}

TEST_F(InputFieldTest, EventSystemFocusesByPressAndRoutesTheKeyboard) {
    EventSystem& events = EventSystem::Install(e);
    InputField* other = MakeField("Other", {100, 300});
    e.input.pointerEvents = {{PointerPhase::Down, {200, 130}}, {PointerPhase::Up, {200, 130}}};
    runner.Frame(0.01);
    ASSERT_TRUE(field->focused());
    EXPECT_EQ(events.focusedField(), field);
    e.input.typedText = "Bob";
    // Typed text is applied before the backspaces of the same frame: Bob, then one character less.
    e.input.backspaces = 1;
    runner.Frame(0.01);
    EXPECT_EQ(field->text, "Bo");

    // Focusing another field ends this edit; Enter ends that one.
    other->Focus();
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(ends, (std::vector<std::string>{"Bo"}));
    e.input.typedText = "x";
    // The x arrives in the same frame as Enter and must still reach the field before the edit
    // ends.
    e.input.submit = true;
    runner.Frame(0.01);
    EXPECT_EQ(other->text, "x");
    EXPECT_FALSE(other->focused());
    EXPECT_EQ(events.focusedField(), nullptr);

    // A press elsewhere ends the edit too.
    field->Focus();
    e.input.pointerEvents = {{PointerPhase::Down, {900, 600}}, {PointerPhase::Up, {900, 600}}};
    runner.Frame(0.01);
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(ends.back(), "Bo");
}

TEST_F(InputFieldTest, CopiesPointAtTheirOwnLabels) {
    GameObject* copy = Instantiate(field->gameObject());
    auto* f = copy->GetComponent<InputField>();
    // The references to the labels must be redirected to the copied children. If they still
    // pointed at the original's, setting the copy's text would write into the original field's
    // label.
    EXPECT_EQ(f->textComponent, copy->Find("Text")->GetComponent<Text>());
    EXPECT_EQ(f->placeholder, copy->Find("Placeholder")->GetComponent<Text>());
    f->SetText("copy");
    EXPECT_EQ(field->textComponent->text, "");
}

}  // namespace
