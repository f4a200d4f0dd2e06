/*
 * Plays automatic games through RunAutoplay and checks that splitting a run over several jobs
 * changes where the games are played, not what is dealt. SplitAutoplay is tested alone for its
 * arithmetic; the fixture's Play then runs real games and reads the report back for comparison
 * game by game. Play reuses one report path and one summary path, so a test must read a summary
 * before it plays again.
 */
#include "app/autoplay_jobs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/storage/sqlite_pref_store.h"

namespace Morvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// With 10 games and 4 jobs the two games left over go to the first two jobs, giving 3, 3, 2, 2.
// Each first game follows from the counts before it: 1, 1+3, 4+3, 7+2.
TEST(SplitAutoplay, SharesTheGamesInOrderWithTheSeedsOfARunWithoutJobs) {
    struct Case {
        int games, jobs;
        std::vector<int> counts, firsts;
    };
    const Case cases[] = {
        {10, 4, {3, 3, 2, 2}, {1, 4, 7, 9}},
        {3, 8, {1, 1, 1}, {1, 2, 3}},  // never a job without games
        {5, 1, {5}, {1}},
        {1000000, 3, {333334, 333333, 333333}, {1, 333335, 666668}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.games) + " games, " + std::to_string(c.jobs) + " jobs");
        const auto shares = SplitAutoplay(c.games, c.jobs, 100, "/data");
        // This must stop the test on a mismatch, because the loop indexes the expected vectors by
        // the share's position.
        ASSERT_EQ(shares.size(), c.counts.size());
        for (size_t k = 0; k < shares.size(); ++k) {
            EXPECT_EQ(shares[k].games, c.counts[k]);
            EXPECT_EQ(shares[k].firstGame, c.firsts[k]);
            // The seed moves on by the games before the share: from base 100, a job that starts at
            // game 4 gets 103, the seed a run without jobs would use there.
            EXPECT_EQ(shares[k].seed, uint64_t(100 + c.firsts[k] - 1));
            EXPECT_EQ(shares[k].dataDir, "/data/jobs/" + std::to_string(k + 1));
        }
    }
}

class AutoplayJobsTest : public ::testing::Test {
protected:
    // The process id and the test name keep test programs that run at the same time out of each
    // other's folders.
    fs::path dir =
        fs::temp_directory_path() / ("velmora_jobs_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A profile left under a reused process id would change the starting balance.
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }

    struct Run {
        int code;
        std::string out;
        std::vector<Json> lines;
    };
    // The captured output serves as the failure message when the exit code is wrong. The data
    // folder is a parameter because it decides whether a run starts fresh or from an earlier
    // profile.
    Run Play(int games, uint64_t seed, int jobs, const fs::path& data) {
        AutoplayOptions options;
        options.games = games;
        options.seed = seed;
        options.jobs = jobs;
        options.dataDir = data.string();
        options.reportPath = (dir / "report.jsonl").string();
        options.summaryPath = (dir / "summary.json").string();
        fs::create_directories(dir);
        ::testing::internal::CaptureStdout();
        Run run;
        run.code = RunAutoplay(options);
        run.out = ::testing::internal::GetCapturedStdout();
        std::ifstream in(options.reportPath);
        for (std::string line; std::getline(in, line);) run.lines.push_back(Json::parse(line));
        return run;
    }
    Json Summary() {
        std::ifstream in(dir / "summary.json");
        // With exceptions off, a missing or broken file gives a discarded value instead of a parse
        // error.
        return Json::parse(in, nullptr, false);
    }
};

// Each profile has its own device id and the ledger its wall-clock dates; the games are the rest.
Json Normalised(Json game) {
    // The id is copied first, since the next line overwrites it and the claims still have to be
    // matched against it.
    const Json me = game["players"][0]["id"];
    game["players"][0]["id"] = "me";
    for (Json& claim : game["claims"])
        if (claim["player"] == me) claim["player"] = "me";
    for (Json& entry : game["ledger"]) entry["date"] = "";
    return game;
}

