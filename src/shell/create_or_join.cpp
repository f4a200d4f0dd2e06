/*
 * Starts a game against the bots or takes a party from the player's choice to the server call,
 * testing the balance on the way. OnEnable writes the stake into ServerCode's bootAmount and
 * CanCoverRoomStake compares the coins with that stored amount, so the panel must have been shown
 * before a room is created or joined. CreateParty and JoinParty also rely on that check as their
 * null guard for both singletons.
 */
#include "shell/create_or_join.h"

#include "game/single_player_start.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"

namespace Morvane {

namespace {

void ShowSharedLoading() {
    if (GameObject* loading = DoNotDestroy::SharedLoadingPanel()) loading->SetActive(true);
}

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string CreateOrJoin::RoomCodeIn(const std::string& typed) {
    // The last lead wins, and text without one is only trimmed. "Party Code : AB12cd." leaves
    // "AB12cd." after trimming; the full stop at index 6 ends the code, giving "AB12cd". With no
    // foreign character, end is npos and the whole rest is kept.
    const size_t lead = typed.rfind(kInvitationCodeLead);
    if (lead == std::string::npos) return Trimmed(typed);
    std::string rest = Trimmed(typed.substr(lead + kInvitationCodeLead.size()));
    // Whatever a chat app added after the code (a full stop, a line of its own) is not part of it.
    const size_t end =
        rest.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_");
    return rest.substr(0, end);
}

void CreateOrJoin::OnEnable() {
    int32_t stake = GameStake();
    if (bootValue) bootValue->SetText(std::to_string(stake));
    if (ServerCode::Instance) ServerCode::Instance->bootAmount = stake;
}

void CreateOrJoin::Play(int playType) {
    PlayerInfo* profile = PlayerInfo::Instance;
    ServerCode* server = ServerCode::Instance;
    if (!profile || !server) return;
    if (playType == int(PlayType::Play)) {
        StartSinglePlayerGame(*this);
    } else if (playType == int(PlayType::Party)) {
        if (!CheckBalance(kPartyMinimum)) return;
        profile->playType = PlayType::Party;
        ShowSharedLoading();
    }
}

bool CreateOrJoin::CanCoverRoomStake() {
    if (!PlayerInfo::Instance || !ServerCode::Instance) return false;
    if (PlayerInfo::Instance->coins() >= ServerCode::Instance->bootAmount) return true;
    ShowMessageBox("You dont have enough coins");
    return false;
}

bool CreateOrJoin::ChooseParty() {
    Play(int(PlayType::Party));
    // Play returns nothing, so its outcome is read back here. The coins are tested again because
    // playType may still be Party from an earlier choice even though Play has just refused.
    if (!PlayerInfo::Instance || PlayerInfo::Instance->playType != PlayType::Party ||
        PlayerInfo::Instance->coins() < kPartyMinimum)
        return false;
    return CanCoverRoomStake();
}

void CreateOrJoin::CreateParty() {
    if (!CanCoverRoomStake()) return;
    ShowSharedLoading();
    PlayerInfo::Instance->playType = PlayType::Party;
    ServerCode::Instance->CreateNewRoom(GenerateRoomId(6));
}

void CreateOrJoin::JoinParty(const std::string& roomCode) {
    if (!CanCoverRoomStake()) return;
    ShowSharedLoading();
    if (roomCode.empty()) {
        ShowMessageBox("Please enter room code");
        return;
    }
    PlayerInfo::Instance->playType = PlayType::Party;
    ServerCode::Instance->JoinRoom(RoomCodeIn(roomCode));
}

}  // namespace Morvane
