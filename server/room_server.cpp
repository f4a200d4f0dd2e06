#include "room_server.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "advert_catalog.h"
#include "cluster_edge.h"
#include "http_target.h"
#include "node_forwarder.h"
#include "push_relay.h"
#include "push_session.h"
#include "room_cluster.h"
#include "room_directory.h"
#include "web_root.h"
#include "websocket_frame.h"
#include "ws_connection.h"

namespace Morvane::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

constexpr size_t kHttpBodyLimit = 8 * 1024;
constexpr size_t kHttpHeaderLimit = 8 * 1024;
constexpr std::chrono::seconds kCloseLinger = WsConnection<tcp::socket>::kCloseLinger;
// A forwarded call waits this long for the owner node's answer.
constexpr std::chrono::seconds kForwardTimeout{5};
constexpr size_t kMinNodeSecretBytes = 16;

// Timers on the network thread's io_context.
class AsioTimers final : public Timers {
public:
    explicit AsioTimers(asio::io_context& io) : io_(io) {}

    // Each call gets its own steady_timer, stored under a fresh id, the first being 1. Even with a
    // zero delay, fn runs from the io_context and not inside this call, so the caller has the id
    // first.
    Id After(Clock::duration delay, std::function<void()> fn) override {
        Id id = ++lastId_;
        auto [it, added] = timers_.emplace(id, std::make_unique<asio::steady_timer>(io_, delay));
        it->second->async_wait([this, id, fn = std::move(fn)](const boost::system::error_code& ec) {
            if (ec) return;
            // Kept alive until the call returns, since the call may schedule or cancel timers.
            auto node = timers_.extract(id);
            // A timer that expired just before Cancel already has its handler queued without an
            // error. The missing map entry is then what keeps fn from running.
            if (node) fn();
        });
        return id;
    }

    // An id that has fired or was cancelled before is ignored. A callback may therefore cancel its
    // own id, since its entry is out of the map by then.
    void Cancel(Id id) override {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->cancel();
        timers_.erase(it);
    }

    Clock::time_point Now() const override { return Clock::now(); }

    // Clearing the map also silences handlers already queued, for the reason given in After. New
    // timers can still be set afterwards.
    void CancelAll() {
        for (auto& [id, timer] : timers_) timer->cancel();
        timers_.clear();
    }

private:
    asio::io_context& io_;
    std::unordered_map<Id, std::unique_ptr<asio::steady_timer>> timers_;
    Id lastId_ = 0;
};

// A seat handed out by a room call and claimed by the room connection that names it.
struct SeatTicket {
    std::string roomId;
    Account account;
    bool refused = false;  // the game had started: the connection only hears "NotAllowToJoin"
    // Tested again when the seat is claimed, so a ticket past this time is refused even if no
    // sweep has removed it yet.
    Clock::time_point expires;
};

// Accepts 1 to 64 characters, such as "room-7_a", and refuses "a b". The cast matters because
// isalnum is undefined for a negative char.
bool IsRoomId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return std::isalnum((unsigned char)c) || c == '-' || c == '_'; });
}

// Beast's lowest layer, plain or under TLS.
template <class Stream>
tcp::socket& Socket(Stream& stream) {
    return beast::get_lowest_layer(stream);
}

// A count the client gives (have=N): decimal digits that fit; nullopt otherwise, as if not given.
std::optional<size_t> QueryCount(const RequestTarget& target, std::string_view key) {
    std::string text = target.Query(key);
    size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Connection is a comma-separated list, so "keep-alive, Upgrade" has to match "upgrade"; comparing
// the whole header would miss it.
bool ContainsToken(beast::string_view header, beast::string_view token) {
    for (auto part : http::token_list(header))
        if (beast::iequals(part, token)) return true;
    return false;
}

// Whom the per-address limit counts a connection to: its IPv4 address, or the /64 network of an IPv6
// one (a single host commonly holds a whole /64).
std::string AddressKey(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    if (address.is_v4()) return address.to_string();
    asio::ip::address_v6::bytes_type bytes = address.to_v6().to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::address_v6(bytes).to_string() + "/64";
}

// A request the parser refused as not HTTP (as opposed to one cut short or too large).
bool Malformed(const boost::system::error_code& ec) {
    if (ec.category() != make_error_code(http::error::bad_method).category()) return false;
    switch (static_cast<http::error>(ec.value())) {
        case http::error::bad_line_ending:
        case http::error::bad_method:
        case http::error::bad_target:
        case http::error::bad_version:
        case http::error::bad_field:
        case http::error::bad_value:
        case http::error::bad_content_length:
        case http::error::bad_transfer_encoding:
        case http::error::bad_chunk:
        case http::error::bad_chunk_extension:
        case http::error::bad_obs_fold:
            return true;
        default:
            return false;
    }
}

// An answer's bytes: its own, or a copy it shares with other answers (an advert's picture), so that
// connections slow to read hold no copy each.
struct AnswerBody {
    AnswerBody(std::string own) : bytes(std::make_shared<const std::string>(std::move(own))) {}
    AnswerBody(const char* own) : AnswerBody(std::string(own)) {}
    AnswerBody(std::shared_ptr<const std::string> shared) : bytes(std::move(shared)) {}
    std::shared_ptr<const std::string> bytes;
};

// The HTTP calls' answer. It may come later (sign-in hashes on a worker).
using Respond = std::function<void(http::status, std::string contentType, AnswerBody body)>;

// A room call as it came, for the owner node when another node owns the room; none for a call that was
// forwarded already (it is never forwarded twice).
struct Forwardable {
    std::string target;
    std::string authorization;
    std::string body;
};

// Where clients connect to a node: its public address as a WebSocket URL.
std::string WebSocketBase(std::string url) {
    if (url.starts_with("http://")) url = "ws://" + url.substr(7);
    if (url.starts_with("https://")) url = "wss://" + url.substr(8);
    while (url.ends_with('/')) url.pop_back();
    return url;
}

}  // namespace

struct RoomServer::Impl {
    explicit Impl(ServerConfig c)
        : config(std::move(c)),
          io(1),
          acceptor(io),
          signals(io),
          timers(io),
          log(config.logLevel),
          audit(config.auditLog, &log),
          roomLookups(config.roomLookups),
          internalAcceptor(io),
          hashPool(size_t(std::max(1, config.hashThreads))),
          storePool(kStoreThreads) {}

    template <class Stream>
    class HttpSession;
    template <class Stream>
    class WsSession;

    ServerConfig config;
    AdvertCatalog adverts{config.adsDir, config.adFill};
    WebRoot web{config.webRoot};
    // Before `io`: a connection still queued there gives its place back when it goes.
    ConnectionLimits limits{config.maxConnections, config.maxConnectionsPerAddress};
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::signal_set signals;
    std::unique_ptr<asio::ssl::context> tls;
    AsioTimers timers;
    EventLog log;
    AuditLog audit;
    Metrics metrics;
    std::unique_ptr<AccountStore> store;
    std::unique_ptr<Accounts> accounts;
    InProcessRoomDirectory rooms;
    FailureThrottle roomLookups;  // by user id
    std::unordered_map<std::string, SeatTicket> tickets;
    // Set with --redis: the rooms are found, listed and carried on through the cluster's directory.
    std::unique_ptr<RoomCluster> cluster;
    bool draining = false;
    Clock::time_point drainDeadline{};
    asio::steady_timer drainTimer{io};
    PushHub push;
    // The cluster's edge: this node's record in Redis, calls forwarded to a room's owner, push
    // notifications from the other nodes. All null for a server alone.
    std::unique_ptr<ClusterEdge> edge;
    std::unique_ptr<NodeForwarder> forwarder;
    std::unique_ptr<PushRelay> pushRelay;
    // The other nodes' calls; they come from a few addresses, so the per-address limit is the whole one.
    ConnectionLimits internalLimits{config.maxConnections, config.maxConnections};
    tcp::acceptor internalAcceptor;
    asio::thread_pool hashPool;
    // Calls to a database server run here, so that a round trip never stalls the network thread.
    static constexpr size_t kStoreThreads = 4;
    asio::thread_pool storePool;
    // Every open connection, for the limit and for shutdown: each closes itself gracefully, or at once
    // when `hard`.
    std::unordered_map<void*, std::function<void(bool hard)>> connections;
    // Set once by Shutdown and not cleared again. Accept stops its loop on it, and Route turns
    // most calls away with a 503.
    bool stopping = false;

