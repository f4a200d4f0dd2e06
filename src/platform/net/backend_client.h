#pragma once
// The client of our room server (docs/protocol.md): sign-in, the room calls and the room connection.
// The network work runs on one worker thread; every result and every received room message is handed
// to the main thread through its queue, so callers never lock anything.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class MainThreadQueue;

// A room message: a type and ordered text or integer arguments.
struct RoomMessage {
    std::string type;
    std::vector<std::variant<std::string, int32_t>> args;
};

// A failed call: `message` is fit to show a player, `fullText` adds what the log wants (call, status).
struct BackendError {
    std::string message;
    std::string fullText;
    unsigned status = 0;  // the HTTP status; 0 when the server wasn't reached
};

// Ordered key/value texts, sent as a JSON object in this order.
using BackendMap = std::vector<std::pair<std::string, std::string>>;

struct BackendOptions {
    double connectTimeoutSeconds = 5;   // the TCP connect and the TLS handshake
    double requestTimeoutSeconds = 10;  // a whole HTTP call, or the WebSocket handshake
    // Told every new session token, and an empty one at sign-out (main thread).
    std::function<void(const std::string& sessionToken)> sessionChanged;
    // A room connection pings after this much quiet, and counts itself dead when nothing at all (not
    // even a pong) came for idleTimeoutSeconds: a host gone silent is noticed in seconds.
    double pingIntervalSeconds = 5;
    double idleTimeoutSeconds = 15;
    // A larger room frame ends the connection (the server's own limit is far below).
    size_t maxFrameBytes = 64 * 1024;
    // PEM certificates trusted beside the system's store for an https:// server (a private CA).
    std::string caFile;
};

class BackendWorker;

// An open room connection. Sends are queued in order; the last one before Disconnect still goes out.
class RoomConnection {
public:
    using MessageHandler = std::function<void(const RoomMessage&)>;
    virtual ~RoomConnection() = default;
    virtual void Send(const RoomMessage& message) = 0;
    // Each received message reaches the handler on the main thread, in order of arrival.
    virtual void OnMessage(MessageHandler handler) = 0;
    virtual bool Connected() const = 0;
    virtual void Disconnect() = 0;
};

struct RoomDescription {
    std::string roomId;
    int maxPlayers = 0, currentPlayers = 0;
};

class BackendClient {
public:
    using Done = std::function<void(std::optional<BackendError>)>;
    using RoomDone = std::function<void(std::shared_ptr<RoomConnection>, std::optional<BackendError>)>;
    using ListDone = std::function<void(std::vector<RoomDescription>, std::optional<BackendError>)>;

    // `serverUrl` is "http://host:port" (or "ws://host:port"), or "https://host:port" (or
    // "wss://host:port") for a server that speaks TLS, whose certificate must verify. Callbacks run from
    // `mainThread`'s Drain and are dropped once this client is gone.
    BackendClient(std::string serverUrl, MainThreadQueue& mainThread, BackendOptions options = {});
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
    // A room call or listing refused because the session ended (expired, revoked) signs in again with
    // the last sign-in's arguments and is made once more.
    void RoomCall(const std::string& target, std::string body, RoomDone done,
                  std::optional<size_t> have = std::nullopt, bool retried = false);
    void List(std::string body, ListDone done, bool retried);
    // True when `error` says the session ended and a renewal was started; `then` hears whether it worked.
    bool RenewOn(const std::optional<BackendError>& error, bool retried,
                 std::function<void(bool renewed)> then);
    void SetSession(std::string token);

    struct Credentials {
        std::string gameId, connectionKind;
        BackendMap authentication;
    };

    std::shared_ptr<BackendWorker> worker_;
    std::string userId_, userName_, sessionToken_;
    std::optional<Credentials> renewal_;
    std::function<void(const std::string&)> sessionChanged_;
};

}  // namespace engine
