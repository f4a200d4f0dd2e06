#include "rooms/server_code.h"

#include "cards/cards.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/net/install_secret.h"
#include "platform/services/push_service.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "rooms/static_data.h"

namespace Morvane {

ServerCode* ServerCode::Instance = nullptr;

namespace {

std::string DeviceId() {
    return PlayerInfo::Instance ? PlayerInfo::Instance->userID() : std::string();
}

BackendMap JoinData() {
    return {{"DeviceId", DeviceId()}};
}

void HideLoading() {
    if (DoNotDestroy::Instance && DoNotDestroy::Instance->loadingPanel)
        DoNotDestroy::Instance->loadingPanel->SetActive(false);
}

// A missing argument, or one of the other kind, rejects the message (caught by the dispatch).
const std::string& TextArg(const RoomMessage& m, size_t index) {
    // The bound is tested first, because the type test already reads args[index]. With two
    // arguments, index 2 throws without touching the vector.
    if (index >= m.args.size() || !std::holds_alternative<std::string>(m.args[index]))
        throw std::invalid_argument(m.type + ": argument " + std::to_string(index) + " is not a text");
    // The reference points into the message and is good only as long as the message is; a caller
    // that keeps the text must copy it.
    return std::get<std::string>(m.args[index]);
}

// The room keeps these for a comeback (docs/protocol.md): the game's own messages, not the joins, the
// chat or a refusal.
bool IsKept(const std::string& type) {
    return type == MessageType::kDeckCommit || type == MessageType::kGameStart ||
           type == MessageType::kCard || type == MessageType::kDeckReveal ||
           type == MessageType::kPlayerLeft || type == MessageType::kDisconectPlayer ||
           TargetFromName(type) >= 0;
}

int32_t IntArg(const RoomMessage& m, size_t index) {
    if (index >= m.args.size() || !std::holds_alternative<int32_t>(m.args[index]))
        throw std::invalid_argument(m.type + ": argument " + std::to_string(index) + " is not an integer");
    return std::get<int32_t>(m.args[index]);
}

// The room's messages reach the queue only while we are in it: a start that arrives after the player
// closed the waiting room belongs to a room already left.
RoomConnection::MessageHandler QueueWhileIn(ServerCode& server,
                                            const std::shared_ptr<RoomConnection>& connection) {
    return [&server, weak = std::weak_ptr<RoomConnection>(connection)](const RoomMessage& m) {
        auto open = weak.lock();
        if (open && open->Connected() && open == server.roomConnection) server.handlemessage(nullptr, m);
    };
}

}  // namespace

// A second holder's ServerCode (a reloaded first scene) must not leave the run without one.
void ServerCode::Awake() {
    instanceSlot_.Claim(Instance, this);
    TableState::Current = Instance;
    // Most of the time no room is connected: the fixed step only looks at a queue that has something.
    SetFixedUpdateAsleep(true);
    if (auto* config = gameObject()->engine().GetService<AppConfig>()) {
        serverUrl = config->serverUrl;
        GameID = config->gameId;
        password = config->sharedPassword;
        dataDir = config->dataDir;
        backendOptions.caFile = config->serverCaFile;
        if (!config->dataDir.empty()) partyFile_ = config->dataDir + "/" + kPartyFile;
    }
    if (!partyFile_.empty()) {
        std::string why;
        comeback_ = RememberedParty::Load(partyFile_, &why);
        if (!why.empty()) {
            engine::Log::Warning("The remembered party game can't be read, forgetting it: " + why);
            ForgetParty();
        }
        if (comeback_) SetFixedUpdateAsleep(false);
    }
}

void ServerCode::Start() {
    if (!player) Authentication({});
}

void ServerCode::OnDestroy() {
    // Quitting or closing the window leaves the room at once; only a running game is kept for the
    // room's grace period, which is for lost connections.
    if (roomOpen_ && !gameStarted_) SendDisconnect();
    instanceSlot_.Release(Instance, this);
    TableState::Current = Instance;
    roomConnection.reset();
    player = nullptr;
    backend_.reset();
}

BackendClient* ServerCode::Backend() {
    if (!backend_ && !serverUrl.empty()) {
        auto& engine = engine::Engine::Current();
        BackendOptions options = backendOptions;
        // The push channel listens as this device's session.
        options.sessionChanged = [&engine](const std::string& token) {
            if (auto* push = engine.GetService<engine::PushService>()) push->SessionChanged(token);
        };
        backend_ = std::make_unique<BackendClient>(serverUrl, engine.mainThread, options);
    }
    return backend_.get();
}

const std::string& ServerCode::Secret() {
    if (!secret_) secret_ = engine::LoadOrCreateInstallSecret(dataDir);
    return *secret_;
}

void ServerCode::LeaveTable() {
    // Goes first, while the connection can still carry the goodbye; it also clears roomOpen_, so
    // the closing is not taken for a loss.
    SendDisconnect();
    ForgetGame();
    joinedPlayer.clear();
    isAdmin = false;
    roomCode.clear();
}

void ServerCode::ForgetGame() {
    StopResuming();
    gameStarted_ = false;
    revealed_ = false;
    heldForGame_.clear();
    deckCommit_.clear();
    cardsReceived_.clear();
    kept_.clear();
    keptChanged_ = false;
    dealtIn_.clear();
    partyStakeTaken = false;
    tooManyPlayersLogged_ = false;
    ForgetParty();
    drawCheck = {};
    Rest();
}

// ---- Sign-in ----

void ServerCode::Authentication(const std::string& deviceID) {
    (void)deviceID;
    auto* client = Backend();
    if (!client) return;
    bool own = !Secret().empty();
    client->SignIn(GameID, kConnectionKind,
                   {{"username", DeviceId()}, {"password", own ? Secret() : password}},
                   [this, client, own](std::optional<BackendError> error) {
                       if (!error) {
                           SignedIn(client);
                           return;
                       }
                       engine::Log::Warning("ERROR_Authentication : " + error->message);
                       if (error->message.rfind("UnknownUser", 0) == 0)
                           CreateNewUser(DeviceId());
                       else if (own && error->message.rfind("InvalidPassword", 0) == 0)
                           MoveToOwnPassword(client);
                       else
                           signInFailed_ = true;
                   });
}

void ServerCode::MoveToOwnPassword(BackendClient* client) {
    client->SignIn(GameID, kConnectionKind, {{"username", DeviceId()}, {"password", password}},
                   [this, client](std::optional<BackendError> error) {
                       if (error) {
                           engine::Log::Warning("ERROR_Authentication : " + error->message);
                           signInFailed_ = true;
                           return;
                       }
                       SignedIn(client);
                       client->ChangePassword(Secret(), [](std::optional<BackendError> failed) {
                           if (failed)
                               engine::Log::Warning("Couldn't move the account to its own password: " +
                                                    failed->fullText);
                           else
                               engine::Log::Info(kOwnPasswordLog);
                       });
                   });
}

void ServerCode::SignOut() {
    if (!backend_ || !player) return;
    player = nullptr;
    backend_->SignOut([this](std::optional<BackendError> error) {
        if (error) engine::Log::Warning("Sign-out: " + error->fullText);
        Authentication({});
    });
}

void ServerCode::CreateNewUser(const std::string& name) {
    auto* client = Backend();
    if (!client) return;
    BackendMap registration{{"register", "true"}, {"username", name}, {"password", password}};
    if (!Secret().empty()) registration.emplace_back("secret", Secret());
    client->SignIn(GameID, kConnectionKind, registration, [this, client](std::optional<BackendError> error) {
        if (!error) return SignedIn(client);
        engine::Log::Warning("ERROR_NewUser Reg. : " + error->message);
        signInFailed_ = true;
    });
}

void ServerCode::SignedIn(BackendClient* client) {
    player = client;
    signInFailed_ = false;
    engine::Log::Info("Signed in to the room server at " + serverUrl);
}

// ---- Room calls ----

void ServerCode::CreateNewRoom(const std::string& roomName) {
    CreateRoomCall(roomName, false);
}

void ServerCode::CreateRoomCall(const std::string& roomName, bool listed) {
    if (!player) {
        ShowMessageBox(kNoServerMessage);
        Authentication({});
        return;
    }
    BackendMap roomData{{"maxPlayers", std::to_string(kRoomSize)}, {"currentPlayers", "0"}};
    if (listed) roomData.emplace_back("public", "true");
    player->CreateOrJoinRoom(roomName, roomType, true, roomData, JoinData(),
                             [this, roomName](auto connection, std::optional<BackendError> error) {
                                 if (error) {
                                     engine::Log::Warning("Error CreateOrJoin Room: " + error->message);
                                     ShowMessageBox(error->message);
                                     return;
                                 }
                                 RoomOpened(std::move(connection), true, roomName);
                             });
}

void ServerCode::JoinRoom(const std::string& roomID) {
    if (!player) {
        ShowMessageBox(kNoServerMessage);
        Authentication({});
        return;
    }
    auto joinData = JoinData();
    joinData.insert(joinData.end(), {{"maxPlayers", std::to_string(kRoomSize)}, {"currentPlayers", "0"}});
    player->JoinRoom(roomID, joinData, [this, roomID](auto connection, std::optional<BackendError> error) {
        if (error) {
            engine::Log::Warning("Error Joining Room: " + error->fullText);
            ShowMessageBox(error->message);
            return;
        }
        RoomOpened(std::move(connection), false, roomID);
    });
}

void ServerCode::CreateRoom() {
    // The counter is reset here and not in PollRoomList, because a refused quick join comes back
    // through PollRoomList and must keep its count.
    quickJoinRetries_ = 0;
    PollRoomList();
}

void ServerCode::PollRoomList() {
    if (!player) {
        ShowMessageBox(kNoServerMessage);
        Authentication({});
        return;
    }
    player->ListRooms(roomType, {}, 20, 0, [this](auto rooms, std::optional<BackendError> error) {
        if (error) {
            engine::Log::Warning("Error PollRoomList : " + error->fullText);
            ShowMessageBox(error->message);
            return;
        }
        OnRoomList(rooms);
    });
}

void ServerCode::OnRoomList(const std::vector<RoomDescription>& rooms) {
    if (!rooms.empty())
        JoinRoom(rooms.front().roomId);
    else
        CreateRoomCall(GenerateRoomId(10), true);
}

void ServerCode::RoomOpened(std::shared_ptr<RoomConnection> connection, bool creator,
                            const std::string& code) {
    ForgetGame();
    roomConnection = std::move(connection);
    roomConnection->OnMessage(QueueWhileIn(*this, roomConnection));
    roomOpen_ = true;
    isAdmin = creator;
    roomCode = code;
    HideLoading();
    if (homePanels) homePanels->ShowWaitingRoom();
    if (PlayerInfo::Instance)
        SendJoinPlayer(PlayerInfo::Instance->userID(), PlayerInfo::Instance->userName(),
                       PlayerInfo::Instance->userImage());
}

void ServerCode::LeaveRoom() {
    // Cleared before disconnecting; otherwise FixedUpdate would take the closed connection for a
    // lost one and could start a resume.
    roomOpen_ = false;
    if (RoomConnected()) roomConnection->Disconnect();
}

// ---- Coming back ----

void ServerCode::FixedUpdate() {
    // A remembered party waits for the sign-in and the home screen (where a failure is told).
    if (comeback_ && !comebackJoining_ && homePanels) {
        if (player)
            ComeBack();
        else if (signInFailed_)
            ComebackFailed("not signed in to the room server");
    }
    if (roomOpen_ && !resuming_ && roomConnection && !roomConnection->Connected()) ConnectionLost();
    DispatchMessages();
}

void ServerCode::ConnectionLost() {
    if (comingBack_) return ComebackFailed("the room connection ended at once");
    if (!gameStarted_) {
        // The waiting room can't work without its connection: say so rather than leave a start
        // button that does nothing.
        engine::Log::Warning("Room connection lost in the waiting room of " + roomCode);
        roomOpen_ = false;
        joinedPlayer.clear();
        if (homePanels) homePanels->HideWaitingRoom();
        ShowMessageBox(kRoomLostMessage);
        return;
    }
    // Only a running game is worth coming back to; once the room revealed its deck a lost connection
    // ends the room for this device as it always did.
    if (revealed_ || !player || roomCode.empty()) {
        roomOpen_ = false;
        return;
    }
    engine::Log::Warning("Room connection lost, reconnecting to " + roomCode);
    resuming_ = true;
    resumeTries_ = 0;
    if (gameScreen) gameScreen->ShowReconnecting(true);
    TryResume();
}

void ServerCode::TryResume() {
    ++resumeTries_;
    auto joinData = JoinData();
    joinData.insert(joinData.end(), {{"maxPlayers", std::to_string(kRoomSize)}, {"currentPlayers", "0"}});
    auto answered = [this, generation = resumeGeneration_](auto connection, auto error) {
        if (generation != resumeGeneration_) {
            // Called off meanwhile (the player left the game): the new seat is not wanted.
            if (connection) connection->Disconnect();
            return;
        }
        if (error) {
            engine::Log::Warning("Error Resuming Room: " + error->fullText);
            if (resumeTries_ < resumeAttempts) {
                Invoke(
                    "TryResume", [this] { TryResume(); }, resumeRetrySeconds);
                return;
            }
            // The grace period is over: the game goes on without the room, and the player leaves by the
            // quit dialog.
            engine::Log::Warning("Room connection given up after " + std::to_string(resumeTries_) +
                                 " attempts");
            StopResuming();
            roomOpen_ = false;
            ForgetParty();
            return;
        }
        // The room sends what we missed first; the join makes it send the members again as well.
        roomConnection = std::move(connection);
        roomConnection->OnMessage(QueueWhileIn(*this, roomConnection));
        StopResuming();
        Rest();
        engine::Log::Info(std::string(kResumedLog) + " after " + std::to_string(resumeTries_) +
                          " attempt(s)");
        if (PlayerInfo::Instance)
            SendJoinPlayer(PlayerInfo::Instance->userID(), PlayerInfo::Instance->userName(),
                           PlayerInfo::Instance->userImage());
    };
    player->JoinRoom(roomCode, joinData, kept_.size(), std::move(answered));
}

// ---- Coming back after the app died ----

void ServerCode::ComeBack() {
    comebackJoining_ = true;
    engine::Log::Info("A party game was running when the app last ended: joining " + comeback_->room +
                      " again");
    if (DoNotDestroy::Instance && DoNotDestroy::Instance->loadingPanel)
        DoNotDestroy::Instance->loadingPanel->SetActive(true);
    auto joinData = JoinData();
    joinData.insert(joinData.end(), {{"maxPlayers", std::to_string(kRoomSize)}, {"currentPlayers", "0"}});
    player->JoinRoom(comeback_->room, joinData, comeback_->messages.size(),
                     [this](auto connection, std::optional<BackendError> error) {
                         if (!comeback_) {
                             if (connection) connection->Disconnect();
                             return;
                         }
                         if (error) return ComebackFailed(error->fullText);
                         // The room's first word tells: a refusal when the seat is gone, else what we missed
                         // or the members again (the answer to our join).
                         roomConnection = std::move(connection);
                         roomConnection->OnMessage(QueueWhileIn(*this, roomConnection));
                         roomOpen_ = true;
                         comingBack_ = true;
                         roomCode = comeback_->room;
                         Rest();
                         if (PlayerInfo::Instance)
                             SendJoinPlayer(PlayerInfo::Instance->userID(), PlayerInfo::Instance->userName(),
                                            PlayerInfo::Instance->userImage());
                     });
}

void ServerCode::CameBack() {
    RememberedParty party = std::move(*comeback_);
    comeback_.reset();
    comebackJoining_ = false;
    ForgetGame();
    isAdmin = party.admin;
    roomCode = party.room;
    bootAmount = party.stake;
    partyStakeTaken = party.stakeTaken;
    if (PlayerInfo::Instance) PlayerInfo::Instance->playType = PlayType::Party;
    joinedPlayer.clear();
    for (auto& p : party.players) joinedPlayer.push_back(std::make_unique<PlayerData>(std::move(p)));
    engine::Log::Info(std::string(kComebackLog) + " " + roomCode + " holding " +
                      std::to_string(party.messages.size()) + " kept messages");
    // What we had is handled again as if it had just come: the game scene loads on its "GameStart",
    // the cards and claims wait for the screen; what the room sends after it follows.
    for (const auto& m : party.messages) {
        TrackKept(m);
        msgList.push_back(m);
    }
    SetFixedUpdateAsleep(false);
}

void ServerCode::ComebackFailed(const std::string& why) {
    engine::Log::Warning("Party comeback given up: " + why);
    comeback_.reset();
    comebackJoining_ = false;
    comingBack_ = false;
    roomOpen_ = false;
    if (roomConnection) roomConnection->Disconnect();
    joinedPlayer.clear();
    isAdmin = false;
    roomCode.clear();
    ForgetParty();
    ShowMessageBox(kWentOnMessage);
    Rest();
}

void ServerCode::TrackKept(const RoomMessage& m) {
    if (m.type == MessageType::kDeckCommit)
        kept_.clear();
    else if (kept_.empty() || !IsKept(m.type))
        return;
    kept_.push_back(m);
    keptChanged_ = true;
}

void ServerCode::RememberParty() {
    keptChanged_ = false;
    if (partyFile_.empty() || !gameStarted_ || revealed_ || roomCode.empty()) return;
    RememberedParty party{roomCode, isAdmin, bootAmount, partyStakeTaken, dealtIn_, kept_};
    if (!party.Save(partyFile_))
        engine::Log::Warning("The running party game can't be remembered in " + partyFile_);
}

void ServerCode::ForgetParty() {
    if (!partyFile_.empty()) RememberedParty::Forget(partyFile_);
}

void ServerCode::PartyStakeTaken() {
    partyStakeTaken = true;
    RememberParty();
}

void ServerCode::StopResuming() {
    ++resumeGeneration_;
    CancelInvoke("TryResume");
    if (resuming_ && gameScreen) gameScreen->ShowReconnecting(false);
    resuming_ = false;
}

// ---- Sending ----

void ServerCode::Send(const std::string& type, std::vector<std::variant<std::string, int32_t>> args) {
    // Without a connection the message is dropped silently; nothing is kept to be sent after a
    // resume.
    if (!RoomConnected()) return;
    roomConnection->Send({type, std::move(args)});
}

void ServerCode::SendClaim(const char* type, const std::string& playerId,
                           const std::vector<std::string>& cards) {
    // The id comes first, then the cards: three cards give four arguments, an empty list just the
    // id.
    std::vector<std::variant<std::string, int32_t>> args{playerId};
    args.insert(args.end(), cards.begin(), cards.end());
    Send(type, std::move(args));
}

void ServerCode::SendJoinPlayer(const std::string& playerId, const std::string& playerName,
                                const std::string& playerImage) {
    // Only what the room takes: a longer text would be refused and leave us out of the room.
    std::string picture = playerImage;
    if (picture.size() > kRoomTextBytes) {
        engine::Log::Info("Picture reference of " + std::to_string(picture.size()) +
                          " bytes is too long for the room; sent as avatar " + kFallbackAvatar);
        picture = kFallbackAvatar;
    }
    Send(MessageType::kJoinPlayer, {playerId, FitRoomText(playerName), picture});
}

void ServerCode::SendStartParty(const std::string& playerId) {
    Send(MessageType::kStartParty, {playerId});
}

void ServerCode::SendDisconnect() {
    roomOpen_ = false;
    // Whatever the room sent and we haven't handled yet (a start, say) is for a room we have left.
    msgList.clear();
    if (!RoomConnected()) return;
    Send(MessageType::kDisconectPlayer, {});
    roomConnection->Disconnect();
}

void ServerCode::SendTrailOrSet(const std::string& playerId, const std::vector<std::string>& cards) {
    SendClaim("TrailOrSet", playerId, cards);
}
void ServerCode::SendPureSequence(const std::string& playerId, const std::vector<std::string>& cards) {
    SendClaim("PureSequence", playerId, cards);
}
void ServerCode::SendSequence(const std::string& playerId, const std::vector<std::string>& cards) {
    SendClaim("Sequence", playerId, cards);
}
void ServerCode::SendColor(const std::string& playerId, const std::vector<std::string>& cards) {
    SendClaim("Color", playerId, cards);
}
void ServerCode::SendPair(const std::string& playerId, const std::vector<std::string>& cards) {
    SendClaim("Pair", playerId, cards);
}
void ServerCode::SendHighCard(const std::string& playerId, const std::vector<std::string>& cards) {
    SendClaim("HighCard", playerId, cards);
}
void ServerCode::SendWinner(const std::string& playerId) {
    Send(MessageType::kWinner, {playerId});
}

void ServerCode::SendPlayerMessage(const std::string& playerId, const std::string& playerName,
                                   const std::string& message) {
    Send(MessageType::kChat, {playerId, playerName, message});
}

// ---- Receiving ----

void ServerCode::handlemessage(const void* sender, const RoomMessage& m) {
    (void)sender;
    if (comingBack_) {
        comingBack_ = false;
        if (m.type == MessageType::kNotAllowToJoin)
            return ComebackFailed("the room no longer holds this seat");
        CameBack();
    }
    TrackKept(m);
    msgList.push_back(m);
    SetFixedUpdateAsleep(false);
}

void ServerCode::DispatchMessages() {
    // What waited for the game screen goes first, in its order, once the screen is there.
    if (gameScreen && !heldForGame_.empty()) {
        auto held = std::move(heldForGame_);
        heldForGame_.clear();
        for (const auto& m : held) {
            try {
                Deliver(m);
            } catch (const std::exception& e) {
                engine::Log::Warning(std::string("Room message dropped: ") + e.what());
            }
        }
    }
    if (msgList.empty()) return Rest();
    // Taken whole first: a handler may queue or leave, and the queue is emptied whatever one does.
    auto messages = std::move(msgList);
    msgList.clear();
    for (const auto& m : messages) {
        if (m.type.empty()) continue;
        try {
            Handle(m);
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("Room message dropped: ") + e.what());
        }
    }
    if (keptChanged_) RememberParty();
    Rest();
}

