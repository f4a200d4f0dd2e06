#pragma once
// RoomGame: the running game as the room messages reach it. The game screen sits in the game layer
// above the rooms; it registers itself as ServerCode::gameScreen through this interface, so that a
// relayed card or claim reaches it without the rooms layer knowing the screen.
#include <string>

#include "cards/cards.h"
#include "rooms/draw_check.h"

namespace Morvane {

class RoomGame {
public:
    // Shows one drawn card (a room's "Card" message).
    virtual void GenerateCard(const std::string& card) = 0;
    // Completes a claim of `targetName` by `playerId`, in the order the room relays the claims.
    virtual void CompleteClaim(Targets targetName, const std::string& playerId) = 0;
    // A member left the room, or dropped and did not come back in time.
    virtual void PlayerLeft(const std::string& playerId) = 0;
    // Shown while the lost room connection is being restored, hidden once it is back or given up.
    virtual void ShowReconnecting(bool shown) = 0;
    // The room revealed its deck and this device checked it.
    virtual void ShowDrawCheck(const DrawCheck& check) = 0;
    // The room ended the round ("DeckReveal"): every claim it took has been relayed before this.
    virtual void RoomEnded() = 0;

protected:
    ~RoomGame() = default;
};

}  // namespace Morvane
