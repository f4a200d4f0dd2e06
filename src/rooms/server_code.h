#pragma once
// The table state (players, admin flag, room code, stake), the backend connection and the room
// protocol. Lives on the persistent holder's object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cards/cards.h"
#include "platform/core/instance_fallback.h"
#include "profile/game_manager.h"
#include "profile/table_state.h"
#include "rooms/backend_client.h"
#include "rooms/draw_check.h"
#include "rooms/remembered_party.h"
#include "rooms/room_game.h"
#include "rooms/room_lobby.h"

namespace Morvane {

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
    static constexpr const char* roomType = kRoomType;
    std::vector<RoomMessage> msgList;

    // ---- The backend ----
    // Where the room server is ("http://host:port"); empty: no server, every room call says so. These
    // three come from the settings (serverUrl, gameId, sharedPassword) when the holder is created.
    std::string serverUrl;
    std::string GameID = "velmora";
    // The one account password every device shares.
    std::string password = kSharedPasswordDefault;
    BackendOptions backendOptions;
    // The signed-in backend client, or none.
    BackendClient* player = nullptr;
    std::shared_ptr<RoomConnection> roomConnection;
    // The home screen's panels and the waiting room, while they exist.
    HomePanels* homePanels = nullptr;
    WaitingRoom* waitingRoom = nullptr;

    // True while a room connection is open.
    bool RoomConnected() const { return roomConnection && roomConnection->Connected(); }

    // ---- Coming back after a lost room connection ----
    // A room connection that breaks mid-game is opened again with the same session, for as many
    // attempts, this far apart, as fit in the room server's grace period (30 s by default).
    int resumeAttempts = 10;
    double resumeRetrySeconds = 2;
    static constexpr const char* kResumedLog = "Room connection restored";
    bool Resuming() const { return resuming_; }
    // The room's kept messages of the running game received so far (from "DeckCommit" on): a comeback
    // says how many it holds (have=N) and the room sends exactly the rest.
    size_t KeptCount() const { return kept_.size(); }

    // ---- Coming back after the app died ----
    // The running party is remembered in <data dir>/party.json; a start that finds it signs in and
    // joins the room again: within the room's grace the game goes on where it was, after it the home
    // screen says so.
    static constexpr const char* kPartyFile = "party.json";
    static constexpr const char* kComebackLog = "Back in the party game";
    static constexpr const char* kWentOnMessage = "The party game went on without you";
    // The game screen took this game's stake (a comeback doesn't take it again).
    bool partyStakeTaken = false;
    void PartyStakeTaken();

    // ---- The verifiable draw ----
    // The verdict on the last game's draw, once the room revealed its deck.
    DrawCheck drawCheck;
    // The cards of the current game as this device received them.
    const std::vector<std::string>& cardsReceived() const { return cardsReceived_; }

    // GameManager::DisconnectPlayer lands here: leaves the room and empties the table state; the
    // stake and the game screen stay.
    void LeaveTable() override;

    // ---- Sign-in ----
    // The argument is not used: the device signs in under its own identifier, with the install's own
    // secret as the password (the game's shared password only admits a registration).
    void Authentication(const std::string& deviceID);
    void CreateNewUser(const std::string& name);
    // Where the install's secret is kept; empty: none, the game's password serves as of old.
    std::string dataDir;
    static constexpr const char* kOwnPasswordLog = "The account moved to this install's own password";
    // The player logs out: the server ends the session, and the device opens a fresh one for whoever
    // comes next.
    void SignOut();

    // ---- Room calls of the lobby ----
    static constexpr const char* kNoServerMessage = "Unable to connect with server, please try again";
    static constexpr const char* kRefusedMessage = "Room already started, please create OR join another room";
    static constexpr const char* kRoomLostMessage =
        "The connection to the room was lost, please create OR join again";
    // The rooms we make hold this many; a room that announces more is not believed.
    static constexpr size_t kMaxPlayers = size_t(kRoomSize);
    // What a picture reference too long for the room goes as: the first built-in avatar.
    static constexpr const char* kFallbackAvatar = "0";
    void CreateNewRoom(const std::string& roomName);
    void JoinRoom(const std::string& roomID);
    // The quick join: list the rooms and join the first, or create one. A refused quick join lists
    // again, at most kQuickJoinRetries times, then ends as a refused party does.
    static constexpr int kQuickJoinRetries = 3;
    void CreateRoom();
    void PollRoomList();
    void OnRoomList(const std::vector<RoomDescription>& rooms);
    // Closes the room connection without a word to the room.
    void LeaveRoom();