void ServerCode::Rest() {
    // Awake while something waits (a handler may have queued another for the next step, held messages
    // wait for the game screen) and while a running game's connection is watched; asleep otherwise.
    // The waiting room's connection is watched too, and a remembered party waits for its comeback.
    const bool watching = (roomOpen_ && !revealed_ && !resuming_) || (comeback_ && !comebackJoining_);
    SetFixedUpdateAsleep(msgList.empty() && heldForGame_.empty() && !watching);
}

void ServerCode::Handle(const RoomMessage& m) {
    if (m.type == MessageType::kJoinPlayer) {
        const std::string &id = TextArg(m, 0), &name = TextArg(m, 1), &image = TextArg(m, 2);
        for (const auto& p : joinedPlayer)
            if (p->playerID == id) return;
        if (joinedPlayer.size() >= kMaxPlayers) {
            // A room can't hold more; a flood of made-up players must not flood the waiting room.
            if (!tooManyPlayersLogged_)
                engine::Log::Warning("Room message dropped: JoinPlayer beyond the room's " +
                                     std::to_string(kMaxPlayers) + " players");
            tooManyPlayersLogged_ = true;
            return;
        }
        auto entry = std::make_unique<PlayerData>();
        entry->playerID = id;
        entry->playerName = name;
        entry->playerImage = image;
        joinedPlayer.push_back(std::move(entry));
        if (waitingRoom) waitingRoom->GeneratePlayer();
    } else if (m.type == MessageType::kPlayerLeft || m.type == MessageType::kDisconectPlayer) {
        PlayerGone(m);
    } else if (m.type == MessageType::kNotAllowToJoin) {
        Refused(m);
    } else if (m.type == MessageType::kRoomCreator) {
        CreatorPassed(m);
    } else if (m.type == MessageType::kMessageRefused) {
        MessageRefused(m);
    } else if (m.type == MessageType::kGameStart) {
        const int32_t seconds = IntArg(m, 1);
        // The exact interval in milliseconds, where the room sends it: 2.5 s is not rounded to 3.
        const bool exact = m.args.size() > 2 && std::holds_alternative<int32_t>(m.args[2]) &&
                           std::get<int32_t>(m.args[2]) > 0;
        const float interval = exact ? float(std::get<int32_t>(m.args[2])) / 1000.0f : float(seconds);
        if (gameStarted_) {
            // This room's game is already on the table; loading it again would deal a new one.
            engine::Log::Warning("Room message dropped: a second GameStart");
            return;
        }
        gameStarted_ = true;
        for (const auto& p : joinedPlayer) dealtIn_.push_back(*p);
        StaticData::ballTime = interval;
        LoadScene("Game", DoNotDestroy::SharedLoadingPanel(), 1, nullptr, nullptr);
    } else if (m.type == MessageType::kCard) {
        if (gameStarted_) cardsReceived_.push_back(TextArg(m, 0));
        ToGame(m);
    } else if (m.type == MessageType::kDeckCommit) {
        deckCommit_ = TextArg(m, 0);
    } else if (m.type == MessageType::kDeckReveal) {
        DeckRevealed(m);
    } else if (m.type == MessageType::kChat) {
        (void)TextArg(m, 0), (void)TextArg(m, 1), (void)TextArg(m, 2);
    } else if (m.type == MessageType::kTimer) {
        (void)IntArg(m, 0);
    } else if (TargetFromName(m.type) >= 0) {
        ToGame(m);
    }
}

