/*
 * Talks to the room server over loopback in two ways: blocking one-shot HTTP calls that each open
 * their own socket, and long-lived room connections. A TestClient keeps the token from SignIn and
 * the seat from CreateOrJoin or Join, so those come before Connect, which puts the seat into the
 * upgrade's query. From then on a reader thread runs the connection's io_context, fills two queues
 * under a mutex and wakes a test waiting in Next, NextText or WaitClosed; Send and Kill post their
 * work to that thread. RawConnection goes without Beast and writes handshake and frames to a plain
 * descriptor.
 */
#include "test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <future>
#include <thread>

#include "websocket_frame.h"

namespace Morvane::server::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// An empty token is passed on as an empty authorization, which leaves the header out; "abc" goes
// out as "Bearer abc".
HttpAnswer HttpCall(uint16_t port, const std::string& method, const std::string& path,
                    const std::string& body, const std::string& token) {
    return HttpCallWithAuthorization(port, method, path, body, token.empty() ? "" : "Bearer " + token);
}

// Status 0 with an empty body means that no complete answer came, be it a refused connection or a
// failed read.
HttpAnswer HttpCallWithAuthorization(uint16_t port, const std::string& method, const std::string& path,
                                     const std::string& body, const std::string& authorization) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return {};
    http::request<http::string_body> request(http::string_to_verb(method), path, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    if (!authorization.empty()) request.set(http::field::authorization, authorization);
    request.body() = body;
    // Sets Content-Length from the body, so it has to follow the body's assignment; without it the
    // server could not tell where the body ends.
    request.prepare_payload();
    http::write(socket, request, ec);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // The read sets ec anew, so an answer the server sent before it stopped taking the request
    // still counts.
    http::read(socket, buffer, response, ec);
    if (ec) return {};
    return {int(response.result_int()), response.body(), {}};
}

HttpAnswer HttpCallWithHeaders(uint16_t port, const std::string& method, const std::string& path,
                               const std::vector<std::pair<std::string, std::string>>& fields) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return {};
    http::request<http::empty_body> request(http::string_to_verb(method), path, 11);
    request.set(http::field::host, "127.0.0.1");
    // set() replaces: a name given twice goes out once with its last value, and a Host among the
    // fields takes the place of the one above.
    for (const auto& [name, value] : fields) request.set(name, value);
    http::write(socket, request, ec);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 64 MiB in place of Beast's smaller default; a longer body makes the read fail and the call
    // return status 0.
    parser.body_limit(64u << 20);
    // The answer to HEAD may state a Content-Length, say 11, with no bytes behind it; without skip
    // the read would wait for them.
    parser.skip(request.method() == http::verb::head);
    http::read(socket, buffer, parser, ec);
    if (ec) return {};
    HttpAnswer answer{int(parser.get().result_int()), parser.get().body(), {}};
    for (const auto& field : parser.get()) {
        std::string name(field.name_string());
        // tolower is undefined for negative values, which a plain char can hold, hence the cast.
        for (char& c : name) c = char(std::tolower((unsigned char)c));
        // A header field that comes more than once keeps only its last value.
        answer.headers[name] = std::string(field.value());
    }
    return answer;
}

// The mutex guards both queues, closed and closeCode; ws and buffer belong to the reader thread
// once it runs. io stands first because ws is built on it and must be destroyed before it.
struct TestClient::Connection {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buffer;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<RoomMessage> inbox;
    std::deque<std::string> texts;  // every frame as it came
    bool closed = false;
    int closeCode = -1;

