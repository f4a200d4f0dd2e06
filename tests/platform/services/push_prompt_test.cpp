/*
 * Opens the push permission prompt in a headless engine, answers it by button or back key, and
 * checks the answer and that the prompt then goes away. The fixture's Show clears the stored
 * answer before opening the prompt, then runs a frame; Press clicks an object by its path and runs
 * another. The answer is an optional, so "not answered yet" stays distinct from "not allowed".
 */
#include "platform/services/push_prompt.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"
#include "platform/ui/event_system.h"

namespace engine {
namespace {

// Counts the back key presses the scene under the prompt sees.
class BackKeyProbe : public Component {
public:
    int seen = 0;

protected:
    // The result is added as a number, so a frame on which the key does not read as pressed adds
    // nothing.
    void Update() override { seen += gameObject()->engine().input.GetBackKeyDown(); }
};

class PushPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventSystem::Install(engine);
        engine.RegisterScene("Next", [](Engine& e) { e.Create("NextScene"); });
    }

    void Show() {
        answer.reset();
        ShowPushPrompt(engine, "Velmora", [this](bool allowed) { answer = allowed; });
        runner.Frame(0);
    }

    bool Press(const std::string& path) {
        std::string why;
        bool ok = EventSystem::Get(engine)->Click(engine.FindPath(path), &why);
        runner.Frame(0);
        EXPECT_TRUE(ok) << path << ": " << why;
        return ok;
    }

    Engine engine;
    HeadlessRunner runner{engine, 0.05};
    std::optional<bool> answer;
};

TEST_F(PushPromptTest, EachButtonAnswersOnceAndThePromptGoes) {
    struct Case {
        const char* button;
        bool allowed;
    } cases[] = {{"PushPrompt/Dialog/Allow", true}, {"PushPrompt/Dialog/NotNow", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Show();
        Press(c.button);
        // An empty optional equals neither true nor false, so this also fails when no answer came
        // at all.
        EXPECT_EQ(answer, c.allowed);
        // Gives the prompt one more frame to be removed before its path is looked up.
        runner.Frame(0);
        EXPECT_EQ(engine.FindPath("PushPrompt"), nullptr);
    }
}

TEST_F(PushPromptTest, ThePromptOutlivesASceneSwitchAndTheBackKeyAnswersNotNowAlone) {
    Show();
    engine.LoadScene("Next");
    runner.Frame(0);
    ASSERT_NE(engine.FindPath("NextScene"), nullptr);
    ASSERT_NE(engine.FindPath("PushPrompt"), nullptr);
    EXPECT_FALSE(answer.has_value());

    auto* probe = engine.Create("Under")->AddComponent<BackKeyProbe>();
    runner.Frame(0);
    engine.input.backDown = true;
    runner.Frame(0);
    EXPECT_EQ(answer, false);
    EXPECT_EQ(probe->seen, 0) << "the press answers the prompt, not what lies under it";
    runner.Frame(0);
    EXPECT_EQ(engine.FindPath("PushPrompt"), nullptr);

    // With the prompt gone the key is the scene's again.
    engine.input.backDown = true;
    runner.Frame(0);
    // The first press left the count at 0, so the 1 here comes from the second press alone.
    EXPECT_EQ(probe->seen, 1);
}

}  // namespace
}  // namespace engine