void ServerCode::PlayerGone(const RoomMessage& m) {
    const std::string& tagged = TextArg(m, 0);
    const std::optional<std::string> left = LeavingPlayer(tagged);
    if (!left) throw std::invalid_argument(m.type + ": argument 0 is shorter than 6 characters");
    const std::string& id = *left;
    for (auto it = joinedPlayer.begin(); it != joinedPlayer.end(); ++it) {
        if ((*it)->playerID != id) continue;
        joinedPlayer.erase(it);
        if (waitingRoom) waitingRoom->RemovePlayer(id);
        if (gameScreen) gameScreen->PlayerLeft(id);
        return;
    }
}

void ServerCode::Refused(const RoomMessage& m) {
    if (!player || TextArg(m, 0) != player->UserId() || !PlayerInfo::Instance) return;
    if (gameStarted_) {
        // A comeback after the room's grace period: the seat is gone and the game plays on here without
        // the room, as after any lost connection.
        engine::Log::Warning("Room connection given up: the room no longer holds this seat");
        roomOpen_ = false;
        ForgetParty();
        if (roomConnection) roomConnection->Disconnect();
        return;
    }
    if (PlayerInfo::Instance->playType == PlayType::Party) {
        EndRefusedParty();
    } else if (quickJoinRetries_ < kQuickJoinRetries) {
        ++quickJoinRetries_;
        PollRoomList();
    } else {
        // Every listed room may have started by now; listing again could pick the same one forever.
        engine::Log::Warning("Quick join: refused " + std::to_string(quickJoinRetries_ + 1) +
                             " times, giving up");
        EndRefusedParty();
    }
}