    ~Impl();
    bool Open(std::string& error);
    bool OpenEdge(std::string& error);
    bool Listen(tcp::acceptor& on, const std::string& address, uint16_t port, std::string& error);
    void Accept(tcp::acceptor& on, bool internal);
    void Shutdown();
    void OnSignals();
    bool OpenCluster(std::string& error);
    // SIGTERM in a cluster: no new rooms, games play on up to the drain timeout, then the server stops.
    void Drain();
    void WatchDrain();
    void WaitForConnections(Clock::time_point deadline);
    RoomServices Services();
    void SweepTickets();

    // The HTTP calls. `respond` may be called later (sign-in hashes on a worker).
    using Respond = server::Respond;
    // `address` is the client's, as the limits count it, for the sign-in throttle.
    void Route(const http::request<http::string_body>& request, const std::string& address, Respond respond);
    // A call on the internal port (its secret checked): only room calls, never forwarded again.
    void RouteInternal(const http::request<http::string_body>& request, Respond respond);
    void SignIn(const std::string& body, const std::string& address, Respond respond);
    void ChangePassword(const http::request<http::string_body>& request, Respond respond);
    void SignOut(const http::request<http::string_body>& request, Respond respond);
    // Answers a failed account call as its kind asks; a store that can't save is the operator's to hear.
    void RespondFailure(const Respond& respond, const SignInOutcome& outcome, const char* call);
    // The request's bearer token, empty when it has none.
    static std::string SessionToken(const http::request<http::string_body>& request);
    void RoomCall(const http::request<http::string_body>& request, bool create, bool internal,
                  Respond respond);
    void SeatAccount(const Account& account, const std::optional<Forwardable>& forward,
                     const std::string& body, bool create, Respond respond);
    void SeatThroughDirectory(const Account& account, const std::optional<Forwardable>& forward,
                              RoomRequest call, bool create, Respond respond);
    Room* CreateRoom(const Account& account, const RoomRequest& call);
    // A room call for a room another node owns goes on to that node, whose answer is relayed.
    void Forward(const std::string& node, const std::optional<Forwardable>& call, Respond respond);
    void PushFromNode(const std::string& message);
    void ListRooms(const http::request<http::string_body>& request, Respond respond);
    void ListOpenRooms(const std::string& body, Respond respond);
    // Room answers name the node: in the seat (a front routes by it) and in connectUrl when it has one.
    std::string SeatName() const;
    // The account of the request's session token, maybe later (a database round trip).
    void Bearer(const http::request<http::string_body>& request, std::function<void(SessionCheck)> done);
    void TakeSeat(Room& room, const Account& account, Respond respond);
    void SendPush(const http::request<http::string_body>& request, Respond respond);

    // What a WebSocket connection needs of the server; `maxFrameBytes` is its kind's bound.
    WsServerContext WsContext(size_t maxFrameBytes) {
        return WsServerContext{io,
                               timers,
                               metrics,
                               log,
                               connections,
                               maxFrameBytes,
                               config.maxOutputBytes,
                               config.maxFramesPerSecond,
                               config.pingInterval};
    }
};

namespace {

void RespondJson(const Respond& respond, http::status status, const Json& body) {
    respond(status, "application/json", body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void RespondError(const Respond& respond, http::status status, const std::string& message) {
    RespondJson(respond, status, ErrorJson(message));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// A room connection after the WebSocket handshake: the member of one room, on the seat its ticket names.
template <class Stream>
class RoomServer::Impl::WsSession final : public WsConnection<Stream> {
public:
    WsSession(Impl& server, Stream stream, std::string leftover, ConnectionLimits::Slot slot,
              SeatTicket ticket, std::optional<size_t> have)
        : WsConnection<Stream>(server.WsContext(server.config.maxFrameBytes), std::move(stream),
                               std::move(leftover), server.metrics.connectionsOpen, std::move(slot)),
          rooms_(server.rooms),
          frameLimits_(server.config.frame),
          ticket_(std::move(ticket)),
          have_(have) {}

    // Covers a connection that goes away without an earlier Forget. After one, attached_ is false
    // and this does nothing.
    ~WsSession() override { Forget(); }

    void Start() {
        this->Register();
        ++this->server_.metrics.connectionsTotal;
        if (ticket_.refused) {
            // The contract's answer to a join of a started room: the refused user's backend id.
            std::string wire;
            ws::AppendFrame(
                wire, ws::Opcode::Text,
                EncodeMessage(RoomMessage{MessageType::kNotAllowToJoin, {ticket_.account.userId}}));
            this->Deliver(wire);
            Close(ws::kPolicy, "Room already started");
        } else if (Room* room = rooms_.Find(ticket_.roomId);
                   room && room->Attach(ticket_.account.userId, this, have_)) {
            attached_ = true;
        } else {
            Close(ws::kPolicy, "Seat expired, please join again");
        }
        this->Run();
    }

    void Close(uint16_t code, std::string_view reason) override {
        // The room has forgotten this member (or the server is stopping): nothing to tell it any more.
        attached_ = false;
        this->SendClose(code, reason);
    }

private:
    void OnText(std::string text, Clock::time_point now) override {
        ++this->server_.metrics.framesIn;
        if (!this->WithinRate(now)) return this->DropForCause("flooding", ws::kPolicy);
        std::string error, overLongType;
        auto message = DecodeMessage(text, frameLimits_, &error, &overLongType);
        if (!message && !overLongType.empty()) return RefuseOverLong(overLongType);
        if (!message) return this->DropForCause("malformed", ws::kInvalidPayload);
        if (attached_)
            if (Room* room = rooms_.Find(ticket_.roomId))
                room->Receive(ticket_.account.userId, *message, now);
    }

    // A text over the limit is a player's long name or picture, not an attack: the sender is told, in
    // words it can show, and stays connected.
    void RefuseOverLong(const std::string& type) {
        const std::string limit = std::to_string(frameLimits_.maxTextBytes);
        std::string why =
            type == MessageType::kJoinPlayer
                ? "Your name or picture is too long for this room (at most " + limit + " bytes)"
                : "A text of " + type + " is too long for this room (at most " + limit + " bytes)";
        Json fields = Describe();
        fields["type"] = type;
        this->server_.log.Write(LogLevel::Warn, "message_refused", std::move(fields));
        std::string wire;
        ws::AppendFrame(wire, ws::Opcode::Text,
                        EncodeMessage(RoomMessage{MessageType::kMessageRefused, {type, why}}));
        this->Deliver(wire);
        ++this->server_.metrics.framesOut;
    }

    // The member keeps its seat for the grace period.
    void Forget() override {
        if (!attached_) return;
        // Cleared before the room is told, so a call that comes back here during Detach returns at
        // once.
        attached_ = false;
        if (Room* room = rooms_.Find(ticket_.roomId)) room->Detach(ticket_.account.userId, this);
    }

    Json Describe() const override {
        return Json{{"room", ticket_.roomId}, {"user", ticket_.account.userId}};
    }

    InProcessRoomDirectory& rooms_;
    FrameLimits frameLimits_;
    SeatTicket ticket_;
    std::optional<size_t> have_;  // the kept messages the client holds, when it said
    bool attached_ = false;
};

// ---------------------------------------------------------------------------------------------------------
// An HTTP connection: requests with keep-alive, until it upgrades to a room connection.
template <class Stream>
class RoomServer::Impl::HttpSession final : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Impl& server, Stream stream, ConnectionLimits::Slot slot, std::string address, bool internal)
        : server_(server),
          stream_(std::move(stream)),
          timer_(server.io),
          slot_(std::move(slot)),
          address_(std::move(address)),
          internal_(internal) {}

    void Start() {
        // The map holds a weak pointer, so an entry does not keep its session alive; the pending
        // asynchronous operations do that. The flag is ignored because an HTTP connection has no
        // close frame to send and ends at once either way.
        server_.connections[this] = [weak = this->weak_from_this()](bool) {
            if (auto self = weak.lock()) self->Terminate();
        };
        if constexpr (std::is_same_v<Stream, tcp::socket>) {
            ReadRequest();
        } else {
            // ReadRequest has not armed the timer yet, so without this a client that stalls during
            // the TLS handshake would hold its connection open indefinitely.
            ArmTimeout();
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const boost::system::error_code& ec) {
                                        if (ec) return self->Terminate();
                                        self->ReadRequest();
                                    });
        }
    }

private:
    // Reading a request, and writing its answer, each get the HTTP time-out; `cause`, when given, is
    // counted among the closed connections.
    void ArmTimeout(const char* cause = nullptr) { ArmTimeout(cause, server_.config.httpTimeout); }

