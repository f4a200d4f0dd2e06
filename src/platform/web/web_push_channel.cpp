// The push channel of a page, over the browser's WebSocket. A browser can't set the upgrade's
// Authorization header, so the session goes as a second subprotocol beside "velmora-push" (the one the
// server picks): "bearer.<token>". The browser answers the server's pings itself; a dead server is
// noticed when the browser closes the socket.
#include <random>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/net/push_channel.h"
#include "platform/net/server_address.h"
#include "platform/web/browser_socket.h"
#include "platform/web/browser_timer.h"

namespace engine {

// Owns the socket and the retry loop behind a PushChannel. Opened, Received and Closed run from
// the socket's callbacks, and Closed schedules the next Connect. Callbacks and timers hold the
// worker weakly, so one that fires after the channel has released it finds nothing and does
// nothing.
class PushChannel::Worker : public std::enable_shared_from_this<Worker> {
public:
    Worker(const std::string& serverUrl, std::string target, MainThreadQueue& queue, Handler handler,
           PushChannelOptions options)
        : target_(std::move(target)), mainThread_(queue), handler_(std::move(handler)), options_(options) {
        const ServerAddress address = ParseServerAddress(serverUrl);
        wsBase_ = (address.tls ? "wss://" : "ws://") + address.host + ":" + address.port;
    }

    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // worker. The token is asked for on each attempt, so a retry carries the session of that
    // moment; an empty one offers "velmora-push" alone.
    void Connect() {
        std::string token = options_.sessionToken ? options_.sessionToken() : std::string();
        std::weak_ptr<Worker> weak = shared_from_this();
        socket_ = BrowserSocket::Open(wsBase_ + target_,
                                      {[weak] {
                                           if (auto self = weak.lock()) self->Opened();
                                       },
                                       [weak](std::string text) {
                                           if (auto self = weak.lock()) self->Received(std::move(text));
                                       },
                                       [weak](unsigned short code, std::string reason) {
                                           if (auto self = weak.lock()) self->Closed(code, reason);
                                       }},
                                      token.empty() ? "velmora-push" : "velmora-push,bearer." + token);
        // Without a socket there is nothing to report a close, so this takes the same path and a
        // retry is still scheduled.
        if (!socket_) Closed(0, "the browser refused the address");
    }

    void Stop() {
        // Set before the socket is let go, so neither a late close nor a retry timer already
        // running can connect again.
        stopped_ = true;
        if (socket_) socket_->Forget();
    }

    bool connected = false;
    int connections = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // false once the channel is gone

private:
    void Opened() {
        failures_ = 0;
        connected = true;
        ++connections;
    }

    void Received(std::string frame) {
        // A frame of exactly maxMessageBytes still passes; a larger one closes the socket with
        // 1009, the WebSocket code for a message too big.
        if (frame.size() > options_.maxMessageBytes) {
            socket_->Close(1009);
            return;
        }
        mainThread_.Post([alive = alive, handler = handler_, frame = std::move(frame)] {
            if (!*alive) return;
            if (auto notification = DecodePushNotification(frame))
                handler(*notification);
            else
                Log::Warning("Push channel: a frame that is not a notification was ignored");
        });
    }

    void Closed(unsigned short code, const std::string& reason) {
        connected = false;
        if (stopped_) return;
        // The delay is worked out from the failures before this one: 0 for the first close after
        // an open, then 1, 2 and so on while attempts keep failing. Opened sets the count back to
        // 0.
        const double delay =
            PushRetryDelay(failures_++, options_, std::uniform_real_distribution<>(0, 1)(random_));
        // The seconds are rounded up for the log: 2.3 gives int(3.299), so 3, while 2.0 stays 2.
        mainThread_.Post([alive = alive, code, reason, delay] {
            if (*alive)
                Log::Info("Push channel closed (" + std::to_string(code) +
                          (reason.empty() ? "" : " " + reason) + "); trying again in " +
                          std::to_string(int(delay + 0.999)) + " s");
        });
        std::weak_ptr<Worker> weak = shared_from_this();
        RunLater(delay, [weak] {
            if (auto self = weak.lock(); self && !self->stopped_) self->Connect();
        });
    }

    std::string wsBase_, target_;
    MainThreadQueue& mainThread_;
    Handler handler_;
    PushChannelOptions options_;
    std::shared_ptr<BrowserSocket> socket_;
    int failures_ = 0;
    bool stopped_ = false;
    std::mt19937 random_{std::random_device{}()};
};

PushChannel::PushChannel(const std::string& serverUrl, std::string target, MainThreadQueue& mainThread,
                         Handler handler, PushChannelOptions options)
    : worker_(
          std::make_shared<Worker>(serverUrl, std::move(target), mainThread, std::move(handler), options)) {
    worker_->Connect();
}

PushChannel::~PushChannel() {
    *worker_->alive = false;
    // The flag is already false here, so frames still waiting in the queue are dropped rather than
    // handed to a handler whose owner may be gone.
    worker_->Stop();
}

bool PushChannel::Connected() const {
    return worker_->connected;
}

int PushChannel::Connections() const {
    return worker_->connections;
}

}  // namespace engine
