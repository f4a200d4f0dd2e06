/*
 * Feeds text commands to a script runner over a showcase scene and checks the JSON answers, the
 * scene's objects and the clock. In the fixture, Run sends one line, checks the shape of the
 * answer and returns it parsed, and Object builds on Run to read one object's state. Each test
 * gets its own engine, store and runner, but the captured log is shared through static calls, so
 * the setup clears it. A loading cover takes presses for the first second, so tests that use the
 * controls let it clear before they start. The last test runs the real binary instead and judges
 * it by its answers file and exit code.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/child_process.h"
#include "app/script_runner.h"
#include "app/showcase_scene.h"
#include "platform/core/log.h"
#include "platform/services/fake_device.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/ui/event_system.h"

namespace Morvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The showcase on a headless engine with an in-memory store and a fake device, driven line by line.
class ScriptOverShowcase : public ::testing::Test {
protected:
    ScriptOverShowcase() {
        // Kept as a member as well as handed to the engine, so a test can write to the store
        // directly and see what the script reports.
        store = std::make_shared<engine::MemoryPrefStore>(
            std::map<std::string, engine::PrefStore::Value>{{"coins", 15000}, {"name", "Ada"}});
        engine.SetService<engine::PrefStore>(store);
        engine.SetService<engine::Device>(std::make_shared<engine::FakeDevice>());
        engine::EventSystem::Install(engine);
        engine.RegisterScene("Showcase", BuildShowcaseScene);
        // Loading goes by name, so the scene has to be registered under this name first.
        engine.LoadSceneNow("Showcase");
        // Drops lines left by an earlier test in the same process or by this setup, which would
        // otherwise turn up in a test's first log answer.
        engine::Log::ClearCaptured();
    }

    // Runs one command; its answer must be exactly one JSON line whose "ok" matches the result.
    json Run(const std::string& line) {
        std::ostringstream out;
        bool ok = script.RunLine(line, out);
        std::string text = out.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // With exceptions off, bad text yields a discarded value, so the next check can print the
        // text instead of the test ending in a parse error.
        json answer = json::parse(text, nullptr, false);
        EXPECT_FALSE(answer.is_discarded()) << text;
        // The default is the opposite of the result, so an answer without an "ok" field fails here
        // too.
        EXPECT_EQ(answer.value("ok", !ok), ok) << text;
        return answer;
    }
    // The first object of a dump of `path`.
    json Object(const std::string& path) {
        json answer = Run("dump " + path);
        EXPECT_TRUE(answer["ok"].get<bool>()) << answer;
        // A dump lists the asked-for object before its descendants. On an empty list at(0) throws,
        // which fails the test.
        return answer["objects"].at(0);
    }
    // One second is enough to fill the loading bar. It also leaves the clock at 1.0, a value that
    // later checks count on. A failed ASSERT here ends only this helper, not the test that called
    // it.
    void Loaded() { ASSERT_TRUE(Run("advance 1")["ok"].get<bool>()); }

    // Declared before the runner and the script because both are constructed from it; members are
    // built in this order and destroyed in reverse.
    engine::Engine engine;
    // Each frame lasts 1/60 s, so "advance 1.5" comes to 90 frames.
    engine::HeadlessRunner runner{engine, 1.0 / 60.0};
    std::shared_ptr<engine::MemoryPrefStore> store;
    ScriptRunner script{engine, runner};
};

TEST_F(ScriptOverShowcase, SceneAndAdvanceAnswerWithTheSceneAndTheClock) {
    // Parsed JSON objects compare by content, so the order of the keys in the answer doesn't
    // matter.
    EXPECT_EQ(Run("scene"), json::parse(R"({"cmd":"scene","scene":"Showcase","ok":true})"));
    EXPECT_EQ(Run("advance 1.5"), json::parse(R"({"cmd":"advance","time":1.5,"ok":true})"));
    // Time adds up over commands, 1.5 + 0.5 = 2.0, and extra blanks around the words are ignored.
    // Advancing by 0 is allowed and simply reads the clock.
    EXPECT_EQ(Run("  advance   0.5  ")["time"], 2.0);
    EXPECT_EQ(Run("advance 0")["time"], 2.0);
}

TEST_F(ScriptOverShowcase, TheLoadingCoverTakesPressesUntilTheBarIsFull) {
    // No frame has run yet, so the cover is still up. The press is refused with the name of the
    // object in the way, and is not passed through to the button.
    EXPECT_EQ(Run("press Showcase/Counter")["error"],
              "can't press 'Showcase/Counter': covered by Showcase/Loading");
    EXPECT_TRUE(Object("Showcase/Loading")["active"].get<bool>());
    Loaded();
    EXPECT_FALSE(Object("Showcase/Loading")["active"].get<bool>());
    EXPECT_FLOAT_EQ(Object("Showcase/Loading/Bar/Fill")["fill"].get<float>(), 1.0f);
    EXPECT_EQ(Object("Showcase/Loading/Label")["text"], "Loading 100%");
}

TEST_F(ScriptOverShowcase, PressingTheCounterCountsEachPress) {
    Loaded();
    EXPECT_EQ(Object("Showcase/CounterLabel")["text"], "Pressed 0 time(s)");
    EXPECT_EQ(Run("press Showcase/Counter"),
              json::parse(R"({"cmd":"press","path":"Showcase/Counter","ok":true})"));
    // The press has taken full effect by the time it answers; no advance is needed before the
    // label is read.
    EXPECT_EQ(Object("Showcase/CounterLabel")["text"], "Pressed 1 time(s)");
    Run("press Showcase/Counter");
    EXPECT_EQ(Object("Showcase/CounterLabel")["text"], "Pressed 2 time(s)");
    // The caption shows nothing that takes presses: the press would land on the button behind it.
    EXPECT_EQ(Run("press Showcase/Counter/Label")["error"],
              "can't press 'Showcase/Counter/Label': nothing to press");
}

TEST_F(ScriptOverShowcase, TypingFillsTheFieldAndTheGreetingFollows) {
    Loaded();
    EXPECT_EQ(Object("Showcase/Greeting")["text"], "Who are you?");
    // The "text" in the answer is what the field holds afterwards, not what was typed. The two
    // only match here because the field was empty.
    EXPECT_EQ(Run("type Showcase/NameField Ada Lovelace"),
              json::parse(R"({"cmd":"type","path":"Showcase/NameField","text":"Ada Lovelace","ok":true})"));
    EXPECT_EQ(Object("Showcase/Greeting")["text"], "Hello, Ada Lovelace!");
    // The field holds at most 24 characters; more typing is cut there.
    EXPECT_EQ(Run("type Showcase/NameField , Countess of Lovelace")["text"], "Ada Lovelace, Countess o");
    EXPECT_EQ(Object("Showcase/NameField/Text")["text"], "Ada Lovelace, Countess o");
}

TEST_F(ScriptOverShowcase, AQuotedTextIsTypedWithItsBlanks) {
    Loaded();
    EXPECT_EQ(Run(R"(type Showcase/NameField "  Ada \u00e9 ")")["text"], "  Ada \u00e9 ");
    // \q is no JSON escape, so the whole text is refused and the field keeps what it held.
    EXPECT_EQ(Run(R"(type Showcase/NameField "x\q")")["error"], R"(type: "x\q" is not a JSON string)");
    EXPECT_EQ(Object("Showcase/NameField")["text"], "  Ada \u00e9 ");
}

// Awaiting runs the app in real time; these waits are short, or end at once.
TEST_F(ScriptOverShowcase, AwaitEndsOnceTheObjectShowsOrGoesOrTheLogSaysSo) {
    Loaded();
    // The greeting already shows this text, so the wait ends without running a frame and the time
    // is still 1.0.
    EXPECT_EQ(
        Run("await 5 Showcase/Greeting Who are you?"),
        json::parse(
            R"({"cmd":"await","path":"Showcase/Greeting","text":"Who are you?","time":1.0,"ok":true})"));
    // A leading ! waits for the object not to be shown. The panel starts hidden, so this too ends
    // at once, and the answer keeps the mark in the path.
    EXPECT_EQ(Run("await 5 !Showcase/Panel")["path"], "!Showcase/Panel");
    Run("back");
    // The line was logged before this wait began: awaitlog also finds lines that are already
    // captured.
    EXPECT_NE(Run("awaitlog 5 back with nothing open")["line"].get<std::string>().find("Showcase: back"),
              std::string::npos);

    json late = Run("await 0.05 Showcase/Panel");
    EXPECT_EQ(late["error"], "'Showcase/Panel' not shown after 0.05 s");
    // An object that shows the wrong text gets its own error, naming both texts, apart from the
    // one for an object that isn't shown.
    EXPECT_EQ(Run("await 0.05 Showcase/Greeting Hello")["error"],
              "'Showcase/Greeting' shows 'Who are you?', not 'Hello', after 0.05 s");
    EXPECT_EQ(Run("await 0.05 !Showcase/Counter")["error"], "'Showcase/Counter' still shown after 0.05 s");
    EXPECT_EQ(Run("awaitlog 0.05 never written")["error"], "no log line with 'never written' after 0.05 s");
    // The four failed waits add at least 4 × 0.05 = 0.2 s to the 1.0 from loading. It is a lower
    // bound because waiting follows real time.
    EXPECT_GE(Run("advance 0")["time"].get<double>(), 1.0 + 4 * 0.05) << "the clock went with the waits";
}

TEST_F(ScriptOverShowcase, TheToggleShowsThePanelAndTheBackKeyClosesIt) {
    Loaded();
    EXPECT_FALSE(Object("Showcase/Panel")["active"].get<bool>());
    Run("press Showcase/Toggle");
    EXPECT_TRUE(Object("Showcase/Panel")["active"].get<bool>());
    EXPECT_EQ(Object("Showcase/Toggle/Label")["text"], "Hide panel");
    EXPECT_EQ(Run("back"), json::parse(R"({"cmd":"back","ok":true})"));
    EXPECT_FALSE(Object("Showcase/Panel")["active"].get<bool>());
    EXPECT_EQ(Object("Showcase/Toggle/Label")["text"], "Show panel");
    // The back key acts once per press: the next frames leave the panel as the toggle sets it.
    Run("press Showcase/Toggle");
    // That is 30 frames; a back key still counted as pressed in any of them would close the panel
    // again.
    Run("advance 0.5");
    EXPECT_TRUE(Object("Showcase/Panel")["active"].get<bool>());
    Run("press Showcase/Panel/Close");
    EXPECT_FALSE(Object("Showcase/Panel")["active"].get<bool>());
}

TEST_F(ScriptOverShowcase, BackWithNothingOpenIsLogged) {
    Loaded();
    // Reading the log also empties it. This call discards what loading wrote, so exactly one line
    // is left for the next one, and the last call finds none.
    Run("log");
    Run("back");
    json lines = Run("log")["lines"];
    ASSERT_EQ(lines.size(), 1u) << lines;
    EXPECT_NE(lines[0].get<std::string>().find("Showcase: back with nothing open"), std::string::npos);
    EXPECT_EQ(Run("log")["lines"], json::array());
}

TEST_F(ScriptOverShowcase, DumpDescribesAnObjectAndItsActiveDescendants) {
    // 1.525 s lies midway between step 30 (1.50 s) and step 31 (1.55 s), so small rounding in the
    // frame times can't tip the dial into another step. The fill is then 30 / 60 = 0.5.
    Run("advance 1.525");  // the dial moves in steps of 0.05 s: 30 of 60 steps done
    json dial = Run("dump Showcase/Dial")["objects"];
    ASSERT_EQ(dial.size(), 3u) << dial;  // Dial, Dial/Hole, Dial/Hole/Label
    EXPECT_EQ(dial[0], json::parse(R"({"name":"Dial","path":"Showcase/Dial","active":true,
                                       "fill":0.5,"sprite":"disc","color":"#FFC440FF"})"));
    EXPECT_EQ(dial[2]["path"], "Showcase/Dial/Hole/Label");
    EXPECT_EQ(dial[2]["text"], "50%");
    EXPECT_EQ(Object("Showcase/Counter")["interactable"], true);

    // The whole tree: the hidden panel is left out, the rows of the list (scrolled out of sight or not) are
    // in.
    json all = Run("dump")["objects"];
    std::vector<std::string> paths;
    for (auto& o : all) paths.push_back(o["path"]);
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Showcase/List/Content/Row30"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "Showcase/Panel"), paths.end());
    // Asked for by path, a hidden object still describes itself and its content, none of it active.
    json panel = Run("dump Showcase/Panel")["objects"];
    ASSERT_EQ(panel.size(), 5u) << panel;  // Panel, Title, Body, Close, Close/Label
    for (auto& o : panel) EXPECT_EQ(o["active"], false) << o;
    // Parents come before their children, so the close button's label is last.
    EXPECT_EQ(panel[4]["path"], "Showcase/Panel/Close/Label");
}

TEST_F(ScriptOverShowcase, FindListsEveryPathWithThatName) {
    EXPECT_EQ(Run("find Row30")["paths"], json::parse(R"(["Showcase/List/Content/Row30"])"));
    json labels = Run("find Label")["paths"];
    // The hidden panel's label is among these: unlike a dump of the whole tree, find doesn't leave
    // out inactive objects.
    for (const char* path : {"Showcase/Counter/Label", "Showcase/Toggle/Label", "Showcase/Panel/Close/Label",
                             "Showcase/List/Content/Row1/Label", "Showcase/Loading/Label"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), path), labels.end()) << path;
    EXPECT_EQ(Run("find Nobody")["paths"], json::array());
}

TEST_F(ScriptOverShowcase, ClockSetsAndShiftsTheDeviceClock) {
    EXPECT_EQ(Run("clock utc 2026-12-22T10:00:00"),
              json::parse(R"({"cmd":"clock","local":"2026-12-22T10:00:00","ok":true})"));
    // Shifts are relative to the current reading: 90 s forward gives 10:01:30, then 3600 s back
    // gives 09:01:30.
    EXPECT_EQ(Run("clock shift 90")["local"], "2026-12-22T10:01:30");
    EXPECT_EQ(Run("clock shift -3600")["local"], "2026-12-22T09:01:30");
    // A local reading in its own zone moves the device into that zone.
    EXPECT_EQ(Run("clock local 2026-12-31T23:59:59+02:00")["local"], "2026-12-31T23:59:59");
    // The +02:00 zone from the previous command stays in force, so midnight UTC reads as two
    // o'clock.
    EXPECT_EQ(Run("clock utc 2027-01-01T00:00:00")["local"], "2027-01-01T02:00:00");
}

TEST_F(ScriptOverShowcase, PrefsShowsTheStoreWithBufferedWrites) {
    EXPECT_EQ(Run("prefs")["prefs"], json::parse(R"({"coins":15000,"name":"Ada"})"));
    // Nothing is saved after this write, yet the next answer must already include it.
    store->SetInt("bonus", 500);
    EXPECT_EQ(Run("prefs")["prefs"], json::parse(R"({"bonus":500,"coins":15000,"name":"Ada"})"));
}

TEST_F(ScriptOverShowcase, BadUtf8InStoredAndTypedTextsAnswersWithReplacementCharacters) {
    Loaded();
    // 0xFF can't occur in UTF-8 and 0xC3 starts a pair that never ends, so each byte becomes one
    // replacement character. Run's parser rejects invalid UTF-8, so raw bytes in an answer would
    // fail there.
    store->SetString("name", "Ada\xff\xc3");
    EXPECT_EQ(Run("prefs")["prefs"]["name"], "Ada\uFFFD\uFFFD");
    EXPECT_EQ(Run("type Showcase/NameField \xfe\xfd")["ok"], true);
    EXPECT_EQ(Run("press Showcase/\xff")["error"], "no object at 'Showcase/\uFFFD'");
    EXPECT_EQ(Run("\xc0\xaf")["error"], "unknown command '\uFFFD\uFFFD'");
    EXPECT_EQ(PrefsJson(*store), "{\"coins\":15000,\"name\":\"Ada\uFFFD\uFFFD\"}");
}

TEST_F(ScriptOverShowcase, BadCommandsAnswerWithAnErrorAndChangeNothing) {
    Loaded();
    struct Bad {
        const char* line;
        const char* error;
    };
    // The cases share one scene and run in order, so a command that wrongly took effect could
    // disturb those after it. Among the less obvious ones, inf and nan must be refused although
    // they can be read as numbers, 30 February has the right form but is no date, and 9.2e9
    // seconds is finite but about 291 years.
    const Bad bad[] = {
        {"jump 3", "unknown command 'jump'"},
        {"advance", "advance takes seconds (0 or more)"},
        {"advance -1", "advance takes seconds (0 or more)"},
        {"advance soon", "advance takes seconds (0 or more)"},
        {"advance inf", "advance takes seconds (0 or more)"},
        {"advance nan", "advance takes seconds (0 or more)"},
        {"await", "await takes seconds (0 to 60), a path and optionally a text, or !PATH"},
        {"await 1", "await takes seconds (0 to 60), a path and optionally a text, or !PATH"},
        {"await 61 Showcase/Panel", "await takes seconds (0 to 60), a path and optionally a text, or !PATH"},
        {"await soon Showcase/Panel",
         "await takes seconds (0 to 60), a path and optionally a text, or !PATH"},
        {"await 1 !Showcase/Panel text",
         "await takes seconds (0 to 60), a path and optionally a text, or !PATH"},
        {"awaitlog 1", "awaitlog takes seconds (0 to 60) and a text"},
        {"press", "no object at ''"},
        {"press Showcase/Nope", "no object at 'Showcase/Nope'"},
        {"press Showcase/List/Content/Row1", "can't press 'Showcase/List/Content/Row1': nothing to press"},
        {"press Showcase/Panel/Close", "can't press 'Showcase/Panel/Close': not active"},
        {"type Showcase/Counter hello", "'Showcase/Counter' takes no typing"},
        {"type Nowhere hello", "no object at 'Nowhere'"},
        {"dump Showcase/Nope", "no object at 'Showcase/Nope'"},
        {"find", "find takes a name"},
        {"clock", "clock takes local, utc or shift"},
        {"clock utc tomorrow", "clock utc takes an ISO-8601 time such as 2026-12-22T10:00:00"},
        {"clock local 2026-02-30T10:00:00", "clock local takes an ISO-8601 time such as 2026-12-22T10:00:00"},
        {"clock shift later", "clock shift takes seconds"},
        {"clock shift inf", "clock shift takes seconds"},
        {"clock utc 9999-12-31T23:59:59",
         "clock utc takes a time within the clock's range, 1678-01-01T00:00:00Z to 2261-12-31T23:59:59Z"},
        {"clock shift 9.2e9",
         "clock shift would leave the clock's range, 1678-01-01T00:00:00Z to 2261-12-31T23:59:59Z"},
    };
    for (const auto& b : bad) {
        // Adds the command to any failure message, including failures raised inside Run.
        SCOPED_TRACE(b.line);
        json answer = Run(b.line);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"], b.error);
    }
    EXPECT_EQ(Object("Showcase/CounterLabel")["text"], "Pressed 0 time(s)");
    // Still the 1.0 from loading, so none of the refused waits or advances ran a frame.
    EXPECT_EQ(Run("advance 0")["time"], 1.0);
}

TEST_F(ScriptOverShowcase, ARunSkipsCommentsReadsWindowsLinesStopsAtQuitAndFailsWhenACommandFailed) {
    std::istringstream steps(
        "# warm up\n"
        "\n"
        "advance 1\n"
        "press Showcase/Counter\r\n"
        "press Showcase/Missing\n"
        "scene\n"
        "quit\n"
        "press Showcase/Counter\n");
    std::ostringstream out;
    // One failed command makes the result 1, but the run carries on: the scene command after it is
    // still answered.
    EXPECT_EQ(script.Run(steps, out), 1);
    EXPECT_TRUE(script.quit());
    std::vector<json> answers;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
    // Five answers for eight lines: the comment and the blank line give none, and the press after
    // quit is never run.
    ASSERT_EQ(answers.size(), 5u) << out.str();
    EXPECT_EQ(answers[2]["ok"], false);
    EXPECT_EQ(answers[3]["scene"], "Showcase");
    EXPECT_EQ(answers[4], json::parse(R"({"cmd":"quit","ok":true})"));
    // One press, not two, shows that nothing ran after quit. It also shows that the carriage
    // return was stripped, as the path would not have matched with it.
    EXPECT_EQ(Object("Showcase/CounterLabel")["text"], "Pressed 1 time(s)");
}

TEST_F(ScriptOverShowcase, ARunOfGoodCommandsSucceeds) {
    std::istringstream steps("advance 1\npress Showcase/Toggle\nback\n");
    std::ostringstream out;
    // The script ends without quit; running out of input is a normal end and leaves the quit flag
    // unset.
    EXPECT_EQ(script.Run(steps, out), 0);
    EXPECT_FALSE(script.quit());
}

// ---- The real program, with the script on its standard input ----

TEST(ScriptedProgram, RunsAScriptFromStandardInputAndExitsNonZeroAfterAFailure) {
    // The process id keeps test runs at the same time out of each other's folder; the removal
    // clears anything left under a reused id.
    fs::path dir = fs::path(::testing::TempDir()) / ("velmora-script-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path answers = dir / "answers.jsonl";
    const std::string steps =
        "scene\n"
        "advance 1\n"
        "press Showcase/Counter\n"
        "dump Showcase/CounterLabel\n"
        "type Showcase/NameField Ada\n"
        "fly away\n"
        "prefs\n"
        "quit\n";
    // The expected 1 is the program's exit code, caused by "fly away". Standard output goes to the
    // answers file and errors elsewhere, so the file holds just what the program printed as
    // answers.
    EXPECT_EQ(testing::RunToEnd({VELMORA_BINARY, "--headless", "--scene", "Showcase", "--data-dir",
                                 (dir / "data").string(), "--script", "-"},
                                steps, {.output = answers.string(), .error = "/dev/null"}),
              1);

    std::ifstream in(answers);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    // Eight commands, eight lines: the failed one is answered too, and nothing else is mixed into
    // standard output.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0]["scene"], "Showcase");
    EXPECT_EQ(lines[1]["time"], 1.0);
    EXPECT_EQ(lines[2]["ok"], true);
    EXPECT_EQ(lines[3]["objects"][0]["text"], "Pressed 1 time(s)");
    EXPECT_EQ(lines[4]["text"], "Ada");
    EXPECT_EQ(lines[5], json::parse(R"({"cmd":"fly","ok":false,"error":"unknown command 'fly'"})"));
    EXPECT_TRUE(lines[6]["prefs"].is_object());
    EXPECT_EQ(lines[7]["cmd"], "quit");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace Morvane