    void ArmTimeout(const char* cause, std::chrono::milliseconds timeout) {
        timer_.expires_after(timeout);
        timer_.async_wait([weak = this->weak_from_this(), cause](const boost::system::error_code& ec) {
            auto self = weak.lock();
            if (!self || ec || self->terminated_) return;
            if (cause) ++self->server_.metrics.closedConnections[cause];
            self->Terminate();
        });
    }

    void ReadRequest() {
        if (terminated_) return;
        // A parser reads a single message, so each request gets a new one. buffer_ is kept, since
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->body_limit(kHttpBodyLimit);
        parser_->header_limit(kHttpHeaderLimit);
        // The deadline covers the idle wait on a kept-alive connection as well as the reading of
        // the request.
        ArmTimeout();
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](const boost::system::error_code& ec, size_t) {
                             self->OnRequest(ec);
                         });
    }

    void OnRequest(const boost::system::error_code& ec) {
        timer_.cancel();
        if (ec) {
            bool tooLarge = ec == http::error::body_limit || ec == http::error::header_limit ||
                            ec == http::error::buffer_overflow;
            if (!tooLarge && !Malformed(ec)) return Terminate();
            keepAlive_ = false;
            server_.log.WriteLimited(LogLevel::Warn, "http_refused",
                                     {{"address", address_}, {"error", ec.message()}});
            if (tooLarge)
                return Reply(http::status::payload_too_large, "application/json",
                             R"({"error":"Request too large"})");
            return Reply(http::status::bad_request, "application/json", R"({"error":"Malformed request"})");
        }
        ++server_.metrics.httpRequests;
        http::request<http::string_body> request = parser_->release();
        parser_.reset();
        keepAlive_ = request.keep_alive();
        auto respond = [self = this->shared_from_this()](http::status status, std::string type,
                                                         AnswerBody body) {
            self->Reply(status, std::move(type), std::move(body));
        };
        if (internal_) {
            // Only the other nodes hold the secret; it is compared in constant time and never logged.
            if (!TokenMatches(server_.config.nodeSecret, request[NodeForwarder::kSecretHeader])) {
                server_.log.WriteLimited(LogLevel::Warn, "internal_refused", {{"address", address_}});
                return Reply(http::status::forbidden, "application/json", R"({"error":"Forbidden"})");
            }
            return server_.RouteInternal(request, std::move(respond));
        }
        if (ContainsToken(request[http::field::connection], "upgrade") &&
            beast::iequals(request[http::field::upgrade], "websocket"))
            return Upgrade(request);
        if (std::string_view path = request.target().substr(0, request.target().find('?'));
            server_.web.Enabled() && (path == "/play" || path.starts_with("/play/")))
            return ServeFile(request, path);
        // The answer may come later (a sign-in hashes on a worker): it keeps the connection alive.
        server_.Route(request, address_, std::move(respond));
    }

    using Response = http::response<http::span_body<const char>>;

    std::shared_ptr<Response> NewResponse(http::status status, const std::string& contentType) {
        auto response = std::make_shared<Response>(status, 11);
        response->set(http::field::server, "velmora-server");
        response->set(http::field::content_type, contentType);
        response->keep_alive(keepAlive_);
        return response;
    }

    // The answer is sent from `body`'s bytes as they are, and must be read within the time-out.
    void Reply(http::status status, std::string contentType, AnswerBody body) {
        if (terminated_) return;
        auto response = NewResponse(status, contentType);
        response->set(http::field::cache_control, "no-store");
        response->body() = {body.bytes->data(), body.bytes->size()};
        response->prepare_payload();
        Send(std::move(response), std::move(body), server_.config.httpTimeout);
    }

    // GET or HEAD of the web game (web_root.h). A file of the build takes longer to send than an API
    // answer: the client is given the time-out plus a second for each 32 KiB.
    void ServeFile(const http::request<http::string_body>& request, std::string_view path) {
        bool head = request.method() == http::verb::head;
        if (request.method() != http::verb::get && !head)
            return Reply(http::status::method_not_allowed, "application/json",
                         R"({"error":"Method not allowed"})");
        if (path == "/play") {
            auto response = NewResponse(http::status::moved_permanently, "text/plain");
            response->set(http::field::location, "/play/");
            response->prepare_payload();
            return Send(std::move(response), AnswerBody(""), server_.config.httpTimeout);
        }
        WebRoot::Answer answer = server_.web.Serve(
            {path.substr(6), request[http::field::accept_encoding], request[http::field::if_none_match]});
        auto response = NewResponse(http::status(answer.status), answer.contentType);
        for (const auto& [name, value] : answer.headers) response->set(name, value);
        if (answer.status == 304) response->erase(http::field::content_type);
        AnswerBody body = answer.body ? AnswerBody(answer.body) : AnswerBody("");
        // A HEAD answer announces the length of the body it leaves out.
        if (!head) response->body() = {body.bytes->data(), body.bytes->size()};
        if (answer.status != 304) response->content_length(body.bytes->size());
        Send(std::move(response), std::move(body),
             server_.config.httpTimeout + std::chrono::seconds(body.bytes->size() / (32 * 1024)));
    }

    void Send(std::shared_ptr<Response> response, AnswerBody body, std::chrono::milliseconds timeout) {
        ArmTimeout("http_write_timeout", timeout);
        http::async_write(stream_, *response,
                          [self = this->shared_from_this(), response, bytes = std::move(body.bytes)](
                              const boost::system::error_code& ec, size_t) {
                              self->timer_.cancel();
                              if (ec || !self->keepAlive_) return self->Terminate();
                              self->ReadRequest();
                          });
    }

    void Upgrade(const http::request<http::string_body>& request) {
        keepAlive_ = false;
        RequestTarget target = ParseTarget(request.target());
        const std::string& path = target.path;
        std::string seat = target.Query("seat");
        auto key = request[http::field::sec_websocket_key];
        if (request.method() != http::verb::get || key.empty() ||
            request[http::field::sec_websocket_version] != "13" ||
            (path != "/rooms/connect" && path != "/push/connect"))
            return Reply(http::status::bad_request, "application/json",
                         R"({"error":"Not a room connection"})");
        if (path == "/push/connect") return UpgradePush(request, target, std::string(key));

        auto it = server_.tickets.find(seat);
        if (seat.empty() || it == server_.tickets.end() || it->second.expires < Clock::now())
            return Reply(http::status::forbidden, "application/json",
                         R"({"error":"This seat is not valid any more, please join again"})");
        SeatTicket ticket = std::move(it->second);
        server_.tickets.erase(it);
        AcceptUpgrade(std::string(key), [this, ticket = std::move(ticket),
                                         have = QueryCount(target, "have")](std::string leftover) mutable {
            std::make_shared<WsSession<Stream>>(server_, std::move(stream_), std::move(leftover),
                                                std::move(slot_), std::move(ticket), have)
                ->Start();
        });
    }

    // GET /push/connect?app=APP&device=DEVICE with the device's session token: the device listens for
    // notifications. The device is the account's own (its user name), so nobody else can listen as it.
    void UpgradePush(const http::request<http::string_body>& request, const RequestTarget& target,
                     std::string key) {
        std::string app = target.Query("app"), device = target.Query("device");
        if (server_.config.pushAppId.empty())
            return Reply(http::status::not_found, "application/json",
                         R"({"error":"Push notifications are not set up on this server"})");
        if (app != server_.config.pushAppId)
            return Reply(http::status::forbidden, "application/json", R"({"error":"Unknown app id"})");
        if (!IsDeviceId(device))
            return Reply(http::status::bad_request, "application/json",
                         R"({"error":"The device id must be 1 to 64 letters, digits, - or _"})");
        // A page's channel carries its session as a subprotocol, and is answered with the push one.
        auto offered = SubprotocolToken(request[http::field::sec_websocket_protocol]);
        std::string token = offered ? std::string(*offered) : server_.SessionToken(request);
        auto listen = [self = this->shared_from_this(), key = std::move(key), device,
                       browser = offered.has_value()](SessionCheck check) mutable {
            self->ListenAs(std::move(key), device, check, browser);
        };
        if (token.empty()) return listen({});
        server_.accounts->Session(token, std::move(listen));
    }

    void ListenAs(std::string key, const std::string& device, const SessionCheck& check, bool browser) {
        if (check.unavailable)
            return Reply(http::status::service_unavailable, "application/json",
                         Json{{"error", kUnavailableMessage}}.dump());
        if (!check.account)
            return Reply(http::status::unauthorized, "application/json",
                         R"({"error":"Please sign in again"})");
        if (check.account->name != device) {
            server_.log.WriteLimited(LogLevel::Warn, "push_refused",
                                     {{"reason", "not the account's device"}});
            return Reply(http::status::forbidden, "application/json",
                         R"({"error":"That device is not this account's"})");
        }
        AcceptUpgrade(
            std::move(key),
            [this, device](std::string leftover) {
                std::make_shared<PushSession<Stream>>(server_.WsContext(kMaxPushClientFrameBytes),
                                                      std::move(stream_), std::move(leftover),
                                                      std::move(slot_), server_.push, device)
                    ->Start();
            },
            browser ? std::string(kPushSubprotocol) : std::string());
    }

    // Answers the handshake, then hands the stream and its place under the limits (out of the
    // unauthenticated share now) to the WebSocket connection `start` makes, with any bytes the client
    // sent after its request; the HTTP buffers go with this object.
    void AcceptUpgrade(std::string key, std::function<void(std::string leftover)> start,
                       const std::string& subprotocol = "") {
        slot_.Authenticate();
        auto handshake = std::make_shared<std::string>(
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            ws::AcceptKey(key) + "\r\n" +
            (subprotocol.empty() ? "" : "Sec-WebSocket-Protocol: " + subprotocol + "\r\n") + "\r\n");
        ArmTimeout("http_write_timeout");
        asio::async_write(stream_, asio::buffer(*handshake),
                          [self = this->shared_from_this(), handshake, start = std::move(start)](
                              const boost::system::error_code& ec, size_t) {
                              if (ec) return self->Terminate();
                              auto data = self->buffer_.data();
                              std::string leftover(static_cast<const char*>(data.data()), data.size());
                              self->terminated_ = true;
                              self->timer_.cancel();
                              self->server_.connections.erase(self.get());
                              start(std::move(leftover));
                          });
    }

    void Terminate() {
        if (terminated_) return;
        terminated_ = true;
        boost::system::error_code ignored;
        timer_.cancel();
        Socket(stream_).close(ignored);
        slot_.Release();
        server_.connections.erase(this);
    }

    Impl& server_;
    Stream stream_;
    asio::steady_timer timer_;
    ConnectionLimits::Slot slot_;
    std::string address_;  // the client's, as the limits count it
    const bool internal_;  // on the internal port: another node's forwarded call
    beast::flat_buffer buffer_{kHttpHeaderLimit + kHttpBodyLimit};
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keepAlive_ = true;
    // True after Terminate, and also once the stream has been handed to a WebSocket connection.
    bool terminated_ = false;
};

