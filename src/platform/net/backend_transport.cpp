// The backend client's transport on Asio/Beast: HTTP calls and the room WebSocket, run as coroutines on
// one worker thread's io_context.
#include "platform/net/backend_transport.h"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/net/server_address.h"
#include "platform/net/server_stream.h"

namespace engine {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;

namespace {

std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

// The io_context and its thread, shared by the transport and its sockets so that sockets never
// outlive it. Every stream registers itself, so that closing the transport can end them all at once.
class BackendWorker : public std::enable_shared_from_this<BackendWorker> {
public:
    BackendWorker(ServerAddress address, MainThreadQueue& queue, TransportOptions options)
        : host(std::move(address.host)), port(std::move(address.port)), mainThread(queue), options(options) {
        if (address.tls) {
            try {
                tls = MakeClientTls(this->options.caFile);
            } catch (const CertificateError& e) {
                tlsError = e.what();
            }
        }
        thread = std::thread([this] { ioc.run(); });
    }

    // Main thread only: ends every stream, lets the coroutines finish and joins the thread. A room left
    // just before (a leave on quitting) gets a moment to say so first.
    void Stop() {
        {
            std::unique_lock lock(closingMutex);
            closingDone.wait_for(lock, kLeaveFlush, [this] { return closing == 0; });
        }
        stopped = true;
        asio::post(ioc, [this] {
            for (auto* stream : streams) stream->close();
            for (auto* timer : timers) timer->cancel();
        });
        guard.reset();
        thread.join();
    }

    // A room connection's close began (main thread), and ended (io thread) with its last frames sent.
    void CloseBegun() {
        std::lock_guard lock(closingMutex);
        ++closing;
    }
    void CloseEnded() {
        std::lock_guard lock(closingMutex);
        if (--closing == 0) closingDone.notify_all();
    }

