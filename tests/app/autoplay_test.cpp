/*
 * Plays whole autoplay runs in this process and checks what they leave behind: the exit code,
 * standard output, the report lines and the summary file. The fixture builds options that point
 * into a folder of the test's own, and Play runs them and parses the report back. The profile
 * stays in that folder between plays, so a test that wants a fresh start must remove it or name
 * another. The tests go from the rules within one game, through seeds, running broke and refills,
 * to the summary and sweeps.
 */
#include "app/autoplay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cards/cards.h"

namespace Morvane {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

class AutoplayTest : public ::testing::Test {
protected:
    // The process id and the test name keep tests that run side by side out of each other's
    // profiles.
    fs::path dir =
        fs::temp_directory_path() / ("velmora_autoplay_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }

    struct Run {
        int code;
        std::string summary;      // standard output
        std::vector<Json> games;  // the report's game lines
        std::vector<Json> lines;  // every report line, refills too
    };
    AutoplayOptions Options(int games, double markDelay, uint64_t seed = 42) {
        AutoplayOptions options;
        options.games = games;
        options.seed = seed;
        options.markDelay = markDelay;
        options.dataDir = (dir / "data").string();
        options.reportPath = (dir / "report.jsonl").string();
        return options;
    }
    Run Play(const AutoplayOptions& options) {
        fs::create_directories(dir);
        ::testing::internal::CaptureStdout();
        Run run;
        run.code = RunAutoplay(options);
        run.summary = ::testing::internal::GetCapturedStdout();
        std::ifstream in(options.reportPath);
        for (std::string line; std::getline(in, line);) {
            // A malformed line throws and fails the test. Refill lines have no `game` member and
            // so land in `lines` alone, which keeps `games` indexed by game.
            run.lines.push_back(Json::parse(line));
            if (run.lines.back().contains("game")) run.games.push_back(run.lines.back());
        }
        return run;
    }
    Run Play(int games, double markDelay, uint64_t seed = 42) {
        return Play(Options(games, markDelay, seed));
    }
    // A missing or malformed file gives a discarded value, not an exception, so the failure shows
    // where the caller looks into it.
    Json ReadJson(const fs::path& path) {
        std::ifstream in(path);
        return Json::parse(in, nullptr, false);
    }
};

TEST_F(AutoplayTest, ReportsEveryGameConsistently) {
    Run run = Play(3, 1);
    ASSERT_EQ(run.code, 0) << run.summary;
    ASSERT_EQ(run.games.size(), 3u);

    // Json here keeps members in the order they were written, so this pins the order of the report
    // as well as the names.
    const std::vector<std::string> members{
        "game",    "seed",  "level",  "stake", "interval",   "coins_before", "coins_after", "prizes",
        "players", "draws", "claims", "won",   "win_amount", "results_t",    "ledger",      "achievements"};
    int wins = 0;
    for (size_t g = 0; g < run.games.size(); ++g) {
        const Json& game = run.games[g];
        SCOPED_TRACE("game " + std::to_string(g + 1));
        std::vector<std::string> keys;
        for (auto& [key, value] : game.items()) keys.push_back(key);
        EXPECT_EQ(keys, members);

        EXPECT_EQ(game["game"], g + 1);
        EXPECT_EQ(game["seed"], 42 + g);
        EXPECT_EQ(game["interval"], 6.0);
        EXPECT_EQ(game["stake"], game["level"].get<int>() * 3000);
        if (g > 0) {
            EXPECT_EQ(game["coins_before"], run.games[g - 1]["coins_after"]);
        }

        // Players: the local one, then four bots, each with six hands of three cards.
        ASSERT_EQ(game["players"].size(), 5u);
        for (size_t p = 1; p < 5; ++p)
            EXPECT_TRUE(game["players"][p]["id"].get<std::string>().starts_with("bot_"));
        for (auto& player : game["players"]) {
            ASSERT_EQ(player["hands"].size(), 6u);
            for (auto& [kind, cards] : player["hands"].items()) EXPECT_EQ(cards.size(), 3u) << kind;
        }

        // Draws every 6 s from 2 s, each card once.
        const Json& draws = game["draws"];
        std::set<std::string> cards;
        for (size_t n = 0; n < draws.size(); ++n) {
            EXPECT_DOUBLE_EQ(draws[n]["t"].get<double>(), 2 + 6.0 * double(n));
            cards.insert(draws[n]["card"].get<std::string>());
        }
        EXPECT_EQ(cards.size(), draws.size());

        // Claims: in time order, each kind once; ours a second after a draw, the bots' three seconds after.
        const Json& claims = game["claims"];
        std::set<std::string> kinds;
        double last = 0;
        const std::string me = game["players"][0]["id"];
        for (auto& claim : claims) {
            double t = claim["t"];
            EXPECT_GE(t, last);
            last = t;
            EXPECT_TRUE(kinds.insert(claim["kind"].get<std::string>()).second);
            // Measures back to the latest draw: a claim at 15 s gives (15 - 2) mod 6 = 1, the
            // player's, and one at 17 s gives 3, a bot's. This works only for delays shorter than
            // the 6 s between draws, as a longer one would wrap round.
            const double sinceDraw = std::fmod(t - 2, 6.0);
            EXPECT_DOUBLE_EQ(sinceDraw, claim["player"] == me ? 1.0 : 3.0) << claim.dump();
        }

        // Won kinds are exactly the player's claims, and pay their prizes.
        std::vector<std::string> mine;
        for (auto& claim : claims)
            if (claim["player"] == me) mine.push_back(claim["kind"]);
        std::vector<std::string> won = game["won"];
        std::sort(mine.begin(), mine.end());
        std::sort(won.begin(), won.end());
        EXPECT_EQ(won, mine);
        int32_t win = 0;
        for (auto& kind : game["won"]) win += game["prizes"][kind.get<std::string>()].get<int32_t>();
        EXPECT_EQ(game["win_amount"], win);
        // Counts a game once however many kinds it won, as the first line of the output does.
        wins += win > 0;
        EXPECT_EQ(game["coins_after"].get<int32_t>(),
                  game["coins_before"].get<int32_t>() - game["stake"].get<int32_t>() + win);

        // The results: 2 s after the sixth claim, or 8 s after the 52nd card.
        const double results = game["results_t"];
        // With all six kinds claimed the game need not draw the whole deck. Otherwise the last
        // card comes at 2 + 6 × 51 = 308 s, and the results at 316 s.
        if (claims.size() == 6) {
            EXPECT_DOUBLE_EQ(results, claims[5]["t"].get<double>() + 2);
        } else {
            EXPECT_EQ(draws.size(), 52u);
            EXPECT_DOUBLE_EQ(results, draws[51]["t"].get<double>() + 8);
        }

        // The stored ledger ends with this game's stake and, if won, the win.
        const Json& ledger = game["ledger"];
        ASSERT_TRUE(ledger.is_array());
        // A win is written after the stake, so the stake is last but one when something was won
        // and last when nothing was.
        const Json& stakeEntry = ledger[ledger.size() - (win > 0 ? 2 : 1)];
        EXPECT_EQ(stakeEntry["coins"], std::to_string(game["stake"].get<int>()));
        EXPECT_EQ(stakeEntry["type"], "Debit");
        if (win > 0) {
            EXPECT_EQ(ledger.back()["coins"], std::to_string(win));
        }

        // On a fresh profile these three follow the number of games played, so they read 1, 2 and
        // 3 in turn.
        const float played = float(g + 1);
        EXPECT_EQ(game["achievements"]["achievement3"], played);
        EXPECT_EQ(game["achievements"]["achievement4"], played);
        EXPECT_EQ(game["achievements"]["achievement5"], played);
    }
    EXPECT_EQ(FirstLine(run.summary), "games 3, wins " + std::to_string(wins) + ", coins " +
                                          std::to_string(run.games.back()["coins_after"].get<int>()));
}

TEST_F(AutoplayTest, TheSameSeedPlaysTheSameGames) {
    Run first = Play(2, 1, 7);
    // The second run must begin from an untouched profile; otherwise it would start with the coins
    // the first one left, and `coins_after` would differ.
    fs::remove_all(dir / "data");
    Run second = Play(2, 1, 7);
    ASSERT_EQ(first.games.size(), 2u);
    ASSERT_EQ(second.games.size(), 2u);
    // The device's own id may differ between the two profiles; everything dealt and played may not.
    for (size_t g = 0; g < 2; ++g) {
        for (const char* member : {"draws", "won", "win_amount", "coins_after"})
            EXPECT_EQ(first.games[g][member], second.games[g][member]) << member;
        // Hands are compared for all five players, but the whole entry, id included, for the bots
        // only, as the local player's id belongs to the profile.
        for (size_t p = 0; p < 5; ++p) {
            EXPECT_EQ(first.games[g]["players"][p]["hands"], second.games[g]["players"][p]["hands"]);
            if (p > 0) {
                EXPECT_EQ(first.games[g]["players"][p], second.games[g]["players"][p]);
            }
        }
    }
}

TEST_F(AutoplayTest, StopsWithCodeThreeWhenTheStakeCanNoLongerBeCovered) {
    // A player who never marks in time never wins: 15000 coins cover five stakes of 3000.
    Run run = Play(10, 1000);
    // A mark 1000 s late falls after the end of even the longest game, 316 s, so the balance drops
    // by 3000 a time to 0 and the sixth game cannot be staked.
    EXPECT_EQ(run.code, 3);
    ASSERT_EQ(run.games.size(), 5u);
    for (auto& game : run.games) EXPECT_EQ(game["win_amount"], 0);
    EXPECT_EQ(run.games.back()["coins_after"], 0);
    EXPECT_EQ(FirstLine(run.summary), "games 5, wins 0, coins 0");
}

// A player who never marks in time loses every stake: 15000 coins cover five, then the refill five more.
TEST_F(AutoplayTest, ARefillTopsTheBalanceUpAndTheGamesGoOn) {
    AutoplayOptions options = Options(8, 1000);
    options.refill = 15000;
    options.summaryPath = (dir / "summary.json").string();
    Run run = Play(options);
    ASSERT_EQ(run.code, 0) << run.summary;
    ASSERT_EQ(run.lines.size(), 9u);
    EXPECT_EQ(run.lines[5],
              Json::parse(R"({"refill":15000,"before_game":6,"coins_before":0,"coins_after":15000})"));
    ASSERT_EQ(run.games.size(), 8u);
    // The refill line uses up neither a game number nor a seed: game 6 still has seed 47.
    for (size_t g = 0; g < 8; ++g) {
        EXPECT_EQ(run.games[g]["game"], g + 1);
        EXPECT_EQ(run.games[g]["seed"], 42 + g);
    }
    EXPECT_EQ(run.games[5]["coins_before"], 15000);
    EXPECT_EQ(run.games[7]["coins_after"], 6000);
    EXPECT_EQ(FirstLine(run.summary), "games 8, wins 0, coins 6000");

    const Json summary = ReadJson(options.summaryPath);
    EXPECT_EQ(summary["refills"], Json::parse(R"({"count":1,"coins":15000})"));
    // The five games ended by the refill make one closed stretch; the three after it were still
    // going when the run finished.
    EXPECT_EQ(summary["games_until_broke"]["counts"], Json::parse(R"({"5":1})"));
    EXPECT_EQ(summary["games_until_broke"]["unfinished"], Json::parse("[3]"));
}

TEST_F(AutoplayTest, ARefillThatCannotCoverTheStakeEndsTheRunWithCodeThree) {
    AutoplayOptions options = Options(8, 1000);
    // The refill is not repeated until the stake is covered: 2000 is under the 3000 needed, so the
    // run reports that one refill and stops with the added coins still in the balance.
    options.refill = 2000;
    Run run = Play(options);
    EXPECT_EQ(run.code, 3);
    ASSERT_EQ(run.lines.size(), 6u);
    EXPECT_EQ(run.lines[5]["refill"], 2000);
    EXPECT_EQ(FirstLine(run.summary), "games 5, wins 0, coins 2000");
}

// The summary is drawn from the same games as the report: its counts can be redone from the lines.
TEST_F(AutoplayTest, TheSummaryAgreesWithTheReport) {
    AutoplayOptions options = Options(6, 1, 9);
    options.summaryPath = (dir / "summary.json").string();
    Run run = Play(options);
    ASSERT_EQ(run.code, 0) << run.summary;
    ASSERT_EQ(run.games.size(), 6u);

    int64_t wins = 0, staked = 0, won = 0;
    std::map<std::string, int64_t> kinds;
    std::map<int, int64_t> levels;
    for (const Json& game : run.games) {
        wins += game["win_amount"].get<int>() > 0;
        staked += game["stake"].get<int>();
        won += game["win_amount"].get<int>();
        levels[game["level"].get<int>()] += 1;
        for (const auto& kind : game["won"]) ++kinds[kind.get<std::string>()];
    }
    const Json summary = ReadJson(options.summaryPath);
    EXPECT_EQ(summary["games"], 6);
    EXPECT_EQ(summary["wins"], wins);
    EXPECT_EQ(summary["mark_delay"], 1.0);
    EXPECT_EQ(summary["coins"]["staked"], staked);
    EXPECT_EQ(summary["coins"]["won"], won);
    for (Targets kind : kAllTargets) {
        const Json& k = summary["kinds"][TargetName(kind)];
        EXPECT_EQ(k["won"], kinds[TargetName(kind)]) << TargetName(kind);
        // In each game a kind goes to the player, to a bot or to nobody, so the three counts must
        // add up to the six games.
        EXPECT_EQ(k["won"].get<int>() + k["bots"].get<int>() + k["open"].get<int>(), 6);
    }
    ASSERT_EQ(summary["levels"].size(), levels.size());
    for (const Json& level : summary["levels"]) EXPECT_EQ(level["games"], levels[level["level"].get<int>()]);
    // A run that is not split is a single job: it starts at game 1 with the run's own seed and
    // ends on the last balance in the report.
    EXPECT_EQ(summary["jobs"], Json::parse(R"([{"seed":9,"first_game":1,"games":6,"coins_end":)" +
                                           std::to_string(run.games.back()["coins_after"].get<int>()) +
                                           R"(,"outcome":"done"}])"));
    // The counts are keyed by length, so games of equal length share an entry and only the sum
    // gives the number of games.
    int64_t timed = 0;
    for (const auto& [seconds, count] : summary["game_seconds"]["counts"].items())
        timed += count.get<int64_t>();
    EXPECT_EQ(timed, 6);
    EXPECT_NE(run.summary.find("\nwin rate "), std::string::npos) << run.summary;
}

}  // namespace
}  // namespace Morvane