// ---------------------------------------------------------------------------------------------------------

RoomServices RoomServer::Impl::Services() {
    return RoomServices{timers,
                        metrics,
                        log,
                        audit,
                        [this](const std::string& roomId) {
                            // The room holds this very function and the id may be its own: both go with
                            // the room, so what is needed after it is taken first.
                            Impl& server = *this;
                            const std::string id = roomId;
                            if (Room* room = server.rooms.Find(id); room && room->Empty()) {
                                server.rooms.Remove(id);
                                if (server.cluster) server.cluster->Removed(id);
                            }
                        },
                        cluster.get()};
}

bool RoomServer::Impl::OpenCluster(std::string& error) {
    ClusterSettings settings;
    settings.redisUrl = config.redis;
    // Seats carry the node's name, made up or given.
    if (config.nodeId.empty()) config.nodeId = "n" + RandomHex(8);
    settings.nodeId = config.nodeId;
    settings.leaseTime = config.leaseTime;
    settings.roundTrip = [this](std::chrono::nanoseconds took, bool failed) {
        metrics.redis.Observe(took, failed);
    };
    RoomCluster::Hooks hooks;
    hooks.find = [this](const std::string& roomId) { return rooms.Find(roomId); };
    hooks.all = [this] { return rooms.All(); };
    hooks.carryOn = [this](const Json& snapshot, const std::vector<std::string>& kept) {
        std::string why;
        auto room = Room::Restore(snapshot, kept, rooms.NextOrder(), config.room, Services(), why);
        if (!room) log.Write(LogLevel::Error, "restore_failed", {{"error", why}});
        return room && rooms.Add(std::move(room));
    };
    hooks.lost = [this](const std::string& roomId) {
        Room* room = rooms.Find(roomId);
        if (!room) return;
        room->Release();
        room->CloseAll("This game goes on on another server");
        rooms.Remove(roomId);
    };
    cluster = std::make_unique<RoomCluster>(io, log, std::move(settings), std::move(hooks));
    if (!cluster->Open(error)) {
        error = "cannot reach Redis: " + error;
        return false;
    }
    return true;
}

