#pragma once
// A small client of the room server for tests over loopback: HTTP calls, and a room connection through
// Beast's own WebSocket client (an independent check of the server's framing) that reads on its own
// thread into a queue. RawConnection speaks bytes for the tests of broken clients.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "table/protocol.h"

namespace Morvane::server::testing {

struct HttpAnswer {
    int status = 0;
    std::string body;
    // The answer's header fields, by their names in lower case (filled by HttpCallWithHeaders).
    std::map<std::string, std::string> headers;
    nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
};

HttpAnswer HttpCall(uint16_t port, const std::string& method, const std::string& path,
                    const std::string& body, const std::string& token = "");
// The same with the whole Authorization header given (none when empty).
HttpAnswer HttpCallWithAuthorization(uint16_t port, const std::string& method, const std::string& path,
                                     const std::string& body, const std::string& authorization);

// A call without a body, with the request header fields given; HEAD reads the header alone.
HttpAnswer HttpCallWithHeaders(uint16_t port, const std::string& method, const std::string& path,
                               const std::vector<std::pair<std::string, std::string>>& fields = {});

class TestClient {
public:
    TestClient(uint16_t port, std::string name);
    ~TestClient();

    const std::string& Name() const { return name_; }
    const std::string& UserId() const { return userId_; }
    const std::string& Token() const { return token_; }

    // Registers (or signs in) and keeps the session.
    HttpAnswer SignIn(bool registerUser = true, const std::string& password = "pass1234");
    // A room call; on success the seat is kept for Connect.
    // `listed`: created as public, so that strangers find it in the list.
    HttpAnswer CreateOrJoin(const std::string& roomId, bool listed = false);
    HttpAnswer Join(const std::string& roomId);
    HttpAnswer List();
    const std::string& Seat() const { return seat_; }

    // Opens the room connection with the last seat. False when the handshake fails.
    bool Connect();
    // Opens a WebSocket connection to any target, such as the push channel's, with the session if any.
    bool ConnectTo(const std::string& target);
    void Send(const RoomMessage& message);
    void SendJoin() { Send({"JoinPlayer", {name_, name_ + " name", "3"}}); }
    // The next message, or null when none comes within `timeout` or the connection closed.
    std::optional<RoomMessage> Next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next frame's text, whatever it holds (push notifications are not room messages).
    std::optional<std::string> NextText(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Skips messages until one of `type` comes.
    std::optional<RoomMessage> NextOf(const std::string& type,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for the server to close the connection; its close code, or -1 when it stays open.
    int WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Drops the TCP connection without a close handshake, as a killed app does.
    void Kill();

private:
    struct Connection;

    uint16_t port_;
    std::string name_;
    std::string userId_, token_, seat_;
    std::unique_ptr<Connection> connection_;
};

// A room connection that sends whatever bytes a test gives it.
class RawConnection {
public:
    // Connects and upgrades with `seat`; check Open().
    RawConnection(uint16_t port, const std::string& seat);
    // Connects and upgrades to `target`, a path with its query, with the session `token` if one is given;
    // `trailing` goes in the same write as the upgrade request, as a client that does not wait for the
    // answer sends it.
    static std::unique_ptr<RawConnection> AtTarget(uint16_t port, const std::string& target,
                                                   const std::string& token = "",
                                                   const std::string& trailing = "");
    ~RawConnection();
    bool Open() const { return fd_ >= 0 && upgraded_; }
    void SendBytes(const std::string& bytes);
    // A masked client frame; `fin` false for a fragment with more to come.
    void SendFrame(uint8_t opcode, const std::string& payload, bool masked = true, bool fin = true);
    // Sends `bytes` `times` over without reading anything, until the server ends the connection or
    // `limit` passes; the bytes that went out.
    size_t Flood(const std::string& bytes, size_t times, std::chrono::milliseconds limit);
    // The code of the server's close frame (whatever comes before it is skipped), or -1 when none comes.
    int CloseCode(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the server ends the connection within the timeout (close frame or end of stream).
    bool ClosedByServer(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    RawConnection() = default;
    void Open(uint16_t port, const std::string& target, const std::string& token = "",
              const std::string& trailing = "");

    int fd_ = -1;
    bool upgraded_ = false;
};

}  // namespace Morvane::server::testing
