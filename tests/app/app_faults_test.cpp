/*
 * Runs the built program as a child process and checks how it reacts to faults around it: a data
 * folder in use, bad arguments, and a store or log that can't be opened. Each test gets a
 * temporary root of its own and judges a run by its exit code, its captured output and the files
 * left behind. Run is for programs that end by themselves; tests that need one to stay alive hold
 * a Program and its input pipe directly.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/child_process.h"

namespace Morvane {
namespace {

namespace fs = std::filesystem;

// A file that doesn't exist yet reads as an empty string, which lets the polling loops start
// before the program has written anything.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real program, standard output and error going to a file, and its standard input a pipe the test
// holds: a scripted run waits on it, keeping the run (and its lock on the data folder) alive until the
// test closes it.
class Program : public testing::ChildProcess {
public:
    // SDL's dummy drivers let the program run on machines without a display or a sound device.
    Program(const std::vector<std::string>& args, const fs::path& output)
        : ChildProcess(
              Command(args), kInput,
              {.output = output.string(), .env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}}) {}

private:
    // The program's path goes first, as argument zero, followed by the arguments of the test.
    static std::vector<std::string> Command(const std::vector<std::string>& args) {
        std::vector<std::string> all{VELMORA_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

class AppFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-faults-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and afterwards
        // `pattern` holds the real path. The data folder inside it isn't created here; tests that
        // need it beforehand make it themselves.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        data = root / "data";
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code form doesn't throw, so a failed cleanup can't turn into a test failure.
        fs::remove_all(root, ignored);
    }
    // A headless scripted run on the data folder, its script coming from the test.
    std::vector<std::string> Scripted() const {
        // The script "-" is standard input, so the run lasts until the test closes the pipe.
        return {"--headless", "--scene", "Showcase", "--data-dir", data.string(), "--script", "-"};
    }
    int Run(const std::vector<std::string>& args, std::string& output) {
        const fs::path out = root / "out.txt";
        Program program(args, out);
        // Closing the input at once keeps a run from waiting for it. The output is read after
        // Wait, when the program has written its last line.
        program.CloseInput();
        int code = program.Wait();
        output = ReadFile(out);
        return code;
    }

    fs::path root, data;
};

constexpr const char* kAlreadyRunning = "Velmora is already running with this data folder";

TEST_F(AppFaultsTest, ASecondRunOnTheSameDataFolderIsRefused) {
    Program first(Scripted(), root / "first.txt");
    first.Send("scene\n");
    // The first run holds the folder once it answers its first command.
    for (int i = 0; i < 2000 && ReadFile(root / "first.txt").find("\"scene\"") == std::string::npos; ++i)
        usleep(5000);
    ASSERT_NE(ReadFile(root / "first.txt").find("\"scene\""), std::string::npos);

    std::string output;
    // The refusal exits with 1, unlike the 2 that bad arguments give.
    EXPECT_EQ(Run({"--headless", "--data-dir", data.string(), "--run-for", "1"}, output), 1);
    EXPECT_NE(output.find(std::string("velmora: ") + kAlreadyRunning), std::string::npos) << output;
    // Reading the profile takes no lock and changes nothing.
    EXPECT_EQ(Run({"--dump-prefs", "--data-dir", data.string()}, output), 0) << output;
    EXPECT_EQ(output.front(), '{');

    // The end of input ends the first run. The same folder must then accept a new run, which shows
    // that the lock went with the process.
    first.CloseInput();
    EXPECT_EQ(first.Wait(), 0) << ReadFile(root / "first.txt");
    EXPECT_EQ(
        Run({"--headless", "--data-dir", data.string(), "--scene", "Showcase", "--run-for", "1"}, output), 0)
        << output;
}

TEST_F(AppFaultsTest, OfTwoRunsStartedTogetherExactlyOneRuns) {
    Program a(Scripted(), root / "a.txt");
    Program b(Scripted(), root / "b.txt");
    // The refused one ends by itself; the other waits on its script.
    Program* refused = nullptr;
    // Either run may lose the race, so both are polled, again for about ten seconds. Should both
    // have ended, `refused` is b and the later check that a is still running fails.
    for (int i = 0; i < 2000 && !refused; ++i) {
        if (a.Ended()) refused = &a;
        if (b.Ended()) refused = &b;
        if (!refused) usleep(5000);
    }
    ASSERT_NE(refused, nullptr) << "neither run was refused";
    Program* running = refused == &a ? &b : &a;
    const fs::path refusedOut = root / (refused == &a ? "a.txt" : "b.txt");
    EXPECT_EQ(refused->Wait(), 1);
    EXPECT_NE(ReadFile(refusedOut).find(kAlreadyRunning), std::string::npos) << ReadFile(refusedOut);
    EXPECT_FALSE(running->Ended());
    // The survivor must still take a command and end normally, not merely be slow to give up.
    running->Send("scene\n");
    running->CloseInput();
    EXPECT_EQ(running->Wait(), 0);
}

TEST_F(AppFaultsTest, BadPathsAndBoundsAreRefusedBeforeTheRunStarts) {
    // The folder has to exist for the path through ".." in the last case to lead back to the log.
    fs::create_directories(data);
    // A plain open of a FIFO for reading waits for a writer, and this one has none, so the program
    // must find out what it is before it reads from it.
    mkfifo((root / "fifo").c_str(), 0600);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // 86401 is one second above the bound. The last path spells the log's place differently, so
    // comparing the text of the paths wouldn't catch it.
    const Case cases[] = {
        {"a folder as the script",
         {"--headless", "--data-dir", data.string(), "--script", root.string()},
         2,
         "a folder, not a file"},
        {"a FIFO as the script",
         {"--headless", "--data-dir", data.string(), "--script", (root / "fifo").string()},
         2,
         "not a regular file"},
        {"run-for above its bound",
         {"--headless", "--data-dir", data.string(), "--run-for", "86401"},
         2,
         "--run-for takes at most 86400 seconds"},
        {"the report over the profile",
         {"--headless", "--data-dir", data.string(), "--autoplay", "1", "--report",
          (data / "prefs.sqlite3").string()},
         2,
         "--report can't write over the data folder's own files"},
        {"the report over the log by another way",
         {"--headless", "--data-dir", data.string(), "--autoplay", "1", "--report",
          (data / ".." / "data" / "velmora.log").string()},
         2,
         "--report can't write over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(Run(c.args, output), c.code) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
    // No store was created by any of the cases, so the refusals came before the profile was
    // opened.
    EXPECT_FALSE(fs::exists(data / "prefs.sqlite3"));
}

TEST_F(AppFaultsTest, AStoreThatCantBeWrittenIsLeftAloneSaidOnceAndTheRunFails) {
    // The store's name taken by a folder: it can't be opened, it is no damage, and nothing can be saved.
    fs::create_directories(data / "prefs.sqlite3");
    std::string output;
    // Twenty seconds, not one, give a message that repeats time to show up in the count below.
    EXPECT_EQ(Run({"--headless", "--data-dir", data.string(), "--run-for", "20"}, output), 1);
    EXPECT_TRUE(fs::is_directory(data / "prefs.sqlite3"));
    size_t said = 0;
    // Each search starts one character after the last match, so the loop counts occurrences and
    // ends at npos.
    for (size_t at = output.find("progress"); at != std::string::npos; at = output.find("progress", at + 1))
        ++said;
    EXPECT_EQ(said, 2u) << output;  // the log line, once, and the run's last word
    EXPECT_NE(output.find("velmora: error: Preferences file"), std::string::npos) << output;
    EXPECT_NE(output.find("velmora: progress could not be saved in " + data.string()), std::string::npos)
        << output;
    // A store that can't be opened must not be set aside as a damaged one, so no such name may
    // appear in the folder.
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
}

TEST_F(AppFaultsTest, ALogFileThatCantBeOpenedIsSaidOnce) {
    // A folder with the log's name makes opening the file fail. Unlike an unusable store, this
    // costs no progress, so the run still has to end with 0.
    fs::create_directories(data / "velmora.log");
    std::string output;
    EXPECT_EQ(
        Run({"--headless", "--data-dir", data.string(), "--scene", "Showcase", "--run-for", "1"}, output), 0);
    EXPECT_NE(output.find("velmora: can't open the log file " + (data / "velmora.log").string()),
              std::string::npos)
        << output;
}

}  // namespace
}  // namespace Morvane