void ServerCode::CreatorPassed(const RoomMessage& m) {
    const std::string& id = TextArg(m, 0);
    if (gameStarted_ || !PlayerInfo::Instance || id != PlayerInfo::Instance->userID() || isAdmin) return;
    engine::Log::Info("The room's creator left: this device starts the game now");
    isAdmin = true;
    if (waitingRoom) waitingRoom->CreatorChanged();
}

void ServerCode::MessageRefused(const RoomMessage& m) {
    const std::string &type = TextArg(m, 0), &why = TextArg(m, 1);
    engine::Log::Warning("Room message refused: " + type + ": " + why);
    if (type == MessageType::kJoinPlayer && !gameStarted_) {
        // The room never listed us: nobody would see us, so we leave it rather than wait in it.
        SendDisconnect();
        joinedPlayer.clear();
        if (homePanels) homePanels->HideWaitingRoom();
    }
    ShowMessageBox(why);
}

void ServerCode::EndRefusedParty() {
    roomOpen_ = false;
    joinedPlayer.clear();
    if (roomConnection) roomConnection->Disconnect();
    if (homePanels) homePanels->HideWaitingRoom();
    ShowMessageBox(kRefusedMessage);
}

void ServerCode::ToGame(const RoomMessage& m) {
    (void)TextArg(m, 0);  // a card or claim without its text is rejected before it is held
    if (gameScreen)
        Deliver(m);
    else if (gameStarted_)
        heldForGame_.push_back(m);  // the game scene is still loading
    else
        engine::Log::Warning("Room message dropped: " + m.type + " with no game to show it");
}

void ServerCode::Deliver(const RoomMessage& m) {
    const std::string& text = TextArg(m, 0);
    if (m.type == MessageType::kCard) {
        gameScreen->GenerateCard(text);
        return;
    }
    int kind = TargetFromName(m.type);
    if (kind >= 0) gameScreen->CompleteClaim(Targets(kind), text);
}

void ServerCode::DeckRevealed(const RoomMessage& m) {
    const std::string &order = TextArg(m, 0), &salt = TextArg(m, 1);
    revealed_ = true;
    // The game is over: nothing to come back to.
    ForgetParty();
    drawCheck = CheckDraw(deckCommit_, order, salt, cardsReceived_);
    if (drawCheck.verdict == DrawCheck::Verdict::Fair)
        engine::Log::Info("Draw check: fair (" + std::to_string(cardsReceived_.size()) +
                          " cards match the room's commitment)");
    else
        engine::Log::Warning("Draw check: unfair: " + drawCheck.reason);
    if (gameScreen) {
        gameScreen->ShowDrawCheck(drawCheck);
        gameScreen->RoomEnded();
    }
}

}  // namespace Morvane
