#pragma once
// Bots: the choices that make the four computer players of a single-player game: their names from the
// profile's list (numbered "Player N" once it runs out), their avatars (all different, none the
// player's own) and the delay of their look after each drawn card. Pure functions of the random
// numbers they are given, taken in the order the game has always taken them.
#include <cstddef>
#include <string>
#include <vector>

#include "table/round_random.h"

namespace Morvane {

class Bots {
public:
    static constexpr int kCount = 4;
    // Each bot takes two names, one for its id and one to show.
    static constexpr size_t kNamesNeeded = 2 * kCount;
    // The prefix of a bot's player id.
    static constexpr const char* kIdPrefix = "bot_";
    // Seconds from a drawn card to the bots' look at it.
    static constexpr double kCheckDelay = 3.0;

    // A name from `names` (none: no list) not yet in `taken` nor empty, else "Player N" with the
    // lowest N free; it is added to `taken`.
    static std::string Name(RoundRandom& random, const std::vector<std::string>* names,
                            std::vector<std::string>& taken);
    // How many different names other than "" the list holds, counting no further than `enough`.
    static size_t DistinctNames(const std::vector<std::string>* names, size_t enough);
    // The built-in avatars "0".."8" less the player's own picture reference.
    static std::vector<std::string> Avatars(const std::string& own);
    // One of `free`, taken out of it.
    static std::string TakeAvatar(RoundRandom& random, std::vector<std::string>& free);
};

}  // namespace Morvane