namespace Morvane {
namespace {

// Each delay of a sweep is a player of its own from the same profile and seed: its lines are those of a
// plain run at that delay, closed by the delay, and the economy lists every delay.
TEST_F(AutoplayTest, ASweepPlaysAPlayerPerDelayFromTheSameProfileAndSeed) {
    AutoplayOptions sweep = Options(4, 1, 9);
    sweep.rules = true;
    // These are the delays that get played, while `sweepText` is what gets printed: 0.5 to 3 in
    // steps of 2.5 makes the two delays 0.5 and 3. The delay of 1 passed to Options is not among
    // them.
    sweep.sweep = {0.5, 3};
    sweep.sweepText = "0.5:3:2.5";
    sweep.economy = true;
    sweep.summaryPath = (dir / "summary.json").string();
    Run run = Play(sweep);
    ASSERT_EQ(run.code, 0) << run.summary;
    ASSERT_EQ(run.games.size(), 8u);
    EXPECT_NE(run.summary.find("mark delays 0.5:3:2.5 s"), std::string::npos) << run.summary;
    EXPECT_NE(run.summary.find("prizes offered"), std::string::npos);
    const Json summary = ReadJson(dir / "summary.json");
    EXPECT_EQ(summary["games"], 8);
    ASSERT_EQ(summary["economy"]["mark_delays"].size(), 2u);
    // The run's own profile is where every point starts; it stays as it was.
    EXPECT_FALSE(fs::exists(dir / "data" / "prefs.sqlite3"));

    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE("the delay " + std::to_string(sweep.sweep[k]));
        EXPECT_EQ(summary["economy"]["mark_delays"][k]["mark_delay"], sweep.sweep[k]);
        AutoplayOptions plain = Options(4, sweep.sweep[k], 9);
        plain.rules = true;
        // Each plain run has a folder of its own, as a shared profile would carry the first run's
        // coins into the second.
        plain.dataDir = (dir / ("plain" + std::to_string(k))).string();
        plain.reportPath = (dir / ("plain" + std::to_string(k) + ".jsonl")).string();
        Run single = Play(plain);
        ASSERT_EQ(single.games.size(), 4u);
        for (size_t g = 0; g < 4; ++g) {
            // The delays are played one after another, four lines each, so the third game at the
            // second delay is at index 1 × 4 + 2 = 6. The line is copied because it is altered
            // below.
            Json line = run.games[k * 4 + g];
            EXPECT_EQ(line["mark_delay"], sweep.sweep[k]);
            line.erase("mark_delay");
            Json expected = single.games[g];
            // Each folder has its own device id, and the ledger the wall clock's dates.
            for (Json* game : {&line, &expected}) {
                (*game)["players"][0]["id"] = "me";
                // The local player's id turns up again in the claims, so every claimant that is
                // not a bot is renamed there too.
                for (Json& claim : (*game)["claims"])
                    if (claim["player"].get<std::string>().rfind("bot_", 0) != 0) claim["player"] = "me";
                for (Json& entry : (*game)["ledger"]) entry["date"] = "";
            }
            EXPECT_EQ(line, expected);
        }
    }
}

}  // namespace
}  // namespace Morvane
