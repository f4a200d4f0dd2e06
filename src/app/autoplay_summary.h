#pragma once
// AutoplaySummary: what a run of autoplay games means to a designer: win rates per kind, coin flow per
// level, games until broke, game length. It keeps counts and sums only, so the summaries of the
// workers of one run merge exactly, also when read back from their JSON.
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/autoplay_record.h"

namespace Morvane {

class AutoplaySummary {
public:
    // How one worker's share of the run went; a run without workers has one.
    struct Job {
        uint64_t seed = 0;  // the seed of its first game
        int firstGame = 1;
        int games = 0;
        int32_t coinsEnd = 0;
        std::string outcome;  // "done", "out_of_coins" or "stuck"
    };

    // `economy`: the summary and the table also hold the economy (see EconomyJson).
    explicit AutoplaySummary(double markDelay = 1, bool economy = false)
        : markDelay_(markDelay), economy_(economy) {}

    // ---- Filled while the games run ----
    void AddGame(const AutoplayRecord& record);
    void AddRefill(const AutoplayRefill& refill);
    // The end of a worker's games: a player who ran out of coins closes the running stretch of games,
    // any other end leaves it unfinished.
    void Finish(Job job);

    // Adds another worker's summary of the same run.
    void Merge(const AutoplaySummary& other);
    // A run that sweeps the mark delay: `sweep` names the delays ("0.5:4.5:0.5"); each point's player
    // plays on its own, and its summary is merged in and listed by its delay.
    void SweepOver(std::string sweep) { sweep_ = std::move(sweep); }
    void AddSweepPoint(const AutoplaySummary& point);

    // ---- Read out ----
    int64_t games() const { return games_; }
    int64_t wins() const { return wins_; }
    const std::vector<Job>& jobs() const { return jobs_; }
    // The designer's JSON: counts with the shares and means drawn from them.
    nlohmann::ordered_json ToJson() const;
    // Reads ToJson's output back; nothing when it isn't one.
    static std::optional<AutoplaySummary> FromJson(const nlohmann::json& json);
    // A few lines for standard output.
    std::string Table() const;
    // The economy a designer balances: the coin flow per level, the share of players broke after n
    // games, the player's wins by mark delay (a point per delay in a sweep) and the prize and stake
    // totals per kind.
    nlohmann::ordered_json EconomyJson() const;
    std::string EconomyTable() const;

private:
    struct Kind {
        int64_t won = 0;      // by the player
        int64_t bots = 0;     // closed by a bot first
        int64_t ready = 0;    // the player's hand was all drawn when the kind closed: a race to win
        int64_t offered = 0;  // the prizes of the kind over all games
        int64_t paid = 0;     // what the player won of them
    };
    // One mark delay of a sweep.
    struct Point {
        double markDelay = 0;
        int64_t games = 0;
        int64_t wins = 0;
        std::array<int64_t, kTargetCount> won{};
        int64_t staked = 0;
        int64_t paid = 0;
        int64_t broke = 0;  // players who went broke
        int64_t medianUntilBroke = 0;
    };
    // The players broke within `games` games, and those known either way by then (a player still
    // playing short of it tells nothing).
    std::pair<int64_t, int64_t> BrokeWithin(int64_t games) const;
    Point AsPoint() const;
    struct Level {
        int64_t games = 0;
        int64_t staked = 0;
        int64_t won = 0;
    };
    using Counts = std::map<int64_t, int64_t>;  // value -> how often

    double markDelay_;
    bool economy_;
    std::string sweep_;
    std::vector<Point> points_;
    int64_t games_ = 0;
    int64_t wins_ = 0;
    std::array<Kind, kTargetCount> kinds_{};
    std::map<int32_t, Level> levels_;
    int64_t refills_ = 0;
    int64_t refilledCoins_ = 0;
    Counts gamesUntilBroke_;
    std::vector<int64_t> unfinished_;  // stretches of games still going when a worker ended
    int64_t stretch_ = 0;              // games since the start or the last refill
    Counts gameMillis_;                // game length, to the millisecond
    std::vector<Job> jobs_;
};

}  // namespace Morvane
