#pragma once
// Headless autoplay: plays games against the bots in a row through the real "Game" scene, its buttons
// and the results dialog on the virtual clock, for testing and for balancing the economy.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "profile/app_config.h"

namespace Morvane {

struct AutoplayOptions {
    int games = 1;
    std::optional<uint64_t> seed;  // none: a seed is picked and reported
    double markDelay = 1;          // seconds from a card being shown to the press of its cell
    std::string reportPath;        // one JSON object per game and line; empty: no report
    std::string summaryPath;       // the summary as JSON; empty: the table on standard output only
    int jobs = 1;                  // worker processes sharing the games
    int32_t refill = 0;            // when the stake can't be covered, top the balance up to this; 0: stop
    bool rules = false;            // the games on the rules alone, without the scenes (the same bytes out)
    // A sweep: a player per mark delay, each from the same profile and seed (markDelay is ignored).
    std::vector<double> sweep;
    std::string sweepText;  // as given: "0.5:4.5:0.5"
    bool economy = false;   // the economy table in the summary and on standard output
    // Set for a sweep point's games: its delay closes every report line (",\"mark_delay\":0.5}").
    std::string lineEnd;
    std::string dataDir;  // the profile's folder
    AppConfig config;
};

// Plays the games; 0 when all were played, 3 when the balance could no longer cover the stake, 1 on
// an error. A summary line and table go to standard output.
int RunAutoplay(const AutoplayOptions& options);

}  // namespace Morvane