bool RoomServer::Impl::Open(std::string& error) {
    // A database URL may carry a password: it is never shown, only the SQLite file's name is.
    bool postgres = IsPostgresUrl(config.db);
    store = postgres ? OpenPostgresAccountStore(config.db, error) : OpenSqliteAccountStore(config.db, error);
    if (!store) {
        error = (postgres ? "cannot open the PostgreSQL database: "
                          : "cannot open the database " + config.db + ": ") +
                error;
        return false;
    }
    // A database server's calls are timed as its round trips (SQLite's are not: they are disk writes).
    auto offloadTo = [this, postgres](asio::thread_pool& pool) {
        bool timed = postgres && &pool == &storePool;
        return [this, &pool, timed](std::function<void()> work, std::function<void()> done) {
            asio::post(pool, [this, timed, work = std::move(work), done = std::move(done)]() mutable {
                auto start = std::chrono::steady_clock::now();
                work();
                auto took = std::chrono::steady_clock::now() - start;
                asio::post(io, [this, timed, took, done = std::move(done)] {
                    if (timed) metrics.postgres.Observe(took, false);
                    done();
                });
            });
        };
    };
    accounts =
        std::make_unique<Accounts>(*store, config.passwordCost, config.sessionLifetime, config.sharedPassword,
                                   offloadTo(hashPool), config.accountLimits, offloadTo(storePool));
    if (!config.redis.empty() && !OpenCluster(error)) return false;
    if (store->KeepsRoomAudit()) {
        // Rows go to the database from a worker, never from the network thread.
        std::string node = cluster ? cluster->NodeId() : config.nodeId.empty() ? "single" : config.nodeId;
        audit.SendTo([this, node](const Json& record) {
            std::string room = record.value("room", "");
            RoomAuditRow row{room,
                             record.value("started", int64_t(0)),
                             node,
                             cluster ? cluster->EpochOf(room).value_or(1) : 1,
                             record.value("ended", int64_t(0)),
                             record.value("end", ""),
                             record.value("commitment", ""),
                             record.dump(-1, ' ', false, Json::error_handler_t::replace)};
            asio::post(storePool, [this, row = std::move(row)] {
                if (store->AddRoomAudit(row) != StoreResult::Stored)
                    audit.Lost(row.roomId, store->LastError());
            });
        });
    }
    if (!config.auditLog.empty() && !audit.Open()) {
        error = "cannot open the audit log " + config.auditLog;
        return false;
    }
    if (web.Enabled() && !web.Open(error)) return false;
    if (!config.tlsCert.empty() || !config.tlsKey.empty()) {
        if (config.tlsCert.empty() || config.tlsKey.empty()) {
            error = "TLS needs both --tls-cert and --tls-key";
            return false;
        }
        tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
        boost::system::error_code ec;
        tls->use_certificate_chain_file(config.tlsCert, ec);
        if (!ec) tls->use_private_key_file(config.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            error = "cannot load the TLS certificate or key: " + ec.message();
            return false;
        }
    }
    if (!OpenEdge(error) || !Listen(acceptor, config.listen, config.port, error)) return false;
    if (config.internalPort && !Listen(internalAcceptor, config.internalListen, *config.internalPort, error))
        return false;
    if (config.stopOnSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        OnSignals();
    }
    Json listening{
        {"address", config.listen}, {"port", acceptor.local_endpoint().port()}, {"tls", tls != nullptr}};
    if (cluster) listening["node"] = cluster->NodeId();
    if (internalAcceptor.is_open()) listening["internalPort"] = internalAcceptor.local_endpoint().port();
    log.Write(LogLevel::Info, "listening", std::move(listening));
    Accept(acceptor, false);
    if (internalAcceptor.is_open()) Accept(internalAcceptor, true);
    if (pushRelay) pushRelay->Start();
    return true;
}

bool RoomServer::Impl::OpenEdge(std::string& error) {
    if (!config.nodeSecret.empty() && config.nodeSecret.size() < kMinNodeSecretBytes) {
        error = "the node secret must be at least 16 bytes";
        return false;
    }
    if (config.internalPort && config.nodeSecret.empty()) {
        error = "the internal port needs the nodes' secret (VELMORA_NODE_SECRET or --node-secret-file)";
        return false;
    }
    if (!cluster) return true;
    auto address = ParseRedisUrl(config.redis);
    if (!address) {
        error = "--redis is not a redis:// address";
        return false;
    }
    // Other nodes reach this one on its internal port; without one it takes no forwarded calls.
    std::string internal;
    if (config.internalPort) {
        // Listened on before the record is written, so that the record names the port really held.
        if (!Listen(internalAcceptor, config.internalListen, *config.internalPort, error)) return false;
        std::string host = config.internalListen.find(':') != std::string::npos
                               ? "[" + config.internalListen + "]"
                               : config.internalListen;
        internal = host + ":" + std::to_string(internalAcceptor.local_endpoint().port());
    }
    ClusterEdge::Settings settings;
    settings.redisUrl = config.redis;
    settings.self = NodeRoute{cluster->NodeId(), internal, config.publicUrl};
    // A dead node's record lapses as its lease does.
    settings.recordLifetime = config.leaseTime;
    edge = std::make_unique<ClusterEdge>(io, log, metrics, settings);
    std::string why;
    if (!edge->Open(why)) {
        error = "cannot reach Redis: " + why;
        return false;
    }
    if (!config.nodeSecret.empty())
        forwarder = std::make_unique<NodeForwarder>(io, config.nodeSecret,
                                                    std::chrono::milliseconds(kForwardTimeout));
    pushRelay = std::make_unique<PushRelay>(io, *address, edge->Channel("push"),
                                            [this](const std::string& message) { PushFromNode(message); });
    return true;
}

bool RoomServer::Impl::Listen(tcp::acceptor& on, const std::string& where, uint16_t port,
                              std::string& error) {
    if (on.is_open()) return true;
    boost::system::error_code ec;
    auto address = asio::ip::make_address(where, ec);
    if (ec) {
        error = "not an address: " + where;
        return false;
    }
    tcp::endpoint endpoint(address, port);
    on.open(endpoint.protocol(), ec);
    if (!ec) on.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) on.bind(endpoint, ec);
    if (!ec) on.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + where + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    return true;
}

void RoomServer::Impl::Accept(tcp::acceptor& on, bool internal) {
    on.async_accept([this, &on, internal](const boost::system::error_code& ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || stopping) return;
        if (!ec) {
            boost::system::error_code peerError;
            tcp::endpoint peer = socket.remote_endpoint(peerError);
            std::string address = peerError ? std::string("unknown") : AddressKey(peer.address());
            const char* refusal = nullptr;
            ConnectionLimits::Slot slot = (internal ? internalLimits : limits).Admit(address, refusal);
            if (!slot.Held()) {
                ++metrics.closedConnections[refusal];
                log.WriteLimited(LogLevel::Warn, "connection_refused",
                                 {{"address", address}, {"limit", refusal}});
                boost::system::error_code ignored;
                socket.close(ignored);
            } else {
                socket.set_option(tcp::no_delay(true));
                // The internal port is plain HTTP: it is on loopback or the nodes' private network.
                if (tls && !internal)
                    std::make_shared<HttpSession<beast::ssl_stream<tcp::socket>>>(
                        *this, beast::ssl_stream<tcp::socket>(std::move(socket), *tls), std::move(slot),
                        std::move(address), false)
                        ->Start();
                else
                    std::make_shared<HttpSession<tcp::socket>>(*this, std::move(socket), std::move(slot),
                                                               std::move(address), internal)
                        ->Start();
            }
        } else {
            // Out of descriptors and the like: keep serving the connections there are.
            log.Write(LogLevel::Warn, "accept_failed", {{"error", ec.message()}});
        }
        Accept(on, internal);
    });
}

void RoomServer::Impl::OnSignals() {
    signals.async_wait([this](const boost::system::error_code& ec, int signal) {
        if (ec) return;
        log.Write(LogLevel::Info, "signal", {{"signal", signal}});
        // A node of a cluster lets its games end first; a second SIGTERM (or SIGINT) stops it at once.
        if (signal == SIGTERM && cluster && !draining) {
            Drain();
            return OnSignals();
        }
        Shutdown();
    });
}

void RoomServer::Impl::Drain() {
    if (draining || stopping) return;
    draining = true;
    drainDeadline = Clock::now() + config.drainTimeout;
    log.Write(LogLevel::Info, "draining",
              {{"rooms", rooms.All().size()}, {"timeout_s", config.drainTimeout.count() / 1000.0}});
    if (cluster) cluster->SetDraining();
    WatchDrain();
}

