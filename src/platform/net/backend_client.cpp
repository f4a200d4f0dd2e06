// The one translation unit with Beast in the app: HTTP calls and the room WebSocket, run as coroutines
// on the worker's io_context.
#include "platform/net/backend_client.h"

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
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/net/room_message_json.h"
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
using nlohmann::json;

namespace {

// Asio's timers take whole clock ticks, so the cast drops what is finer than one: with nanosecond
// ticks, 2.5 becomes 2,500,000,000.
std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

json ToJson(const BackendMap& map) {
    // Starting from an explicit object makes an empty map `{}`; a default json would be sent as
    // `null`. A repeated key keeps its last value.
    json object = json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object;
}

std::string Encode(const RoomMessage& message) {
    return RoomMessageToJson(message).dump();
}

// A frame that isn't a room message becomes one without a type, which every reader skips.
RoomMessage Decode(const std::string& frame) {
    return RoomMessageFromJson(json::parse(frame, nullptr, false));
}

}  // namespace

// The io_context and its thread, shared by the client and its connections so that sockets never
// outlive it. Every stream registers itself, so that closing the client can end them all at once.
class BackendWorker : public std::enable_shared_from_this<BackendWorker> {
public:
    BackendWorker(ServerAddress address, MainThreadQueue& queue, BackendOptions options)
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