TEST_F(AutoplayJobsTest, JobsPlayTheGamesOfSingleRunsWithTheDerivedSeeds) {
    // The shares are games 1 to 3, 4 to 5 and 6 to 7, with seeds 5, 8 and 10.
    Run jobs = Play(7, 5, 3, dir / "data");
    ASSERT_EQ(jobs.code, 0) << jobs.out;
    ASSERT_EQ(jobs.lines.size(), 7u);
    for (size_t g = 0; g < 7; ++g) {
        EXPECT_EQ(jobs.lines[g]["game"], g + 1);
        EXPECT_EQ(jobs.lines[g]["seed"], 5 + g);
    }
    const Json summary = Summary();
    EXPECT_EQ(summary["games"], 7);
    ASSERT_EQ(summary["jobs"].size(), 3u);
    // The run's own folder only holds the jobs' folders: its profile is where every job starts.
    EXPECT_FALSE(fs::exists(dir / "data" / engine::SqlitePrefStore::kFileName));

    int64_t wins = 0;
    const auto shares = SplitAutoplay(7, 3, 5, (dir / "data").string());
    for (size_t k = 0; k < shares.size(); ++k) {
        const AutoplayShare& share = shares[k];
        SCOPED_TRACE("the job from game " + std::to_string(share.firstGame));
        // A new data folder gives each single run a fresh profile, which is also what the jobs
        // had.
        Run single = Play(share.games, share.seed, 1, dir / ("single" + std::to_string(share.firstGame)));
        ASSERT_EQ(single.code, 0) << single.out;
        ASSERT_EQ(single.lines.size(), size_t(share.games));
        for (size_t g = 0; g < single.lines.size(); ++g) {
            Json expected = Normalised(single.lines[g]);
            // A single run numbers its games from 1, so the number is shifted: in the share from
            // game 4, the second line becomes game 5 and is compared with index 4.
            expected["game"] = share.firstGame + int(g);
            EXPECT_EQ(Normalised(jobs.lines[size_t(share.firstGame - 1) + g]), expected);
            wins += single.lines[g]["win_amount"].get<int>() > 0;
        }
        const Json& job = summary["jobs"][k];
        EXPECT_EQ(job["seed"], share.seed);
        EXPECT_EQ(job["first_game"], share.firstGame);
        EXPECT_EQ(job["games"], share.games);
        EXPECT_EQ(job["coins_end"], single.lines.back()["coins_after"]);
    }
    EXPECT_EQ(summary["wins"], wins);
}

// The jobs start from copies of the run's profile and leave it as it was, so a run can be repeated.
TEST_F(AutoplayJobsTest, EveryJobStartsFromTheRunsProfileAndTheSameRunPlaysTheSameGames) {
    const fs::path data = dir / "data";
    // One job plays in the data folder itself, so this creates the profile and leaves it with a
    // changed balance for the runs below.
    Run first = Play(1, 77, 1, data);
    ASSERT_EQ(first.code, 0) << first.out;
    const int32_t balance = first.lines[0]["coins_after"];
    const auto stored = fs::last_write_time(data / engine::SqlitePrefStore::kFileName);

    Run once = Play(4, 3, 2, data);
    ASSERT_EQ(once.code, 0) << once.out;
    ASSERT_EQ(once.lines.size(), 4u);
    EXPECT_EQ(once.lines[0]["coins_before"], balance);
    EXPECT_EQ(once.lines[2]["coins_before"], balance);
    // The same device: the player is the run's own in every job.
    EXPECT_EQ(once.lines[2]["players"][0]["id"], first.lines[0]["players"][0]["id"]);
    EXPECT_EQ(fs::last_write_time(data / engine::SqlitePrefStore::kFileName), stored);

    Run again = Play(4, 3, 2, data);
    ASSERT_EQ(again.lines.size(), 4u);
    for (size_t g = 0; g < 4; ++g) EXPECT_EQ(Normalised(again.lines[g]), Normalised(once.lines[g]));
}

}  // namespace
}  // namespace Morvane
