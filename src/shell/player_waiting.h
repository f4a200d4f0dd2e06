#pragma once
// PlayerWaiting: the waiting room of a party: the room code and the stake, a tile for each other
// player as they join, the local player's six hands dealt afresh at every arrival, the creator's start,
// the room code shared with friends, and the way out of the room.
#include <map>
#include <string>

#include "profile/dialog_kit.h"
#include "rooms/game_targets.h"
#include "rooms/room_lobby.h"

namespace Morvane {

class ServerCode;

class PlayerWaiting : public GameTargets, public WaitingRoom {
public:
    // The waiting room while its panel lives; the room messages reach it through ServerCode.
    static PlayerWaiting* Instance;

    GameObject* waitingMsg = nullptr;
    GameObject* parent = nullptr;
    GameObject* oppPlayerPrefab = nullptr;
    Text* bootAmount = nullptr;
    Text* roomCode = nullptr;
    GameObject* startButton = nullptr;
    std::map<std::string, GameObject*> players;
    ServerCode* serverCode = nullptr;
    // Where friends on the LAN find this app's room server; hidden unless it hosts one there (--host).
    Text* serverAddress = nullptr;
    // The local player's own tile beside the others ("YOU", and the creator's mark on the creator's
    // device), and the line that says who starts: "Waiting for <creator> to start" on a member's.
    GameObject* youTile = nullptr;
    Text* startNotice = nullptr;

    // The player id of the room's creator as this device knows it: itself while it is the admin, else
    // the first member listed (the room lists members in the order they came and passes the start to
    // the eldest); empty before anyone is listed.
    std::string CreatorId() const;
    // The marks and the notice from the table state: who is "you", who is the creator, who starts.
    void ShowRoles();

    // A tile for every other player without one, and the local player's hands dealt again; the
    // notice and the start button follow the room's size.
    void GeneratePlayer() override;
    void RemovePlayer(const std::string& playerId) override;
    void CreatorChanged() override;
    void StartParty();
    void Share();
    // Leaves the room and takes every tile down; the close control hides the panel.
    void Close();
    // The invitation Share hands to the share sheet; when the room server serves the web game, it ends
    // with the game's link to this room (" Or play in your browser : <server>/play/#room=CODE").
    std::string ShareText();
    static constexpr const char* kBrowserLead = " Or play in your browser : ";
    // The web game's page on the room server at `serverUrl` (http, https, ws or wss), or empty.
    static std::string WebGamePage(const std::string& serverUrl);

protected:
    // Created: becomes the waiting room the room messages reach.
    void Awake() override;
    // Each showing: the room code, the stake and the server's LAN address from the table state.
    void OnEnable() override;
    void OnDestroy() override;

private:
    // Two or more in the room: the notice goes, and the room's creator gets the start.
    void ShowCompany();
    // Asks the room server once whether it serves the web game (GET /play/, docs/protocol.md).
    void ProbeWebGame();
    std::string probedPage_;   // the page the server has answered about
    std::string webGamePage_;  // that page when the server serves it
};

// The `playerWaiting` panel on `canvas`, hidden: "Dialog/RoomCode", "Dialog/Stake/bootAmount",
// "Dialog/Players" with a tile per other player (named by the player's id, with
// "Background/ProfileImage" and "NamePanel/PlayerName"), "Dialog/WaitingMsg", "Dialog/StartParty",
// "Dialog/Share" and "Dialog/ClosePlayerWaiting".
dialog::PanelOf<PlayerWaiting> BuildPlayerWaiting(GameObject* canvas);

}  // namespace Morvane
