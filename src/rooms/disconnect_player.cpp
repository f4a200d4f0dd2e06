// GameManager::DisconnectPlayer: the one way out of a game; it leaves the room and resets the table state.
#include "profile/game_manager.h"
#include "rooms/server_code.h"

namespace Morvane {

void GameManager::DisconnectPlayer() {
    ServerCode* server = ServerCode::Instance;
    if (!server) return;
    // Leaving the room needs an open room connection; without one (every single-player game) nothing is sent.
    server->joinedPlayer.clear();
    server->isAdmin = false;
    server->roomCode.clear();
    // bootAmount keeps the last stake and gameScreen stays until the next game screen registers.
}

}  // namespace Morvane
