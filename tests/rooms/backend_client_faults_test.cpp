// The backend client against a room host that misbehaves the way a broken server or a dead machine does:
// answers that aren't what they should be, a room connection that goes silent, frames too big or not
// UTF-8. Each must end in a clear word, not a hang or "Cannot reach the server".
// Beast is configured here by the room server's library this binary links, as for the transport it
// talks to (src/CMakeLists.txt): one set of its inline definitions in the binary.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "rooms/backend_client.h"

namespace Morvane {
namespace {

using engine::Log;
using engine::MainThreadQueue;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A room host on 127.0.0.1: HTTP calls get the body set for their path ("raw:" sends the rest as the
// whole answer), the room connection is accepted and then given to `onRoom`, and kept open, unread,
// until the host goes.
class FakeRoomHost {
public:
    using Socket = websocket::stream<tcp::socket>;
    // Port 0 lets the system pick a free port, read back into port_ for Url(). The acceptor
    // listens before the thread starts, so a client may connect as soon as the constructor
    // returns.
    FakeRoomHost() {
        acceptor_.open(tcp::v4());
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeRoomHost() {
        // stop_ must be set before the connection below. Serve() looks at it as soon as accept
        // returns; were it still false, the host would wait for a request on `poke`, which stays
        // open until after the join, and neither side would go on.
        stop_ = true;
        // Wakes the blocking accept.
        asio::io_context io;
        tcp::socket poke(io);
        boost::system::error_code ignored;
        poke.connect({asio::ip::make_address("127.0.0.1"), port_}, ignored);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Keyed by the exact request target. A path that isn't here still gets status 200, with an
    // error body. Tests replace an entry before they make the client, as the host's thread reads
    // the map without a lock.
    std::map<std::string, std::string> answers = {
        {"/auth", R"({"userId":"u1","sessionToken":"t1"})"},
        {"/rooms/join", R"({"roomId":"R1","seat":"s1","maxPlayers":45,"currentPlayers":1})"}};
    // Runs on the host's thread, between the handshake and the next accept: while it blocks, no
    // other call is answered.
    std::function<void(Socket&)> onRoom = [](Socket&) {};
    // The last room connection's request target.
    std::string RoomTarget() {
        // Written by the host's thread and read by the test's, hence the lock.
        std::lock_guard lock(mutex_);
        return roomTarget_;
    }

private:
    // Takes one connection at a time and one request from each. The socket is local to the loop,
    // so it closes at the end of a pass unless a room connection has moved it into rooms_.
    void Serve() {
        while (true) {
            tcp::socket socket(io_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            // Comes before the look at `ec`, so the host stops even if the waking accept failed.
            if (stop_) return;
            if (ec) continue;
            beast::flat_buffer buffer;
            http::request<http::string_body> request;
            http::read(socket, buffer, request, ec);
            if (ec) continue;
            if (websocket::is_upgrade(request)) {
                {
                    std::lock_guard lock(mutex_);
                    // Stored before the handshake is answered, so a test whose join has succeeded
                    // reads the target of that join and not of the one before.
                    roomTarget_ = std::string(request.target());
                }
                auto ws = std::make_unique<Socket>(std::move(socket));
                // The upgrade request has already been read off the socket, so it is handed over
                // here; a plain accept would wait for a second one.
                ws->accept(request, ec);
                if (ec) continue;
                ws->text(true);
                onRoom(*ws);
                // Keeps the stream alive. If it were dropped, the socket would close and the
                // client would see an end instead of silence.
                rooms_.push_back(std::move(ws));
                continue;
            }
            std::string path(request.target());
            std::string body = answers.count(path) ? answers[path] : R"({"error":"Not found"})";
            if (body.rfind("raw:", 0) == 0) {
                // Sends what follows the four characters of "raw:" with no status line or headers
                // added; the socket then closes, which ends the answer.
                asio::write(socket, asio::buffer(body.substr(4)), ec);
                continue;
            }
            http::response<http::string_body> response(http::status::ok, 11);
            response.set(http::field::content_type, "application/json");
            response.body() = body;
            response.prepare_payload();
            http::write(socket, response, ec);
        }
    }

    // Declared before the acceptor and the rooms, so it is destroyed after them: their sockets
    // need it to the last.
    asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string roomTarget_;
    std::vector<std::unique_ptr<Socket>> rooms_;
    std::thread thread_;
};

// The queue and the host belong to the fixture and the clients are locals of the tests, so a
// client is gone before the queue it posts to and the host it talks to.
class BackendClientFaultTest : public ::testing::Test {
protected:
    void SetUp() override { Log::ClearCaptured(); }

    // Drains the main-thread queue until `done`, for at most 5 s of real time.
    template <typename F>
    bool Until(F done) {
        // `done` is asked before the deadline, so a condition met by the last drain still counts.
        // Callbacks run inside Drain(), on the test's own thread, so they may set plain locals.
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue.Drain();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    // An empty result means signed in. Tests that need a session assert that it is empty before
    // they join a room.
    std::optional<BackendError> SignIn(BackendClient& client) {
        std::optional<BackendError> error;
        bool done = false;
        client.SignIn("velmora", "public", {{"username", "d1"}, {"password", "p"}}, [&](auto e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(Until([&] { return done; })) << "sign-in answer";
        return error;
    }
    // Expects success: an error fails the test with its full text and leaves the result null.
    // `have` is passed on as it is; left empty, the request target carries no "have" part.
    std::shared_ptr<RoomConnection> Join(BackendClient& client, std::optional<size_t> have = std::nullopt) {
        std::shared_ptr<RoomConnection> room;
        bool done = false;
        client.JoinRoom("R1", {}, have, [&](auto connection, auto error) {
            EXPECT_FALSE(error) << error->fullText;
            room = connection;
            done = true;
        });
        EXPECT_TRUE(Until([&] { return done; })) << "join answer";
        return room;
    }
    static bool Logged(const std::string& text) {
        for (const auto& line : Log::Captured())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    MainThreadQueue queue;
    FakeRoomHost host;
};

// `answer` goes into the host's map for "/auth", so the "raw:" prefix works here too.
struct AnswerCase {
    const char* name;
    std::string answer;
};

// GoogleTest finds this by the argument's type and prints the short name instead of the object's
// bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadableAnswerTest : public BackendClientFaultTest,
                             public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(UnreadableAnswerTest, IsReportedAsSuchNotAsAServerOutOfReach) {
    host.answers["/auth"] = GetParam().answer;
    BackendClient client(host.Url(), queue);
    auto error = SignIn(client);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "The server's answer could not be read") << error->fullText;
    EXPECT_NE(error->fullText.find("POST /auth: malformed answer"), std::string::npos) << error->fullText;
}

// The first case is sound HTTP and JSON with a number where the token's string belongs; the other
// two break below that, at the HTTP level. All three must give the same message. Test names may
// hold only letters, digits and underscores, hence the joined words.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnreadableAnswerTest,
    ::testing::Values(AnswerCase{"TokenOfTheWrongKind", R"({"userId":"u1","sessionToken":5})"},
                      AnswerCase{"NotHttp", "raw:hello there\r\n\r\n"},
                      AnswerCase{"BrokenStatusLine", "raw:HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackendClientFaultTest, ASeatOfTheWrongKindIsAnUnreadableAnswer) {
    // Only the join answer is changed, so sign-in works and the error can come only from the
    // numeric seat.
    host.answers["/rooms/join"] = R"({"seat":7})";
    BackendClient client(host.Url(), queue);
    ASSERT_FALSE(SignIn(client));
    std::optional<BackendError> error;
    bool done = false;
    client.JoinRoom("R1", {}, [&](auto, auto e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(Until([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "The server's answer could not be read");
}

TEST_F(BackendClientFaultTest, AComebackSaysHowManyKeptMessagesItHolds) {
    BackendClient client(host.Url(), queue);
    ASSERT_FALSE(SignIn(client));
    auto first = Join(client);
    ASSERT_TRUE(first);
    EXPECT_EQ(host.RoomTarget(), "/rooms/connect?seat=s1");
    // The same seat comes back with 17 kept messages, giving "&have=17"; the first join, without a
    // count, had no such part.
    auto again = Join(client, 17);
    ASSERT_TRUE(again);
    EXPECT_EQ(host.RoomTarget(), "/rooms/connect?seat=s1&have=17");
}

TEST_F(BackendClientFaultTest, ARoomHostGoneSilentIsNoticedWithinTheIdleTimeOut) {
    // The host accepts and then neither reads nor answers pings, like a machine that died.
    BackendOptions options;
    // With a ping every 0.1 s and a limit of 0.5 s, the silence is noticed well within the 5 s
    // that Until() allows.
    options.pingIntervalSeconds = 0.1;
    options.idleTimeoutSeconds = 0.5;
    BackendClient client(host.Url(), queue, options);
    ASSERT_FALSE(SignIn(client));
    auto room = Join(client);
    ASSERT_TRUE(room);
    // Shows the connection was up first; otherwise the next wait could pass at once without the
    // time-out playing a part.
    EXPECT_TRUE(room->Connected());
    EXPECT_TRUE(Until([&] { return !room->Connected(); })) << "still connected to a silent host";
    EXPECT_TRUE(Logged("Room connection ended: nothing heard from the server"));
}

struct FrameCase {
    const char* name;
    std::string payload;
    const char* logged;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class BadFrameTest : public BackendClientFaultTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(BadFrameTest, EndsTheRoomConnectionAndIsLogged) {
    // Set before the client exists, as the host's thread calls it. The payload is copied into the
    // function, which sends it right after the handshake.
    host.onRoom = [payload = GetParam().payload](FakeRoomHost::Socket& ws) {
        boost::system::error_code ignored;
        ws.write(asio::buffer(payload), ignored);
        // Reading answers the client's close, as a live server would.
        beast::flat_buffer buffer;
        ws.read(buffer, ignored);
    };
    BackendOptions options;
    // 5000 bytes exceed this limit, while the other payload is far below it and so must fail for
    // its encoding alone.
    options.maxFrameBytes = 4096;
    BackendClient client(host.Url(), queue, options);
    ASSERT_FALSE(SignIn(client));
    auto room = Join(client);
    ASSERT_TRUE(room);
    EXPECT_TRUE(Until([&] { return !room->Connected(); }));
    // Waited for separately, so the test doesn't depend on whether the log line or the change of
    // Connected() comes first.
    EXPECT_TRUE(Until([&] { return Logged(GetParam().logged); })) << GetParam().logged;
}

// The bytes ff and fe never occur in UTF-8; the JSON around them is well formed.
INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameTest,
    ::testing::Values(FrameCase{"TooBig", std::string(5000, 'x'),
                                "Room connection ended: a frame of more than 4096 bytes"},
                      FrameCase{"NotUtf8", "{\"type\":\"Card\",\"args\":[\"\xff\xfe\"]}",
                                "Room connection ended: a text frame that is not UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Morvane
