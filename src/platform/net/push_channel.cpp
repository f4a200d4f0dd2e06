// Beast's WebSocket client for the push channel, run as a coroutine on the channel's own io_context.
#include "platform/net/push_channel.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/net/server_address.h"
#include "platform/net/server_stream.h"

namespace engine {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;

namespace {

// Keeps fractions of a second down to the clock's tick, so a shortened delay such as 0.75 s isn't
// cut to zero.
std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

// The io_context, its thread and the one connection at a time. Stop ends the connection or the wait
// between two, and joins the thread.
class PushChannel::Worker : public std::enable_shared_from_this<Worker> {
public:
    Worker(ServerAddress address, std::string target, MainThreadQueue& queue, Handler handler,
           PushChannelOptions options)
        : address_(std::move(address)),
          target_(std::move(target)),
          mainThread_(queue),
          handler_(std::move(handler)),
          options_(options) {}

    // The coroutine is queued before the thread starts, because run() returns as soon as the
    // context has no work. shared_from_this needs a shared_ptr that already owns the Worker, so
    // this can't be done in the constructor.
    void Start() {
        asio::co_spawn(ioc_, Run(shared_from_this()), asio::detached);
        thread_ = std::thread([this] { ioc_.run(); });
    }

    // Clearing alive_ first silences the tasks still waiting in the main thread's queue. The rest
    // is posted because stopped_, retry_ and stream_ belong to the io thread. Closing the socket
    // or cancelling the timer wakes the coroutine, Run leaves its loop, run() is out of work and
    // the join returns. Call it once, on the main thread.
    void Stop() {
        *alive_ = false;
        asio::post(ioc_, [this] {
            stopped_ = true;
            retry_.cancel();
            if (stream_) stream_->next_layer().tcp().close();
        });
        thread_.join();
    }

    std::atomic<bool> connected{false};
    std::atomic<int> connections{0};

private:
    // Listen reports a failure at any step by throwing, and Run turns that into a logged wait and
    // another try. Listen sets the count back to 0 once a connection is open, so one that drops
    // after hours is retried as quickly as after a first failure.
    static awaitable<void> Run(std::shared_ptr<Worker> self) {
        int failures = 0;
        while (!self->stopped_) {
            std::string error;
            try {
                co_await self->Listen(failures);
            } catch (const std::exception& e) {
                error = e.what();
            }
            self->stream_.reset();
            self->connected = false;
            if (self->stopped_) break;
            // The count is passed as it was before the increment. With the default options the
            // third failure in a row passes 2: 1 s doubled twice is 4 s, and the random part takes
            // off up to half of it.
            double delay = PushRetryDelay(failures++, self->options_,
                                          std::uniform_real_distribution<>(0, 1)(self->random_));
            self->ToMain([error, delay] {
                Log::Info("Push channel closed (" + (error.empty() ? std::string("by the server") : error) +
                          "); trying again in " + std::to_string(int(std::ceil(delay))) + " s");
            });
            // The coroutine doesn't suspend between the stopped_ check above and the wait below,
            // so the cancel posted by Stop can't fall between them and be missed.
            self->retry_.expires_after(Seconds(delay));
            boost::system::error_code ignored;
            co_await self->retry_.async_wait(asio::redirect_error(use_awaitable, ignored));
        }
    }

    // One connection, from the connect to its end; resets the failure count once it is open.
    awaitable<void> Listen(int& failures) {
        if (address_.tls && !tls_) tls_ = MakeClientTls(options_.caFile);
        stream_.emplace(ioc_, tls_.get());
        auto& ws = *stream_;
        tcp::resolver resolver(ioc_);
        auto endpoints = co_await resolver.async_resolve(address_.host, address_.port, use_awaitable);
        // A stop that came while a step ran found nothing to close yet: each step looks again.
        if (stopped_) co_return;
        auto& tcpStream = beast::get_lowest_layer(ws);
        // This deadline starts after the name lookup and isn't renewed before Handshake, so with 5
        // s a connect that takes 3 leaves 2 for the handshake.
        tcpStream.expires_after(Seconds(options_.connectTimeoutSeconds));
        co_await tcpStream.async_connect(endpoints, use_awaitable);
        if (stopped_) co_return;
        co_await ws.next_layer().Handshake(address_.host);
        if (stopped_) co_return;
        // From here the WebSocket keeps its own time: the handshake's, then the idle one with pings.
        tcpStream.expires_never();
        websocket::stream_base::timeout timeout;
        timeout.handshake_timeout = Seconds(options_.connectTimeoutSeconds);
        timeout.idle_timeout = Seconds(options_.idleSeconds);
        timeout.keep_alive_pings = true;
        ws.set_option(timeout);
        // A longer message makes the read fail, which ends the connection and leads to a retry.
        ws.read_message_max(options_.maxMessageBytes);
        if (std::string token = options_.sessionToken ? options_.sessionToken() : std::string();
            !token.empty())
            ws.set_option(websocket::stream_base::decorator([token](websocket::request_type& request) {
                request.set(boost::beast::http::field::authorization, "Bearer " + token);
            }));
        co_await ws.async_handshake(address_.host + ":" + address_.port, target_, use_awaitable);
        if (stopped_) co_return;
        failures = 0;
        connected = true;
        ++connections;
        // Only an exception leaves this loop: async_read throws when the server closes, when the
        // idle time runs out and when Stop closes the socket.
        for (;;) {
            beast::flat_buffer buffer;
            co_await ws.async_read(buffer, use_awaitable);
            std::string frame = beast::buffers_to_string(buffer.data());
            ToMain([handler = handler_, frame = std::move(frame)] {
                if (auto notification = DecodePushNotification(frame))
                    handler(*notification);
                else
                    Log::Warning("Push channel: a frame that is not a notification was ignored");
            });
        }
    }

    // The task holds its own reference to the flag, as it may still be queued when the Worker is
    // gone. The flag is read when the task runs, not when it is posted, so Stop also silences
    // tasks already waiting.
    void ToMain(std::function<void()> fn) {
        mainThread_.Post([alive = alive_, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }

    ServerAddress address_;
    std::string target_;
    MainThreadQueue& mainThread_;
    Handler handler_;
    PushChannelOptions options_;
    // Declared before stream_ and retry_ so that it is destroyed after them; both depend on it
    // until their own end.
    asio::io_context ioc_;
    std::thread thread_;
    // Io thread.
    std::shared_ptr<asio::ssl::context> tls_;  // for an https:// server
    std::optional<websocket::stream<ServerStream>> stream_;
    asio::steady_timer retry_{ioc_};
    // Needs no lock: once the thread runs, it is read and written only by work on ioc_, which that
    // one thread executes.
    bool stopped_ = false;
    std::mt19937 random_{std::random_device{}()};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // main thread only
};

PushChannel::PushChannel(const std::string& serverUrl, std::string target, MainThreadQueue& mainThread,
                         Handler handler, PushChannelOptions options)
    : worker_(std::make_shared<Worker>(ParseServerAddress(serverUrl), std::move(target), mainThread,
                                       std::move(handler), options)) {
    worker_->Start();
}

PushChannel::~PushChannel() {
    worker_->Stop();
}

bool PushChannel::Connected() const {
    return worker_->connected;
}

int PushChannel::Connections() const {
    return worker_->connections;
}

}  // namespace engine
