#pragma once
// What the backend client (rooms/backend_client.h) needs of the network: HTTP POSTs and a WebSocket of
// text frames to the room server, with their time-outs, and nothing of the protocol above them. Each
// build supplies one: Asio/Beast on a worker thread (backend_transport.cpp), none at all
// (backend_transport_offline.cpp, a fuzz build), the browser's fetch and WebSocket (platform/web).
//
// A transport must:
// - run every callback and hand every received frame over on the main thread (`MainThreadQueue`), in
//   order, and hold the queue's job count (BeginJob/EndJob) while a call or a handshake is under way, so a
//   headless run does not fast-forward past it;
// - drop every callback once it is destroyed, and end its calls and sockets then;
// - report a call that got no answer, or an answer that is not HTTP, as a `BackendError` with status 0
//   (what the player reads, and the call and the cause for the log); an HTTP answer of any status, with
//   its body (at most 1 MiB), is not an error here;
// - keep a room socket alive with pings where the platform lets it send them, end it when nothing at all
//   came for the idle time-out (a browser, which hides pings, may watch only while cards are due), and
//   end it on a frame over `maxFrameBytes` or a text frame that is not UTF-8, saying so in the log ("Room
//   connection ended: ...");
// - send a socket's frames in order, the last one before Disconnect included.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class MainThreadQueue;

// A failed call: `message` is fit to show a player, `fullText` adds what the log wants (call, status).
struct BackendError {
    std::string message;
    std::string fullText;
    unsigned status = 0;  // the HTTP status; 0 when the server wasn't reached
};

struct TransportOptions {
    double connectTimeoutSeconds = 5;   // the TCP connect and the TLS handshake
    double requestTimeoutSeconds = 10;  // a whole HTTP call, or the WebSocket handshake
    // A room socket pings after this much quiet, and counts itself dead when nothing at all (not even a
    // pong) came for idleTimeoutSeconds: a host gone silent is noticed in seconds.
    double pingIntervalSeconds = 5;
    double idleTimeoutSeconds = 15;
    // A larger frame ends the socket (the server's own limit is far below).
    size_t maxFrameBytes = 64 * 1024;
    // PEM certificates trusted beside the system's store for an https:// server (a private CA).
    std::string caFile;
};

// An open WebSocket to the room server, carrying text frames.
class RoomSocket {
public:
    using FrameHandler = std::function<void(const std::string& frame)>;
    virtual ~RoomSocket() = default;
    // Queued in order behind the frames sent before.
    virtual void Send(std::string frame) = 0;
    // Each received frame reaches the handler on the main thread, in order of arrival; frames that came
    // before a handler was set are handed to it at once.
    virtual void OnFrame(FrameHandler handler) = 0;
    virtual bool Connected() const = 0;
    // Sends what is queued, then closes. Connected() is false from here on.
    virtual void Disconnect() = 0;
};

class BackendTransport {
public:
    // The HTTP status and body of an answer, or the error when none came.
    using Answered =
        std::function<void(unsigned status, std::string body, std::optional<BackendError> error)>;
    using Opened = std::function<void(std::shared_ptr<RoomSocket>, std::optional<BackendError>)>;

    virtual ~BackendTransport() = default;
    // POST `target` (a path) with a JSON body, with "Authorization: Bearer <token>" unless it is empty.
    virtual void Post(const std::string& target, std::string body, const std::string& token,
                      Answered done) = 0;
    // The WebSocket handshake on `target` (a path with its query, or a room's connectUrl: an absolute URL
    // of the node that holds the room, followed when it is as secure as the server, else its path goes to
    // the server's own address); the socket, or why there is none.
    virtual void Open(const std::string& target, Opened done) = 0;
};

// The transport of this build to `serverUrl`: "http://host:port" (or "ws://"), or "https://host:port" (or
// "wss://") for a server that speaks TLS, whose certificate must verify.
std::unique_ptr<BackendTransport> MakeBackendTransport(const std::string& serverUrl,
                                                       MainThreadQueue& mainThread,
                                                       const TransportOptions& options);

}  // namespace engine
