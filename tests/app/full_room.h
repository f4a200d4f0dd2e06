#pragma once
// Fills the home's waiting room as a full room shows it: the room's code and stake, and five friends
// with the names given (the last name for the rest) and the built-in avatars, each with a tile.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rooms/server_code.h"
#include "shell/home_screen.h"
#include "shell/player_waiting.h"

namespace Morvane::testing {

inline void FillWaitingRoom(HomeScreen& home, const std::vector<std::string>& names) {
    ServerCode& server = *ServerCode::Instance;
    server.roomCode = "ABC123";
    server.bootAmount = 3000;
    home.playerWaiting->SetActive(true);
    for (size_t i = 0; i < 5; ++i) {
        auto player = std::make_unique<PlayerData>();
        player->playerID = "friend" + std::to_string(i);
        player->playerName = names[std::min(i, names.size() - 1)];
        player->playerImage = std::to_string(i % 4);
        server.joinedPlayer.push_back(std::move(player));
    }
    PlayerWaiting::Instance->GeneratePlayer();
}

// Empties it again.
inline void EmptyWaitingRoom(HomeScreen& home) {
    home.playerWaiting->SetActive(false);
    ServerCode::Instance->joinedPlayer.clear();
    ServerCode::Instance->roomCode.clear();
}

}  // namespace Morvane::testing
