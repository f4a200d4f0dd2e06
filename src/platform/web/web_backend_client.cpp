// The backend client of a page: the HTTP calls through the browser's fetch, the room connection over
// the browser's WebSocket. No thread: the browser's event loop runs both, and every answer and room
// message is still handed to the main thread's queue, so callers see what the desktop client gives.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/net/backend_client.h"
#include "platform/net/room_message_json.h"
#include "platform/net/server_address.h"
#include "platform/web/browser_socket.h"
#include "platform/web/browser_timer.h"
#include "platform/web/fetch_request.h"

namespace engine {

using nlohmann::json;

// What calls and room connections share with the client. They hold it by shared pointer, so it can
// outlive the BackendClient that made it; the alive flag then keeps late results from reaching
// that client.
class BackendWorker {
public:
    BackendWorker(const std::string& serverUrl, MainThreadQueue& queue, BackendOptions options)
        : mainThread(queue), options(std::move(options)) {
        const ServerAddress address = ParseServerAddress(serverUrl);
        const std::string hostPort = address.host + ":" + address.port;
        httpBase = (address.tls ? "https://" : "http://") + hostPort;
        // A page on https may only open wss://.
        wsBase = (address.tls ? "wss://" : "ws://") + hostPort;
    }

    // Runs `fn` on the main thread unless the client has gone by then.
    void ToMain(std::function<void()> fn) {
        // The flag is captured by itself instead of through the worker, so the check still works
        // if the worker is gone when the queue runs the function.
        mainThread.Post([alive = alive, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }

    // Used by calls in flight even after the client is destroyed, so the queue must outlive them
    // too.
    MainThreadQueue& mainThread;
    BackendOptions options;
    std::string httpBase, wsBase;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace {

// Fields read without throwing: a page has no exceptions to catch, so an answer of the wrong shape must
// not abort the game.
std::string Text(const json& doc, const char* key) {
    // On a value that is no object, such as a failed parse, find gives end(), so the result is
    // empty as for a missing or non-string field.
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing field, a text such as "4" or a fraction such as 2.5 gives 0.
int Number(const json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_number_integer() ? it->get<int>() : 0;
}

json ToJson(const BackendMap& map) {
    // Starts as an object so that an empty map is sent as {} and not as null.
    json object = json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object;
}

// Builds the error for a call that got no usable answer. The server's own "error" text wins: a 404
// with {"error":"No such room"} shows that sentence, while a 503 with an HTML page shows "The
// server answered 503". It also serves for a 200 of the wrong shape.
BackendError Failure(const std::string& call, long status, const std::string& body) {
    if (status == 0) return {"Cannot reach the server", call + ": no answer"};
    json doc = json::parse(body, nullptr, false);
    std::string text = doc.is_object() ? Text(doc, "error") : "";
    if (text.empty()) text = "The server answered " + std::to_string(status);
    return {text, call + ": HTTP " + std::to_string(status) + ": " + text, unsigned(status)};
}

// One POST; `done` gets, on the main thread, no error and the answer for a 200.
void PostCall(const std::shared_ptr<BackendWorker>& worker, const std::string& target, std::string body,
              const std::string& token, std::function<void(std::optional<BackendError>, json)> done) {
    FetchRequest request;
    request.method = "POST";
    request.url = worker->httpBase + target;
    request.headers = {{"Content-Type", "application/json"}};
    if (!token.empty()) request.headers.push_back({"Authorization", "Bearer " + token});
    request.body = std::move(body);
    // The fetch takes a single limit for the whole exchange, so the two time-outs are added: 5 and
    // 10 seconds give 15.
    request.timeoutSeconds = worker->options.connectTimeoutSeconds + worker->options.requestTimeoutSeconds;
    // The job lasts until the answer has been posted: EndJob comes after ToMain, so there is no
    // gap between the two.
    worker->mainThread.BeginJob();
    StartFetch(request,
               [worker, call = "POST " + target, done = std::move(done)](long status, std::string answer) {
                   json doc = json::parse(answer, nullptr, false);
                   std::optional<BackendError> error;
                   // A 200 whose body is not a JSON object is an error too, so callers that get no
                   // error can rely on doc being an object.
                   if (status != 200 || !doc.is_object()) error = Failure(call, status, answer);
                   worker->ToMain([error, doc = std::move(doc), done] { done(error, doc); });
                   worker->mainThread.EndJob();
               });
}

// The room connection on a browser WebSocket. Sends go out in order and the browser still sends the
// last one before the close. The browser hides the server's pings, so silence says something only
// while the game draws its cards: between "GameStart" and "DeckReveal" nothing heard for the idle
// time-out (or three draw intervals, when those are longer) ends the connection, and the game comes
// back as after any other drop. A quiet waiting room is just quiet.
class WebRoomConnection : public RoomConnection, public std::enable_shared_from_this<WebRoomConnection> {
public:
    explicit WebRoomConnection(std::shared_ptr<BackendWorker> worker) : worker_(std::move(worker)) {}
    ~WebRoomConnection() override {
        if (socket_) socket_->Forget();
    }

    // `opened` hears, on the main thread, whether the handshake succeeded.
    void Open(const std::string& seat, std::optional<size_t> have,
              std::function<void(std::optional<BackendError>)> opened) {
        std::string target = "/rooms/connect?seat=" + seat;
        if (have) target += "&have=" + std::to_string(*have);
        const std::string call = "GET /rooms/connect";
        opened_ = std::move(opened);
        // The connection owns the socket, and the socket owns these handlers and holds itself
        // until it closes. Strong pointers here would keep a dropped connection alive, and its
        // destructor would not get to call Forget.
        std::weak_ptr<WebRoomConnection> weak = shared_from_this();
        socket_ = BrowserSocket::Open(worker_->wsBase + target,
                                      {[weak] {
                                           if (auto self = weak.lock()) self->Opened();
                                       },
                                       [weak](std::string text) {
                                           if (auto self = weak.lock()) self->Received(std::move(text));
                                       },
                                       [weak, call](unsigned short code, std::string reason) {
                                           if (auto self = weak.lock()) self->Closed(call, code, reason);
                                       }});
        // Fail posts the error, so the caller hears it after Open has returned, as with any later
        // failure.
        if (!socket_) return Fail({"Cannot reach the server", call + ": the browser refused the address"});
        RunLater(worker_->options.requestTimeoutSeconds, [weak, call] {
            auto self = weak.lock();
            // opened_ is emptied by both Opened and Fail, so finding it still set means the
            // handshake is undecided. Forget comes first so that the socket's late close event
            // cannot reach Closed.
            if (!self || !self->opened_) return;
            self->socket_->Forget();
            self->Fail({"Cannot reach the server", call + ": no answer to the handshake"});
        });
    }

    void Send(const RoomMessage& message) override {
        // Before the handshake has ended and after the connection is over, messages are dropped
        // without a word. Bytes that are not valid UTF-8 are replaced, because dump would
        // otherwise throw.
        if (connected_)
            socket_->Send(RoomMessageToJson(message).dump(-1, ' ', false, json::error_handler_t::replace));
    }

    void OnMessage(MessageHandler handler) override {
        handler_ = std::move(handler);
        // Moved out before the replay, so the loop does not walk a list that Deliver may add to.
        // Messages that came early reach the handler here, in order, before OnMessage returns.
        auto early = std::move(early_);
        early_.clear();
        for (const auto& message : early) handler_(message);
    }

    bool Connected() const override { return connected_; }

    // Takes effect at once for Connected and Send, without waiting for the server's close. It acts
    // only on an open connection; a handshake under way is ended by its own time-out or by the
    // destructor.
    void Disconnect() override {
        if (!connected_) return;
        connected_ = false;
        socket_->Close();
    }

private:
    // Reports a failed handshake once: opened_ is taken out first, so a second call finds nothing
    // to run.
    void Fail(BackendError error) {
        auto opened = std::move(opened_);
        opened_ = nullptr;
        if (opened) worker_->ToMain([opened, error] { opened(error); });
    }

    // connected_ turns true right away, on the event loop, while the caller's callback waits for
    // the queue. Watch starts its timer chain here, once for each connection.
    void Opened() {
        connected_ = true;
        lastHeard_ = Now();
        auto opened = std::move(opened_);
        opened_ = nullptr;
        if (opened) worker_->ToMain([opened] { opened(std::nullopt); });
        Watch();
    }

    void Received(std::string text) {
        // Counts before the text is checked, so even a frame that cannot be read proves that the
        // server is there.
        lastHeard_ = Now();
        if (text.size() > worker_->options.maxFrameBytes) {
            worker_->ToMain([limit = worker_->options.maxFrameBytes] {
                Log::Warning("Room connection ended: a frame of more than " + std::to_string(limit) +
                             " bytes");
            });
            // connected_ stays true until the close event has come back through Closed.
            socket_->Close(1009);
            return;
        }
        // A text that is not JSON reaches the converter as a discarded value, since this parse
        // does not throw.
        RoomMessage message = RoomMessageFromJson(json::parse(text, nullptr, false));
        if (message.type == "GameStart") {
            // The interval is looked for in three places. A third argument of 2500 is milliseconds
            // and gives 2.5 s; failing that, a second argument of 4 is seconds and gives 4 s. With
            // neither, the idle time-out stands in, and the limit in Watch becomes three times
            // that time-out.
            drawSeconds_ = worker_->options.idleTimeoutSeconds;
            const auto& args = message.args;
            if (args.size() > 2 && std::holds_alternative<int32_t>(args[2]))
                drawSeconds_ = std::get<int32_t>(args[2]) / 1000.0;
            else if (args.size() > 1 && std::holds_alternative<int32_t>(args[1]))
                drawSeconds_ = std::get<int32_t>(args[1]);
            drawing_ = true;
        } else if (message.type == "DeckReveal") {
            drawing_ = false;
        }
        // Holds the connection strongly, so a message already received is still delivered if the
        // last outside pointer goes first. The drawing state above changes on arrival, the handler
        // runs later.
        worker_->ToMain(
            [self = shared_from_this(), message = std::move(message)] { self->Deliver(message); });
    }

    void Closed(const std::string& call, unsigned short code, const std::string& reason) {
        // Still set means the connection closed before the handshake succeeded: the caller gets an
        // error, and connected_ was never true.
        if (opened_)
            return Fail({"Cannot reach the server",
                         call + ": the connection closed (" + std::to_string(code) + " " + reason + ")"});
        // Only these codes leave a warning; a normal 1000 or a broken connection's 1006 ends
        // quietly.
        if (code == 1008 || code == 1009 || code == 1002 || code == 1003 || code == 1007)
            worker_->ToMain([code, reason] {
                Log::Warning("Room connection ended: closed by the server (" + std::to_string(code) + " " +
                             reason + ")");
            });
        // Posted after the messages that came before the close, instead of being set at once.
        worker_->ToMain([self = shared_from_this()] { self->connected_ = false; });
    }

    // Looks at the silence every ping interval while the connection is open.
    void Watch() {
        std::weak_ptr<WebRoomConnection> weak = shared_from_this();
        // Each run sets the next timer, so the chain ends by itself when the connection is gone or
        // no longer open.
        RunLater(worker_->options.pingIntervalSeconds, [weak] {
            auto self = weak.lock();
            if (!self || !self->connected_) return;
            // With an idle time-out of 30 s, a draw interval of 4 s leaves the limit at 30, and
            // one of 15 s raises it to 45. The silence is noticed at the next look, so up to one
            // ping interval late.
            const double limit = std::max(self->worker_->options.idleTimeoutSeconds, 3 * self->drawSeconds_);
            if (self->drawing_ && Now() - self->lastHeard_ >= limit) {
                self->worker_->ToMain([limit] {
                    Log::Warning("Room connection ended: nothing heard from the server for " +
                                 std::to_string(int(limit)) + " s");
                });
                // Cleared before the close, as a silent server may take long to answer it; Send
                // stops at once.
                self->connected_ = false;
                self->socket_->Close();
                return;
            }
            self->Watch();
        });
    }

    static double Now() { return emscripten_get_now() / 1000; }

    void Deliver(const RoomMessage& message) {
        if (handler_)
            handler_(message);
        else
            early_.push_back(message);
    }

    std::shared_ptr<BackendWorker> worker_;
    std::shared_ptr<BrowserSocket> socket_;
    std::function<void(std::optional<BackendError>)> opened_;  // until the handshake ends
    bool connected_ = false;
    // True from "GameStart" to "DeckReveal", the only time silence counts against the connection.
    bool drawing_ = false;
    double drawSeconds_ = 0;
    // In seconds on the clock of Now, the same one Watch compares with.
    double lastHeard_ = 0;
    MessageHandler handler_;
    std::vector<RoomMessage> early_;  // arrived before a handler was set
};

}  // namespace

// sessionChanged is copied in the initializer list because the body then moves the options into
// the worker.
BackendClient::BackendClient(std::string serverUrl, MainThreadQueue& mainThread, BackendOptions options)
    : sessionChanged_(options.sessionChanged) {
    worker_ = std::make_shared<BackendWorker>(serverUrl, mainThread, std::move(options));
}

// Calls in flight keep the worker, not the client. Clearing the flag makes ToMain drop their
// results, whose functions hold a plain pointer to this client.
BackendClient::~BackendClient() {
    *worker_->alive = false;
}

void BackendClient::SignIn(const std::string& gameId, const std::string& connectionKind,
                           const BackendMap& authentication, Done done) {
    std::string body =
        json{{"gameId", gameId}, {"connection", connectionKind}, {"authentication", ToJson(authentication)}}
            .dump();
    PostCall(worker_, "/auth", std::move(body), "",
             [this, credentials = Credentials{gameId, connectionKind, authentication},
              done = std::move(done)](std::optional<BackendError> error, json doc) {
                 auto text = [&doc](const char* key) { return Text(doc, key); };
                 if (!error && text("sessionToken").empty())
                     error = BackendError{"The server answered without a session",
                                          "POST /auth: no sessionToken", 200};
                 // The credentials are kept only after a success, for RenewOn. SetSession comes
                 // last, so a sessionChanged callback already sees the new user.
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
                 // Without this a later renewal would sign in with the old password. The stored
                 // authentication is replaced as a whole, not merged.
                 if (!error && renewal_)
                     renewal_->authentication = {{"username", userName_}, {"password", password}};
                 done(error);
             });
}

void BackendClient::SignOut(Done done) {
    // Copied first, since SetSession empties the member and the logout call still has to carry the
    // token. The local session ends at once, whatever the server answers, and with renewal_ gone a
    // 401 cannot sign the player in again.
    std::string token = sessionToken_;
    renewal_.reset();
    userId_.clear();
    SetSession("");
    PostCall(worker_, "/auth/logout", "{}", token,
             [done = std::move(done)](std::optional<BackendError> error, json) { done(error); });
}

void BackendClient::SetSession(std::string token) {
    sessionToken_ = std::move(token);
    if (sessionChanged_) sessionChanged_(sessionToken_);
}

// Signs in again after a 401 and reports through `then`. True means the result will come that way,
// so the caller must not answer its own callback; false means the caller reports the error itself.
// `retried` stops a loop: a second 401, after the renewed session, is passed on.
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

// Joins in two steps: the POST earns a seat, then a WebSocket is opened with that seat. Both steps
// end in finish, which either renews the session and runs the whole call again or reports to
// `done`.
void BackendClient::RoomCall(const std::string& target, std::string body, RoomDone done,
                             std::optional<size_t> have, bool retried) {
    auto worker = worker_;
    auto finish = [this, target, body, done, have, retried](std::shared_ptr<RoomConnection> connection,
                                                            std::optional<BackendError> error) {
        auto again = [this, target, body, done, error, have](bool renewed) {
            // The same body goes out again, but PostCall is given the new sessionToken_, as it is
            // read at the time of the call. If the renewal fails, `done` gets the first error, not
            // that of the sign-in.
            if (renewed) return RoomCall(target, body, done, have, true);
            done(nullptr, error);
        };
        if (!RenewOn(error, retried, again)) done(connection, error);
    };
    PostCall(worker, target, body, sessionToken_,
             [worker, target, have, finish](std::optional<BackendError> error, json doc) {
                 const std::string seat = error ? "" : Text(doc, "seat");
                 // A 200 without a seat cannot be connected, so it is turned into an error.
                 if (!error && seat.empty()) error = Failure("POST " + target, 200, doc.dump());
                 if (error) return finish(nullptr, error);
                 auto connection = std::make_shared<WebRoomConnection>(worker);
                 // The socket and timer callbacks hold the connection weakly, so this capture is
                 // what keeps it alive during the handshake. It sits in the connection's own
                 // opened_, and the cycle ends when that is emptied on success or failure.
                 connection->Open(seat, have, [connection, finish](std::optional<BackendError> failed) {
                     finish(failed ? nullptr : connection, failed);
                 });
             });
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

// Works like RoomCall with one step: a 401 leads to one renewal and one repeat with `retried` set.
void BackendClient::List(std::string body, ListDone done, bool retried) {
    PostCall(worker_, "/rooms/list", body, sessionToken_,
             [this, body, done, retried](std::optional<BackendError> error, json doc) {
                 std::vector<RoomDescription> rooms;
                 // An empty array is a valid answer with no rooms, while a missing or differently
                 // typed "rooms" is an error. Entries that are not objects are skipped, and absent
                 // player counts become 0.
                 if (!error && doc.contains("rooms") && doc["rooms"].is_array()) {
                     for (const auto& room : doc["rooms"])
                         if (room.is_object())
                             rooms.push_back({Text(room, "roomId"), Number(room, "maxPlayers"),
                                              Number(room, "currentPlayers")});
                 } else if (!error) {
                     error = Failure("POST /rooms/list", 200, doc.dump());
                 }
                 auto again = [this, body, done, error](bool renewed) {
                     if (renewed) return List(body, done, true);
                     done({}, error);
                 };
                 if (!RenewOn(error, retried, again)) done(rooms, error);
             });
}

}  // namespace engine
