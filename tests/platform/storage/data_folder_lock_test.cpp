/*
 * Checks that a data folder's lock has one holder at a time, between processes and within one, and
 * that it is released with its object while the lock file stays. A lock that is not held is either
 * busy, because someone else has it, or failed with an error text.
 */
#include "platform/storage/data_folder_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace engine {
namespace {

namespace fs = std::filesystem;

class DataFolderLockTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-lock-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so afterwards the pattern is the name of the new
        // folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Whether another process could take the lock now (flock locks belong to the open file, so a child
    // process tells what a second run of the game would see).
    bool AnotherProcessCouldLock() {
        pid_t child = fork();
        // The child leaves through _exit so that it never returns into the test, whose teardown
        // would delete the folder under the parent. It exits with 0 for held, 1 for busy and 2 for
        // another failure.
        if (child == 0)
            _exit(DataFolderLock(dir.string()).held() ? 0 : DataFolderLock(dir.string()).busy() ? 1 : 2);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    fs::path dir;
};

TEST_F(DataFolderLockTest, OneHolderAtATimeAndTheLockGoesWithIt) {
    EXPECT_TRUE(AnotherProcessCouldLock());
    {
        DataFolderLock lock(dir.string());
        ASSERT_TRUE(lock.held()) << lock.error();
        EXPECT_FALSE(AnotherProcessCouldLock());
    }
    EXPECT_TRUE(AnotherProcessCouldLock());
    EXPECT_TRUE(fs::exists(dir / DataFolderLock::kFileName));
}

TEST_F(DataFolderLockTest, ASecondLockInTheSameRunIsBusy) {
    DataFolderLock first(dir.string());
    // Each lock opens the file for itself, so the two contend although they share a process.
    DataFolderLock second(dir.string());
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.busy());
}

TEST_F(DataFolderLockTest, AFolderThatCantHoldTheLockFileIsNotBusy) {
    DataFolderLock lock((dir / "no" / "such" / "folder").string());
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.busy());
    EXPECT_NE(lock.error().find("velmora.lock"), std::string::npos) << lock.error();
}

TEST_F(DataFolderLockTest, APlantedSymlinkIsNotFollowed) {
    const fs::path victim = dir / "victim";
    // The link's target does not exist, so creating the lock file through the link would bring
    // "victim" into being.
    fs::create_symlink(victim, dir / DataFolderLock::kFileName);
    DataFolderLock lock(dir.string());
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(fs::exists(victim));
}

}  // namespace
}  // namespace engine
