#pragma once
// The client of our room server (docs/protocol.md): sign-in, the room calls and the room connection.
// It speaks the protocol (table/protocol.h) over this build's transport (platform/net/backend_transport.h,
// which says what a transport must provide); every result and every received room message reaches its
// caller on the main thread, so callers never lock anything.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/backend_transport.h"
#include "table/protocol.h"

namespace engine {
class MainThreadQueue;
}

namespace Morvane {

using engine::BackendError;

// Ordered key/value texts, sent as a JSON object.
using BackendMap = std::vector<std::pair<std::string, std::string>>;

struct BackendOptions : engine::TransportOptions {
    // Told every new session token, and an empty one at sign-out (main thread).
    std::function<void(const std::string& sessionToken)> sessionChanged;
};

// An open room connection. Sends are queued in order; the last one before Disconnect still goes out.
class RoomConnection {
public:
    using MessageHandler = std::function<void(const RoomMessage&)>;
    virtual ~RoomConnection() = default;
    virtual void Send(const RoomMessage& message) = 0;
    // Each received message reaches the handler on the main thread, in order of arrival. A frame that
    // is no room message arrives as one without a type, which every reader skips.
    virtual void OnMessage(MessageHandler handler) = 0;
    virtual bool Connected() const = 0;
    virtual void Disconnect() = 0;
};

class BackendClient {
public:
    using Done = std::function<void(std::optional<BackendError>)>;
    using RoomDone = std::function<void(std::shared_ptr<RoomConnection>, std::optional<BackendError>)>;
    using ListDone = std::function<void(std::vector<RoomDescription>, std::optional<BackendError>)>;

    // `serverUrl` is "http://host:port" (or "ws://host:port"), or "https://host:port" (or
    // "wss://host:port") for a server that speaks TLS, whose certificate must verify. Callbacks run from
    // `mainThread`'s Drain and are dropped once this client is gone.
    BackendClient(const std::string& serverUrl, engine::MainThreadQueue& mainThread,
                  BackendOptions options = {});
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    void SignIn(const std::string& gameId, const std::string& connectionKind,
                const BackendMap& authentication, Done done);
    bool SignedIn() const { return !sessionToken_.empty(); }
    const std::string& SessionToken() const { return sessionToken_; }
    // Gives the signed-in account `password`; later renewals sign in with it.
    void ChangePassword(const std::string& password, Done done);
    // Ends the session on the server and forgets it here.
    void SignOut(Done done);
    // The backend's own id of the signed-in user ("NotAllowToJoin" names it).
    const std::string& UserId() const { return userId_; }

    void CreateOrJoinRoom(const std::string& roomId, const std::string& roomType, bool visible,
                          const BackendMap& roomData, const BackendMap& joinData, RoomDone done);
    void JoinRoom(const std::string& roomId, const BackendMap& joinData, RoomDone done);
    // A comeback to a running game, holding `have` of the room's kept messages: the room sends exactly
    // the rest.
    void JoinRoom(const std::string& roomId, const BackendMap& joinData, std::optional<size_t> have,
                  RoomDone done);
    void ListRooms(const std::string& roomType, const BackendMap& criteria, int limit, int offset,
                   ListDone done);

private:
    // One POST, with the session `token` unless empty; `done` gets no error and the answer (a JSON
    // object) for a 200.
    void Call(const std::string& target, std::string body, const std::string& token,
              std::function<void(std::optional<BackendError>, const nlohmann::json&)> done);
    // A room call or listing refused because the session ended (expired, revoked) signs in again with
    // the last sign-in's arguments and is made once more.
    void RoomCall(const std::string& target, std::string body, RoomDone done, std::optional<size_t> have,
                  bool retried = false);
    void List(std::string body, ListDone done, bool retried);
    // True when `error` says the session ended and a renewal was started; `then` hears whether it worked.
    bool RenewOn(const std::optional<BackendError>& error, bool retried,
                 std::function<void(bool renewed)> then);
    void SetSession(std::string token);

    struct Credentials {
        std::string gameId, connectionKind;
        BackendMap authentication;
    };

    std::unique_ptr<engine::BackendTransport> transport_;
    std::string userId_, userName_, sessionToken_;
    std::optional<Credentials> renewal_;
    std::function<void(const std::string&)> sessionChanged_;
};

}  // namespace Morvane