    // ---- Room messages ----
    void SendJoinPlayer(const std::string& playerId, const std::string& playerName,
                        const std::string& playerImage);
    void SendStartParty(const std::string& playerId);
    void SendDisconnect();
    // A claim carries the three cards of the hand after the id: the server checks them.
    void SendTrailOrSet(const std::string& playerId, const std::vector<std::string>& cards = {});
    void SendPureSequence(const std::string& playerId, const std::vector<std::string>& cards = {});
    void SendSequence(const std::string& playerId, const std::vector<std::string>& cards = {});
    void SendColor(const std::string& playerId, const std::vector<std::string>& cards = {});
    void SendPair(const std::string& playerId, const std::vector<std::string>& cards = {});
    void SendHighCard(const std::string& playerId, const std::vector<std::string>& cards = {});
    void SendWinner(const std::string& playerId);
    void SendPlayerMessage(const std::string& playerId, const std::string& playerName,
                           const std::string& message);
    // The receive handler: only queues; the fixed step handles the queue.
    void handlemessage(const void* sender, const RoomMessage& m);
    // Handles every queued message in order of arrival and empties the queue.
    void DispatchMessages();

protected:
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void Send(const std::string& type, std::vector<std::variant<std::string, int32_t>> args);
    void SendClaim(const char* type, const std::string& playerId, const std::vector<std::string>& cards);
    void RoomOpened(std::shared_ptr<RoomConnection> connection, bool creator, const std::string& code);
    void SignedIn(BackendClient* client);
    // A party's room is found by its code alone; a quick join's is `listed` for strangers to find.
    void CreateRoomCall(const std::string& roomName, bool listed);
    // An account registered before installs had secrets opens with the game's password once, and
    // takes the secret as its password from then on.
    void MoveToOwnPassword(BackendClient* client);
    const std::string& Secret();
    void Handle(const RoomMessage& m);
    void PlayerGone(const RoomMessage& m);
    void Refused(const RoomMessage& m);
    // "RoomCreator": the creator left before the start and this device may be the one who starts now.
    void CreatorPassed(const RoomMessage& m);
    // "MessageRefused": the room would not take a text of ours; the player reads why.
    void MessageRefused(const RoomMessage& m);
    // Leaves the room the server refused and tells the player.
    void EndRefusedParty();
    // Cards and claims: to the game screen, or held while its scene loads.
    void ToGame(const RoomMessage& m);
    void Deliver(const RoomMessage& m);
    void DeckRevealed(const RoomMessage& m);
    // A new room (or none): forgets the last game's draw, held messages and resume state.
    void ForgetGame();
    void ConnectionLost();
    // Counts and remembers the kept messages of the running game.
    void TrackKept(const RoomMessage& m);
    void RememberParty();
    void ForgetParty();
    void ComeBack();
    void CameBack();
    void ComebackFailed(const std::string& why);
    void TryResume();
    void StopResuming();
    // Lets the fixed step sleep while there is nothing to handle or watch.
    void Rest();
    // Null without a server address; made on first use.
    BackendClient* Backend();

    std::unique_ptr<BackendClient> backend_;
    std::optional<std::string> secret_;
    int quickJoinRetries_ = 0;
    // Between "GameStart" and leaving the game: cards and claims belong to it.
    bool gameStarted_ = false;
    // The room revealed its deck: its game is over and nothing more will come.
    bool revealed_ = false;
    std::vector<RoomMessage> heldForGame_;
    std::string deckCommit_;
    std::vector<std::string> cardsReceived_;
    std::vector<RoomMessage> kept_;
    bool keptChanged_ = false;
    std::vector<PlayerData> dealtIn_;  // the players as the game started
    std::string partyFile_;            // empty: nothing is remembered (no data folder)
    std::optional<RememberedParty> comeback_;
    bool comebackJoining_ = false;  // the comeback's join is under way
    bool comingBack_ = false;       // the comeback's room connection is open, its first word not heard
    bool signInFailed_ = false;
    bool tooManyPlayersLogged_ = false;
    // In a room by our own choice: a connection that ends while this holds was lost, not left.
    bool roomOpen_ = false;
    bool resuming_ = false;
    int resumeTries_ = 0;
    // Bumped whenever a resume is called off, so that a late answer is told apart.
    int resumeGeneration_ = 0;
    engine::InstanceFallback<ServerCode> instanceSlot_;
};

}  // namespace Morvane
