#pragma once
// Headless autoplay: plays games against the bots in a row through the real "Game" scene, its buttons
// and the results dialog on the virtual clock, for testing and for balancing the economy.
#include <cstdint>
#include <optional>
#include <string>

#include "profile/app_config.h"

namespace Morvane {

struct AutoplayOptions {
    int games = 1;
    std::optional<uint64_t> seed;  // none: a seed is picked and reported
    double markDelay = 1;          // seconds from a card being shown to the press of its cell
    std::string reportPath;        // one JSON object per game and line; empty: no report
    std::string dataDir;           // the profile's folder
    AppConfig config;
};

// Plays the games; 0 when all were played, 3 when the balance could no longer cover the stake, 1 on
// an error. A summary goes to standard output.
int RunAutoplay(const AutoplayOptions& options);

}  // namespace Morvane