void RoomServer::Impl::WatchDrain() {
    if (stopping) return;
    auto all = rooms.All();
    size_t playing = size_t(std::count_if(
        all.begin(), all.end(), [](Room* room) { return room->GetState() == Room::State::Playing; }));
    auto now = Clock::now();
    if (playing == 0 || now >= drainDeadline) {
        log.Write(LogLevel::Info, "drained", {{"handed_over", playing}});
        return Shutdown();
    }
    drainTimer.expires_after(std::min<Clock::duration>(std::chrono::milliseconds(250), drainDeadline - now));
    drainTimer.async_wait([this](const boost::system::error_code& ec) {
        if (!ec) WatchDrain();
    });
}

void RoomServer::Impl::Shutdown() {
    if (stopping) return;
    stopping = true;
    drainTimer.cancel();
    if (cluster) {
        // The games still playing go on elsewhere: the node that takes each over keeps its record.
        for (Room* room : rooms.All())
            if (room->GetState() == Room::State::Playing) room->Release();
        cluster->Handover();
    }
    log.Write(LogLevel::Info, "shutting_down",
              {{"rooms", rooms.All().size()}, {"connections", connections.size()}});
    boost::system::error_code ignored;
    acceptor.close(ignored);
    internalAcceptor.close(ignored);
    signals.cancel(ignored);
    for (Room* room : rooms.All()) room->CloseAll("Server shutting down");
    for (Room* room : rooms.All()) rooms.Remove(room->Id());
    if (pushRelay) pushRelay->Stop();
    if (edge) edge->Close();
    // Whatever is still open (HTTP calls, connections not in a room) goes now; the room connections
    // send their close frames and end as their peers answer, or after the linger.
    auto closers = connections;
    for (auto& [key, close] : closers) close(false);
    timers.CancelAll();
    WaitForConnections(Clock::now() + kCloseLinger);
}

void RoomServer::Impl::WaitForConnections(Clock::time_point deadline) {
    // Stopping the context is what makes Run return. It happens as soon as the last connection has
    // gone, or at the deadline with some still open.
    if (connections.empty() || Clock::now() >= deadline) return io.stop();
    // Checks again every 10 ms. It has its own timer because Shutdown has just cancelled those in
    // timers, and the handler's copy of the pointer keeps it alive.
    auto poll = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(10));
    poll->async_wait(
        [this, poll, deadline](const boost::system::error_code&) { WaitForConnections(deadline); });
}

RoomServer::Impl::~Impl() {
    // Every handler still queued holds a connection that reaches into this object, so they all run
    // (aborted) before any member goes.
    boost::system::error_code ignored;
    acceptor.close(ignored);
    internalAcceptor.close(ignored);
    signals.cancel(ignored);
    for (Room* room : rooms.All()) rooms.Remove(room->Id());
    pushRelay.reset();
    edge.reset();
    auto closers = connections;
    for (auto& [key, close] : closers) close(true);
    timers.CancelAll();
    hashPool.join();
    storePool.join();
    // Its connection to Redis waits on the io_context until it goes.
    cluster.reset();
    io.restart();
    io.run();
}

// Called for each seat handed out, so expired tickets pile up only until the next one. erase
// returns the following entry, which keeps the loop valid.
void RoomServer::Impl::SweepTickets() {
    auto now = Clock::now();
    for (auto it = tickets.begin(); it != tickets.end();)
        it = it->second.expires < now ? tickets.erase(it) : std::next(it);
}

void RoomServer::Impl::Route(const http::request<http::string_body>& request, const std::string& address,
                             Respond respond) {
    std::string target(request.target());
    std::string path = target.substr(0, target.find('?'));
    bool get = request.method() == http::verb::get;
    bool post = request.method() == http::verb::post;
    if (path == "/healthz" && get) {
        if (draining || stopping)
            return respond(http::status::service_unavailable, "text/plain", "draining\n");
        return respond(http::status::ok, "text/plain", "ok\n");
    }
    if (path == "/metrics" && get) {
        metrics.auditWriteFailures = audit.Failures();
        if (cluster) {
            const RoomCluster::Counts& counts = cluster->Counted();
            metrics.leaseRenewals = counts.leaseRenewals;
            metrics.leasesLost = counts.leasesLost;
            metrics.takeOvers = counts.takeOvers;
            metrics.takeOverFailures = counts.takeOverFailures;
            metrics.roomsFenced = counts.fenced;
        }
        return respond(http::status::ok, "text/plain; version=0.0.4", metrics.Render(rooms.CountByState()));
    }
    if (stopping)
        return RespondError(respond, http::status::service_unavailable, "The server is shutting down");
    if (path.starts_with("/ads/") && get) {
        // The device's allowance of adverts; a request without a usable id shares the anonymous one.
        std::string device = ParseTarget(target).Query("device");
        if (!IsDeviceId(device)) device.clear();
        AdvertCatalog::Answer advert = adverts.Serve(std::string_view(path).substr(5), device);
        return respond(
            http::status(advert.status), advert.contentType,
            advert.picture ? AnswerBody(std::move(advert.picture)) : AnswerBody(std::move(advert.body)));
    }
    if (path == "/auth" && post) return SignIn(request.body(), address, std::move(respond));
    if (path == "/auth/password" && post) return ChangePassword(request, std::move(respond));
    if (path == "/auth/logout" && post) return SignOut(request, std::move(respond));
    if (path == "/rooms/create-or-join" && post) return RoomCall(request, true, false, std::move(respond));
    if (path == "/rooms/join" && post) return RoomCall(request, false, false, std::move(respond));
    if (path == "/rooms/list" && post) return ListRooms(request, std::move(respond));
    if (path == "/push/send" && post) return SendPush(request, std::move(respond));
    if (path == "/healthz" || path == "/metrics" || path == "/auth" || path.starts_with("/auth/") ||
        path.starts_with("/rooms/") || path.starts_with("/push/"))
        return RespondError(respond, http::status::method_not_allowed, "Method not allowed");
    RespondError(respond, http::status::not_found, "Not found");
}

void RoomServer::Impl::RouteInternal(const http::request<http::string_body>& request, Respond respond) {
    std::string target(request.target());
    std::string path = target.substr(0, target.find('?'));
    bool post = request.method() == http::verb::post;
    if (stopping)
        return RespondError(respond, http::status::service_unavailable, "The server is shutting down");
    if (path == "/rooms/create-or-join" && post) return RoomCall(request, true, true, std::move(respond));
    if (path == "/rooms/join" && post) return RoomCall(request, false, true, std::move(respond));
    RespondError(respond, http::status::not_found, "Not found");
}

void RoomServer::Impl::SignIn(const std::string& body, const std::string& address, Respond respond) {
    std::string error;
    auto request = ParseSignIn(body, error);
    if (!request) return RespondError(respond, http::status::bad_request, "InvalidRequest: " + error);
    if (request->gameId != config.gameId)
        return RespondError(respond, http::status::bad_request,
                            "UnknownGame: this server does not serve that game");
    if (request->connection != kConnectionKind)
        return RespondError(respond, http::status::bad_request,
                            "UnsupportedConnection: use the public connection");
    auto& args = request->authentication;
    SignInAttempt attempt{args["username"], args["password"], args["secret"],
                          args.count("register") && args["register"] == "true", address};
    accounts->SignIn(attempt, [this, respond = std::move(respond), attempt](SignInOutcome outcome) {
        if (!outcome.account) {
            log.WriteLimited(
                LogLevel::Info, "sign_in_failed",
                {{"user", attempt.name}, {"error", outcome.error.substr(0, outcome.error.find(':'))}});
            return RespondFailure(respond, outcome, attempt.registerUser ? "register" : "sign_in");
        }
        log.Write(LogLevel::Info, attempt.registerUser ? "registered" : "signed_in",
                  {{"user", outcome.account->userId}, {"player", outcome.account->name}});
        RespondJson(respond, http::status::ok,
                    SignInAnswerJson({outcome.account->userId, outcome.account->name, outcome.sessionToken,
                                      int64_t(accounts->SessionLifetime().count()), outcome.passwordChange}));
    });
}

