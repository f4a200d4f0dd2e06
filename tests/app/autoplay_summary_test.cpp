/*
 * Feeds hand-made games with known stakes, prizes and times to the summary and checks the figures
 * it derives. The usual path is AddGame and AddRefill in the order of play, Finish to close a job,
 * then ToJson or Table. That order matters, because a refill or an out-of-coins finish ends a
 * stretch of games while a plain finish leaves it open. Later tests merge parts read back from
 * JSON, refuse malformed input and add up the players of a sweep.
 */
#include "app/autoplay_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Morvane {
namespace {

using Json = nlohmann::ordered_json;

// A game at `level` (stake level × 3000) that ends at `seconds`; the player won `won`, the bots closed
// `bots`, and the player's hand was all drawn for `ready` when those kinds closed.
AutoplayRecord Game(int32_t level, double seconds, std::vector<Targets> won, std::vector<Targets> bots,
                    std::vector<Targets> ready = {}) {
    AutoplayRecord r;
    r.level = level;
    r.stake = level * 3000;
    r.resultsT = seconds;
    // The bots' claims go in first, at 10 against the player's 11. A kind in `won` is marked ready
    // below as well, so `ready` need only name the hands that lost the race.
    for (Targets kind : bots) r.claims.push_back({kind, "bot_Ivo", 10});
    for (Targets kind : won) {
        r.claims.push_back({kind, "me", 11});
        r.won.push_back(kind);
        // Every kind pays the same within a level, 2000 at level 1 and 4000 at level 3, so two
        // kinds won at level 1 bring 4000.
        r.winAmount += 1000 * (level + 1);
        r.handReady[size_t(kind)] = true;
    }
    for (Targets kind : ready) r.handReady[size_t(kind)] = true;
    return r;
}

AutoplayRefill Refill(int32_t from, int32_t to) {
    AutoplayRefill refill;
    refill.coinsBefore = from;
    refill.coinsAfter = to;
    return refill;
}

AutoplaySummary::Job Job(int games, const char* outcome) {
    return {1, 1, games, 500, outcome};
}

TEST(AutoplaySummary, CountsKindsLevelsAndCoinFlow) {
    AutoplaySummary s(2);
    s.AddGame(Game(1, 95, {Targets::Pair, Targets::Color}, {Targets::TrailOrSet}, {Targets::TrailOrSet}));
    s.AddGame(Game(1, 120.5, {}, {Targets::Pair}));
    s.AddGame(Game(3, 200, {Targets::Pair}, {}));
    s.Finish(Job(3, "done"));
    const Json j = s.ToJson();

    EXPECT_EQ(j["games"], 3);
    EXPECT_EQ(j["wins"], 2);
    EXPECT_EQ(j["win_rate"], 0.6667);
    EXPECT_EQ(j["mark_delay"], 2.0);
    const Json& pair = j["kinds"]["Pair"];
    EXPECT_EQ(pair["won"], 2);
    EXPECT_EQ(pair["bots"], 1);
    EXPECT_EQ(pair["open"], 0);
    // The share that beat the bots is the kinds won over the hands that were ready: 2 of 2 for
    // Pair, 0 of 1 for TrailOrSet.
    EXPECT_EQ(pair["hand_ready"], 2);
    EXPECT_EQ(pair["beat_bots"], 1.0);
    // A race lost: the hand was ready, a bot was first.
    EXPECT_EQ(j["kinds"]["TrailOrSet"]["hand_ready"], 1);
    EXPECT_EQ(j["kinds"]["TrailOrSet"]["beat_bots"], 0.0);
    EXPECT_EQ(j["kinds"]["Sequence"]["open"], 3);

    ASSERT_EQ(j["levels"].size(), 2u);
    // Two games staked 3000 each and only the first paid, 2 × 2000; the mean prize spreads that
    // 4000 over both games, the losing one included.
    EXPECT_EQ(j["levels"][0], Json({{"level", 1},
                                    {"games", 2},
                                    {"mean_stake", 3000.0},
                                    {"mean_prize", 2000.0},
                                    {"staked", 6000},
                                    {"won", 4000},
                                    {"net", -2000}}));
    // The second entry is level 3, as a level without games gets none: one stake of 9000 against a
    // prize of 1000 × (3 + 1).
    EXPECT_EQ(j["levels"][1]["net"], 4000 - 9000);
    EXPECT_EQ(j["coins"], Json({{"staked", 15000}, {"won", 8000}, {"net", -7000}}));

    EXPECT_EQ(j["game_seconds"]["median"], 120.5);
    EXPECT_EQ(j["game_seconds"]["max"], 200.0);
    EXPECT_EQ(j["game_seconds"]["counts"], Json({{"95", 1}, {"120.5", 1}, {"200", 1}}));
    // Never broke: the three games are one stretch still going.
    EXPECT_EQ(j["games_until_broke"]["stretches"], 0);
    EXPECT_EQ(j["games_until_broke"]["unfinished"], Json::array({3}));
}

TEST(AutoplaySummary, RefillsAndARunOutOfCoinsCloseStretchesOfGames) {
    AutoplaySummary s;
    // The 0 puts two refills in a row with no game between them, which must still count as a
    // stretch of length zero.
    for (int n : {4, 1, 0, 7}) {
        for (int g = 0; g < n; ++g) s.AddGame(Game(1, 100, {}, {}));
        s.AddRefill(Refill(1000, 15000));
    }
    for (int g = 0; g < 2; ++g) s.AddGame(Game(1, 100, {}, {}));
    // Running out of coins closes the last two games as a fifth stretch; a job that ended "done"
    // would leave them unfinished.
    s.Finish(Job(14, "out_of_coins"));
    const Json j = s.ToJson();
    EXPECT_EQ(j["refills"], Json({{"count", 4}, {"coins", 4 * 14000}}));
    const Json& broke = j["games_until_broke"];
    EXPECT_EQ(broke["stretches"], 5);
    EXPECT_EQ(broke["counts"], Json({{"0", 1}, {"1", 1}, {"2", 1}, {"4", 1}, {"7", 1}}));
    // (4 + 1 + 0 + 7 + 2) / 5 is 2.8. In order the lengths are 0, 1, 2, 4, 7, so the middle one is
    // 2 and the ninetieth percentile falls on the longest.
    EXPECT_EQ(broke["mean"], 2.8);
    EXPECT_EQ(broke["median"], 2.0);
    EXPECT_EQ(broke["p90"], 7.0);
    EXPECT_EQ(broke["unfinished"], Json::array());
}

// The workers' summaries, read back from their files, add up to the summary of all the games.
TEST(AutoplaySummary, MergedPartsReadBackFromJsonEqualTheWhole) {
    std::vector<AutoplayRecord> games = {
        Game(1, 95, {Targets::HighCard}, {Targets::Pair}), Game(2, 101, {}, {Targets::Color}),
        Game(2, 140.25, {Targets::TrailOrSet, Targets::Sequence}, {}), Game(4, 230, {}, {Targets::HighCard})};
    // `whole` hears the games in order, the end of the first job's share between them.
    AutoplaySummary whole, first, second;
    for (size_t g = 0; g < games.size(); ++g) {
        whole.AddGame(games[g]);
        (g < 2 ? first : second).AddGame(games[g]);
        if (g == 0) {
            whole.AddRefill(Refill(0, 9000));
            first.AddRefill(Refill(0, 9000));
        }
        // Closes the first job's stretch after one game. Without it the whole would run on into
        // the second job and show one open stretch of 3 where the parts show 1 and 2.
        if (g == 1) whole.Finish(Job(2, "done"));
    }
    first.Finish(Job(2, "done"));
    second.Finish(Job(2, "done"));
    whole.Finish(Job(2, "done"));

    auto merged = AutoplaySummary::FromJson(first.ToJson());
    auto part = AutoplaySummary::FromJson(second.ToJson());
    ASSERT_TRUE(merged && part);
    merged->Merge(*part);
    Json expected = whole.ToJson();
    // Stretches: one ended by the refill, then one per job still going at its end.
    EXPECT_EQ(expected["games_until_broke"]["unfinished"], Json::array({1, 2}));
    EXPECT_EQ(merged->ToJson(), expected);
    EXPECT_EQ(merged->Table(), whole.Table());
}

TEST(AutoplaySummary, RefusesJsonThatIsNotASummary) {
    EXPECT_FALSE(AutoplaySummary::FromJson(nlohmann::json::parse("{\"games\": 3}")));
    EXPECT_FALSE(AutoplaySummary::FromJson(nlohmann::json::parse("[1, 2]")));
    // Starts from a real, empty summary, so the text where a number belongs is the only thing
    // changed.
    Json broken = AutoplaySummary().ToJson();
    broken["kinds"]["Pair"]["won"] = "many";
    EXPECT_FALSE(AutoplaySummary::FromJson(broken));
}

TEST(AutoplaySummary, TheTableNamesEveryKindAndLevel) {
    AutoplaySummary s(1);
    s.AddGame(Game(1, 95, {Targets::Pair}, {Targets::Color}));
    s.AddGame(Game(2, 99, {}, {}));
    s.Finish(Job(2, "done"));
    const std::string table = s.Table();
    EXPECT_NE(table.find("win rate 50.0% of 2 games, mark delay 1 s\n"), std::string::npos) << table;
    for (Targets kind : kAllTargets) EXPECT_NE(table.find(TargetName(kind)), std::string::npos) << table;
    // One stake of 3000 against one prize of 2000 nets -1000. The padding is part of the match, so
    // a changed column width fails here.
    EXPECT_NE(
        table.find("\n    1         1        3000      2000.0          3000          2000         -1000\n"),
        std::string::npos)
        << table;
    EXPECT_NE(table.find("\n    2         1        6000         0.0"), std::string::npos) << table;
    EXPECT_NE(table.find("games until broke: never broke\n"), std::string::npos) << table;
    // With an even count the median is the lower of the middle two, 95 and not 97.
    EXPECT_NE(table.find("game length: mean 97.0 s, median 95.0 s"), std::string::npos) << table;
}

}  // namespace
}  // namespace Morvane

