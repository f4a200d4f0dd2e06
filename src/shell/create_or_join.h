#pragma once
// CreateOrJoin: the lobby panel: the stake of the player's level, a game against the bots, and a
// party room created or joined by its code.
#include <string>

#include "profile/game_manager.h"

namespace Morvane {

class CreateOrJoin : public GameManager {
public:
    Text* bootValue = nullptr;

    static constexpr int32_t kPartyMinimum = 2000;

    // 0: a game against the bots; 1: a party (the room is created or joined next).
    void Play(int playType);
    void CreateParty();
    void JoinParty(const std::string& roomCode);

protected:
    // Each time the panel is shown: the stake follows the balance of that moment.
    void OnEnable() override;

private:
    // A room is created or joined only with the stake of the last shown panel; else the player is told.
    bool CanCoverRoomStake();
};

}  // namespace Morvane