    // Runs `fn` on the main thread unless the transport has gone by then.
    void ToMain(std::function<void()> fn) {
        mainThread.Post([alive = alive, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }

    struct StreamGuard {
        BackendWorker& worker;
        beast::tcp_stream* stream;
        StreamGuard(BackendWorker& w, beast::tcp_stream* s) : worker(w), stream(s) {
            worker.streams.insert(s);
        }
        ~StreamGuard() { worker.streams.erase(stream); }
    };

    awaitable<void> Connect(ServerStream& stream) { co_await Connect(stream, host, port); }
    // Another node of the same server (a room's connectUrl).
    awaitable<void> Connect(ServerStream& stream, const std::string& toHost, const std::string& toPort) {
        if (!tlsError.empty()) throw CertificateError(tlsError);
        tcp::resolver resolver(ioc);
        auto endpoints = co_await resolver.async_resolve(toHost, toPort, use_awaitable);
        stream.tcp().expires_after(Seconds(options.connectTimeoutSeconds));
        co_await stream.tcp().async_connect(endpoints, use_awaitable);
        co_await stream.Handshake(toHost);
    }

    // One HTTP call: the status and body, or a thrown error.
    awaitable<std::pair<unsigned, std::string>> Request(http::verb verb, std::string target, std::string body,
                                                        std::string token) {
        ServerStream stream(ioc, tls.get());
        StreamGuard registered(*this, &stream.tcp());
        co_await Connect(stream);
        stream.tcp().expires_after(Seconds(options.requestTimeoutSeconds));
        http::request<http::string_body> request(verb, target, 11);
        request.set(http::field::host, host);
        request.set(http::field::content_type, "application/json");
        if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
        request.body() = std::move(body);
        request.prepare_payload();
        co_await http::async_write(stream, request, use_awaitable);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(1u << 20);
        // The header alone first: Boost 1.74's eager read lets a Content-Length over the body limit
        // through, the header's own read refuses it.
        co_await http::async_read_header(stream, buffer, parser, use_awaitable);
        co_await http::async_read(stream, buffer, parser, use_awaitable);
        beast::error_code ignored;
        stream.tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
        co_return std::pair{parser.get().result_int(), std::move(parser.get().body())};
    }

    std::string host, port;
    MainThreadQueue& mainThread;
    TransportOptions options;
    asio::io_context ioc;
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(ioc);
    std::shared_ptr<asio::ssl::context> tls;  // for an https:// server
    std::string tlsError;                     // why there is none for one
    std::thread thread;
    std::set<beast::tcp_stream*> streams;                        // io thread only
    std::set<asio::steady_timer*> timers;                        // io thread only
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // main thread only
    // Main thread only. Stop sets it, then joins the thread: seen there, the thread has ended.
    bool stopped = false;
    // Room connections whose close is under way, and how long Stop waits for them.
    static constexpr std::chrono::seconds kLeaveFlush{1};
    std::mutex closingMutex;
    std::condition_variable closingDone;
    int closing = 0;
};

namespace {

// An answer that came but can't be read (not HTTP, over the body limit) is not a server out of reach:
// the player is told which it was.
bool Unreadable(const std::exception& error) {
    const auto* system = dynamic_cast<const boost::system::system_error*>(&error);
    return system && system->code().category() == http::make_error_code(http::error::bad_version).category();
}

BackendError Unreachable(const std::string& call, const std::exception& error) {
    if (dynamic_cast<const CertificateError*>(&error)) return {error.what(), call + ": " + error.what()};
    if (Unreadable(error))
        return {"The server's answer could not be read", call + ": malformed answer: " + error.what()};
    return {"Cannot reach the server", call + ": " + error.what()};
}

// Why a room connection ended, for the log; empty for an ordinary end (a close, a lost stream).
std::string EndReason(const boost::system::system_error& error, size_t maxFrameBytes) {
    if (error.code() == websocket::error::message_too_big)
        return "a frame of more than " + std::to_string(maxFrameBytes) + " bytes";
    if (error.code() == websocket::error::bad_frame_payload) return "a text frame that is not UTF-8";
    if (error.code().category() == websocket::make_error_code(websocket::error::closed).category() &&
        error.code() != websocket::error::closed)
        return std::string("a broken frame (") + error.what() + ")";
    return {};
}

class BeastRoomSocket : public RoomSocket, public std::enable_shared_from_this<BeastRoomSocket> {
public:
    // The last holder is often the main thread (the app dropping its connection), but the stream, its
    // entry in the worker's stream set and the ping timer belong to the io thread: the connection is
    // destroyed there, or at once when that thread has ended.
    static std::shared_ptr<BeastRoomSocket> Make(std::shared_ptr<BackendWorker> worker) {
        auto* connection = new BeastRoomSocket(worker);
        return std::shared_ptr<BeastRoomSocket>(connection, [worker](BeastRoomSocket* c) {
            if (worker->ioc.get_executor().running_in_this_thread() || worker->stopped)
                delete c;
            else
                asio::post(worker->ioc, [c] { delete c; });
        });
    }

    // To the server's own address, or to the node an absolute `target` (a room's connectUrl) names.
    awaitable<void> Open(std::string target) {
        auto& stream = ws_.next_layer();
        registered_.emplace(*worker_, &stream.tcp());
        std::string host = worker_->host, port = worker_->port;
        // Followed only as secure as the server itself: an https:// server's rooms are never reached in the
        // clear, nor a plain server's through a certificate nobody set up. Otherwise its path goes to the
        // server's own address.
        if (size_t scheme = target.find("://"); scheme != std::string::npos) {
            ServerAddress node = ParseServerAddress(target);
            size_t path = target.find('/', scheme + 3);
            if (path == std::string::npos) throw std::runtime_error("connectUrl without a path");
            if (node.tls == (worker_->tls != nullptr) && !node.host.empty()) {
                host = node.host;
                port = node.port;
            }
            target = target.substr(path);
        }
        co_await worker_->Connect(stream, host, port);
        stream.tcp().expires_after(Seconds(worker_->options.requestTimeoutSeconds));
        ws_.text(true);
        ws_.read_message_max(worker_->options.maxFrameBytes);
        co_await ws_.async_handshake(host + ":" + port, target, use_awaitable);
        stream.tcp().expires_never();
        lastHeard_ = std::chrono::steady_clock::now();
        // Pongs (and the server's pings) are signs of life too, though no message comes.
        ws_.control_callback([this](websocket::frame_type, beast::string_view) {
            lastHeard_ = std::chrono::steady_clock::now();
        });
        connected_ = true;
        asio::co_spawn(worker_->ioc, ReadLoop(shared_from_this()), asio::detached);
        asio::co_spawn(worker_->ioc, PingLoop(shared_from_this()), asio::detached);
    }

    void Send(std::string frame) override {
        if (worker_->stopped || !connected_) return;
        asio::post(worker_->ioc, [self = shared_from_this(), frame = std::move(frame)]() mutable {
            self->outbox_.push_back(std::move(frame));
            self->Pump();
        });
    }

    void OnFrame(FrameHandler handler) override {
        handler_ = std::move(handler);
        auto early = std::move(early_);
        early_.clear();
        for (const auto& frame : early) handler_(frame);
    }

    bool Connected() const override { return connected_; }

    void Disconnect() override {
        if (worker_->stopped || !connected_) return;
        connected_ = false;
        worker_->CloseBegun();
        asio::post(worker_->ioc, [self = shared_from_this()] {
            self->closing_ = true;
            self->Pump();
        });
    }

private:
    // Io thread: one writer at a time, then the close once everything queued before it went out.
    void Pump() {
        if (writing_) return;
        writing_ = true;
        asio::co_spawn(worker_->ioc, WriteLoop(shared_from_this()), asio::detached);
    }

    static awaitable<void> WriteLoop(std::shared_ptr<BeastRoomSocket> self) {
        try {
            while (!self->outbox_.empty()) {
                std::string frame = std::move(self->outbox_.front());
                self->outbox_.pop_front();
                co_await self->ws_.async_write(asio::buffer(frame), use_awaitable);
            }
            if (self->closing_ && !self->closed_) {
                self->closed_ = true;
                self->pingTimer_.cancel();
                co_await self->ws_.async_close(websocket::close_code::normal, use_awaitable);
            }
        } catch (const std::exception&) {
            beast::get_lowest_layer(self->ws_).close();
        }
        self->writing_ = false;
        if (!self->outbox_.empty() || (self->closing_ && !self->closed_)) {
            self->Pump();
            co_return;
        }
        if (self->closing_ && !self->closeCounted_) {
            self->closeCounted_ = true;
            self->worker_->CloseEnded();
        }
    }

    static awaitable<void> ReadLoop(std::shared_ptr<BeastRoomSocket> self) {
        try {
            for (;;) {
                beast::flat_buffer buffer;
                co_await self->ws_.async_read(buffer, use_awaitable);
                self->lastHeard_ = std::chrono::steady_clock::now();
                self->worker_->ToMain(
                    [self, frame = beast::buffers_to_string(buffer.data())] { self->Deliver(frame); });
            }
        } catch (const boost::system::system_error& e) {
            if (std::string why = EndReason(e, self->worker_->options.maxFrameBytes); !why.empty())
                self->worker_->ToMain([why] { Log::Warning("Room connection ended: " + why); });
        } catch (const std::exception&) {
        }
        self->closed_ = true;
        self->pingTimer_.cancel();
        self->worker_->ToMain([self] { self->connected_ = false; });
    }

    // Keeps the connection alive for the server (which drops a member after two silent intervals of
    // its own) and watches the server for us: with nothing heard for the idle time-out the host is
    // gone, whatever TCP thinks, and the connection ends so that the game can come back. Our own
    // timer, unlike the stream's, ends at once when the transport closes.
    static awaitable<void> PingLoop(std::shared_ptr<BeastRoomSocket> self) {
        const TransportOptions& options = self->worker_->options;
        self->worker_->timers.insert(&self->pingTimer_);
        try {
            while (!self->closed_) {
                self->pingTimer_.expires_after(Seconds(options.pingIntervalSeconds));
                co_await self->pingTimer_.async_wait(use_awaitable);
                if (self->closed_) break;
                if (std::chrono::steady_clock::now() - self->lastHeard_ >=
                    Seconds(options.idleTimeoutSeconds)) {
                    self->worker_->ToMain([seconds = options.idleTimeoutSeconds] {
                        Log::Warning("Room connection ended: nothing heard from the server for " +
                                     std::to_string(int(seconds)) + " s");
                    });
                    beast::get_lowest_layer(self->ws_).close();
                    break;
                }
                // Not awaited: a ping stuck behind a full send buffer must not stop the watch.
                if (!self->pinging_) {
                    self->pinging_ = true;
                    self->ws_.async_ping({}, [self](const beast::error_code&) { self->pinging_ = false; });
                }
            }
        } catch (const std::exception&) {
        }
        self->worker_->timers.erase(&self->pingTimer_);
    }

    void Deliver(const std::string& frame) {
        if (handler_)
            handler_(frame);
        else
            early_.push_back(frame);
    }

    explicit BeastRoomSocket(std::shared_ptr<BackendWorker> worker)
        : worker_(std::move(worker)), ws_(worker_->ioc, worker_->tls.get()) {}

    std::shared_ptr<BackendWorker> worker_;
    websocket::stream<ServerStream> ws_;
    std::optional<BackendWorker::StreamGuard> registered_;
    asio::steady_timer pingTimer_{worker_->ioc};
    // Io thread.
    std::deque<std::string> outbox_;
    bool writing_ = false, closing_ = false, closed_ = false, pinging_ = false, closeCounted_ = false;
    std::chrono::steady_clock::time_point lastHeard_;
    // Main thread.
    std::atomic<bool> connected_{false};
    FrameHandler handler_;
    std::vector<std::string> early_;  // arrived before a handler was set
};

class BeastTransport final : public BackendTransport {
public:
    BeastTransport(const std::string& serverUrl, MainThreadQueue& mainThread, const TransportOptions& options)
        : worker_(std::make_shared<BackendWorker>(ParseServerAddress(serverUrl), mainThread, options)) {}

    ~BeastTransport() override {
        *worker_->alive = false;
        worker_->Stop();
    }

    void Post(const std::string& target, std::string body, const std::string& token, Answered done) override {
        auto worker = worker_;
        worker->mainThread.BeginJob();
        asio::co_spawn(
            worker->ioc,
            [worker, target, body = std::move(body), token,
             done = std::move(done)]() mutable -> awaitable<void> {
                unsigned status = 0;
                std::string answer;
                std::optional<BackendError> error;
                try {
                    std::tie(status, answer) =
                        co_await worker->Request(http::verb::post, target, body, token);
                } catch (const std::exception& e) {
                    error = Unreachable("POST " + target, e);
                }
                worker->ToMain([status, answer = std::move(answer), error, done = std::move(done)]() mutable {
                    done(status, std::move(answer), error);
                });
                worker->mainThread.EndJob();
            },
            asio::detached);
    }

    void Open(const std::string& target, Opened done) override {
        auto worker = worker_;
        worker->mainThread.BeginJob();
        asio::co_spawn(
            worker->ioc,
            [worker, target, done = std::move(done)]() mutable -> awaitable<void> {
                std::optional<BackendError> error;
                auto socket = BeastRoomSocket::Make(worker);
                try {
                    co_await socket->Open(target);
                } catch (const std::exception& e) {
                    socket.reset();
                    error = Unreachable("GET " + target.substr(0, target.find('?')), e);
                }
                worker->ToMain([socket, error, done = std::move(done)] { done(socket, error); });
                worker->mainThread.EndJob();
            },
            asio::detached);
    }

private:
    std::shared_ptr<BackendWorker> worker_;
};

}  // namespace

std::unique_ptr<BackendTransport> MakeBackendTransport(const std::string& serverUrl,
                                                       MainThreadQueue& mainThread,
                                                       const TransportOptions& options) {
    return std::make_unique<BeastTransport>(serverUrl, mainThread, options);
}

}  // namespace engine
