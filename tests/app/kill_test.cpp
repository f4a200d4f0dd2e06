// The profile under kills: a scripted run of several games, and one of the home's rewards (five daily
// bonus days, the achievement they complete, a wheel spin), are killed at every sync their store makes
// (every step of every commit), and after each kill the profile must open, dump, and add up: the balance
// is the starting balance plus the movements in the ledger, the games played and won match the ledger's
// stakes and wins, and each reward's state matches its coins. Each run is short enough for the ledger to
// hold every movement.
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

// In as a guest on a standing clock, five daily bonus days a day and an hour apart, the achievement they
// complete, then a spin of the wheel. Every advert on the way has run out before the next press.
std::string EconomyScript() {
    std::string script =
        "clock local 2026-03-02T10:00:00\nadvance 1.1\npress Login/LoginPanel/LoginAsGuest\nadvance 1.1\n";
    for (int day = 1; day <= 5; ++day) {
        if (day > 1) script += "clock shift 90000\n";
        script +=
            "press Home/Tiles/OpenDailyBonus\n"
            "press Home/dailyBonus/Dialog/Packages/OnClick" +
            std::to_string(day) +
            "\n"
            "advance 6\n"
            "press Home/dailyBonus/Dialog/CloseDailyBonus\n";
    }
    return script +
           "press Home/Tiles/OpenAchievement\n"
           "advance 1\n"
           "press Home/achievement/Dialog/List/Content/achievement2/ClaimNow\n"
           "advance 6\n"
           "press Home/achievement/Dialog/CloseAchievement\n"
           "press Home/Tiles/OpenDailySpin\n"
           "advance 0.1\n"
           "press Home/dailySpin/Dialog/Side/TurnWheelButtonClick\n"
           "advance 10\n"
           "quit\n";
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

// Each reward's stored state matches the coins it paid (nothing in these runs starts a bonus cycle
// again): the latest daily bonus claim is the latest bonus in the ledger, an achievement is claimed
// exactly when its reward is there, and a wheel locked by a spin has either paid it or still holds it.
void ExpectRewardsMatchTheirCoins(const json& prefs, const json& ledger) {
    std::vector<json> bonuses;
    int achievementRewards = 0, spins = 0;
    for (const json& entry : ledger) {
        if (entry["action"] == 3) bonuses.push_back(entry);
        if (entry["action"] == 5) ++achievementRewards;
        if (entry["action"] == 4) ++spins;
    }
    if (prefs.contains("LastTimeOfDB")) {
        ASSERT_FALSE(bonuses.empty()) << "a bonus day counted without its coins: " << prefs.dump();
        EXPECT_EQ(bonuses.back()["date"], prefs["LastTimeOfDB"]) << prefs.dump();
    } else {
        EXPECT_TRUE(bonuses.empty()) << prefs.dump();
    }
    EXPECT_EQ(prefs.contains("FinishedDailyBonus"), !bonuses.empty() && bonuses.back()["coins"] == "5000")
        << prefs.dump();

    int claimed = 0;
    if (prefs.contains("achievements")) {
        const json records = json::parse(prefs["achievements"].get<std::string>(), nullptr, false);
        ASSERT_TRUE(records.is_array()) << prefs.dump();
        for (const json& record : records) {
            if (record["status"] == true) ++claimed;
            if (record["id"] == "achievement2") {
                EXPECT_EQ(record["fillAmount"] == 1.0, prefs.contains("FinishedDailyBonus")) << prefs.dump();
            }
        }
    }
    EXPECT_EQ(claimed, achievementRewards)
        << "an achievement claimed unpaid, or paid unclaimed: " << prefs.dump();

    const int owed = prefs.contains("PendingTurnReward") ? 1 : 0;
    EXPECT_EQ(spins + owed, prefs.contains("LastTurnTime") ? 1 : 0)
        << "a wheel locked with no coins paid or owed: " << prefs.dump();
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
    ExpectRewardsMatchTheirCoins(prefs, ledger);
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
    // Kills a run of `script` at every sync of this shard (of `syncs` the whole run made) and checks what
    // each leaves.
    void KillAtEachSync(const std::string& script, int syncs) {
        for (int at = 1 + GetParam(); at <= syncs; at += kShards) {
            SCOPED_TRACE("killed at sync " + std::to_string(at) + " of " + std::to_string(syncs));
            const fs::path data = root / ("killed-" + std::to_string(at));
            Outcome killed =
                RunProgram(GameRun(data), root, script, {"VELMORA_KILL_AT_SYNC=" + std::to_string(at)});
            ASSERT_TRUE(killed.killed) << killed.output;

            ExpectConsistent(Dump(data, root), "dumped after the kill");
            // The next run opens the same store (nothing set aside as damaged) and still adds up.
            Outcome next = RunProgram(
                {"--headless", "--scene", "Showcase", "--data-dir", data.string(), "--run-for", "0"}, root,
                "");
            EXPECT_EQ(next.exitCode, 0) << next.output;
            for (const auto& entry : fs::directory_iterator(data))
                EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos)
                    << entry.path();
            ExpectConsistent(Dump(data, root), "dumped after the next run");
            fs::remove_all(data);
        }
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
    KillAtEachSync(Script(), syncs);
}

TEST_P(KillTest, AfterAKillAtAnySyncTheDailyBonusAchievementAndWheelMatchTheirCoins) {
    const fs::path counted = root / "counted";
    Outcome whole = RunProgram(GameRun(counted), root, EconomyScript(),
                               {"VELMORA_SYNC_COUNT_FILE=" + (root / "count").string()});
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    const int syncs = std::stoi(ReadFile(root / "count"));
    const json end = Dump(counted, root);
    ExpectConsistent(end, "after the whole run");
    ASSERT_TRUE(end.contains("FinishedDailyBonus")) << end.dump();
    ASSERT_FALSE(end.contains("PendingTurnReward")) << "the spin landed and paid: " << end.dump();
    const json ledger = json::parse(end["coinhistory"].get<std::string>());
    ASSERT_EQ(ledger.size(), 7u) << "five bonus days, the achievement and the spin: " << end.dump();
    KillAtEachSync(EconomyScript(), syncs);
}

INSTANTIATE_TEST_SUITE_P(Shards, KillTest, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Shard" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace Morvane