namespace Morvane {
namespace {

TEST(AutoplayEconomy, PrizesPerKindPlayersBrokeAfterNGamesAndAPointPerDelay) {
    auto game = [](int32_t level, std::vector<Targets> won) {
        AutoplayRecord r = Game(level, 100, won, {});
        // The prize differs by kind, so a total booked under the wrong one shows: Pair has the
        // value 4, which gives 1040 at level 1 and 2040 at level 2.
        for (Targets kind : kAllTargets) r.prizes[size_t(kind)] = level * 1000 + 10 * int32_t(kind);
        // Game() summed its own flat prizes, so the amount is added up afresh from the ones just
        // set.
        r.winAmount = 0;
        for (Targets kind : won) r.winAmount += r.prizes[size_t(kind)];
        return r;
    };
    AutoplaySummary slow(4.5, true);
    // Three players: broke after 3 games, after 12, and one still playing after 30.
    for (int n : {3, 12}) {
        for (int g = 0; g < n; ++g) slow.AddGame(game(1, {}));
        slow.AddRefill(Refill(0, 15000));
    }
    // Every third game from the first wins a Pair, 10 of the 30, and no refill follows, so this
    // stretch is still open when the job finishes.
    for (int g = 0; g < 30; ++g)
        slow.AddGame(game(2, g % 3 ? std::vector<Targets>{} : std::vector{Targets::Pair}));
    slow.Finish(Job(45, "done"));
    const Json e = slow.ToJson()["economy"];
    EXPECT_EQ(e["kinds"]["Pair"]["prizes_offered"], 15 * 1040 + 30 * 2040);
    EXPECT_EQ(e["kinds"]["Pair"]["prizes_paid"], 10 * 2040);
    EXPECT_EQ(e["kinds"]["TrailOrSet"]["prizes_paid"], 0);
    EXPECT_EQ(e["stakes"], 15 * 3000 + 30 * 6000);
    // Within 10 games one of the three is broke, within 20 two (the third, still playing at 30, is known
    // not to be); by 50 the third tells nothing.
    EXPECT_EQ(e["broke_after"]["10"], Json({{"broke", 1}, {"players", 3}, {"share", 0.3333}}));
    EXPECT_EQ(e["broke_after"]["20"], Json({{"broke", 2}, {"players", 3}, {"share", 0.6667}}));
    EXPECT_EQ(e["broke_after"]["50"], Json({{"broke", 2}, {"players", 2}, {"share", 1.0}}));
    EXPECT_EQ(e["levels"][1]["net"], 10 * 2040 - 30 * 6000);
    ASSERT_EQ(e["mark_delays"].size(), 1u);
    EXPECT_EQ(e["mark_delays"][0]["mark_delay"], 4.5);

    // A sweep lists each delay's player, and its totals are theirs added up.
    AutoplaySummary quick(1, true);
    for (int g = 0; g < 5; ++g) quick.AddGame(game(1, {Targets::HighCard}));
    quick.Finish(Job(5, "done"));
    AutoplaySummary sweep(1, true);
    // The sweep's text takes the place of the number in `mark_delay`. No game is added to the
    // sweep directly: its 50 are the points' 5 + 45.
    sweep.SweepOver("1:4.5:3.5");
    sweep.AddSweepPoint(quick);
    sweep.AddSweepPoint(slow);
    const Json s = sweep.ToJson();
    EXPECT_EQ(s["mark_delay"], "1:4.5:3.5");
    EXPECT_EQ(s["games"], 50);
    ASSERT_EQ(s["economy"]["mark_delays"].size(), 2u);
    EXPECT_EQ(s["economy"]["mark_delays"][0]["mark_delay"], 1.0);
    EXPECT_EQ(s["economy"]["mark_delays"][0]["won_share"]["HighCard"], 1.0);
    EXPECT_EQ(s["economy"]["mark_delays"][1]["broke"], 2);
    const std::string table = sweep.Table();
    EXPECT_NE(table.find("mark delays 1:4.5:3.5 s"), std::string::npos);
    EXPECT_NE(table.find("prizes offered"), std::string::npos);
    // The quick player stopped after 5 games without going broke and so tells nothing about 10;
    // the share stays 1 of the slow player's 3.
    EXPECT_NE(table.find("broke after 10: 33.3%"), std::string::npos);
    // A worker's economy reads back with its prize totals.
    const auto back = AutoplaySummary::FromJson(slow.ToJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToJson(), slow.ToJson());
}

// The economy is off unless the constructor's second argument turns it on, and must then be
// missing from the JSON and the table alike.
TEST(AutoplayEconomy, APlainSummaryHasNoEconomy) {
    AutoplaySummary s(1);
    s.AddGame(Game(1, 100, {}, {}));
    s.Finish(Job(1, "done"));
    EXPECT_FALSE(s.ToJson().contains("economy"));
    EXPECT_EQ(s.Table().find("prizes offered"), std::string::npos);
}

}  // namespace
}  // namespace Morvane
