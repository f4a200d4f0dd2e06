/*
 * Turns the records of played games into win, coin and length statistics, and gives them out as
 * JSON for other processes or as text tables for a reader. AddGame and AddRefill must come in play
 * order, because they share a running count of games since the last refill; Finish closes that
 * count and adds the job. Merge adds up finished summaries, so worker processes and sweeps of mark
 * delays end in one set of totals. Only whole counts and sums are stored, and shares, means and
 * percentiles are worked out from them at output, so merged figures stay exact.
 */
#include "app/autoplay_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Morvane {

namespace {

using Json = nlohmann::ordered_json;

// An empty whole gives 0 instead of a division by zero, whose NaN the JSON library would write as
// null. It also serves for means, such as coins staked over games.
double Share(int64_t part, int64_t whole) {
    return whole > 0 ? double(part) / double(whole) : 0.0;
}

// Shares and means are for reading, to a few decimals; the counts beside them are exact.
double Rounded(double value, int decimals) {
    // With 4 decimals, 1/3 becomes 3333.33, rounds to 3333 and comes back as 0.3333.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The maps here are histograms, value to number of occurrences, so the sample size is the sum of
// the counts and not the size of the map.
int64_t Total(const std::map<int64_t, int64_t>& counts) {
    int64_t n = 0;
    for (const auto& [value, count] : counts) n += count;
    return n;
}

// Each value weighs as often as it occurred: {3: 1, 5: 2, 9: 1} gives 22 / 4 = 5.5. An empty
// histogram gives 0.
double Mean(const std::map<int64_t, int64_t>& counts) {
    double sum = 0;
    for (const auto& [value, count] : counts) sum += double(value) * double(count);
    const int64_t n = Total(counts);
    return n > 0 ? sum / double(n) : 0.0;
}

// The nearest-rank percentile: the smallest value that at least share × n of the values don't exceed.
int64_t Percentile(const std::map<int64_t, int64_t>& counts, double share) {
    // For {3: 1, 5: 2, 9: 1}, n is 4. Share 0.5 gives rank 2, reached at value 5, where seen goes
    // from 1 to 3; share 0.9 gives rank ceil(3.6) = 4, reached at 9. The walk relies on the map's
    // ascending keys, and an empty histogram falls through to 0.
    const int64_t n = Total(counts);
    const int64_t rank = std::max<int64_t>(1, int64_t(std::ceil(share * double(n))));
    int64_t seen = 0;
    for (const auto& [value, count] : counts)
        if ((seen += count) >= rank) return value;
    return 0;
}

// Milliseconds as the shortest text in seconds, used as a JSON key: 93500 becomes "93.5" and
// 120000 becomes "120". FromJson turns the key back into milliseconds.
std::string MillisText(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(ms) / 1000.0);
    std::string s = text;
    // The three decimals are printed first so that the point stops the stripping: "120.000"
    // shrinks to "120." and not to "12". The point left at the end is then dropped.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

// The values go through C varargs unchecked, so each must match its conversion exactly; that is
// why callers cast 64-bit counts to long long for %lld. The buffer holds 255 characters of text,
// and a longer row would be cut.
std::string Format(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

}  // namespace

// Adds one game to every counter. It must be called before the AddRefill or Finish that follows
// the game, or the game would land in the wrong stretch.
void AutoplaySummary::AddGame(const AutoplayRecord& r) {
    ++games_;
    ++stretch_;
    if (r.winAmount > 0) ++wins_;
    for (Targets kind : r.won) ++kinds_[size_t(kind)].won;
    for (Targets kind : kAllTargets) {
        Kind& k = kinds_[size_t(kind)];
        // A bool is added as 0 or 1. Ready and offered grow whether or not the player won the
        // kind, which makes them the bases for the shares of won and paid.
        k.ready += r.handReady[size_t(kind)];
        k.offered += r.prizes[size_t(kind)];
    }
    for (Targets kind : r.won) kinds_[size_t(kind)].paid += r.prizes[size_t(kind)];
    // The claims hold every closed kind, the player's own too, so the kinds the player won are
    // passed over and the rest go to the bots.
    for (const auto& claim : r.claims)
        if (std::find(r.won.begin(), r.won.end(), claim.kind) == r.won.end())
            ++kinds_[size_t(claim.kind)].bots;
    // The first game of a level creates its entry; later ones add to it.
    Level& level = levels_[r.level];
    ++level.games;
    level.staked += r.stake;
    level.won += r.winAmount;
    // Lengths are keyed by whole milliseconds, so that equal lengths share an entry and merging
    // needs no comparison of doubles: 93.4567 s counts under 93457.
    ++gameMillis_[std::llround(r.resultsT * 1000.0)];
}

// A refill means the balance no longer covered the stake, so the stretch of games before it ended
// broke. With 12 games since the last refill, the count under 12 goes up and the next stretch
// starts at 0.
void AutoplaySummary::AddRefill(const AutoplayRefill& refill) {
    ++refills_;
    // Widening the first operand makes the subtraction 64-bit, so two 32-bit balances can't
    // overflow it.
    refilledCoins_ += int64_t(refill.coinsAfter) - refill.coinsBefore;
    ++gamesUntilBroke_[stretch_];
    stretch_ = 0;
}

// Closes the last stretch and must come after the job's last game. A run out of coins counts as
// broke even with 0 games, as when a refill did not help; a run that ended otherwise only shows
// that the player lasted this long, so its stretch is kept apart as unfinished.
void AutoplaySummary::Finish(Job job) {
    if (job.outcome == "out_of_coins")
        ++gamesUntilBroke_[stretch_];
    else if (stretch_ > 0)
        unfinished_.push_back(stretch_);
    stretch_ = 0;
    jobs_.push_back(std::move(job));
}

// Counts add up key by key, while jobs, unfinished stretches and sweep points are appended, so the
// order of the calls is the order in the output. The open stretch is not carried over, so the
// other summary has to be finished first. The mark delay, the sweep text and the economy switch
// stay those of this summary.
void AutoplaySummary::Merge(const AutoplaySummary& o) {
    games_ += o.games_;
    wins_ += o.wins_;
    for (size_t k = 0; k < kinds_.size(); ++k) {
        kinds_[k].won += o.kinds_[k].won;
        kinds_[k].bots += o.kinds_[k].bots;
        kinds_[k].ready += o.kinds_[k].ready;
        kinds_[k].offered += o.kinds_[k].offered;
        kinds_[k].paid += o.kinds_[k].paid;
    }
    for (const auto& [n, level] : o.levels_) {
        Level& into = levels_[n];
        into.games += level.games;
        into.staked += level.staked;
        into.won += level.won;
    }
    refills_ += o.refills_;
    refilledCoins_ += o.refilledCoins_;
    for (const auto& [n, count] : o.gamesUntilBroke_) gamesUntilBroke_[n] += count;
    unfinished_.insert(unfinished_.end(), o.unfinished_.begin(), o.unfinished_.end());
    for (const auto& [ms, count] : o.gameMillis_) gameMillis_[ms] += count;
    jobs_.insert(jobs_.end(), o.jobs_.begin(), o.jobs_.end());
    points_.insert(points_.end(), o.points_.begin(), o.points_.end());
}

// Condenses the whole summary into one row of the mark delay comparison. The median covers only
// stretches that ended broke, and is 0 when none did.
AutoplaySummary::Point AutoplaySummary::AsPoint() const {
    Point p;
    p.markDelay = markDelay_;
    p.games = games_;
    p.wins = wins_;
    for (size_t k = 0; k < kinds_.size(); ++k) p.won[k] = kinds_[k].won;
    for (const auto& [n, level] : levels_) {
        p.staked += level.staked;
        p.paid += level.won;
    }
    p.broke = Total(gamesUntilBroke_);
    p.medianUntilBroke = Percentile(gamesUntilBroke_, 0.5);
    return p;
}

// The row is taken from the argument and not from the merged totals, so it keeps the figures of
// its own delay while the totals cover the whole sweep.
void AutoplaySummary::AddSweepPoint(const AutoplaySummary& point) {
    Merge(point);
    points_.push_back(point.AsPoint());
}

// Returns the stretches that went broke within the given number of games, and those whose fate by
// then is known. With broke stretches {30: 2, 150: 1}, unfinished ones of 40 and 120 and a limit
// of 100, broke is 2 and known is 3 + 1 = 4: the 150 and the 120 outlasted the limit, while the 40
// stopped too early to tell.
std::pair<int64_t, int64_t> AutoplaySummary::BrokeWithin(int64_t games) const {
    int64_t broke = 0, known = 0;
    for (const auto& [n, count] : gamesUntilBroke_) {
        known += count;
        if (n <= games) broke += count;
    }
    for (int64_t n : unfinished_) known += n >= games;
    return {broke, known};
}

// The ordered JSON type keeps keys as inserted, so the layout is fixed by the order of the code
// below.
Json AutoplaySummary::ToJson() const {
    Json jobs = Json::array();
    for (const Job& job : jobs_)
        jobs.push_back({{"seed", job.seed},
                        {"first_game", job.firstGame},
                        {"games", job.games},
                        {"coins_end", job.coinsEnd},
                        {"outcome", job.outcome}});

    Json kinds = Json::object();
    for (Targets kind : kAllTargets) {
        const Kind& k = kinds_[size_t(kind)];
        // Open is what remains once the player's and the bots' closures are taken off, so the
        // three counts add up to the games. The beat_bots share is taken over the games where the
        // hand was ready: 30 won of 40 ready is 0.75.
        kinds[TargetName(kind)] = {{"won", k.won},
                                   {"bots", k.bots},
                                   {"open", games_ - k.won - k.bots},
                                   {"hand_ready", k.ready},
                                   {"won_share", Rounded(Share(k.won, games_), 4)},
                                   {"beat_bots", Rounded(Share(k.won, k.ready), 4)}};
    }

    Json levels = Json::array();
    int64_t staked = 0, won = 0;
    for (const auto& [n, level] : levels_) {
        levels.push_back({{"level", n},
                          {"games", level.games},
                          {"mean_stake", Rounded(Share(level.staked, level.games), 2)},
                          {"mean_prize", Rounded(Share(level.won, level.games), 2)},
                          {"staked", level.staked},
                          {"won", level.won},
                          {"net", level.won - level.staked}});
        staked += level.staked;
        won += level.won;
    }

    Json broke = Json::object();
    // The keys are text but go in by ascending number, so 9 stands before 10.
    for (const auto& [n, count] : gamesUntilBroke_) broke[std::to_string(n)] = count;
    Json seconds = Json::object();
    for (const auto& [ms, count] : gameMillis_) seconds[MillisText(ms)] = count;
    // Values are counted in whole units of 1 / `per` (games, or milliseconds of a game).
    auto spread = [](const Counts& counts, double per) {
        // Min and max read the ends of the sorted map, which an empty one doesn't have, hence the
        // zeros. Dividing by 1000 turns game lengths back into seconds.
        return Json{{"mean", Rounded(Mean(counts) / per, 3)},
                    {"min", counts.empty() ? 0.0 : double(counts.begin()->first) / per},
                    {"median", double(Percentile(counts, 0.5)) / per},
                    {"p90", double(Percentile(counts, 0.9)) / per},
                    {"max", counts.empty() ? 0.0 : double(counts.rbegin()->first) / per}};
    };
    Json untilBroke = {{"stretches", Total(gamesUntilBroke_)}};
    untilBroke.update(spread(gamesUntilBroke_, 1));
    untilBroke["counts"] = broke;
    untilBroke["unfinished"] = unfinished_;
    Json length = spread(gameMillis_, 1000);
    length["counts"] = seconds;

    // The mark delay is a number for a single run and text for a sweep; FromJson tells the two
    // apart by that type.
    Json summary{{"games", games_},
                 {"wins", wins_},
                 {"win_rate", Rounded(Share(wins_, games_), 4)},
                 {"mark_delay", sweep_.empty() ? Json(markDelay_) : Json(sweep_)},
                 {"jobs", jobs},
                 {"kinds", kinds},
                 {"levels", levels},
                 {"coins", {{"staked", staked}, {"won", won}, {"net", won - staked}}},
                 {"refills", {{"count", refills_}, {"coins", refilledCoins_}}},
                 {"games_until_broke", untilBroke},
                 {"game_seconds", length}};
    // The presence of this key is also how FromJson knows that the economy was switched on.
    if (economy_) summary["economy"] = EconomyJson();
    return summary;
}

namespace {

// The games after which the share of players gone broke is told.
constexpr int64_t kBrokeAfter[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000};

}  // namespace

Json AutoplaySummary::EconomyJson() const {
    Json levels = Json::array();
    for (const auto& [n, level] : levels_)
        levels.push_back({{"level", n},
                          {"games", level.games},
                          {"staked", level.staked},
                          {"prizes", level.won},
                          {"net", level.won - level.staked},
                          {"net_per_game", Rounded(Share(level.won - level.staked, level.games), 2)}});
    Json broke = Json::object();
    for (int64_t n : kBrokeAfter) {
        const auto [gone, known] = BrokeWithin(n);
        // The number of known players stands beside the share, since a share of 0 may also mean
        // that nobody was known by then.
        broke[std::to_string(n)] = {
            {"broke", gone}, {"players", known}, {"share", Rounded(Share(gone, known), 4)}};
    }
    Json kinds = Json::object();
    int64_t staked = 0;
    for (const auto& [n, level] : levels_) staked += level.staked;
    for (Targets kind : kAllTargets) {
        const Kind& k = kinds_[size_t(kind)];
        kinds[TargetName(kind)] = {{"prizes_offered", k.offered},
                                   {"prizes_paid", k.paid},
                                   {"paid_share", Rounded(Share(k.paid, k.offered), 4)}};
    }
    Json delays = Json::array();
    // Without sweep points, the summary's own totals make the single row.
    const std::vector<Point> own{AsPoint()};
    for (const Point& p : points_.empty() ? own : points_) {
        Json won = Json::object();
        for (Targets kind : kAllTargets)
            won[TargetName(kind)] = Rounded(Share(p.won[size_t(kind)], p.games), 4);
        delays.push_back({{"mark_delay", p.markDelay},
                          {"games", p.games},
                          {"wins", p.wins},
                          {"win_rate", Rounded(Share(p.wins, p.games), 4)},
                          {"won_share", won},
                          {"net", p.paid - p.staked},
                          {"broke", p.broke},
                          {"median_games_until_broke", p.medianUntilBroke}});
    }
    return Json{{"levels", levels},
                {"broke_after", broke},
                {"kinds", kinds},
                {"stakes", staked},
                {"mark_delays", delays}};
}

// The readable form of the figures in EconomyJson.
std::string AutoplaySummary::EconomyTable() const {
    std::string t = "kind         prizes offered     prizes paid    paid\n";
    int64_t offered = 0, paid = 0;
    for (Targets kind : kAllTargets) {
        const Kind& k = kinds_[size_t(kind)];
        t += Format("%-12s  %14lld  %14lld  %5.1f%%\n", TargetName(kind), (long long)k.offered,
                    (long long)k.paid, 100 * Share(k.paid, k.offered));
        offered += k.offered;
        paid += k.paid;
    }
    int64_t staked = 0;
    for (const auto& [n, level] : levels_) staked += level.staked;
    t += Format("all           %14lld  %14lld  %5.1f%%, stakes %lld\n", (long long)offered, (long long)paid,
                100 * Share(paid, offered), (long long)staked);
    t += "broke after";
    for (int64_t n : kBrokeAfter) {
        const auto [gone, known] = BrokeWithin(n);
        // Limits nobody is known to have reached or gone broke before are left out here, where the
        // JSON writes them as zeros.
        if (known > 0) t += Format(" %lld: %.1f%%", (long long)n, 100 * Share(gone, known));
    }
    t += " (of the players known by then)\n";
    t += "mark delay     games  win rate";
    for (Targets kind : kAllTargets) t += Format(" %12s", TargetName(kind));
    t += "           net\n";
    const std::vector<Point> own{AsPoint()};
    for (const Point& p : points_.empty() ? own : points_) {
        t += Format("%8g s  %8lld  %7.1f%%", p.markDelay, (long long)p.games, 100 * Share(p.wins, p.games));
        for (Targets kind : kAllTargets) t += Format(" %11.1f%%", 100 * Share(p.won[size_t(kind)], p.games));
        t += Format("  %+12lld\n", (long long)(p.paid - p.staked));
    }
    return t;
}

// Reads back the counts and sums only; shares, means and percentiles are derived again when
// needed. A missing key, a wrong type or a key that is no number throws inside the block and gives
// nullopt, so a caller gets no half-filled summary.
std::optional<AutoplaySummary> AutoplaySummary::FromJson(const nlohmann::json& json) {
    try {
        const auto& delay = json.at("mark_delay");
        AutoplaySummary s(delay.is_number() ? delay.get<double>() : 0, json.contains("economy"));
        if (delay.is_string()) s.sweep_ = delay.get<std::string>();
        s.games_ = json.at("games").get<int64_t>();
        s.wins_ = json.at("wins").get<int64_t>();
        for (const auto& job : json.at("jobs"))
            s.jobs_.push_back({job.at("seed").get<uint64_t>(), job.at("first_game").get<int>(),
                               job.at("games").get<int>(), job.at("coins_end").get<int32_t>(),
                               job.at("outcome").get<std::string>()});
        for (Targets kind : kAllTargets) {
            const auto& k = json.at("kinds").at(TargetName(kind));
            // The braces fill the fields by position, so this order must match the declaration of
            // Kind; the same goes for Level below.
            s.kinds_[size_t(kind)] = {k.at("won").get<int64_t>(), k.at("bots").get<int64_t>(),
                                      k.at("hand_ready").get<int64_t>()};
            // The prize totals are written with the economy only.
            if (s.economy_) {
                const auto& e = json.at("economy").at("kinds").at(TargetName(kind));
                s.kinds_[size_t(kind)].offered = e.at("prizes_offered").get<int64_t>();
                s.kinds_[size_t(kind)].paid = e.at("prizes_paid").get<int64_t>();
            }
        }
        for (const auto& level : json.at("levels"))
            s.levels_[level.at("level").get<int32_t>()] = {level.at("games").get<int64_t>(),
                                                           level.at("staked").get<int64_t>(),
                                                           level.at("won").get<int64_t>()};
        s.refills_ = json.at("refills").at("count").get<int64_t>();
        s.refilledCoins_ = json.at("refills").at("coins").get<int64_t>();
        const auto& broke = json.at("games_until_broke");
        for (const auto& [n, count] : broke.at("counts").items())
            s.gamesUntilBroke_[std::stoll(n)] = count.get<int64_t>();
        s.unfinished_ = broke.at("unfinished").get<std::vector<int64_t>>();
        // A decimal such as 93.457 has no exact double, so the product may fall just beside 93457;
        // rounding instead of truncating restores the original key.
        for (const auto& [seconds, count] : json.at("game_seconds").at("counts").items())
            s.gameMillis_[std::llround(std::stod(seconds) * 1000.0)] = count.get<int64_t>();
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The text report: win rate, kinds, levels, stretches until broke, refills and game length, with
// the economy last if switched on.
std::string AutoplaySummary::Table() const {
    std::string t = sweep_.empty() ? Format("win rate %.1f%% of %lld games, mark delay %g s\n",
                                            100 * Share(wins_, games_), (long long)games_, markDelay_)
                                   : Format("win rate %.1f%% of %lld games, mark delays %s s\n",
                                            100 * Share(wins_, games_), (long long)games_, sweep_.c_str());
    t += "kind           won by you    by bots       open  hand ready  beat the bots\n";
    for (Targets kind : kAllTargets) {
        const Kind& k = kinds_[size_t(kind)];
        t += Format("%-12s  %10.1f%%  %8.1f%%  %8.1f%%  %9.1f%%  %12.1f%%\n", TargetName(kind),
                    100 * Share(k.won, games_), 100 * Share(k.bots, games_),
                    100 * Share(games_ - k.won - k.bots, games_), 100 * Share(k.ready, games_),
                    100 * Share(k.won, k.ready));
    }
    t += "level     games  mean stake  mean prize        staked           won           net\n";
    // Sums the rows for the closing line. Its means divide total coins by total games, so a level
    // weighs by how often it was played, unlike an average of the rows' means.
    Level all;
    for (const auto& [n, level] : levels_) {
        t += Format("%5d  %8lld  %10.0f  %10.1f  %12lld  %12lld  %+12lld\n", n, (long long)level.games,
                    Share(level.staked, level.games), Share(level.won, level.games), (long long)level.staked,
                    (long long)level.won, (long long)(level.won - level.staked));
        all.games += level.games;
        all.staked += level.staked;
        all.won += level.won;
    }
    t += Format("  all  %8lld  %10.0f  %10.1f  %12lld  %12lld  %+12lld\n", (long long)all.games,
                Share(all.staked, all.games), Share(all.won, all.games), (long long)all.staked,
                (long long)all.won, (long long)(all.won - all.staked));
    const int64_t stretches = Total(gamesUntilBroke_);
    // The check also protects the read of the last key, which an empty map doesn't have; the game
    // lengths below are guarded for the same reason.
    if (stretches > 0)
        t +=
            Format("games until broke (%lld times): mean %.1f, median %lld, 90%% %lld, max %lld\n",
                   (long long)stretches, Mean(gamesUntilBroke_), (long long)Percentile(gamesUntilBroke_, 0.5),
                   (long long)Percentile(gamesUntilBroke_, 0.9), (long long)gamesUntilBroke_.rbegin()->first);
    else
        t += "games until broke: never broke\n";
    if (refills_ > 0)
        t += Format("refills: %lld, %lld coins\n", (long long)refills_, (long long)refilledCoins_);
    if (!gameMillis_.empty())
        t += Format("game length: mean %.1f s, median %.1f s, 90%% %.1f s, max %.1f s (virtual clock)\n",
                    Mean(gameMillis_) / 1000.0, double(Percentile(gameMillis_, 0.5)) / 1000.0,
                    double(Percentile(gameMillis_, 0.9)) / 1000.0,
                    double(gameMillis_.rbegin()->first) / 1000.0);
    if (economy_) t += EconomyTable();
    return t;
}

}  // namespace Morvane
