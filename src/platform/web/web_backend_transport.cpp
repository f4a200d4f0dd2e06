// The backend transport of a page: the HTTP calls through the browser's fetch, the room socket over the
// browser's WebSocket. No thread: the browser's event loop runs both, and every answer and frame is
// still handed to the main thread's queue, as the desktop's transport hands them.
#include <emscripten/emscripten.h>

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/net/backend_transport.h"
#include "platform/net/server_address.h"
#include "platform/web/browser_socket.h"
#include "platform/web/browser_timer.h"
#include "platform/web/fetch_request.h"
#include "table/protocol.h"

namespace engine {

namespace {

// What the transport and its sockets share; `alive` turns false with the transport.
struct WebLink {
    WebLink(MainThreadQueue& queue, const TransportOptions& options) : mainThread(queue), options(options) {}

    // Runs `fn` on the main thread unless the transport has gone by then.
    void ToMain(std::function<void()> fn) {
        mainThread.Post([alive = alive, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }

    MainThreadQueue& mainThread;
    TransportOptions options;
    std::string httpBase, wsBase;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

double Now() {
    return emscripten_get_now() / 1000;
}

// A room socket on a browser WebSocket. The browser sends the frames in order and still sends the last
// one before the close. It answers the server's pings itself but shows them to no one and sends none,
// so silence says something only while the room draws its cards: between "GameStart" and "DeckReveal",
// nothing heard for the idle time-out (or three draw intervals, when longer) ends the socket, and the
// game comes back as after any other drop. A quiet waiting room is just quiet.
class WebRoomSocket : public RoomSocket, public std::enable_shared_from_this<WebRoomSocket> {
public:
    explicit WebRoomSocket(std::shared_ptr<WebLink> link) : link_(std::move(link)) {}
    ~WebRoomSocket() override {
        if (socket_) socket_->Forget();
    }

    // `opened` hears whether the handshake succeeded, from the browser's event loop.
    void Open(std::string target, std::function<void(std::optional<BackendError>)> opened) {
        // A room's connectUrl names a node: the page keeps to its own origin, whose front routes the room
        // connection by its seat.
        if (size_t scheme = target.find("://"); scheme != std::string::npos)
            target = target.substr(target.find('/', scheme + 3));
        const std::string call = "GET " + target.substr(0, target.find('?'));
        opened_ = std::move(opened);
        std::weak_ptr<WebRoomSocket> weak = shared_from_this();
        socket_ = BrowserSocket::Open(link_->wsBase + target,
                                      {[weak] {
                                           if (auto self = weak.lock()) self->Opened();
                                       },
                                       [weak](std::string text) {
                                           if (auto self = weak.lock()) self->Received(std::move(text));
                                       },
                                       [weak, call](unsigned short code, std::string reason) {
                                           if (auto self = weak.lock()) self->Closed(call, code, reason);
                                       }});
        if (!socket_) return Fail({"Cannot reach the server", call + ": the browser refused the address"});
        RunLater(link_->options.requestTimeoutSeconds, [weak, call] {
            auto self = weak.lock();
            if (!self || !self->opened_) return;
            self->socket_->Forget();
            self->Fail({"Cannot reach the server", call + ": no answer to the handshake"});
        });
    }

    void Send(std::string frame) override {
        if (connected_) socket_->Send(frame);
    }

    void OnFrame(FrameHandler handler) override {
        handler_ = std::move(handler);
        auto early = std::move(early_);
        early_.clear();
        for (const auto& frame : early) handler_(frame);
    }

    bool Connected() const override { return connected_; }

    void Disconnect() override {
        if (!connected_) return;
        connected_ = false;
        socket_->Close();
    }

private:
    void Fail(BackendError error) {
        auto opened = std::move(opened_);
        opened_ = nullptr;
        if (opened) opened(error);
    }

    void Opened() {
        connected_ = true;
        lastHeard_ = Now();
        auto opened = std::move(opened_);
        opened_ = nullptr;
        if (opened) opened(std::nullopt);
        Watch();
    }

    void Received(std::string frame) {
        lastHeard_ = Now();
        if (frame.size() > link_->options.maxFrameBytes) {
            link_->ToMain([limit = link_->options.maxFrameBytes] {
                Log::Warning("Room connection ended: a frame of more than " + std::to_string(limit) +
                             " bytes");
            });
            connected_ = false;
            socket_->Close(1009);
            return;
        }
        if (auto message = Morvane::DecodeMessage(frame, Morvane::FrameLimits::None(), nullptr)) {
            if (message->type == Morvane::MessageType::kGameStart) {
                // The draw's interval: argument 2 in milliseconds, else argument 1 in seconds.
                drawSeconds_ = message->Int(2)   ? *message->Int(2) / 1000.0
                               : message->Int(1) ? double(*message->Int(1))
                                                 : 0;
                drawing_ = true;
            } else if (message->type == Morvane::MessageType::kDeckReveal) {
                drawing_ = false;
            }
        }
        link_->ToMain([self = shared_from_this(), frame = std::move(frame)] { self->Deliver(frame); });
    }

    void Closed(const std::string& call, unsigned short code, const std::string& reason) {
        if (opened_)
            return Fail({"Cannot reach the server",
                         call + ": the connection closed (" + std::to_string(code) + " " + reason + ")"});
        // The browser ends a connection itself for a text frame that is not UTF-8.
        if (code == 1007)
            link_->ToMain([] { Log::Warning("Room connection ended: a text frame that is not UTF-8"); });
        link_->ToMain([self = shared_from_this()] { self->connected_ = false; });
    }

    // Looks at the silence every ping interval while the socket is open.
    void Watch() {
        std::weak_ptr<WebRoomSocket> weak = shared_from_this();
        RunLater(link_->options.pingIntervalSeconds, [weak] {
            auto self = weak.lock();
            if (!self || !self->connected_) return;
            const double limit = std::max(self->link_->options.idleTimeoutSeconds, 3 * self->drawSeconds_);
            if (self->drawing_ && Now() - self->lastHeard_ >= limit) {
                self->link_->ToMain([limit] {
                    Log::Warning("Room connection ended: nothing heard from the server for " +
                                 std::to_string(int(limit)) + " s");
                });
                self->connected_ = false;
                self->socket_->Close();
                return;
            }
            self->Watch();
        });
    }

    void Deliver(const std::string& frame) {
        if (handler_)
            handler_(frame);
        else
            early_.push_back(frame);
    }

    std::shared_ptr<WebLink> link_;
    std::shared_ptr<BrowserSocket> socket_;
    std::function<void(std::optional<BackendError>)> opened_;  // until the handshake ends
    bool connected_ = false;
    bool drawing_ = false;
    double drawSeconds_ = 0;
    double lastHeard_ = 0;
    FrameHandler handler_;
    std::vector<std::string> early_;  // arrived before a handler was set
};

class WebTransport final : public BackendTransport {
public:
    WebTransport(const std::string& serverUrl, MainThreadQueue& mainThread, const TransportOptions& options)
        : link_(std::make_shared<WebLink>(mainThread, options)) {
        const ServerAddress address = ParseServerAddress(serverUrl);
        const std::string hostPort = address.host + ":" + address.port;
        link_->httpBase = (address.tls ? "https://" : "http://") + hostPort;
        // A page on https may only open wss://.
        link_->wsBase = (address.tls ? "wss://" : "ws://") + hostPort;
    }

    ~WebTransport() override { *link_->alive = false; }

    void Post(const std::string& target, std::string body, const std::string& token, Answered done) override {
        FetchRequest request;
        request.method = "POST";
        request.url = link_->httpBase + target;
        request.headers = {{"Content-Type", "application/json"}};
        if (!token.empty()) request.headers.push_back({"Authorization", "Bearer " + token});
        request.body = std::move(body);
        request.timeoutSeconds = link_->options.connectTimeoutSeconds + link_->options.requestTimeoutSeconds;
        link_->mainThread.BeginJob();
        StartFetch(request, [link = link_, call = "POST " + target, done = std::move(done)](
                                long status, std::string answer) mutable {
            std::optional<BackendError> error;
            // Fetch tells no more than that nothing came: refused, timed out or not allowed.
            if (status == 0) error = BackendError{"Cannot reach the server", call + ": no answer"};
            if (answer.size() > kMaxAnswerBytes)
                error = BackendError{
                    "The server's answer could not be read",
                    call + ": malformed answer: over " + std::to_string(kMaxAnswerBytes) + " bytes"};
            link->ToMain([status, answer = std::move(answer), error, done = std::move(done)]() mutable {
                done(unsigned(status), std::move(answer), error);
            });
            link->mainThread.EndJob();
        });
    }

    void Open(const std::string& target, Opened done) override {
        auto socket = std::make_shared<WebRoomSocket>(link_);
        link_->mainThread.BeginJob();
        socket->Open(target,
                     [link = link_, socket, done = std::move(done)](std::optional<BackendError> error) {
                         link->ToMain([socket, error, done] { done(error ? nullptr : socket, error); });
                         link->mainThread.EndJob();
                     });
    }

private:
    static constexpr size_t kMaxAnswerBytes = 1u << 20;
    std::shared_ptr<WebLink> link_;
};

}  // namespace

std::unique_ptr<BackendTransport> MakeBackendTransport(const std::string& serverUrl,
                                                       MainThreadQueue& mainThread,
                                                       const TransportOptions& options) {
    return std::make_unique<WebTransport>(serverUrl, mainThread, options);
}

}  // namespace engine
