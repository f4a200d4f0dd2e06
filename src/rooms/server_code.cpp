#include "rooms/server_code.h"

namespace Morvane {

ServerCode* ServerCode::Instance = nullptr;

// A second holder's ServerCode (a reloaded first scene) must not leave the run without one.
void ServerCode::Awake() {
    instanceSlot_.Claim(Instance, this);
    TableState::Current = Instance;
}

void ServerCode::OnDestroy() {
    instanceSlot_.Release(Instance, this);
    TableState::Current = Instance;
}

void ServerCode::LeaveTable() {
    // Leaving the room needs an open room connection; without one (every single-player game) nothing is sent.
    joinedPlayer.clear();
    isAdmin = false;
    roomCode.clear();
}

void ServerCode::CreateNewRoom(const std::string& roomName) {
    (void)roomName;
    ShowMessageBox(kNoServerMessage);
}

void ServerCode::JoinRoom(const std::string& roomCode) {
    (void)roomCode;
    ShowMessageBox(kNoServerMessage);
}

}  // namespace Morvane
