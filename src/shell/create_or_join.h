#pragma once
// CreateOrJoin: the lobby panel: the stake of the player's level, a game against the bots, and a
// party room created or joined by its code.
#include <string>
#include <string_view>

#include "profile/game_manager.h"

namespace Morvane {

class CreateOrJoin : public GameManager {
public:
    Text* bootValue = nullptr;

    static constexpr int32_t kPartyMinimum = 2000;

    // 0: a game against the bots; 1: a party (the room is created or joined next).
    void Play(int playType);
    // The party control: the party's own check, then whether this balance pays a room's stake at all; a
    // room it can't pay is not offered (the player is told instead). True when the rooms may be shown.
    bool ChooseParty();
    void CreateParty();
    void JoinParty(const std::string& roomCode);

    // The code in what was typed or pasted: the typed code without blanks around it, or the code at the
    // end of the whole invitation the waiting room's share copies.
    static std::string RoomCodeIn(const std::string& typed);
    // What the invitation says just before the code.
    static constexpr std::string_view kInvitationCodeLead = "Party Code :";
    // Enough for a pasted invitation, which the field then cuts down to its code.
    static constexpr int kRoomCodeFieldLimit = 512;

protected:
    // Each time the panel is shown: the stake follows the balance of that moment.
    void OnEnable() override;

private:
    // A room is created or joined only with the stake of the last shown panel; else the player is told.
    bool CanCoverRoomStake();
};

}  // namespace Morvane
