/*
 * Gives the backend client sign-in answers of about 2 MB, framed in four ways HTTP allows, and
 * checks that the call fails and leaves the client signed out. A small socket server on its own
 * thread reads one request, sends the prepared bytes and closes. The test's thread drains the
 * main-thread queue until the client's callback stores an outcome. Each framing gets a new server,
 * queue and client, so nothing carries over.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/main_thread_queue.h"
#include "rooms/backend_client.h"

namespace Morvane {
namespace {

using engine::MainThreadQueue;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A server on 127.0.0.1 that answers the one request it gets with canned bytes, then closes.
class OneAnswerServer {
public:
    explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The zeroed sin_port asks for any free port, and getsockname writes the chosen one back
        // into `address`. On failure no thread is started, which the destructor allows for.
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "could not listen";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneAnswerServer() {
        // Joined before the listener closes, as the thread still polls and accepts on it.
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void Serve() {
        pollfd ready{listener_, POLLIN, 0};
        // Bounded, so the destructor's join returns even if no client ever connects.
        if (poll(&ready, 1, 5000) != 1) return;
        int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        auto deadline = Clock::now() + 5s;
        // Reads the whole request before answering: closing a socket with unread input can reset
        // the connection and lose the answer on its way.
        while (Clock::now() < deadline) {
            size_t head = request.find("\r\n\r\n");
            if (head != std::string::npos) {
                size_t at = request.find("Content-Length: ");
                size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                // With the blank line at offset 120 and a Content-Length of 40, the request is
                // complete at 120 + 4 + 40 = 164 bytes.
                if (request.size() >= head + 4 + length) break;
            }
            pollfd p{connection, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            char buffer[4096];
            ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, size_t(got));
        }
        size_t sent = 0;
        while (sent < answer_.size()) {
            // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
            // hangs up midway into an error return instead of a SIGPIPE that would end the test
            // program.
            ssize_t n = send(connection, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        // For the answers with neither a length nor chunks, this close is what marks the body's
        // end.
        close(connection);
    }

    std::string answer_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// A well-formed sign-in answer apart from its size, so the padding is the reason for a refusal.
std::string SignInBody(size_t padding) {
    return R"({"userId":"u1","username":"n","sessionToken":"t0k3n","expiresIn":60,"pad":")" +
           std::string(padding, 'x') + "\"}";
}

struct BodyCase {
    const char* name;
    std::string answer;
};

TEST(BackendClientLimits, AnAnswerBodyOverOneMebibyteFailsTheCall) {
    const std::string body = SignInBody(2'000'000);
    std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n";
    // A full part of 1000 bytes is sent as "3e8"; the body has 2,000,077 bytes, so the last part
    // is 77, sent as "4d".
    for (size_t at = 0; at < body.size(); at += 1000) {
        std::string part = body.substr(at, 1000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        chunked += size + part + "\r\n";
    }
    // The chunk of size zero ends the body.
    chunked += "0\r\n\r\n";
    const BodyCase cases[] = {
        {"content-length", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nContent-Type: application/json\r\n\r\n" + body},
        {"chunked", chunked},
        {"until-close",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n" + body},
        {"http-1.0", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + body},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        OneAnswerServer server(c.answer);
        MainThreadQueue queue;
        BackendClient client(server.Url(), queue);
        // The outer optional tells whether the callback ran, the inner one whether it brought an
        // error.
        std::optional<std::optional<BackendError>> outcome;
        client.SignIn("velmora", "public", {{"username", "d"}, {"password", "p"}},
                      [&](std::optional<BackendError> error) { outcome = error; });
        auto deadline = Clock::now() + 10s;
        while (!outcome && Clock::now() < deadline) {
            queue.WaitForWork(0.05);
            queue.Drain();
        }
        ASSERT_TRUE(outcome) << "no answer";
        EXPECT_TRUE(outcome->has_value()) << "a 2 MB answer was taken";
        EXPECT_FALSE(client.SignedIn());
    }
}

}  // namespace
}  // namespace Morvane
