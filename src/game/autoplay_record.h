#pragma once
// What the autoplay saw of one game or one refill of the balance, and their report lines.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cards/cards.h"
#include "table/round.h"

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
    // By kind: the player's hand of that kind was all drawn by the time the kind was closed, so the
    // player was in the race for it (a summary figure; the report's draws and hands tell it too).
    std::array<bool, kTargetCount> handReady{};
    std::vector<Targets> won;  // in kind order
    int32_t winAmount = 0;
    double resultsT = 0;
    std::string ledger;  // the stored coin history text
    // The ledger text is the game's own writing (the JSON library's bytes), so it goes into the report
    // as it is instead of being read and written again.
    bool ledgerAsWritten = false;
    std::vector<std::pair<std::string, float>> achievements;  // id, fillAmount

    // Copies a player in at the end of `players`, over the texts and lists of one cleared away.
    void AddPlayer(const PlayerData& player) { NextPlayer() = player; }
    // Every seat of the round, the player and the bots, in the order they came.
    void AddSeats(const Round& round);
    // Empty again for the next game, keeping the storage of its lists (the players' too).
    void Clear();

private:
    // A new player at the end of `players`, on the texts and lists of one cleared away when there is
    // one: filled in place, its storage serves game after game.
    PlayerData& NextPlayer();

    std::vector<PlayerData> clearedPlayers_;
};

// A top-up of the balance between two games, made when the lobby refused the stake.
struct AutoplayRefill {
    int beforeGame = 0;  // the game that the refill let start
    int32_t coinsBefore = 0;
    int32_t coinsAfter = 0;
};

// One compact JSON object, members in the documented order, times to the millisecond.
std::string AutoplayRecordJson(const AutoplayRecord& record);
// The same, appended to `out` (a run writes a line per game: one buffer serves them all).
void AppendAutoplayRecordJson(const AutoplayRecord& record, std::string& out);
// {"refill": coins added, "before_game", "coins_before", "coins_after"}: no "game" member, so a
// reader that picks games by it skips refills.
std::string AutoplayRefillJson(const AutoplayRefill& refill);

}  // namespace Morvane
