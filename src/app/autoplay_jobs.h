#pragma once
// Autoplay on every core: the games of one run split over worker processes, each playing its share on
// its own copy of the profile, their reports and summaries merged in game order.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/autoplay_games.h"
#include "app/autoplay_summary.h"

namespace Morvane {

// Makes `toDir` a copy of the profile in `fromDir` (its store, device id and settings); false with
// `error` set when it can't.
bool PrepareAutoplayFolder(const std::string& fromDir, const std::string& toDir, std::string& error);

// The shares of `jobs` workers in a run of `games` games from `seed`: job k (from 1) plays the next
// games / jobs games, one more for each of the first games % jobs jobs, in the folder
// <dataDir>/jobs/<k>, and its first game is dealt from seed + firstGame − 1, the seed that game has
// in a run without workers. Never more jobs than games.
std::vector<AutoplayShare> SplitAutoplay(int games, int jobs, uint64_t seed, const std::string& dataDir);

// Plays the shares in worker processes, each started from a copy of the profile in options.dataDir
// (which itself stays as it is), appends their report lines to `report` in game order and merges
// their summaries into `summary`. Returns the worst exit code of the workers (1 over 3 over 0), with
// each worker's reason written to standard error.
int RunAutoplayJobs(const AutoplayOptions& options, const std::vector<AutoplayShare>& shares,
                    std::ostream* report, AutoplaySummary& summary);

}  // namespace Morvane
