#include "game/autoplay_record.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace Morvane {

namespace {

using Json = nlohmann::ordered_json;

// The virtual clock lands on its deadlines; rounding only hides the last bits of float sums.
double Seconds(double t) {
    return std::round(t * 1000.0) / 1000.0;
}

}  // namespace

std::string AutoplayRecordJson(const AutoplayRecord& r) {
    Json prizes = Json::object();
    for (Targets kind : kAllTargets) prizes[TargetName(kind)] = r.prizes[size_t(kind)];

    Json players = Json::array();
    for (const PlayerData& p : r.players) {
        Json hands = Json::object();
        for (Targets kind : kAllTargets) hands[TargetName(kind)] = p.Hand(kind);
        players.push_back(
            {{"id", p.playerID}, {"name", p.playerName}, {"image", p.playerImage}, {"hands", hands}});
    }

    Json draws = Json::array();
    for (const auto& d : r.draws) draws.push_back({{"card", d.card}, {"t", Seconds(d.t)}});
    Json claims = Json::array();
    for (const auto& c : r.claims)
        claims.push_back({{"kind", TargetName(c.kind)}, {"player", c.player}, {"t", Seconds(c.t)}});
    Json won = Json::array();
    for (Targets kind : r.won) won.push_back(TargetName(kind));

    // The ledger goes in as the stored JSON; a text that isn't JSON goes in as text.
    Json ledger = Json::parse(r.ledger, nullptr, false);
    if (ledger.is_discarded()) ledger = r.ledger;

    Json achievements = Json::object();
    for (const auto& [id, fill] : r.achievements) achievements[id] = fill;

    Json line = {
        {"game", r.game},
        {"seed", r.seed},
        {"level", r.level},
        {"stake", r.stake},
        {"interval", r.interval},
        {"coins_before", r.coinsBefore},
        {"coins_after", r.coinsAfter},
        {"prizes", prizes},
        {"players", players},
        {"draws", draws},
        {"claims", claims},
        {"won", won},
        {"win_amount", r.winAmount},
        {"results_t", Seconds(r.resultsT)},
        {"ledger", ledger},
        {"achievements", achievements},
    };
    // Player names and the ledger come from stored texts: bad UTF-8 goes out as U+FFFD.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string AutoplayRefillJson(const AutoplayRefill& r) {
    Json line = {
        {"refill", int64_t(r.coinsAfter) - r.coinsBefore},
        {"before_game", r.beforeGame},
        {"coins_before", r.coinsBefore},
        {"coins_after", r.coinsAfter},
    };
    return line.dump();
}

}  // namespace Morvane
