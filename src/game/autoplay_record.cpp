/*
 * Holds one game's record and turns it, or a refill, into one line of JSON. A record is reused
 * from game to game: Clear empties it, the autoplay fills its fields during play, AddSeats adds
 * the seats when a detailed report is wanted, and the append function writes it all out. Player
 * entries circulate between the live list and a private list of cleared ones, so their strings and
 * vectors are reused.
 */
#include "game/autoplay_record.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "profile/json_line.h"

namespace Morvane {

namespace {

using Json = nlohmann::ordered_json;

// The virtual clock lands on its deadlines; rounding only hides the last bits of float sums.
double Seconds(double t) {
    // 12.3456 becomes 12345.6, rounds to 12346 and comes back as 12.346.
    return std::round(t * 1000.0) / 1000.0;
}

}  // namespace

void AutoplayRecord::Clear() {
    // Member by member rather than from a new record: the lists keep their storage, and a run fills
    // them again for every game.
    game = 0;
    seed = 0;
    level = 0;
    stake = 0;
    interval = 0;
    coinsBefore = 0;
    coinsAfter = 0;
    prizes = {};
    // Taking from the back reverses the order in the cleared list, and NextPlayer takes from its
    // back again, so the first seat of the next game gets the storage of the first seat of this
    // one.
    while (!players.empty()) {
        clearedPlayers_.push_back(std::move(players.back()));
        players.pop_back();
    }
    draws.clear();
    claims.clear();
    handReady = {};
    won.clear();
    winAmount = 0;
    resultsT = 0;
    ledger.clear();
    ledgerAsWritten = false;
    achievements.clear();
}

// A reused entry still holds the former player's values, so the caller must overwrite every field.
// The reference lasts only until the list next grows.
PlayerData& AutoplayRecord::NextPlayer() {
    if (clearedPlayers_.empty()) return players.emplace_back();
    players.push_back(std::move(clearedPlayers_.back()));
    clearedPlayers_.pop_back();
    return players.back();
}

void AutoplayRecord::AddSeats(const Round& round) {
    for (size_t i = 0; i < round.seatCount(); ++i) {
        const Round::Seat& seat = round.seat(int(i));
        PlayerData& player = NextPlayer();
        player.playerID = seat.id;
        player.playerName = seat.name;
        player.playerImage = seat.image;
        for (Targets kind : kAllTargets) {
            std::vector<std::string>& codes = player.Hand(kind);
            // Cleared before the dealt check, so a seat without cards gets empty hands and not
            // those left from an earlier game.
            codes.clear();
            if (!seat.dealt) continue;
            for (int card : seat.hands[size_t(kind)]) codes.push_back(Deck()[size_t(card)]);
        }
    }
}

std::string AutoplayRecordJson(const AutoplayRecord& record) {
    std::string out;
    AppendAutoplayRecordJson(record, out);
    return out;
}

void AppendAutoplayRecordJson(const AutoplayRecord& r, std::string& out) {
    JsonLine line(out);
    line.Open('{');
    line.Member("game").Int(r.game);
    line.Member("seed").UInt(r.seed);
    line.Member("level").Int(r.level);
    line.Member("stake").Int(r.stake);
    line.Member("interval").Number(r.interval);
    line.Member("coins_before").Int(r.coinsBefore);
    line.Member("coins_after").Int(r.coinsAfter);
    line.Member("prizes").Open('{');
    // A kind with no target in the game shows the 0 that Clear left.
    for (Targets kind : kAllTargets) line.Member(TargetName(kind)).Int(r.prizes[size_t(kind)]);
    line.Close('}');

    line.Member("players").Open('[');
    for (const PlayerData& p : r.players) {
        line.Item().Open('{');
        line.Member("id").String(p.playerID);
        line.Member("name").String(p.playerName);
        line.Member("image").String(p.playerImage);
        line.Member("hands").Open('{');
        for (Targets kind : kAllTargets) {
            line.Member(TargetName(kind)).Open('[');
            for (const std::string& card : p.Hand(kind)) line.Item().String(card);
            line.Close(']');
        }
        line.Close('}').Close('}');
    }
    line.Close(']');

    line.Member("draws").Open('[');
    for (const auto& d : r.draws) {
        line.Item().Open('{');
        line.Member("card").String(d.card);
        line.Member("t").Number(Seconds(d.t));
        line.Close('}');
    }
    line.Close(']');
    line.Member("claims").Open('[');
    for (const auto& c : r.claims) {
        line.Item().Open('{');
        line.Member("kind").String(TargetName(c.kind));
        line.Member("player").String(c.player);
        line.Member("t").Number(Seconds(c.t));
        line.Close('}');
    }
    line.Close(']');
    line.Member("won").Open('[');
    for (Targets kind : r.won) line.Item().String(TargetName(kind));
    line.Close(']');
    line.Member("win_amount").Int(r.winAmount);
    line.Member("results_t").Number(Seconds(r.resultsT));

    // The ledger goes in as the stored JSON; a text that isn't JSON goes in as text. Player names and
    // the ledger come from stored texts: bad UTF-8 goes out as U+FFFD.
    if (r.ledgerAsWritten) {
        line.Member("ledger").Raw(r.ledger);
    } else {
        // With exceptions off, a failed parse gives a discarded value, which is then replaced by
        // the text itself as a JSON string. An empty ledger, as in a run without details, takes
        // this path too.
        Json ledger = Json::parse(r.ledger, nullptr, false);
        if (ledger.is_discarded()) ledger = r.ledger;
        line.Member("ledger").Raw(ledger.dump(-1, ' ', false, Json::error_handler_t::replace));
    }

    line.Member("achievements").Open('{');
    for (const auto& [id, fill] : r.achievements) line.Member(id).Number(fill);
    line.Close('}');
    line.Close('}');
}

std::string AutoplayRefillJson(const AutoplayRefill& r) {
    // Widened before subtracting, since the difference of two 32-bit balances can overflow: from
    // -2000000000 to 2000000000 is 4000000000. The ordered JSON type keeps the members as listed.
    Json line = {
        {"refill", int64_t(r.coinsAfter) - r.coinsBefore},
        {"before_game", r.beforeGame},
        {"coins_before", r.coinsBefore},
        {"coins_after", r.coinsAfter},
    };
    return line.dump();
}

}  // namespace Morvane
