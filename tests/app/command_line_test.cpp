/*
 * Checks how the program's command line is read, first by calling the parser inside the test and
 * then by running the built program. One table of accepted lines serves two tests: each line is
 * parsed and its result checked, and each long option in it is looked up in the help text. Refused
 * lines and delay sweeps have tables of their own. The tests of the real program share a fixture
 * that names a data folder without making it, sends standard output and error to a file beside it,
 * and reads that file once the program has ended.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/child_process.h"

namespace Morvane {
namespace {

namespace fs = std::filesystem;

// One accepted line and the checks on what it parses into.
struct GoodLine {
    std::vector<std::string> args;
    // Returns void because the ASSERT macros leave a function with a plain return; such an assert
    // ends this check, not the test that called it.
    std::function<void(const CommandLine&)> check;
};

// Built on the first call and kept for the whole run, so both tests that loop over it can hold
// references into it. A new option belongs here: that gets its parsing tested and also makes the
// help test demand an entry for it.
const std::vector<GoodLine>& GoodLines() {
    static const std::vector<GoodLine> lines = {
        {{},
         [](const CommandLine& c) {
             // An empty line is valid and leaves each of these switches off; the three checks
             // further down pin the defaults of the options that carry a value.
             EXPECT_FALSE(c.help || c.version || c.headless || c.dumpPrefs);
             EXPECT_FALSE(c.seed || c.runFor || c.autoplay);
             EXPECT_EQ(c.after, 1);
             EXPECT_EQ(c.markDelay, 1);
             EXPECT_EQ(c.logLevel, engine::LogLevel::Warning);
         }},
        {{"--help"}, [](const CommandLine& c) { EXPECT_TRUE(c.help); }},
        {{"-h"}, [](const CommandLine& c) { EXPECT_TRUE(c.help); }},
        {{"--version"}, [](const CommandLine& c) { EXPECT_TRUE(c.version); }},
        {{"--data-dir", "/tmp/v d"}, [](const CommandLine& c) { EXPECT_EQ(c.dataDir, "/tmp/v d"); }},
        {{"--seed", "0"}, [](const CommandLine& c) { EXPECT_EQ(c.seed, 0u); }},
        {{"--seed", "18446744073709551615"}, [](const CommandLine& c) { EXPECT_EQ(c.seed, UINT64_MAX); }},
        {{"--headless", "--run-for", "3"},
         [](const CommandLine& c) {
             EXPECT_TRUE(c.headless);
             EXPECT_EQ(c.runFor, 3.0);
         }},
        {{"--run-for", "0.25", "--headless"}, [](const CommandLine& c) { EXPECT_EQ(c.runFor, 0.25); }},
        {{"--screenshot", "shot.png", "--after", "2.5"},
         [](const CommandLine& c) {
             EXPECT_EQ(c.screenshot, "shot.png");
             EXPECT_EQ(c.after, 2.5);
         }},
        {{"--screenshot", "shot.png"}, [](const CommandLine& c) { EXPECT_EQ(c.after, 1); }},
        {{"--headless", "--script", "-"}, [](const CommandLine& c) { EXPECT_EQ(c.script, "-"); }},
        {{"--scene", "Showcase"}, [](const CommandLine& c) { EXPECT_EQ(c.scene, "Showcase"); }},
        // Only the first '=' splits: values may hold their own.
        {{"--set", "defaultCoins=500", "--set", "storeUrl=https://x.test/?a=b"},
         [](const CommandLine& c) {
             // A fatal check, since the two lines after it index the list and would read past its
             // end if an entry were missing.
             ASSERT_EQ(c.settings.size(), 2u);
             EXPECT_EQ(c.settings[0], std::make_pair(std::string("defaultCoins"), std::string("500")));
             EXPECT_EQ(c.settings[1],
                       std::make_pair(std::string("storeUrl"), std::string("https://x.test/?a=b")));
         }},
        {{"--set", "packageId="}, [](const CommandLine& c) { EXPECT_EQ(c.settings.at(0).second, ""); }},
        {{"--server", "http://10.0.0.5:41717"},
         [](const CommandLine& c) {
             // The address has no field of its own here: it lands in the settings list under
             // serverUrl, in the same form as a --set pair.
             EXPECT_EQ(c.settings.at(0),
                       std::make_pair(std::string("serverUrl"), std::string("http://10.0.0.5:41717")));
             EXPECT_FALSE(c.host);
         }},
        {{"--host"}, [](const CommandLine& c) { EXPECT_TRUE(c.host); }},
        {{"--headless", "--autoplay", "5", "--seed", "7", "--mark-delay", "0.5", "--report", "r.jsonl"},
         [](const CommandLine& c) {
             EXPECT_EQ(c.autoplay, 5);
             EXPECT_EQ(c.seed, 7u);
             EXPECT_EQ(c.markDelay, 0.5);
             EXPECT_EQ(c.report, "r.jsonl");
         }},
        {{"--headless", "--autoplay", "1", "--mark-delay", "0"},
         [](const CommandLine& c) { EXPECT_EQ(c.markDelay, 0); }},
        {{"--headless", "--autoplay", "9", "--jobs", "4", "--refill", "15000", "--summary", "s.json"},
         [](const CommandLine& c) {
             EXPECT_EQ(c.jobs, 4);
             // 15000 is kept as the number given. The table of bad lines refuses 0, so the 0
             // expected when --refill is absent can't be mistaken for a balance someone asked for.
             EXPECT_EQ(c.refill, 15000);
             EXPECT_EQ(c.summary, "s.json");
         }},
        {{"--headless", "--autoplay", "1"},
         [](const CommandLine& c) {
             EXPECT_EQ(c.jobs, 1);
             EXPECT_EQ(c.refill, 0);
             EXPECT_EQ(c.summary, "");
             EXPECT_FALSE(c.rules || c.economy);
             EXPECT_TRUE(c.markDelays.empty());
         }},
        {{"--headless", "--autoplay", "4", "--rules", "--economy"},
         [](const CommandLine& c) {
             EXPECT_TRUE(c.rules);
             EXPECT_TRUE(c.economy);
         }},
        {{"--headless", "--autoplay", "4", "--mark-delay", "0.5:4.5:0.5"},
         [](const CommandLine& c) {
             // From 0.5 to 4.5 is 4.0, or eight steps of 0.5, and both ends count, which makes
             // nine delays.
             EXPECT_EQ(c.markDelays.size(), 9u);
             // The sweep's text is kept as it was typed, beside the list worked out from it, and
             // the single delay holds the sweep's first value.
             EXPECT_EQ(c.markDelaySweep, "0.5:4.5:0.5");
             EXPECT_EQ(c.markDelay, 0.5);
         }},
        // The last one named counts: a plain delay after a sweep is a run without one.
        {{"--headless", "--autoplay", "4", "--mark-delay", "1:2:1", "--mark-delay", "3"},
         [](const CommandLine& c) {
             // The sweep 1:2:1 came first on the line, so an empty list shows that the later plain
             // delay cleared it and didn't just set the single value.
             EXPECT_TRUE(c.markDelays.empty());
             EXPECT_EQ(c.markDelay, 3);
         }},
        {{"--dump-prefs", "--data-dir", "d"}, [](const CommandLine& c) { EXPECT_TRUE(c.dumpPrefs); }},
        {{"--log-level", "debug"},
         [](const CommandLine& c) { EXPECT_EQ(c.logLevel, engine::LogLevel::Debug); }},
        {{"--log-level", "error"},
         [](const CommandLine& c) { EXPECT_EQ(c.logLevel, engine::LogLevel::Error); }},
        {{"--window", "1024x768"},
         [](const CommandLine& c) {
             EXPECT_EQ(c.window, std::make_pair(1024, 768));
             EXPECT_FALSE(c.fullscreen);
         }},
        {{"--window", "640x480"},
         [](const CommandLine& c) { EXPECT_EQ(c.window, std::make_pair(640, 480)); }},
        {{"--window", "740x360"},
         [](const CommandLine& c) { EXPECT_EQ(c.window, std::make_pair(740, 360)); }},
        {{"--fullscreen"},
         [](const CommandLine& c) {
             EXPECT_TRUE(c.fullscreen);
             // Without --window the field tests as false, so a caller can tell that no size was
             // asked for; with it, the field compares equal to a width and height pair.
             EXPECT_FALSE(c.window);
         }},
    };
    return lines;
}

// Each line is parsed into a fresh CommandLine, so options from one line can't leak into the
// checks of the next.
TEST(CommandLine, GoodLinesParseIntoTheirOptions) {
    for (const auto& line : GoodLines()) {
        // The leading :: matters: inside Morvane a plain testing means Morvane::testing, the
        // namespace of the child process helpers, not GoogleTest's.
        SCOPED_TRACE(::testing::PrintToString(line.args));
        CommandLine parsed;
        std::string error;
        // Fatal, because the checks that follow mean nothing on a line that was refused. A success
        // must also leave the error text empty.
        ASSERT_TRUE(ParseCommandLine(line.args, parsed, error)) << error;
        EXPECT_EQ(error, "");
        line.check(parsed);
    }
}

TEST(CommandLine, BadLinesFailWithAReasonNamingTheProblem) {
    struct Bad {
        std::vector<std::string> args;
        // A piece the error text must contain, not the whole of it, so the wording around it can
        // change freely.
        std::string reasonPart;
    };
    // Several entries sit just outside a limit whose inner side is accepted elsewhere.
    // 18446744073709551616 is one more than the largest 64-bit seed, 257 jobs is one over the
    // range named in the message, and 640x359 is one row short of the least height, which 740x360
    // meets. The sweep 0:100000:0.01 would come to about ten million delays, far above the 1000
    // allowed.
    const Bad bad[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"play"}, "unknown option 'play'"},
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "-1"}, "whole number"},
        {{"--seed", "12abc"}, "not '12abc'"},
        {{"--seed", ""}, "whole number"},
        {{"--seed", "18446744073709551616"}, "whole number"},
        {{"--data-dir", ""}, "--data-dir needs a folder"},
        {{"--headless", "--run-for", "-1"}, "--run-for takes seconds"},
        {{"--headless", "--run-for", "nan"}, "--run-for takes seconds"},
        {{"--headless", "--run-for", "inf"}, "--run-for takes seconds"},
        {{"--headless", "--run-for", "3s"}, "not '3s'"},
        {{"--run-for", "3"}, "--run-for needs --headless"},
        {{"--script", "steps.txt"}, "--script needs --headless"},
        {{"--autoplay", "3"}, "--autoplay needs --headless"},
        {{"--headless", "--autoplay", "0"}, "--autoplay takes a number of games"},
        {{"--headless", "--autoplay", "2.5"}, "--autoplay takes a number of games"},
        {{"--headless", "--autoplay", "2", "--script", "-"}, "choose one of"},
        {{"--headless", "--run-for", "1", "--script", "-"}, "choose one of"},
        {{"--mark-delay", "1"}, "need --autoplay"},
        {{"--headless", "--report", "r.jsonl"}, "need --autoplay"},
        {{"--headless", "--autoplay", "1", "--mark-delay", "-2"}, "--mark-delay takes seconds"},
        {{"--headless", "--jobs", "2"}, "need --autoplay"},
        {{"--headless", "--refill", "100"}, "need --autoplay"},
        {{"--headless", "--summary", "s.json"}, "need --autoplay"},
        {{"--headless", "--rules"}, "need --autoplay"},
        {{"--headless", "--economy"}, "need --autoplay"},
        {{"--headless", "--autoplay", "1", "--mark-delay", "4:1:1"}, "FROM:TO:STEP"},
        {{"--headless", "--autoplay", "1", "--mark-delay", "0:100000:0.01"}, "sweeps more than 1000"},
        {{"--headless", "--autoplay", "1", "--jobs", "0"}, "--jobs takes a number of worker processes"},
        {{"--headless", "--autoplay", "1", "--jobs", "257"}, "(1 to 256)"},
        {{"--headless", "--autoplay", "1", "--refill", "0"}, "--refill takes a balance"},
        {{"--headless", "--autoplay", "1", "--refill", "3000000000"}, "not '3000000000'"},
        {{"--after", "1"}, "--after needs --screenshot"},
        {{"--screenshot", "a.png", "--after", "soon"}, "--after takes seconds"},
        {{"--screenshot"}, "--screenshot needs a value"},
        {{"--headless", "--screenshot", "a.png"}, "--screenshot needs the desktop window"},
        {{"--set", "novalue"}, "--set takes KEY=VALUE"},
        {{"--server"}, "--server needs a value"},
        {{"--server", ""}, "--server needs an address"},
        {{"--host", "--server", "http://10.0.0.5:41717"}, "choose one of --server and --host"},
        {{"--set", "=5"}, "--set takes KEY=VALUE"},
        {{"--log-level", "loud"}, "--log-level takes debug, info, warning or error"},
        {{"--window", "1024"}, "--window takes WIDTHxHEIGHT"},
        {{"--window", "1024x"}, "--window takes WIDTHxHEIGHT"},
        {{"--window", "320x240"}, "at least 640x360"},
        {{"--window", "640x359"}, "at least 640x360"},
        {{"--window", "x768"}, "not 'x768'"},
        {{"--window"}, "--window needs a value"},
        {{"--window", "1024x768", "--fullscreen"}, "choose one of --window and --fullscreen"},
        {{"--headless", "--fullscreen"}, "need the desktop window"},
    };
    // Both checks in this loop are non-fatal, so one run reports all the lines that misbehave,
    // each labelled with its arguments.
    for (const auto& b : bad) {
        SCOPED_TRACE(::testing::PrintToString(b.args));
        CommandLine parsed;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(b.args, parsed, error));
        EXPECT_NE(error.find(b.reasonPart), std::string::npos) << error;
    }
}

// Calls the sweep parser directly, so the exact delays can be compared where the table of good
// lines checks just their number. TO is included when a step lands on it: 0:10:2.5 ends with 10,
// while 1:2.5:1 stops at 2 because the next step, 3, is past the end.
TEST(CommandLine, AMarkDelaySweepListsEveryDelayFromFromToTo) {
    struct Case {
        std::string text;
        std::vector<double> delays;  // empty: refused
    };
    // The refused texts cover a reversed range, a zero step, a negative start, too few or too many
    // parts, a part that is no number, an empty part and an infinite step.
    const Case cases[] = {
        {"0.5:4.5:0.5", {0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5}},
        {"1:1:1", {1}},
        {"1:2.5:1", {1, 2}},               // TO need not be a step away
        {"0.1:0.3:0.1", {0.1, 0.2, 0.3}},  // the sums' last bits neither add nor lose a point
        {"0:10:2.5", {0, 2.5, 5, 7.5, 10}},
        {"1:0.5:0.1", {}},  // TO before FROM
        {"1:2:0", {}},      // no step
        {"-1:2:1", {}},
        {"1:2", {}},
        {"1:2:1:1", {}},
        {"a:2:1", {}},
        {"1::1", {}},
        {"1:2:inf", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<double> delays;
        std::string error;
        const bool ok = ParseMarkDelaySweep(c.text, delays, error);
        // An empty expected list stands for a refusal, so a sweep that is accepted must be listed
        // with at least one delay.
        EXPECT_EQ(ok, !c.delays.empty()) << error;
        if (ok) {
            // The doubles are compared exactly. In binary floating point 0.1 + 0.2 gives
            // 0.30000000000000004, which isn't 0.3, so a parser that returned its raw sums would
            // fail the 0.1:0.3:0.1 case.
            EXPECT_EQ(delays, c.delays);
        }
    }
}

// The help is the player's reference: every option the parser takes is listed there.
TEST(CommandLine, UsageListsEveryOptionThatParses) {
    const std::string usage = UsageText();
    for (const auto& line : GoodLines())
        for (const auto& arg : line.args)
            if (arg.starts_with("--")) {
                // The two spaces in front tie the match to an indented entry, so an option
                // mentioned after a single space in running text doesn't count. Values and the
                // short -h are skipped by the test for a leading "--".
                EXPECT_NE(usage.find("  " + arg), std::string::npos) << arg;
            }
}

// ---- The real program ----

struct Outcome {
    // Stays -1 for a program that a signal ended or that couldn't be started; one whose exec
    // failed gives 127.
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Gives each test a folder name of its own, made from the test's name and the process id, so test
// processes running side by side don't share files.
class ProgramCommandLine : public ::testing::Test {
protected:
    ProgramCommandLine() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(::testing::TempDir()) /
              ("velmora-cl-" + std::string(test->name()) + "-" + std::to_string(getpid()));
        // Clears what an earlier process with the same id may have left. The folder is not made
        // again here, because one test checks that the program leaves it absent.
        fs::remove_all(dir);
    }
    ~ProgramCommandLine() override {
        fs::remove_all(dir);
        // The output file lies beside the folder, as in "x.out" next to "x", so removing the
        // folder doesn't take it along.
        fs::remove(Output());
    }
    // Output goes to a file beside the folder: the folder itself is made only by the program.
    fs::path Output() const { return dir.string() + ".out"; }
    // Runs the program with `args`.
    Outcome Run(const std::vector<std::string>& args) const {
        // The first entry is both the program to start and its argv[0]. It is started with execve,
        // which doesn't search PATH, and no shell splits the arguments, so a path with spaces
        // stays whole.
        std::vector<std::string> command{VELMORA_BINARY};
        command.insert(command.end(), args.begin(), args.end());
        Outcome out;
        // The empty input is closed at once, so a program that reads standard input meets its end
        // and doesn't wait. As no error file is named, standard error follows standard output into
        // the same file. SDL's dummy drivers let the program run without a display or a sound
        // device. The call returns after the program has ended, and the file is truncated at each
        // start, so what is read next belongs to this run alone.
        out.exitCode = testing::RunToEnd(
            command, "",
            {.output = Output().string(), .env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}});
        // Binary mode keeps the bytes as written, which the exact comparison with "{}\n" relies
        // on.
        std::ifstream in(Output(), std::ios::binary);
        out.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return out;
    }
    fs::path dir;
};

// Exit code 0 goes with an answer that was asked for and 2 with a line the program refuses,
// whether the fault is in the options themselves or in a scene, setting or script they name.
TEST_F(ProgramCommandLine, AnswersWithTheRightExitCodeAndMessage) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string outputPart;
    };
    // Passed in the cases that go on to name a scene, setting or script, so whatever the program
    // writes there is removed with the fixture.
    const std::string data = dir.string();
    const Case cases[] = {
        {{"--version"}, 0, std::string("velmora ") + VELMORA_VERSION},
        {{"--help"}, 0, "Usage: velmora [options]"},
        {{"--bogus"}, 2, "velmora: unknown option '--bogus'"},
        {{"--headless", "--run-for", "x"}, 2, "--run-for takes seconds"},
        {{"--headless", "--run-for", "1", "--scene", "Nowhere", "--data-dir", data},
         2,
         "unknown scene 'Nowhere'"},
        {{"--headless", "--run-for", "1", "--scene", "Splash", "--data-dir", data},
         2,
         "unknown scene 'Splash'"},
        {{"--headless", "--run-for", "1", "--set", "noSuchSetting=1", "--data-dir", data},
         2,
         "noSuchSetting"},
        {{"--headless", "--script", (dir / "missing.txt").string(), "--data-dir", data},
         2,
         "can't read the script"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        Outcome out = Run(c.args);
        EXPECT_EQ(out.exitCode, c.exitCode) << out.output;
        EXPECT_NE(out.output.find(c.outputPart), std::string::npos) << out.output;
    }
}

// A support tool: it must not create the profile it reports on.
TEST_F(ProgramCommandLine, DumpPrefsOfAnAbsentFolderPrintsAnEmptyObjectAndCreatesNothing) {
    Outcome out = Run({"--dump-prefs", "--data-dir", dir.string()});
    EXPECT_EQ(out.exitCode, 0) << out.output;
    EXPECT_EQ(out.output, "{}\n");
    // The fixture cleared the folder beforehand, so finding it now would mean the dump had made
    // it.
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(ProgramCommandLine, AHeadlessRunKeepsItsLogAndProfileInTheDataFolder) {
    Outcome out = Run({"--headless", "--run-for", "2", "--scene", "Showcase", "--data-dir", dir.string()});
    // Fatal, since the files looked for below are expected from a run that succeeded.
    ASSERT_EQ(out.exitCode, 0) << out.output;
    EXPECT_TRUE(fs::exists(dir / "velmora.log"));
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3"));
    // A second process reads the profile the first one left, which shows that it was really saved
    // to disk and can be opened again.
    Outcome prefs = Run({"--dump-prefs", "--data-dir", dir.string()});
    EXPECT_EQ(prefs.exitCode, 0);
    EXPECT_EQ(prefs.output.front(), '{');
}

// Before the home screen existed, a game that couldn't be paid for left the first scene's empty window.
TEST_F(ProgramCommandLine, AGameNamedOnTheCommandLineThatCantBePaidForOpensTheHomeScreen) {
    // The script needs a place before the program starts, so here the test makes the folder itself
    // and gives the program a subfolder, data, for its own files.
    fs::create_directories(dir);
    const fs::path script = dir / "steps.txt";
    // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
    // and closed before the program opens it.
    std::ofstream(script) << "advance 1\nscene\nprefs\n";
    Outcome out = Run({"--headless", "--scene", "Game", "--set", "defaultCoins=100", "--data-dir",
                       (dir / "data").string(), "--script", script.string()});
    EXPECT_EQ(out.exitCode, 0) << out.output;
    // The script lets one second pass before it asks for the scene, and the reply must name Home
    // although the command line named Game.
    EXPECT_NE(out.output.find(R"({"cmd":"scene","scene":"Home","ok":true})"), std::string::npos)
        << out.output;
    // The balance is still the 100 set through defaultCoins, so the game that was turned away cost
    // nothing.
    EXPECT_NE(out.output.find(R"("Coins":100)"), std::string::npos) << "no stake taken: " << out.output;
}

}  // namespace
}  // namespace Morvane