    // Each completed read starts the next, so one read is pending at a time and io.run() has work
    // until a read fails. After a failure no read follows, run() returns and the thread ends.
    void ReadNext() {
        ws.async_read(buffer, [this](const boost::system::error_code& ec, size_t) {
            std::lock_guard lock(mutex);
            if (ec) {
                closed = true;
                // closeCode is set only after a WebSocket close; a connection that merely breaks
                // leaves it at -1, which WaitClosed reports as 0.
                if (ec == websocket::error::closed) closeCode = ws.reason().code;
                changed.notify_all();
                return;
            }
            std::string text = beast::buffers_to_string(buffer.data());
            // async_read appends to the buffer, so without this the next message would begin with
            // the bytes of the last one.
            buffer.consume(buffer.size());
            texts.push_back(text);
            FrameLimits generous{64, 1 << 20, 64};
            // A frame that does not decode as a room message goes into texts alone. One that does
            // is in both queues, and taking it from one leaves it in the other.
            if (auto message = DecodeMessage(text, generous, nullptr)) inbox.push_back(std::move(*message));
            changed.notify_all();
            // Called with the mutex held: async_read only starts the operation and never runs its
            // handler inside the call, so the lock is not taken twice.
            ReadNext();
        });
    }
};

TestClient::TestClient(uint16_t port, std::string name) : port_(port), name_(std::move(name)) {}

// Destroying a std::thread that is still joinable ends the program, so the reader is joined here
// first.
TestClient::~TestClient() {
    Kill();
}

// Only a 200 replaces the user id and the token; after a refused sign-in the former session, if
// there was one, stays in use.
HttpAnswer TestClient::SignIn(bool registerUser, const std::string& password) {
    nlohmann::json auth = {{"username", name_}, {"password", password}};
    if (registerUser) auth["register"] = "true";
    HttpAnswer answer = HttpCall(
        port_, "POST", "/auth",
        nlohmann::json{{"gameId", "velmora"}, {"connection", "public"}, {"authentication", auth}}.dump());
    if (answer.status == 200) {
        userId_ = answer.Json()["userId"];
        token_ = answer.Json()["sessionToken"];
    }
    return answer;
}

HttpAnswer TestClient::CreateOrJoin(const std::string& roomId, bool listed) {
    nlohmann::json body = {{"roomId", roomId},
                           {"roomType", "Brisquel"},
                           {"visible", true},
                           {"roomData", {{"maxPlayers", "45"}, {"currentPlayers", "0"}}},
                           {"joinData", {{"DeviceId", name_}}}};
    // "public" lies within roomData and is a string, apart from the boolean "visible", which is
    // true for unlisted rooms as well.
    if (listed) body["roomData"]["public"] = "true";
    HttpAnswer answer = HttpCall(port_, "POST", "/rooms/create-or-join", body.dump(), token_);
    // A refused call leaves the earlier seat in place, so a later Connect would use that one.
    if (answer.status == 200) seat_ = answer.Json()["seat"];
    return answer;
}

HttpAnswer TestClient::Join(const std::string& roomId) {
    nlohmann::json body = {
        {"roomId", roomId},
        {"joinData", {{"DeviceId", name_}, {"maxPlayers", "45"}, {"currentPlayers", "0"}}}};
    HttpAnswer answer = HttpCall(port_, "POST", "/rooms/join", body.dump(), token_);
    if (answer.status == 200) seat_ = answer.Json()["seat"];
    return answer;
}

HttpAnswer TestClient::List() {
    nlohmann::json body = {
        {"roomType", "Brisquel"}, {"criteria", nlohmann::json::object()}, {"limit", 20}, {"offset", 0}};
    return HttpCall(port_, "POST", "/rooms/list", body.dump(), token_);
}

bool TestClient::Connect() {
    return ConnectTo("/rooms/connect?seat=" + seat_);
}

// Replaces a connection that is still open, and the messages not yet read from it are lost with
// its queues.
bool TestClient::ConnectTo(const std::string& target) {
    Kill();
    connection_ = std::make_unique<Connection>();
    boost::system::error_code ec;
    connection_->ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    // The session goes with every upgrade; room connections are admitted by their seat alone.
    if (!token_.empty())
        connection_->ws.set_option(
            websocket::stream_base::decorator([token = token_](websocket::request_type& request) {
                request.set(boost::beast::http::field::authorization, "Bearer " + token);
            }));
    // Runs on the calling thread, before the reader exists. A failed connect skips the handshake
    // and ends in the same branch below, where no thread has to be joined yet.
    if (!ec) connection_->ws.handshake("127.0.0.1", target, ec);
    if (ec) {
        connection_.reset();
        return false;
    }
    connection_->ws.text(true);
    // The first read must be queued before run() starts, since an io_context without work returns
    // at once and the thread would end.
    connection_->ReadNext();
    // The thread holds a bare pointer to the Connection, which stays valid because Kill joins the
    // thread before it destroys the object.
    connection_->thread = std::thread([c = connection_.get()] { c->io.run(); });
    return true;
}

