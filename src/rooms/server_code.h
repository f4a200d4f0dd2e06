#pragma once
// The table state (players, admin flag, room code, stake) and, later, the backend connection and the
// room protocol. Lives on the persistent holder's object.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "cards/cards.h"
#include "platform/core/instance_fallback.h"
#include "profile/game_manager.h"
#include "profile/table_state.h"
#include "rooms/room_game.h"

namespace Morvane {

// A room message: a type and ordered text or integer arguments.
struct RoomMessage {
    std::string type;
    std::vector<std::variant<std::string, int32_t>> args;
};

class ServerCode : public GameManager, public TableState {
public:
    static ServerCode* Instance;

    // One per run, never copied from a template (it owns the player records).
    ServerCode() = default;
    ServerCode(const ServerCode&) = delete;

    RoomGame* gameScreen = nullptr;  // the current game screen, set by it when it is created
    std::vector<std::unique_ptr<PlayerData>> joinedPlayer;
    bool isAdmin = false;
    std::string roomCode;
    int32_t bootAmount = 0;
    static constexpr const char* roomType = "Brisquel";
    std::vector<RoomMessage> msgList;

    // True while a room connection is open (none until the backend connection exists).
    bool RoomConnected() const { return false; }

    // GameManager::DisconnectPlayer lands here: leaves the room and empties the table state; the
    // stake and the game screen stay.
    void LeaveTable() override;

    // ---- Room calls of the lobby ----
    static constexpr const char* kNoServerMessage = "Unable to connect with server, please try again";
    // Without a signed-in backend client (none is part of this build yet) both say the server can't be
    // reached, and the player may try again.
    void CreateNewRoom(const std::string& roomName);
    void JoinRoom(const std::string& roomCode);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::InstanceFallback<ServerCode> instanceSlot_;
};

}  // namespace Morvane
