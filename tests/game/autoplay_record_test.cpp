#include "game/autoplay_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace Morvane {
namespace {

using Json = nlohmann::ordered_json;

// The line is written by hand for speed: it must be the JSON library's compact dump, byte for byte,
// whatever the stored texts hold.
TEST(AutoplayRecordJson, WritesWhatTheJsonLibraryWritesEvenForAwkwardTexts) {
    AutoplayRecord r;
    r.game = 12;
    r.seed = 18446744073709551615ull;
    r.level = 3;
    r.stake = 9000;
    r.interval = 4.5f;
    r.coinsBefore = -7;
    r.coinsAfter = 2147483647;
    r.prizes = {10000, 9000, 7000, 6000, 4000, 3000};
    PlayerData me;
    me.playerID = "id\"with\\quotes";
    me.playerName = "Zo\xC3\xAB \x01tab\there \xFF bad";
    me.playerImage = "/pictures/caf\xC3\xA9.png";
    me.TrailOrSet = {"Heart_5", "Diamond_5", "Spade_5"};
    me.Pair = {"Club_1"};
    r.players = {me};
    r.draws = {{"Heart_5", 2.0}, {"Club_7", 8.0004}, {"Spade_1", 13.9996}, {"Club_2", 1e-9}};
    r.claims = {{Targets::Pair, "bot_Ivo", 63.0}, {Targets::HighCard, me.playerID, 0.1 + 0.2}};
    r.won = {Targets::HighCard};
    r.winAmount = 3000;
    r.resultsT = 95.0;
    r.ledger = R"([{"date":"12/23/2026 4:44:08 PM","action":8,"coins":"3000","type":"Debit"}])";
    r.achievements = {{"achievement3", 1.0f}, {"achievement4", 0.1f}};

    auto seconds = [](double t) { return std::round(t * 1000.0) / 1000.0; };
    Json prizes = Json::object();
    for (Targets kind : kAllTargets) prizes[TargetName(kind)] = r.prizes[size_t(kind)];
    Json hands = Json::object();
    for (Targets kind : kAllTargets) hands[TargetName(kind)] = me.Hand(kind);
    Json draws = Json::array();
    for (const auto& d : r.draws) draws.push_back({{"card", d.card}, {"t", seconds(d.t)}});
    Json claims = Json::array();
    for (const auto& c : r.claims)
        claims.push_back({{"kind", TargetName(c.kind)}, {"player", c.player}, {"t", seconds(c.t)}});
    Json expected = {
        {"game", r.game},
        {"seed", r.seed},
        {"level", r.level},
        {"stake", r.stake},
        {"interval", r.interval},
        {"coins_before", r.coinsBefore},
        {"coins_after", r.coinsAfter},
        {"prizes", prizes},
        {"players",
         Json::array(
             {{{"id", me.playerID}, {"name", me.playerName}, {"image", me.playerImage}, {"hands", hands}}})},
        {"draws", draws},
        {"claims", claims},
        {"won", Json::array({"HighCard"})},
        {"win_amount", r.winAmount},
        {"results_t", r.resultsT},
        {"ledger", Json::parse(r.ledger)},
        {"achievements", {{"achievement3", 1.0f}, {"achievement4", 0.1f}}},
    };
    EXPECT_EQ(AutoplayRecordJson(r), expected.dump(-1, ' ', false, Json::error_handler_t::replace));
    // The game's own ledger text goes in unread, the same bytes.
    r.ledgerAsWritten = true;
    EXPECT_EQ(AutoplayRecordJson(r), expected.dump(-1, ' ', false, Json::error_handler_t::replace));
    r.ledgerAsWritten = false;

    // A ledger text that isn't JSON goes in as a text, and a record without players has an empty list.
    r.players.clear();
    r.ledger = "not [json";
    expected["players"] = Json::array();
    expected["ledger"] = r.ledger;
    EXPECT_EQ(AutoplayRecordJson(r), expected.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A run reuses one record for every game: cleared, it must say nothing of the game before.
TEST(AutoplayRecordJson, AClearedRecordIsANewOne) {
    AutoplayRecord r;
    r.game = 3;
    r.seed = 9;
    r.level = 2;
    r.stake = 6000;
    r.interval = 6;
    r.coinsBefore = 100;
    r.coinsAfter = 200;
    r.prizes = {1, 2, 3, 4, 5, 6};
    r.players = {PlayerData{}};
    r.draws = {{"Heart_5", 2.0}};
    r.claims = {{Targets::Pair, "bot_Ivo", 63.0}};
    r.handReady = {true, true, true, true, true, true};
    r.won = {Targets::Pair};
    r.winAmount = 2000;
    r.resultsT = 95;
    r.ledger = "[]";
    r.ledgerAsWritten = true;
    r.achievements = {{"achievement3", 1.0f}};
    r.Clear();
    const AutoplayRecord fresh;
    EXPECT_EQ(AutoplayRecordJson(r), AutoplayRecordJson(fresh));
    EXPECT_EQ(r.handReady, fresh.handReady);
    EXPECT_EQ(r.ledgerAsWritten, fresh.ledgerAsWritten);
}

// The players of the game before are written over, not kept: longer texts, longer hands and more
// players than the new game has leave nothing behind.
TEST(AutoplayRecordJson, PlayersAddedAfterAClearAreTheNewGamesOnly) {
    PlayerData before;
    before.playerID = std::string(40, 'p');
    before.playerName = "A name longer than any kept in place";
    before.TrailOrSet = {"Heart_5", "Diamond_5", "Spade_5", "Club_5"};
    before.Color = {"Club_1", "Club_2", "Club_3"};
    PlayerData after;
    after.playerID = "bot_Ivo";
    after.playerName = "Ivo";
    after.TrailOrSet = {"Heart_9"};
    AutoplayRecord reused;
    reused.AddPlayer(before);
    reused.AddPlayer(before);
    reused.AddPlayer(before);
    reused.Clear();
    reused.AddPlayer(after);
    reused.AddPlayer(before);
    AutoplayRecord fresh;
    fresh.players = {after, before};
    EXPECT_EQ(AutoplayRecordJson(reused), AutoplayRecordJson(fresh));
}

// Seats are filled in place over the game before's: a seat without known hands after a dealt one
// has none, and shorter texts leave nothing of the longer ones.
TEST(AutoplayRecordJson, SeatsAddedAfterAClearAreTheNewRoundsOnly) {
    Hands hands{};
    for (size_t k = 0; k < hands.size(); ++k) hands[k] = {int(3 * k), int(3 * k + 1), int(3 * k + 2)};
    Round before({});
    before.Join({std::string(40, 'p'), "A name longer than any kept in place", "7"}, hands);
    before.Join({"bot_Ivo", "Ivo", "3"}, hands);
    Round after({});
    after.Join({"g-1", "Nora", "1"});
    AutoplayRecord reused;
    reused.AddSeats(before);
    reused.Clear();
    reused.AddSeats(after);
    AutoplayRecord fresh;
    PlayerData nora;
    nora.playerID = "g-1";
    nora.playerName = "Nora";
    nora.playerImage = "1";
    fresh.players = {nora};
    EXPECT_EQ(AutoplayRecordJson(reused), AutoplayRecordJson(fresh));
}

TEST(AutoplayRefillJson, NamesTheCoinsAddedAndTheGameItLetStart) {
    AutoplayRefill refill;
    refill.beforeGame = 1659;
    refill.coinsBefore = 2000;
    refill.coinsAfter = 15000;
    EXPECT_EQ(AutoplayRefillJson(refill),
              R"({"refill":13000,"before_game":1659,"coins_before":2000,"coins_after":15000})");
}

}  // namespace
}  // namespace Morvane