// Blocks until the write was tried. Without a connection the message is dropped, and a failed
// write is not reported to the caller.
void TestClient::Send(const RoomMessage& message) {
    if (!connection_) return;
    // Writes go through the reading thread, which owns the stream; one at a time.
    std::string text = EncodeMessage(message);
    std::promise<void> sent;
    // text and sent are captured by reference, so this call must not return while the handler can
    // still run: it waits for the promise or for a stopped io_context.
    asio::post(connection_->io, [c = connection_.get(), &text, &sent] {
        boost::system::error_code ec;
        c->ws.write(asio::buffer(text), ec);
        sent.set_value();
    });
    // Once the server has closed the connection the reading thread has ended and runs nothing
    // more: the write is dropped then (its handler is destroyed unrun with the connection).
    auto done = sent.get_future();
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if (connection_->io.stopped()) return;
}

// The inbox decides, not the closed flag: if two messages and then a close came in, two calls
// return the messages and the third returns null without waiting out the timeout.
std::optional<RoomMessage> TestClient::Next(std::chrono::milliseconds timeout) {
    if (!connection_) return std::nullopt;
    std::unique_lock lock(connection_->mutex);
    connection_->changed.wait_for(lock, timeout,
                                  [&] { return !connection_->inbox.empty() || connection_->closed; });
    if (connection_->inbox.empty()) return std::nullopt;
    RoomMessage message = std::move(connection_->inbox.front());
    connection_->inbox.pop_front();
    return message;
}

std::optional<std::string> TestClient::NextText(std::chrono::milliseconds timeout) {
    if (!connection_) return std::nullopt;
    std::unique_lock lock(connection_->mutex);
    connection_->changed.wait_for(lock, timeout,
                                  [&] { return !connection_->texts.empty() || connection_->closed; });
    if (connection_->texts.empty()) return std::nullopt;
    std::string text = std::move(connection_->texts.front());
    connection_->texts.pop_front();
    return text;
}

// One deadline spans all the skipped messages: with 5000 ms, a message of another type after 2000
// ms leaves 3000 for the rest. Messages skipped here are gone for Next, but their texts remain for
// NextText.
std::optional<RoomMessage> TestClient::NextOf(const std::string& type, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto message = Next(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now())))
        if (message->type == type) return message;
    return std::nullopt;
}

int TestClient::WaitClosed(std::chrono::milliseconds timeout) {
    if (!connection_) return -1;
    std::unique_lock lock(connection_->mutex);
    connection_->changed.wait_for(lock, timeout, [&] { return connection_->closed; });
    // A close frame with 1008 gives 1008, a stream that broke without one gives 0, and -1 is left
    // for a connection still open at the timeout.
    return connection_->closed ? std::max(connection_->closeCode, 0) : -1;
}

void TestClient::Kill() {
    if (!connection_) return;
    // Closing the socket on the reader thread makes the pending read fail, which ends run() and
    // lets join return. If the thread has already ended, this handler never runs and the socket
    // closes with the Connection.
    asio::post(connection_->io, [c = connection_.get()] {
        boost::system::error_code ignored;
        c->ws.next_layer().close(ignored);
    });
    connection_->thread.join();
    connection_.reset();
}

RawConnection::RawConnection(uint16_t port, const std::string& seat) {
    Open(port, "/rooms/connect?seat=" + seat);
}

std::unique_ptr<RawConnection> RawConnection::AtTarget(uint16_t port, const std::string& target,
                                                       const std::string& token,
                                                       const std::string& trailing) {
    // The default constructor is private, so make_unique cannot reach it.
    std::unique_ptr<RawConnection> connection(new RawConnection);
    connection->Open(port, target, token, trailing);
    return connection;
}

