/*
 * Writes a running party game to one JSON file and reads it back. Load demands nearly every key
 * that Save writes, so a key renamed in one of them alone makes the file unreadable. ServerCode
 * saves during the game, loads at start and forgets the file once there is nothing to come back
 * to.
 */
#include "rooms/remembered_party.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/bounded_file.h"

namespace Morvane {

namespace {

using nlohmann::json;

// 52 cards, 6 claims and the leaves of a full room fit many times over.
constexpr size_t kMaxFileBytes = 1 << 20;

}  // namespace

std::optional<RememberedParty> RememberedParty::Load(const std::string& path, std::string* why) {
    engine::FileReadError error;
    auto text = engine::ReadRegularFile(path, kMaxFileBytes, &error);
    if (!text) {
        // A missing file is the ordinary case and leaves `why` untouched; ServerCode warns and
        // forgets the file when `why` has a text.
        if (!error.missing && why) *why = error.why;
        return std::nullopt;
    }
    try {
        // Bad JSON, a missing key or a wrong type throws and ends in the catch below, so a
        // half-read party is never returned.
        json doc = json::parse(*text);
        RememberedParty party;
        party.room = doc.at("room").get<std::string>();
        party.admin = doc.at("admin").get<bool>();
        party.stake = doc.at("stake").get<int32_t>();
        party.stakeTaken = doc.at("stakeTaken").get<bool>();
        for (const auto& p : doc.at("players")) {
            PlayerData& player = party.players.emplace_back();
            player.playerID = p.at("id").get<std::string>();
            player.playerName = p.at("name").get<std::string>();
            player.playerImage = p.at("image").get<std::string>();
            // Hands may be absent, but if present they need all kinds: a missing one throws.
            if (const auto hands = p.find("hands"); hands != p.end())
                for (Targets kind : kAllTargets)
                    player.Hand(kind) = hands->at(TargetName(kind)).get<std::vector<std::string>>();
        }
        for (const auto& m : doc.at("messages")) {
            auto message = MessageFromJson(m, FrameLimits::None(), nullptr);
            if (!message) throw std::invalid_argument("a message that isn't one");
            party.messages.push_back(std::move(*message));
        }
        // A comeback joins this room and replays these messages to load the game, so it can't work
        // without either.
        if (party.room.empty() || party.messages.empty()) throw std::invalid_argument("no room or messages");
        return party;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
}

bool RememberedParty::Save(const std::string& path) const {
    json players = json::array();
    for (const auto& p : this->players) {
        json player = {{"id", p.playerID}, {"name", p.playerName}, {"image", p.playerImage}};
        // TrailOrSet stands for the whole set: when it is filled, the hands of all kinds are
        // written, otherwise the key is left out.
        if (!p.TrailOrSet.empty()) {
            json hands = json::object();
            for (Targets kind : kAllTargets) hands[TargetName(kind)] = p.Hand(kind);
            player["hands"] = std::move(hands);
        }
        players.push_back(std::move(player));
    }
    json list = json::array();
    for (const auto& m : messages) list.push_back(MessageToJson(m));
    json doc = {{"room", room},
                {"admin", admin},
                {"stake", stake},
                {"stakeTaken", stakeTaken},
                {"players", std::move(players)},
                {"messages", std::move(list)}};
    return engine::ReplaceFile(path, doc.dump());
}

void RememberedParty::Forget(const std::string& path) {
    // The error_code overload doesn't throw, and forgetting when no file exists is routine, so the
    // result is ignored.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace Morvane