void RoomServer::Impl::RespondFailure(const Respond& respond, const SignInOutcome& outcome,
                                      const char* call) {
    switch (outcome.failure) {
        case AccountFailure::Invalid:
            return RespondError(respond, http::status::bad_request, outcome.error);
        case AccountFailure::Throttled:
            return RespondJson(respond, http::status::too_many_requests,
                               Json{{"error", outcome.error}, {"retryAfter", outcome.retryAfter.count()}});
        case AccountFailure::Busy:
            return RespondError(respond, http::status::service_unavailable, outcome.error);
        case AccountFailure::StoreFailed:
            if (IsPostgresUrl(config.db)) ++metrics.postgres.errors;
            log.Write(LogLevel::Error, "store_failed", {{"call", call}, {"error", outcome.storeError}});
            return RespondError(respond, http::status::service_unavailable, outcome.error);
        case AccountFailure::Unavailable:
            ++metrics.postgres.errors;
            log.Write(LogLevel::Warn, "store_unavailable", {{"call", call}, {"error", outcome.storeError}});
            return RespondError(respond, http::status::service_unavailable, outcome.error);
        case AccountFailure::None:
        case AccountFailure::Refused:
            break;
    }
    RespondError(respond, http::status::unauthorized, outcome.error);
}

void RoomServer::Impl::ChangePassword(const http::request<http::string_body>& request, Respond respond) {
    std::string error;
    auto password = ParsePassword(request.body(), error);
    if (!password) return RespondError(respond, http::status::bad_request, "InvalidRequest: " + error);
    accounts->ChangePassword(
        SessionToken(request), *password, [this, respond = std::move(respond)](SignInOutcome outcome) {
            if (!outcome.account) return RespondFailure(respond, outcome, "password");
            log.Write(LogLevel::Info, "password_changed", {{"user", outcome.account->userId}});
            RespondJson(respond, http::status::ok, Json{{"changed", true}});
        });
}

void RoomServer::Impl::SignOut(const http::request<http::string_body>& request, Respond respond) {
    Bearer(request, [this, token = SessionToken(request), respond = std::move(respond)](SessionCheck check) {
        accounts->SignOut(token, [this, account = check.account, respond](const std::string& storeError) {
            if (!storeError.empty()) {
                log.Write(LogLevel::Error, "store_failed", {{"call", "logout"}, {"error", storeError}});
                return RespondError(respond, http::status::service_unavailable, kCantSaveMessage);
            }
            if (account) log.Write(LogLevel::Info, "signed_out", {{"user", account->userId}});
            RespondJson(respond, http::status::ok, Json{{"signedOut", true}});
        });
    });
}

std::string RoomServer::Impl::SessionToken(const http::request<http::string_body>& request) {
    auto token = BearerToken(request[http::field::authorization]);
    return token ? std::string(*token) : std::string();
}

void RoomServer::Impl::Bearer(const http::request<http::string_body>& request,
                              std::function<void(SessionCheck)> done) {
    std::string token = SessionToken(request);
    if (token.empty()) return done({});
    accounts->Session(token, [this, done = std::move(done)](SessionCheck check) {
        if (check.unavailable) ++metrics.postgres.errors;
        done(std::move(check));
    });
}

namespace {

// Answers a call whose session could not be found; true when it did.
bool RespondSessionless(const Respond& respond, const SessionCheck& check) {
    if (check.account) return false;
    if (check.unavailable)
        RespondError(respond, http::status::service_unavailable, kUnavailableMessage);
    else
        RespondError(respond, http::status::unauthorized, "Please sign in again");
    return true;
}

}  // namespace

void RoomServer::Impl::RoomCall(const http::request<http::string_body>& request, bool create, bool internal,
                                Respond respond) {
    std::optional<Forwardable> forward;
    if (!internal)
        forward = Forwardable{std::string(request.target()), std::string(request[http::field::authorization]),
                              request.body()};
    Bearer(request, [this, create, forward = std::move(forward), body = request.body(),
                     respond = std::move(respond)](SessionCheck check) {
        if (!RespondSessionless(respond, check)) SeatAccount(*check.account, forward, body, create, respond);
    });
}

void RoomServer::Impl::SeatAccount(const Account& account, const std::optional<Forwardable>& forward,
                                   const std::string& body, bool create, Respond respond) {
    std::string error;
    auto call = ParseRoomRequest(body, error);
    if (!call) return RespondError(respond, http::status::bad_request, "Invalid request: " + error);
    if (!IsRoomId(call->roomId)) return RespondError(respond, http::status::bad_request, "Invalid room code");
    if (create && call->roomType != kRoomType)
        return RespondError(respond, http::status::bad_request, "Unknown room type");

    // Every code tried that finds no room (or makes one) counts, so codes can't be walked.
    auto now = Clock::now();
    if (auto wait = roomLookups.Wait(account.userId, now); wait.count() > 0)
        return RespondJson(
            respond, http::status::too_many_requests,
            Json{{"error", "Too many room codes tried, please wait " + std::to_string(wait.count()) + " s"},
                 {"retryAfter", wait.count()}});
    Room* room = rooms.Find(call->roomId);
    // Friends type the code they were told; only a create keeps the case exactly as asked.
    if (!room && !create) room = rooms.FindIgnoringCase(call->roomId);
    if (room) return TakeSeat(*room, account, std::move(respond));
    if (create && draining)
        return RespondError(respond, http::status::service_unavailable,
                            "This server is stopping for an upgrade, please try again in a moment");
    if (cluster) return SeatThroughDirectory(account, forward, std::move(*call), create, std::move(respond));
    roomLookups.Failed(account.userId, now);
    if (!create) return RespondError(respond, http::status::not_found, "Room not found");
    TakeSeat(*CreateRoom(account, *call), account, std::move(respond));
}

void RoomServer::Impl::SeatThroughDirectory(const Account& account, const std::optional<Forwardable>& forward,
                                            RoomRequest call, bool create, Respond respond) {
    auto seat = [this, account, forward, call, create, respond](std::optional<RoomOwner> owner, bool failed) {
        if (failed) return RespondError(respond, http::status::service_unavailable, kUnavailableMessage);
        // Another call may have made the room here meanwhile.
        if (Room* room = rooms.Find(call.roomId)) return TakeSeat(*room, account, respond);
        if (owner && owner->node != cluster->NodeId()) return Forward(owner->node, forward, respond);
        // A room on another node is found; a code that finds none, or makes one, counts as here.
        roomLookups.Failed(account.userId, Clock::now());
        if (!owner || !create) return RespondError(respond, http::status::not_found, "Room not found");
        Room* room = CreateRoom(account, call);
        cluster->Publish(*room);
        TakeSeat(*room, account, respond);
    };
    // One owner however creates race through the nodes: the directory's claim decides.
    if (create)
        return cluster->Claim(call.roomId, [seat](std::optional<RoomOwner> owner) { seat(owner, !owner); });
    cluster->Owner(call.roomId, std::move(seat));
}

void RoomServer::Impl::Forward(const std::string& node, const std::optional<Forwardable>& call,
                               Respond respond) {
    // The owner is named, for an operator's front that routes by it.
    auto failed = [this, node, respond](const char* reason) {
        ++metrics.forwardedCalls["failed"];
        log.WriteLimited(LogLevel::Warn, "forward_failed", {{"node", node}, {"reason", reason}});
        RespondJson(respond, http::status::service_unavailable,
                    Json{{"error", kUnavailableMessage}, {"node", node}});
    };
    // A call forwarded once is answered by the node it reached.
    if (!call || !forwarder || !edge) return failed("no route");
    edge->Route(node, [this, call = *call, failed, respond](std::optional<NodeRoute> owner) {
        // A node gone (or without an internal port) has no address to forward to.
        if (!owner || owner->internalAddress.empty()) return failed("no route");
        forwarder->Forward(owner->internalAddress, call.target, call.authorization, call.body,
                           [this, failed, respond](std::optional<NodeForwarder::Answer> answer) {
                               if (!answer) return failed("no answer");
                               ++metrics.forwardedCalls["relayed"];
                               respond(http::status(answer->status), std::move(answer->contentType),
                                       std::move(answer->body));
                           });
    });
}

