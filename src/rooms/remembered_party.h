#pragma once
// The running party game as this device last saw it, kept in the data folder so that an app that died
// (killed, crashed, a machine that slept) can come back to it within the room's grace period: the room,
// the players dealt in with this device's own hands, the stake, and every kept room message received.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "table/protocol.h"

namespace Morvane {

struct RememberedParty {
    std::string room;
    bool admin = false;
    int32_t stake = 0;
    bool stakeTaken = false;          // the game screen took it: a comeback doesn't take it again
    std::vector<PlayerData> players;  // as the game started; the local one carries its hands
    // The room's kept messages from "DeckCommit" on, in order of arrival: their count is the have=N
    // of the comeback.
    std::vector<RoomMessage> messages;

    // The file's party; nullopt when there is none, or (with `why` set) when it can't be read.
    static std::optional<RememberedParty> Load(const std::string& path, std::string* why);
    // Replaced whole (written beside and renamed over), so a kill leaves the old one or the new one.
    bool Save(const std::string& path) const;
    static void Forget(const std::string& path);
};

}  // namespace Morvane