    // Runs `fn` on the main thread unless the client has gone by then.
    void ToMain(std::function<void()> fn) {
        // The closure shares ownership of the flag, so it can still be read after the worker is
        // gone. The destructor clears it on the same thread that runs the closure, so the client
        // can't vanish between the check and the call.
        mainThread.Post([alive = alive, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }

    // Keeps a stream in `streams` for the guard's own lifetime. The set holds bare pointers, so a
    // guard has to be declared after its stream and thus go first.
    struct StreamGuard {
        BackendWorker& worker;
        beast::tcp_stream* stream;
        StreamGuard(BackendWorker& w, beast::tcp_stream* s) : worker(w), stream(s) {
            worker.streams.insert(s);
        }
        ~StreamGuard() { worker.streams.erase(stream); }
    };

    awaitable<void> Connect(ServerStream& stream) {
        if (!tlsError.empty()) throw CertificateError(tlsError);
        tcp::resolver resolver(ioc);
        auto endpoints = co_await resolver.async_resolve(host, port, use_awaitable);
        stream.tcp().expires_after(Seconds(options.connectTimeoutSeconds));
        co_await stream.tcp().async_connect(endpoints, use_awaitable);
        co_await stream.Handshake(host);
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
    BackendOptions options;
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

BackendError Failure(const std::string& call, unsigned status, const std::string& body) {
    json doc = json::parse(body, nullptr, false);
    std::string text = doc.is_object() && doc.contains("error") && doc["error"].is_string()
                           ? doc["error"].get<std::string>()
                           : "The server answered " + std::to_string(status);
    return {text, call + ": HTTP " + std::to_string(status) + ": " + text, status};
}

// An answer that came but can't be read (not HTTP, over the body limit, JSON of the wrong shape) is not
// a server out of reach: the player is told which it was.
bool Unreadable(const std::exception& error) {
    if (dynamic_cast<const json::exception*>(&error)) return true;
    const auto* system = dynamic_cast<const boost::system::system_error*>(&error);
    return system && system->code().category() == http::make_error_code(http::error::bad_version).category();
}

BackendError Unreachable(const std::string& call, const std::exception& error) {
    if (dynamic_cast<const CertificateError*>(&error)) return {error.what(), call + ": " + error.what()};
    if (Unreadable(error))
        return {"The server's answer could not be read", call + ": malformed answer: " + error.what()};
    return {"Cannot reach the server", call + ": " + error.what()};
}

// One POST on the worker; `done` gets, on the main thread, no error and the answer for a 200.
void PostCall(const std::shared_ptr<BackendWorker>& worker, std::string target, std::string body,
              std::string token, std::function<void(std::optional<BackendError>, json)> done) {
    worker->mainThread.BeginJob();
    asio::co_spawn(
        worker->ioc,
        [worker, target = std::move(target), body = std::move(body), token = std::move(token),
         done = std::move(done)]() mutable -> awaitable<void> {
            std::optional<BackendError> error;
            json doc;
            const std::string call = "POST " + target;
            try {
                auto [status, answer] = co_await worker->Request(http::verb::post, target, body, token);
                doc = json::parse(answer, nullptr, false);
                if (status != 200 || !doc.is_object()) error = Failure(call, status, answer);
            } catch (const std::exception& e) {
                error = Unreachable(call, e);
            }
            worker->ToMain([error, doc = std::move(doc), done = std::move(done)] { done(error, doc); });
            worker->mainThread.EndJob();
        },
        asio::detached);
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

class BeastRoomConnection : public RoomConnection, public std::enable_shared_from_this<BeastRoomConnection> {
public:
    // The last holder is often the main thread (the app dropping its connection), but the stream, its
    // entry in the worker's stream set and the ping timer belong to the io thread: the connection is
    // destroyed there, or at once when that thread has ended.
    static std::shared_ptr<BeastRoomConnection> Make(std::shared_ptr<BackendWorker> worker) {
        auto* connection = new BeastRoomConnection(worker);
        return std::shared_ptr<BeastRoomConnection>(connection, [worker](BeastRoomConnection* c) {
            if (worker->ioc.get_executor().running_in_this_thread() || worker->stopped)
                delete c;
            else
                asio::post(worker->ioc, [c] { delete c; });
        });
    }

    awaitable<void> Open(const std::string& seat, std::optional<size_t> have) {
        auto& stream = ws_.next_layer();
        registered_.emplace(*worker_, &stream.tcp());
        co_await worker_->Connect(stream);
        stream.tcp().expires_after(Seconds(worker_->options.requestTimeoutSeconds));
        ws_.text(true);
        ws_.read_message_max(worker_->options.maxFrameBytes);
        std::string target = "/rooms/connect?seat=" + seat;
        if (have) target += "&have=" + std::to_string(*have);
        co_await ws_.async_handshake(worker_->host + ":" + worker_->port, target, use_awaitable);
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

    void Send(const RoomMessage& message) override {
        // After Stop nothing runs ioc. A handler posted then would stay queued in it, holding the
        // connection, which holds the worker that owns ioc, and none of them would be freed.
        if (worker_->stopped || !connected_) return;
        // Encoded now, so the caller's message needn't outlive the call.
        asio::post(worker_->ioc, [self = shared_from_this(), frame = Encode(message)]() mutable {
            self->outbox_.push_back(std::move(frame));
            self->Pump();
        });
    }

    void OnMessage(MessageHandler handler) override {
        handler_ = std::move(handler);
        // Messages held back so far are replayed inside this call. Later ones also need the main
        // thread, so they can't overtake them.
        auto early = std::move(early_);
        early_.clear();
        for (const auto& message : early) handler_(message);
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

    static awaitable<void> WriteLoop(std::shared_ptr<BeastRoomConnection> self) {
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

    static awaitable<void> ReadLoop(std::shared_ptr<BeastRoomConnection> self) {
        try {
            for (;;) {
                beast::flat_buffer buffer;
                co_await self->ws_.async_read(buffer, use_awaitable);
                self->lastHeard_ = std::chrono::steady_clock::now();
                self->worker_->ToMain([self, message = Decode(beast::buffers_to_string(buffer.data()))] {
                    self->Deliver(message);
                });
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
    // timer, unlike the stream's, ends at once when the client closes.
    static awaitable<void> PingLoop(std::shared_ptr<BeastRoomConnection> self) {
        const BackendOptions& options = self->worker_->options;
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

    // The read loop starts before RoomCall posts its callback, so a message can get here before
    // the caller has a connection to set a handler on.
    void Deliver(const RoomMessage& message) {
        if (handler_)
            handler_(message);
        else
            early_.push_back(message);
    }

    explicit BeastRoomConnection(std::shared_ptr<BackendWorker> worker)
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
    MessageHandler handler_;
    std::vector<RoomMessage> early_;  // arrived before a handler was set
};

}  // namespace

BackendClient::BackendClient(std::string serverUrl, MainThreadQueue& mainThread, BackendOptions options)
    : sessionChanged_(options.sessionChanged) {
    worker_ = std::make_shared<BackendWorker>(ParseServerAddress(std::move(serverUrl)), mainThread,
                                              std::move(options));
}

// The flag goes first, so that answers posted by coroutines while Stop ends them are dropped
// rather than run on a destroyed client.
BackendClient::~BackendClient() {
    *worker_->alive = false;
    worker_->Stop();
}

void BackendClient::SignIn(const std::string& gameId, const std::string& connectionKind,
                           const BackendMap& authentication, Done done) {
    std::string body =
        json{{"gameId", gameId}, {"connection", connectionKind}, {"authentication", ToJson(authentication)}}
            .dump();
    PostCall(worker_, "/auth", std::move(body), "",
             [this, credentials = Credentials{gameId, connectionKind, authentication},
              done = std::move(done)](std::optional<BackendError> error, json doc) {
                 // Read here, on the main thread: a field of the wrong kind must not throw out of the frame.
                 auto text = [&doc](const char* key) {
                     auto it = doc.find(key);
                     return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
                 };
                 if (!error && doc.contains("sessionToken") && !doc["sessionToken"].is_string())
                     error = BackendError{"The server's answer could not be read",
                                          "POST /auth: malformed answer: sessionToken is not a text", 200};
                 if (!error && text("sessionToken").empty())
                     error = BackendError{"The server answered without a session",
                                          "POST /auth: no sessionToken", 200};
                 if (!error) {
                     userId_ = text("userId");
                     userName_ = text("username");
                     renewal_ = credentials;
                     SetSession(text("sessionToken"));
                 }
                 done(error);
             });
}

void BackendClient::ChangePassword(const std::string& password, Done done) {
    PostCall(worker_, "/auth/password", json{{"password", password}}.dump(), sessionToken_,
             [this, password, done = std::move(done)](std::optional<BackendError> error, json) {
                 if (!error && renewal_)
                     renewal_->authentication = {{"username", userName_}, {"password", password}};
                 done(error);
             });
}

void BackendClient::SignOut(Done done) {
    std::string token = sessionToken_;
    // Forgotten here at once: whatever the server says, this session is not used again.
    renewal_.reset();
    userId_.clear();
    SetSession("");
    PostCall(worker_, "/auth/logout", "{}", std::move(token),
             [done = std::move(done)](std::optional<BackendError> error, json) { done(error); });
}

void BackendClient::SetSession(std::string token) {
    sessionToken_ = std::move(token);
    if (sessionChanged_) sessionChanged_(sessionToken_);
}

bool BackendClient::RenewOn(const std::optional<BackendError>& error, bool retried,
                            std::function<void(bool renewed)> then) {
    if (retried || !error || error->status != 401 || !renewal_) return false;
    Credentials credentials = *renewal_;
    SignIn(credentials.gameId, credentials.connectionKind, credentials.authentication,
           [then = std::move(then)](std::optional<BackendError> failed) { then(!failed); });
    return true;
}

void BackendClient::CreateOrJoinRoom(const std::string& roomId, const std::string& roomType, bool visible,
                                     const BackendMap& roomData, const BackendMap& joinData, RoomDone done) {
    RoomCall("/rooms/create-or-join",
             json{{"roomId", roomId},
                  {"roomType", roomType},
                  {"visible", visible},
                  {"roomData", ToJson(roomData)},
                  {"joinData", ToJson(joinData)}}
                 .dump(),
             std::move(done), std::nullopt);
}

void BackendClient::JoinRoom(const std::string& roomId, const BackendMap& joinData, RoomDone done) {
    JoinRoom(roomId, joinData, std::nullopt, std::move(done));
}

void BackendClient::JoinRoom(const std::string& roomId, const BackendMap& joinData,
                             std::optional<size_t> have, RoomDone done) {
    RoomCall("/rooms/join", json{{"roomId", roomId}, {"joinData", ToJson(joinData)}}.dump(), std::move(done),
             have);
}

void BackendClient::RoomCall(const std::string& target, std::string body, RoomDone done,
                             std::optional<size_t> have, bool retried) {
    auto worker = worker_;
    worker->mainThread.BeginJob();
    asio::co_spawn(
        worker->ioc,
        [this, worker, target, token = sessionToken_, body = std::move(body), done = std::move(done), have,
         retried]() mutable -> awaitable<void> {
            std::optional<BackendError> error;
            std::shared_ptr<BeastRoomConnection> connection;
            const std::string call = "POST " + target;
            try {
                auto [status, answer] = co_await worker->Request(http::verb::post, target, body, token);
                json doc = json::parse(answer, nullptr, false);
                if (status == 200 && doc.is_object() && doc.value("seat", "") != "") {
                    connection = BeastRoomConnection::Make(worker);
                    co_await connection->Open(doc.value("seat", ""), have);
                } else {
                    error = Failure(call, status, answer);
                }
            } catch (const std::exception& e) {
                connection.reset();
                error = Unreachable(call, e);
            }
            worker->ToMain([this, connection, error, target, body = std::move(body), done = std::move(done),
                            have, retried]() mutable {
                auto again = [this, target, body, done, error, have](bool renewed) {
                    if (renewed) return RoomCall(target, body, done, have, true);
                    done(nullptr, error);
                };
                if (!RenewOn(error, retried, again)) done(connection, error);
            });
            worker->mainThread.EndJob();
        },
        asio::detached);
}

void BackendClient::ListRooms(const std::string& roomType, const BackendMap& criteria, int limit, int offset,
                              ListDone done) {
    std::string body = json{
        {"roomType", roomType},
        {"criteria", ToJson(criteria)},
        {"limit", limit},
        {"offset", offset}}.dump();
    List(std::move(body), std::move(done), false);
}

void BackendClient::List(std::string body, ListDone done, bool retried) {
    auto worker = worker_;
    worker->mainThread.BeginJob();
    asio::co_spawn(
        worker->ioc,
        [this, worker, token = sessionToken_, body = std::move(body), done = std::move(done),
         retried]() mutable -> awaitable<void> {
            std::optional<BackendError> error;
            std::vector<RoomDescription> rooms;
            try {
                auto [status, answer] =
                    co_await worker->Request(http::verb::post, "/rooms/list", body, token);
                json doc = json::parse(answer, nullptr, false);
                if (status == 200 && doc.is_object() && doc.contains("rooms") && doc["rooms"].is_array()) {
                    for (const auto& room : doc["rooms"])
                        if (room.is_object())
                            rooms.push_back({room.value("roomId", ""), room.value("maxPlayers", 0),
                                             room.value("currentPlayers", 0)});
                } else {
                    error = Failure("POST /rooms/list", status, answer);
                }
            } catch (const std::exception& e) {
                error = Unreachable("POST /rooms/list", e);
            }
            worker->ToMain([this, rooms, error, body = std::move(body), done = std::move(done), retried] {
                auto again = [this, body, done, error](bool renewed) {
                    if (renewed) return List(body, done, true);
                    done({}, error);
                };
                if (!RenewOn(error, retried, again)) done(rooms, error);
            });
            worker->mainThread.EndJob();
        },
        asio::detached);
}

}  // namespace engine