Room* RoomServer::Impl::CreateRoom(const Account& account, const RoomRequest& call) {
    int maxPlayers = config.maxRoomSize;
    if (auto it = call.roomData.find("maxPlayers"); it != call.roomData.end()) {
        char* end = nullptr;
        long wanted = std::strtol(it->second.c_str(), &end, 10);
        if (end != it->second.c_str() && *end == '\0')
            maxPlayers = int(std::clamp<long>(wanted, 2, config.maxRoomSize));
    }
    // Listed to strangers only when created as public: a party room's code stays with those it is
    // shared with.
    auto isPublic = call.roomData.find("public");
    bool listed = call.visible && isPublic != call.roomData.end() && isPublic->second == "true";
    return rooms.Add(std::make_unique<Room>(call.roomId, account, maxPlayers, listed, call.roomData,
                                            rooms.NextOrder(), config.room, Services()));
}

void RoomServer::Impl::TakeSeat(Room& room, const Account& account, Respond respond) {
    Room::SeatResult result = room.Reserve(account);
    if (result == Room::SeatResult::Full)
        return RespondError(respond, http::status::conflict, "Room is full");
    if (cluster) cluster->Publish(room);
    SweepTickets();
    std::string seat = SeatName();
    tickets[seat] = SeatTicket{room.Id(), account, result == Room::SeatResult::Started,
                               Clock::now() + config.room.seatTimeout};
    SeatAnswer answer{room.Id(), seat, room.MaxPlayers(), room.CurrentPlayers(), ""};
    if (!config.publicUrl.empty())
        answer.connectUrl = WebSocketBase(config.publicUrl) + ConnectTarget(seat, {});
    RespondJson(respond, http::status::ok, SeatAnswerJson(answer));
}

std::string RoomServer::Impl::SeatName() const {
    // "node.secret": the node's name first, so that a front can route the connection by it.
    std::string secret = RandomHex(24);
    return config.nodeId.empty() ? secret : config.nodeId + "." + secret;
}

void RoomServer::Impl::ListRooms(const http::request<http::string_body>& request, Respond respond) {
    Bearer(request, [this, body = request.body(), respond = std::move(respond)](SessionCheck check) {
        if (!RespondSessionless(respond, check)) ListOpenRooms(body, respond);
    });
}

void RoomServer::Impl::ListOpenRooms(const std::string& body, Respond respond) {
    std::string error;
    auto call = ParseList(body, error);
    if (!call) return RespondError(respond, http::status::bad_request, "Invalid request: " + error);
    if (cluster && call->roomType == kRoomType)
        return cluster->Page(call->criteria, call->limit, call->offset,
                             [respond](std::optional<std::vector<RoomCluster::Listing>> page) {
                                 if (!page)
                                     return RespondError(respond, http::status::service_unavailable,
                                                         kUnavailableMessage);
                                 std::vector<RoomDescription> open;
                                 for (const auto& room : *page)
                                     open.push_back({room.roomId, room.maxPlayers, room.players});
                                 RespondJson(respond, http::status::ok, RoomListJson(open));
                             });
    std::vector<RoomDescription> open;
    if (call->roomType == kRoomType)
        for (Room* room : rooms.ListOpen(call->criteria, call->limit, call->offset))
            open.push_back({room->Id(), room->MaxPlayers(), room->CurrentPlayers()});
    RespondJson(respond, http::status::ok, RoomListJson(open));
}

void RoomServer::Impl::SendPush(const http::request<http::string_body>& request, Respond respond) {
    if (config.pushToken.empty())
        return RespondError(respond, http::status::forbidden,
                            "Sending notifications is off: the server has no VELMORA_PUSH_TOKEN");
    auto token = BearerToken(request[http::field::authorization]);
    bool bearer = token.has_value();
    if (!bearer || !TokenMatches(config.pushToken, *token)) {
        log.WriteLimited(LogLevel::Warn, "push_refused", {{"reason", bearer ? "wrong token" : "no token"}});
        return RespondError(respond, http::status::unauthorized, "Unauthorized");
    }
    std::string error;
    auto push = ParsePushRequest(request.body(), error);
    if (!push) return RespondError(respond, http::status::bad_request, "Invalid request: " + error);
    PushNotification notification{"n" + RandomHex(8), push->title, push->message};
    size_t delivered = this->push.Send(notification, push->device);
    metrics.pushNotificationsSent += delivered;
    log.Write(LogLevel::Info, "push_sent",
              {{"id", notification.id}, {"device", push->device.value_or("*")}, {"delivered", delivered}});
    auto answer = std::make_shared<Json>(Json{{"id", notification.id}, {"delivered", delivered}});
    // `nodes`: the other nodes that took it for their own devices (a cluster only).
    auto finish = [respond, answer, targeted = push->device.has_value(), delivered](long long nodes) {
        if (nodes >= 0) (*answer)["nodes"] = nodes;
        if (targeted && delivered == 0 && nodes <= 0) {
            (*answer)["error"] = "That device is not connected";
            return RespondJson(respond, http::status::not_found, *answer);
        }
        RespondJson(respond, http::status::ok, *answer);
    };
    // A device reached here is not looked for elsewhere.
    if (!edge || (push->device && delivered > 0)) return finish(-1);
    Json relayed{{"from", edge->NodeId()},
                 {"id", notification.id},
                 {"title", notification.title},
                 {"message", notification.message}};
    if (push->device) relayed["device"] = *push->device;
    edge->Publish("push", relayed.dump(), [this, finish](std::optional<long long> heard) {
        if (!heard) log.WriteLimited(LogLevel::Warn, "push_relay_failed");
        // This node's own subscription is among those that heard it.
        finish(heard ? std::max<long long>(0, *heard - 1) : 0);
    });
}

void RoomServer::Impl::PushFromNode(const std::string& message) {
    Json relayed = Json::parse(message, nullptr, false);
    if (!relayed.is_object() || relayed.value("from", "") == edge->NodeId()) return;
    PushNotification notification{relayed.value("id", ""), relayed.value("title", ""),
                                  relayed.value("message", "")};
    std::optional<std::string> device;
    if (relayed.contains("device") && relayed["device"].is_string())
        device = relayed["device"].get<std::string>();
    size_t delivered = push.Send(notification, device);
    metrics.pushNotificationsSent += delivered;
    metrics.pushRelayed += delivered;
}

// ---------------------------------------------------------------------------------------------------------

RoomServer::RoomServer(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
RoomServer::~RoomServer() = default;

bool RoomServer::Open(std::string& error) {
    return impl_->Open(error);
}

uint16_t RoomServer::InternalPort() const {
    boost::system::error_code ec;
    auto endpoint = impl_->internalAcceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

// Gives the port actually bound, which differs from the setting when that is 0. Before a
// successful bind it returns 0.
uint16_t RoomServer::Port() const {
    boost::system::error_code ec;
    auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

// Blocks the calling thread, which becomes the network thread, until the context stops or runs out
// of work. Without a successful Open there is no pending accept to keep it going.
void RoomServer::Run() {
    impl_->io.run();
    impl_->log.Write(LogLevel::Info, "stopped");
}

// Returns before the shutdown has happened. Posting moves the work onto the network thread, so the
// call may come from another one, but the server must stay alive until Run returns.
void RoomServer::Stop() {
    asio::post(impl_->io, [impl = impl_.get()] { impl->Shutdown(); });
}

void RoomServer::Drain() {
    asio::post(impl_->io, [impl = impl_.get()] { impl->Drain(); });
}

}  // namespace Morvane::server