void RawConnection::Open(uint16_t port, const std::string& target, const std::string& token,
                         const std::string& trailing) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // fd_ stays set for the destructor to close, while upgraded_ stays false and so Open() answers
    // false.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    SendBytes("GET " + target +
              " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
              (token.empty() ? std::string() : "Authorization: Bearer " + token + "\r\n") + "\r\n" +
              trailing);
    std::string answer;
    char c;
    pollfd p{fd_, POLLIN, 0};
    // Reads byte by byte to stop right behind the blank line, so frames that follow the answer
    // stay in the socket for CloseCode. The 5000 ms apply to each byte, not to the whole answer.
    while (answer.find("\r\n\r\n") == std::string::npos && ::poll(&p, 1, 5000) == 1 &&
           ::read(fd_, &c, 1) == 1)
        answer.push_back(c);
    // The accept value belongs to the fixed key in the request, so the two can only be changed
    // together.
    upgraded_ = answer.starts_with("HTTP/1.1 101") &&
                answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") != std::string::npos;
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed connection into an error instead of a SIGPIPE that would kill the test
// process; the rest is then dropped silently.
void RawConnection::SendBytes(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

void RawConnection::SendFrame(uint8_t opcode, const std::string& payload, bool masked, bool fin) {
    std::string frame;
    if (masked)
        ws::AppendMaskedFrame(frame, ws::Opcode(opcode), payload, 0x12345678);
    else
        ws::AppendFrame(frame, ws::Opcode(opcode), payload);
    // The top bit of a frame's first byte marks the final fragment: 0x81, a whole text frame,
    // becomes 0x01, a text frame with more to come.
    if (!fin) frame[0] = char(uint8_t(frame[0]) & 0x7F);
    SendBytes(frame);
}

size_t RawConnection::Flood(const std::string& bytes, size_t times, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    size_t sent = 0, at = 0;
    while (times > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLOUT, 0};
        // Waits in slices of 50 ms, so a server that has stopped reading holds the loop only
        // briefly past the limit.
        if (::poll(&p, 1, 50) != 1) continue;
        if (p.revents & (POLLERR | POLLHUP)) break;
        // MSG_DONTWAIT keeps a send larger than the free room from blocking on this otherwise
        // blocking socket; it then takes a part, and `at` remembers where the copy goes on.
        ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;
        sent += size_t(n);
        at += size_t(n);
        if (at == bytes.size()) {
            at = 0;
            --times;
        }
    }
    // Partial copies count too: with 10 bytes, sends of 10, 10 and 4 before the end give 24.
    return sent;
}

int RawConnection::CloseCode(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string in;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        for (;;) {
            ws::Frame frame;
            size_t consumed = 0;
            uint16_t code = 0;
            std::string error;
            // Takes every whole frame out of `in` before reading again; any other status leaves
            // the bytes there and goes back for more.
            if (ws::ParseFrame(in, false, 1 << 20, frame, consumed, code, error) != ws::ParseStatus::Frame)
                break;
            in.erase(0, consumed);
            // The code is the first two payload bytes, high byte first: 0x03 0xF0 gives 768 + 240
            // = 1008. The casts keep 0xF0 from becoming negative where char is signed. 1005 is the
            // standard's number for a close frame without a code.
            if (frame.opcode == ws::Opcode::Close)
                return frame.payload.size() >= 2
                           ? (uint8_t(frame.payload[0]) << 8) | uint8_t(frame.payload[1])
                           : 1005;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return -1;
        in.append(buffer, size_t(n));
    }
    return -1;
}

bool RawConnection::ClosedByServer(std::chrono::milliseconds timeout) {
    // Whatever the server sends before it ends the stream (a close frame) is read and dropped.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        // The deadline may pass between the loop's check and this line, and poll takes a negative
        // timeout as waiting forever, hence at least 1 ms.
        if (::poll(&p, 1, std::max(left, 1)) != 1) continue;
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // End of stream and a receive error both count as closed; a close frame alone does not, as
        // reading goes on until the stream itself ends.
        if (n <= 0) return true;
    }
    return false;
}

}  // namespace Morvane::server::testing
