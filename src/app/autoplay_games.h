#pragma once
// One engine playing a row of autoplay games on one profile: a whole run, or one worker's share of it.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "app/autoplay.h"
#include "app/autoplay_summary.h"

namespace Morvane {

struct AutoplayShare {
    int games = 1;
    uint64_t seed = 0;  // the first game's; game n of the share is dealt from seed + n − 1
    int firstGame = 1;  // the number the report gives the share's first game
    std::string dataDir;
};

// Plays the share on the profile in share.dataDir with the run's other options, writing report lines
// to `report` (none when null) and adding every game and refill to `summary`, which it then finishes
// with this share's job. `onGame` hears the count of games played after each game. Returns the
// exit code (0, 3 or 1, as documented for the run); `message` says why when it isn't 0.
int PlayAutoplayShare(const AutoplayOptions& options, const AutoplayShare& share, std::ostream* report,
                      AutoplaySummary& summary, const std::function<void(int)>& onGame, std::string& message);

}  // namespace Morvane
