#pragma once
// What the autoplay saw of one game, and its report line.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cards/cards.h"

namespace Morvane {

struct AutoplayRecord {
    struct Draw {
        std::string card;
        double t;  // seconds since the game screen started
    };
    struct Claim {
        Targets kind;
        std::string player;  // the claimer's id
        double t;
    };

    int game = 0;  // 1-based
    uint64_t seed = 0;
    int32_t level = 0;
    int32_t stake = 0;
    float interval = 0;
    int32_t coinsBefore = 0;
    int32_t coinsAfter = 0;
    std::array<int32_t, kTargetCount> prizes{};  // by kind
    std::vector<PlayerData> players;             // in joinedPlayer order
    std::vector<Draw> draws;
    std::vector<Claim> claims;  // first completions, in order
    std::vector<Targets> won;   // in kind order
    int32_t winAmount = 0;
    double resultsT = 0;
    std::string ledger;                                       // the stored coin history text
    std::vector<std::pair<std::string, float>> achievements;  // id, fillAmount
};

// One compact JSON object, members in the documented order, times to the millisecond.
std::string AutoplayRecordJson(const AutoplayRecord& record);

}  // namespace Morvane
