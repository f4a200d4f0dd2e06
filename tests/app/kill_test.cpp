// The profile under kills: a scripted run of several games is killed at every sync its store makes (every
// step of every commit), and after each kill the profile must open, dump, and add up: the balance is the
// starting balance plus the movements in the ledger, and the games played and won match the ledger's
// stakes and wins. The run is short enough for the ledger to hold every movement.
#include <gtest/gtest.h>
#include <stdlib.h>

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
using nlohmann::json;

constexpr int kStartBalance = 15000;
constexpr int kGames = 3;
// Kills are spread over this many test cases, which CTest runs side by side.
constexpr int kShards = 32;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splash, in as a guest, then kGames games from the lobby to their results and home again.
std::string Script() {
    std::string script = "advance 1.1\npress Login/LoginPanel/LoginAsGuest\nadvance 1.1\n";
    for (int game = 0; game < kGames; ++game) {
        script +=
            "press Home/PlayArea/OpenCreateOrJoin\n"
            "press Home/createOrJoin/Dialog/Choose/Play0\n"
            "advance 1.1\n"
            "advance 330\n"
            "press GameScreen/WinGame/ResultDialog/Home\n"
            "advance 0.5\n";
    }
    return script + "quit\n";
}

struct Outcome {
    bool killed = false;
    int exitCode = -1;
    std::string output;
};

// Runs the program on `data` with the sync counter preloaded; `env` adds its settings.
Outcome RunProgram(const std::vector<std::string>& args, const fs::path& scratch, const std::string& input,
                   const std::vector<std::string>& env = {}) {
    const fs::path in = scratch / "in.txt", out = scratch / "out.txt";
    std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
    std::vector<std::string> all = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    std::string("LD_PRELOAD=") + VELMORA_KILL_AT_SYNC_LIBRARY,
                                    // Under the sanitizers their runtime is not first in line once a
                                    // library is preloaded: fine here.
                                    "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    all.insert(all.end(), env.begin(), env.end());
    std::vector<std::string> command{VELMORA_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    testing::ChildProcess program(command, 0, {.input = in.string(), .output = out.string(), .env = all});
    const int code = program.Wait();
    Outcome outcome;
    outcome.killed = program.signal() == SIGKILL;
    outcome.exitCode = code;
    outcome.output = ReadFile(out);
    return outcome;
}

std::vector<std::string> GameRun(const fs::path& data) {
    return {"--headless", "--seed", "5", "--data-dir", data.string(), "--script", "-"};
}

// The profile as --dump-prefs prints it; fails the test when it can't be read.
json Dump(const fs::path& data, const fs::path& scratch) {
    Outcome dump = RunProgram({"--dump-prefs", "--data-dir", data.string()}, scratch, "");
    EXPECT_EQ(dump.exitCode, 0) << dump.output;
    json prefs = json::parse(dump.output, nullptr, false);
    EXPECT_TRUE(prefs.is_object()) << dump.output;
    return prefs.is_object() ? prefs : json::object();
}

// The balance, games played and games won that the ledger implies agree with the stored ones.
void ExpectConsistent(const json& prefs, const std::string& when) {
    SCOPED_TRACE(when);
    json ledger = json::array();
    if (prefs.contains("coinhistory"))
        ledger = json::parse(prefs["coinhistory"].get<std::string>(), nullptr, false);
    ASSERT_TRUE(ledger.is_array()) << prefs.dump();
    ASSERT_LT(ledger.size(), 10u) << "the ledger must hold every movement of the run";
    long long balance = kStartBalance;
    int stakes = 0, wins = 0;
    for (const json& entry : ledger) {
        const long long amount = std::stoll(entry["coins"].get<std::string>());
        balance += entry["type"] == "Credit" ? amount : -amount;
        if (entry["action"] == 8) ++stakes;
        if (entry["action"] == 6) ++wins;
    }
    if (!prefs.contains("Coins")) {
        // Killed before the first run stored its defaults: nothing may have moved yet.
        EXPECT_TRUE(ledger.empty()) << prefs.dump();
        return;
    }
    EXPECT_EQ(prefs["Coins"].get<long long>(), balance) << prefs.dump();
    EXPECT_EQ(prefs.value("totalplayed", 0), stakes) << prefs.dump();
    EXPECT_EQ(prefs.value("totalwin", 0), wins) << prefs.dump();
}

class KillTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-kill-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

TEST_P(KillTest, AfterAKillAtAnySyncTheProfileOpensDumpsAndAddsUp) {
    // The whole run once, counting its syncs.
    const fs::path counted = root / "counted";
    Outcome whole = RunProgram(GameRun(counted), root, Script(),
                               {"VELMORA_SYNC_COUNT_FILE=" + (root / "count").string()});
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    const int syncs = std::stoi(ReadFile(root / "count"));
    ASSERT_GT(syncs, kGames * 6) << "every game commits its start and its end";
    const json end = Dump(counted, root);
    ExpectConsistent(end, "after the whole run");
    ASSERT_EQ(end.value("totalplayed", 0), kGames) << end.dump();

    for (int at = 1 + GetParam(); at <= syncs; at += kShards) {
        SCOPED_TRACE("killed at sync " + std::to_string(at) + " of " + std::to_string(syncs));
        const fs::path data = root / ("killed-" + std::to_string(at));
        Outcome killed =
            RunProgram(GameRun(data), root, Script(), {"VELMORA_KILL_AT_SYNC=" + std::to_string(at)});
        ASSERT_TRUE(killed.killed) << killed.output;

        ExpectConsistent(Dump(data, root), "dumped after the kill");
        // The next run opens the same store (nothing set aside as damaged) and still adds up.
        Outcome next = RunProgram(
            {"--headless", "--scene", "Showcase", "--data-dir", data.string(), "--run-for", "0"}, root, "");
        EXPECT_EQ(next.exitCode, 0) << next.output;
        for (const auto& entry : fs::directory_iterator(data))
            EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
        ExpectConsistent(Dump(data, root), "dumped after the next run");
        fs::remove_all(data);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, KillTest, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Shard" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace Morvane
