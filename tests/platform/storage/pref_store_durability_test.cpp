#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/storage/sqlite_pref_store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 20;
constexpr int kMaxTurnsPerChild = 100000;  // the parent kills long before; this only bounds a lost child
constexpr int kMaxPolls = 100000;

std::string Key(int turn) {
    return "k" + std::to_string(turn);
}

// One turn, one Save(): k<turn> = turn, and "last" = turn switching between int and text, so a torn
// transaction or a lost kind switch shows. A turn is reported down the pipe only once Save() returned.
[[noreturn]] void SaveTurns(const std::string& path, int firstTurn, int reportFd) {
    SqlitePrefStore store(path);
    for (int turn = firstTurn; turn < firstTurn + kMaxTurnsPerChild; ++turn) {
        store.SetInt(Key(turn), turn);
        if (turn % 2 == 0) {
            store.SetInt("last", turn);
        } else {
            store.SetString("last", std::to_string(turn));
        }
        if (!store.Save()) _exit(2);
        if (write(reportFd, &turn, sizeof turn) != sizeof turn) _exit(3);
    }
    _exit(0);
}

bool ReadReport(int fd, int& turn) {
    char* into = reinterpret_cast<char*>(&turn);
    size_t got = 0;
    while (got < sizeof turn) {
        ssize_t n = read(fd, into + got, sizeof turn - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Brings a kill inside a commit: the rollback journal exists only while one is under way. Counted in
// polls, so how long a save takes never decides whether the test passes.
void AwaitCommit(const std::string& journal, int pollsAfterStart) {
    for (int poll = 0; poll < kMaxPolls && !fs::exists(journal); ++poll) {
    }
    for (int poll = 0; poll < pollsAfterStart && fs::exists(journal); ++poll) {
    }
}

int LastTurn(const PrefStore& store) {
    if (!store.HasKey("last")) return -1;
    std::string text = store.GetString("last", "");
    return text.empty() ? store.GetInt("last") : std::stoi(text);
}

class SqlitePrefStoreDurabilityTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-durability-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }

    fs::path dir;
};

TEST_F(SqlitePrefStoreDurabilityTest, EverySaveThatReturnedSurvivesSigkill) {
    const std::string path = (dir / SqlitePrefStore::kFileName).string();
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> reportsBeforeKill(1, 12);
    std::uniform_int_distribution<int> pollsAfterStart(-200, 400);  // below zero: kill between commits

    int durable = -1;  // the highest turn whose Save() returned in some child
    int nextTurn = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            SaveTurns(path, nextTurn, fds[1]);
        }
        close(fds[1]);

        const int wanted = reportsBeforeKill(random);
        int reports = 0;
        for (int turn = 0; reports < wanted && ReadReport(fds[0], turn); ++reports) durable = turn;
        if (int polls = pollsAfterStart(random); polls >= 0) AwaitCommit(path + "-journal", polls);
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Reports still in the pipe were sent after their Save() returned too.
        for (int turn = 0; ReadReport(fds[0], turn);) durable = turn;
        close(fds[0]);
        ASSERT_EQ(reports, wanted) << "the saving child stopped by itself, status " << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        Log::ClearCaptured();
        SqlitePrefStore store(path);
        EXPECT_EQ(Log::Captured(), std::vector<std::string>{});
        const int last = LastTurn(store);
        ASSERT_GE(last, durable);
        // Turns are whole: every key up to the last turn, none beyond it.
        EXPECT_EQ(store.All().size(), static_cast<size_t>(last + 2));
        for (int turn = 0; turn <= last; ++turn) ASSERT_EQ(store.GetInt(Key(turn), -1), turn) << Key(turn);
        nextTurn = last + 1;
    }

    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace engine
