// The log file: written line by line, or held in its buffer while a simulation runs.
#include "platform/core/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side off one another's file. Tests
        // within one process share the name, so an old file is removed before opening.
        path = fs::temp_directory_path() / ("velmora_log_test_" + std::to_string(::getpid()) + ".log");
        fs::remove(path);
        Log::OpenFile(path.string());
    }
    void TearDown() override {
        // The log's state is not the fixture's own, so a hold left on would carry over into the
        // next test.
        Log::HoldFile(false);
        Log::OpenFile("");
        fs::remove(path);
        Log::ClearCaptured();
    }
    // Reads through a stream of its own, so it sees what has been written out and not what still
    // waits in the log's buffer.
    std::string OnDisk() const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path path;
};

TEST_F(LogFileTest, ALineIsOnDiskAsItReturns) {
    Log::Info("one");
    EXPECT_EQ(OnDisk(), "info: one\n");
}

TEST_F(LogFileTest, HeldLinesReachTheDiskOnFlushOnAnErrorAndWhenTheHoldEnds) {
    Log::HoldFile(true);
    Log::Info("one");
    Log::Warning("two");
    EXPECT_EQ(OnDisk(), "");
    Log::Flush();
    EXPECT_EQ(OnDisk(), "info: one\nwarning: two\n");

    Log::Info("three");
    // The waiting "three" must come out before the error, keeping the lines in order.
    Log::Error("four");
    EXPECT_EQ(OnDisk(), "info: one\nwarning: two\ninfo: three\nerror: four\n") << "an error takes what waits";

    Log::Info("five");
    Log::HoldFile(false);
    EXPECT_EQ(OnDisk(), "info: one\nwarning: two\ninfo: three\nerror: four\ninfo: five\n");
    // Needs no flush: with the hold ended, lines are written one by one again.
    Log::Info("six");
    EXPECT_EQ(OnDisk(), "info: one\nwarning: two\ninfo: three\nerror: four\ninfo: five\ninfo: six\n");
}

}  // namespace
}  // namespace engine
