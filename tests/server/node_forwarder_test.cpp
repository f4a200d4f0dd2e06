/*
 * Sends forwards over real loopback sockets to a peer that serves one connection with a fixed
 * reply or with silence. The peer already listens when its constructor returns, so ForwardTo can
 * connect at once; it runs its own io_context until the callback has come and returns the answer,
 * or nullopt for none. The tests check that result and then the bytes the peer received, which may
 * be read only after its thread is joined.
 */
#include "node_forwarder.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <string>
#include <thread>
#include <vector>

namespace Morvane::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A peer that reads one request and answers `answer` (or nothing, when `silent`), on a loopback port.
struct CannedPeer {
    explicit CannedPeer(std::string answer, bool silent = false)
        : acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread = std::thread([this, answer = std::move(answer), silent] {
            tcp::socket socket(io);
            acceptor.accept(socket);
            boost::system::error_code ec;
            // Stops once the blank line after the headers is in, so the body may be missing from
            // what is kept. The error code overload matters: an exception leaving the thread would
            // end the whole test program.
            asio::read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n", ec);
            if (silent) {
                // Longer than the forwarder's 200 ms, so its timeout ends the wait and not a
                // closed connection.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return;
            }
            asio::write(socket, asio::buffer(answer), ec);
        });
    }
    // Joins, since destroying a joinable thread terminates the program. The accept has no timeout,
    // so a peer must be connected to before it goes out of scope.
    ~CannedPeer() { Request(); }
    // What the forwarder sent, once the peer is done.
    const std::string& Request() {
        if (thread.joinable()) thread.join();
        return request;
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()); }

    asio::io_context io;
    tcp::acceptor acceptor;
    std::string request;
    std::thread thread;
};

std::optional<NodeForwarder::Answer> ForwardTo(const std::string& address) {
    asio::io_context io;
    NodeForwarder forwarder(io, "the-nodes-secret-0123", std::chrono::milliseconds(200));
    std::optional<NodeForwarder::Answer> got;
    bool done = false;
    forwarder.Forward(address, "/rooms/join", "Bearer user-token", R"({"roomId":"r"})",
                      [&](std::optional<NodeForwarder::Answer> answer) {
                          got = std::move(answer);
                          done = true;
                      });
    // Returns when no work is left, so the callback's references to these locals stay valid.
    io.run();
    EXPECT_TRUE(done);
    return got;
}

TEST(NodeForwarder, RelaysTheOwnersAnswerAndCarriesTheSecretAndTheClientsSession) {
    CannedPeer peer(
        "HTTP/1.1 409 Conflict\r\nContent-Type: application/json\r\nContent-Length: 24\r\n\r\n"
        R"({"error":"Room is full"})");
    auto answer = ForwardTo(peer.Address());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 409u);
    EXPECT_EQ(answer->contentType, "application/json");
    EXPECT_EQ(answer->body, R"({"error":"Room is full"})");
    const std::string& request = peer.Request();
    EXPECT_TRUE(request.starts_with("POST /rooms/join HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nVelmora-Node-Secret: the-nodes-secret-0123\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nAuthorization: Bearer user-token\r\n"), std::string::npos);

    CannedPeer silent("", true);
    EXPECT_EQ(ForwardTo(silent.Address()), std::nullopt) << "a peer that doesn't answer in time";
}

TEST(NodeForwarder, AnAnswerThatIsNotOneOfOursIsNoAnswer) {
    struct Case {
        const char* what;
        std::string answer;
    };
    // Each reply breaks one thing: the chunked one also has a correct length, and the too large
    // one really sends its 100000 bytes.
    for (const Case& c : std::vector<Case>{
             {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n"},
             {"no length", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}"},
             {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n{}"},
             {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"},
             {"too large", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x')},
             {"a bad status", "HTTP/1.1 999 What\r\nContent-Length: 2\r\n\r\n{}"},
         }) {
        CannedPeer peer(c.answer);
        EXPECT_EQ(ForwardTo(peer.Address()), std::nullopt) << c.what;
    }
    EXPECT_EQ(ForwardTo("127.0.0.1:1"), std::nullopt) << "nothing listening";
    // Even with nowhere to connect, the callback must come, as ForwardTo checks `done`.
    EXPECT_EQ(ForwardTo("no-port"), std::nullopt) << "not host:port";
}

}  // namespace
}  // namespace Morvane::server
