/*
 * Runs CurlWebClient against a real HTTP server on the loopback interface, and FakeWebClient with
 * answers fed to it by hand. With both, an answer is first posted to a MainThreadQueue and its
 * callback runs only when the test calls Drain. A curl test therefore waits until the queue counts
 * no pending jobs, drains it, and then reads what its Recorder holds. The remaining tests pin down
 * what happens to requests and posted answers when their client is destroyed first.
 */
#include "platform/net/web_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/main_thread_queue.h"
#include "platform/net/curl_web_client.h"
#include "platform/net/fake_web_client.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An HTTP/1.1 server on 127.0.0.1 with a few canned pages, one thread per connection. Everything it does
// is bounded in time, and it stops by itself when destroyed.
class LoopbackServer {
public:
    // On any failure the port stays 0 and no thread is started; the destructor copes with that
    // through its joinable and descriptor checks.
    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;  // any free port
        socklen_t length = sizeof(address);
        // Port 0 lets the kernel choose at bind, so getsockname has to come afterwards: it
        // overwrites the address with the port really taken, and length with the size written.
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "loopback server could not listen";
            return;
        }
        port_ = ntohs(address.sin_port);
        // Started last, when the socket already listens and the port is known. A client that
        // connects before the first accept waits in the listen backlog, so tests may send requests
        // as soon as the constructor returns.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    // The order matters: raise the flag, wake the held requests, join the acceptor, and only then
    // walk connections_, which by now no other thread can grow. The listening socket is closed
    // last because the acceptor polls it until it ends.
    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // Without this wake-up a held "/slow" request would keep its thread, and the join below,
        // waiting for up to 10 seconds.
        stopped_.notify_all();
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& connection : connections_) connection.join();
        if (listener_ >= 0) close(listener_);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Requests for "/slow" seen so far; such a request is held open until the server stops.
    int SlowRequests() const { return slowRequests_.load(); }

private:
    void AcceptLoop() {
        const auto deadline = Clock::now() + 30s;
        while (!Stopping() && Clock::now() < deadline) {
            pollfd ready{listener_, POLLIN, 0};
            // The short timeout returns control to the loop condition, so a stop is noticed after
            // about 20 ms instead of blocking in accept until another client comes.
            if (poll(&ready, 1, 20) <= 0) continue;
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            // Finished threads stay in the vector until the destructor joins them, so this limits
            // the connections over the server's whole life, not those open at once.
            if (connections_.size() >= 64) {
                close(connection);
                continue;
            }
            // The descriptor is captured by value because the loop variable is gone when the
            // thread runs. Closing it here, after Serve, covers all of Serve's early returns.
            connections_.emplace_back([this, connection] {
                Serve(connection);
                close(connection);
            });
        }
    }

    bool Stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    // Collects bytes until the blank line that ends the headers, then takes what stands between
    // the first two spaces: "GET /hello HTTP/1.1" gives "/hello". A peer that closes, a receive
    // error, or text without two spaces gives no path, and the caller then hangs up without an
    // answer.
    static std::optional<std::string> ReadRequestPath(int connection) {
        std::string request;
        const auto deadline = Clock::now() + 2s;
        while (request.find("\r\n\r\n") == std::string::npos && Clock::now() < deadline) {
            pollfd ready{connection, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            char buffer[1024];
            ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0) return std::nullopt;
            request.append(buffer, static_cast<size_t>(got));
        }
        size_t start = request.find(' ');
        // If no first space was found, start + 1 wraps round to 0 and this search finds nothing
        // either; the check below handles both.
        size_t end = request.find(' ', start + 1);
        if (start == std::string::npos || end == std::string::npos) return std::nullopt;
        return request.substr(start + 1, end - start - 1);
    }

    static void Send(int connection, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing to
            // a client that has hung up into an error return; otherwise SIGPIPE would end the
            // whole test program.
            ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    // Each extra header must bring its own line end, since the blank line before the body is added
    // straight after them.
    static std::string Answer(const std::string& status, const std::string& body,
                              const std::string& extraHeaders = "") {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    void Serve(int connection) {
        std::optional<std::string> path = ReadRequestPath(connection);
        if (!path) return;
        if (*path == "/hello") {
            Send(connection, Answer("200 OK", "hello, velmora"));
        } else if (*path == "/slow") {
            // Counted before the wait, so a test that sees the count rise knows its request has
            // arrived and is being held.
            ++slowRequests_;
            std::unique_lock lock(mutex_);
            // Waiting releases the mutex, so the destructor can set the flag. No byte is ever
            // sent: the client sees silence, then a closed connection.
            stopped_.wait_for(lock, 10s, [this] { return stopping_; });
        } else if (path->rfind("/hop/", 0) == 0) {
            // Counts down by redirects: "/hop/5" points to "/hop/4" and so on to "/hop/0", which
            // answers "landed" after five redirects.
            int left = std::stoi(path->substr(5));
            Send(connection,
                 left == 0 ? Answer("200 OK", "landed")
                           : Answer("302 Found", "", "Location: /hop/" + std::to_string(left - 1) + "\r\n"));
        } else if (*path == "/to-file") {
            // A redirect that leaves HTTP for a local file, which the client is expected to
            // refuse.
            Send(connection, Answer("302 Found", "", "Location: file:///etc/hostname\r\n"));
        } else if (*path == "/big") {
            Send(connection, Answer("200 OK", std::string(4096, 'x')));
        } else if (*path == "/big-unsized") {
            // No length announced: the client only finds out while the bytes arrive.
            Send(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(4096, 'x'));
        } else {
            Send(connection, Answer("404 Not Found", "no such page"));
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    // Read and written under mutex_, which also lets the condition variable's wait see the change
    // without missing the wake-up.
    bool stopping_ = false;
    std::atomic<int> slowRequests_{0};
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only, joined after it
};

// Waits (bounded) until no request of the queue is in flight any more; answers are then posted, not run.
bool WaitForAnswers(const MainThreadQueue& queue, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = Clock::now() + limit;
    while (queue.PendingJobs() > 0) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The answers a test received, and on which thread.
struct Recorder {
    std::vector<WebResponse> answers;
    std::vector<std::thread::id> threads;

    // The callback keeps a pointer to this Recorder, so the Recorder must stay at its address for
    // as long as an answer may still be delivered.
    WebClient::Callback Callback() {
        return [this](WebResponse response) {
            answers.push_back(std::move(response));
            threads.push_back(std::this_thread::get_id());
        };
    }
};

// Members are destroyed in reverse order and after the test body, so a client made in a test goes
// first, then the queue it posts to, and the server last.
class CurlWebClientTest : public ::testing::Test {
protected:
    LoopbackServer server;
    MainThreadQueue queue;
};

TEST_F(CurlWebClientTest, AnswerRunsOnlyInDrainOnTheMainThread) {
    CurlWebClient client(queue);
    Recorder recorder;
    client.Get(server.Url("/hello"), recorder.Callback());
    ASSERT_TRUE(WaitForAnswers(queue));

    // The request is finished, but its answer is still sitting in the queue: nothing has called
    // back yet.
    EXPECT_TRUE(recorder.answers.empty());
    EXPECT_FALSE(queue.Empty());
    queue.Drain();

    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_EQ(recorder.threads[0], std::this_thread::get_id());
    const WebResponse& answer = recorder.answers[0];
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "hello, velmora");
    EXPECT_EQ(answer.error, "");
}

TEST_F(CurlWebClientTest, OutcomesOfRequestsMadeTogether) {
    // One request and what must come of it. An empty errorPart demands an empty error; otherwise
    // the error has to contain that text.
    struct Case {
        std::string target;  // a server path, or a whole address
        size_t maxBodyBytes;
        bool ok;
        long status;
        std::string body;
        std::string errorPart;
    };
    const size_t kDefault = WebOptions{}.maxBodyBytes;
    // Five redirects are followed and a sixth is not: "/hop/6" ends with the last redirect's
    // status 302 and no body, as does the refused jump to a file. Addresses with a refused scheme
    // never get an HTTP status, so theirs is 0. The 4096-byte page passes the default limit; with
    // 1024 it fails and its body is dropped, though status 200 stays.
    const std::vector<Case> cases = {
        {"/hello", kDefault, true, 200, "hello, velmora", ""},
        {"/missing", kDefault, false, 404, "no such page", "HTTP status 404"},
        {"/hop/5", kDefault, true, 200, "landed", ""},
        {"/hop/6", kDefault, false, 302, "", "redirect"},
        {"/to-file", kDefault, false, 302, "", "file"},
        {"file:///etc/hostname", kDefault, false, 0, "", "file"},
        {"ftp://127.0.0.1/", kDefault, false, 0, "", "ftp"},
        {"/big", kDefault, true, 200, std::string(4096, 'x'), ""},
        {"/big", 1024, false, 200, "", "larger than 1024 bytes"},
        {"/big-unsized", 1024, false, 200, "", "larger than 1024 bytes"},
    };
    CurlWebClient client(queue);
    // Sized once, before any callback is made: growing the vector later would move the recorders
    // away from the pointers the callbacks hold.
    std::vector<Recorder> recorders(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        WebOptions options;
        options.maxBodyBytes = c.maxBodyBytes;
        // All requests are started before any is awaited and may finish in any order, which is why
        // each has a recorder of its own.
        client.Get(c.target[0] == '/' ? server.Url(c.target) : c.target, options, recorders[i].Callback());
    }
    ASSERT_TRUE(WaitForAnswers(queue));
    queue.Drain();

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.target + " limit " + std::to_string(c.maxBodyBytes));
        ASSERT_EQ(recorders[i].answers.size(), 1u);
        const WebResponse& answer = recorders[i].answers[0];
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        if (c.errorPart.empty()) {
            EXPECT_EQ(answer.error, "");
        } else {
            EXPECT_NE(answer.error.find(c.errorPart), std::string::npos) << answer.error;
        }
    }
}

TEST_F(CurlWebClientTest, RefusedConnectionFailsWithoutStatus) {
    // A port that was free a moment ago: nothing listens there.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Binding with port 0 makes the kernel pick a free port. The socket never listens, and once it
    // is closed a connection to that port is refused.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(probe);

    CurlWebClient client(queue);
    Recorder recorder;
    client.Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", recorder.Callback());
    ASSERT_TRUE(WaitForAnswers(queue));
    queue.Drain();

    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_FALSE(recorder.answers[0].ok);
    EXPECT_EQ(recorder.answers[0].status, 0);
    EXPECT_NE(recorder.answers[0].error, "");
}

TEST_F(CurlWebClientTest, SilentServerTimesOutWhileOthersAreAnswered) {
    CurlWebClient client(queue);
    Recorder slow, quick;
    WebOptions options;
    options.timeoutSeconds = 1;
    const auto start = Clock::now();
    client.Get(server.Url("/slow"), options, slow.Callback());
    client.Get(server.Url("/hello"), quick.Callback());
    EXPECT_EQ(queue.PendingJobs(), 2);

    // The quick page must not queue up behind the silent one.
    while (queue.Empty() && Clock::now() - start < 900ms) std::this_thread::sleep_for(1ms);
    // The wait above gives up at 900 ms, before the silent request's one-second timeout, so this
    // drain should find the quick answer alone.
    queue.Drain();
    ASSERT_EQ(quick.answers.size(), 1u);
    EXPECT_TRUE(quick.answers[0].ok);
    EXPECT_TRUE(slow.answers.empty());

    ASSERT_TRUE(WaitForAnswers(queue));
    // Taken before the drain, so it measures the request itself and not the running of its
    // callback.
    const auto waited = Clock::now() - start;
    queue.Drain();
    ASSERT_EQ(slow.answers.size(), 1u);
    EXPECT_FALSE(slow.answers[0].ok);
    EXPECT_NE(slow.answers[0].error.find("timed out"), std::string::npos) << slow.answers[0].error;
    // The lower bound shows the request really waited for its timeout; the upper one shows that
    // the client gave up by itself, well before the server's 10-second hold would end.
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 4s);
}

TEST_F(CurlWebClientTest, DestroyingWithARequestInFlightNeverCallsBack) {
    Recorder recorder;
    auto client = std::make_unique<CurlWebClient>(queue);
    client->Get(server.Url("/slow"), recorder.Callback());
    const auto deadline = Clock::now() + 5s;
    while (server.SlowRequests() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Waiting for the server to count the request makes sure it is truly under way when the client
    // goes, not merely queued.
    ASSERT_EQ(server.SlowRequests(), 1);

    const auto start = Clock::now();
    client.reset();
    // The server would hold the request for up to 10 seconds, so a quick return means the
    // destructor aborts the transfer rather than waiting it out.
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(queue.PendingJobs(), 0);
    queue.Drain();
    EXPECT_TRUE(recorder.answers.empty());
}

// Unlike the test before, the request is already finished here: no job is pending, but its answer
// lies in the queue when the client goes. Draining must then not call back.
TEST_F(CurlWebClientTest, AnswerPostedBeforeDestructionIsDropped) {
    Recorder recorder;
    auto client = std::make_unique<CurlWebClient>(queue);
    client->Get(server.Url("/hello"), recorder.Callback());
    ASSERT_TRUE(WaitForAnswers(queue));
    ASSERT_FALSE(queue.Empty());

    client.reset();
    queue.Drain();
    EXPECT_TRUE(recorder.answers.empty());
}

class FakeWebClientTest : public ::testing::Test {
protected:
    MainThreadQueue queue;
    FakeWebClient client{queue};
    Recorder first, second, third;
};

TEST_F(FakeWebClientTest, RecordsRequestsAndAnswersOnlyWhenTold) {
    WebOptions options;
    options.timeoutSeconds = 3;
    client.Get("https://a.example/pic", options, first.Callback());
    client.Get("https://b.example/", second.Callback());
    client.Get("https://a.example/pic", third.Callback());

    // The history lists requests in the order they were made and keeps repeats, whether or not
    // they are answered later.
    EXPECT_EQ(client.RequestedUrls(), (std::vector<std::string>{"https://a.example/pic", "https://b.example/",
                                                                "https://a.example/pic"}));
    EXPECT_EQ(client.Requests()[0].options.timeoutSeconds, 3);
    queue.Drain();
    EXPECT_TRUE(first.answers.empty() && second.answers.empty() && third.answers.empty());

    // By address: the oldest request for it; by index: among those still pending.
    EXPECT_TRUE(client.Respond("https://a.example/pic", WebResponse::Success("one")));
    // With the first request answered, b.example is pending at index 0 and the second request for
    // a.example/pic at index 1, so this fails the third recorder's request.
    EXPECT_TRUE(client.Respond(size_t{1}, WebResponse::Failure("down")));
    EXPECT_EQ(client.PendingUrls(), (std::vector<std::string>{"https://b.example/"}));
    EXPECT_TRUE(first.answers.empty());  // not before the drain

    queue.Drain();
    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_EQ(first.answers[0].body, "one");
    ASSERT_EQ(third.answers.size(), 1u);
    EXPECT_FALSE(third.answers[0].ok);
    EXPECT_EQ(third.answers[0].error, "down");
    EXPECT_TRUE(second.answers.empty());

    EXPECT_FALSE(client.Respond("https://nobody.example/", WebResponse::Success("")));
    // Only b.example is still pending, at index 0, so index 1 is out of range: the call returns
    // false and the pending request stays.
    EXPECT_FALSE(client.Respond(size_t{1}, WebResponse::Success("")));
    EXPECT_EQ(client.PendingCount(), 1u);
}

TEST_F(FakeWebClientTest, CannedAnswerServesPendingAndLaterRequests) {
    client.Get("https://probe.example/", first.Callback());
    // Setting the answer settles the request already waiting for this address, and the next Get
    // for it is answered without being told to.
    client.SetCannedResponse("https://probe.example/", WebResponse::Success("up"));
    client.Get("https://probe.example/", second.Callback());
    client.Get("https://other.example/", third.Callback());
    EXPECT_EQ(client.PendingUrls(), (std::vector<std::string>{"https://other.example/"}));

    queue.Drain();
    ASSERT_EQ(first.answers.size(), 1u);
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_EQ(second.answers[0].body, "up");
    EXPECT_TRUE(third.answers.empty());
    // The request for other.example is still unanswered, yet the queue counts no job: the fake's
    // waiting requests are not jobs of the queue.
    EXPECT_EQ(queue.PendingJobs(), 0);
}

TEST(FakeWebClientLifetimeTest, AnswerPostedBeforeDestructionIsDropped) {
    MainThreadQueue queue;
    Recorder recorder;
    {
        FakeWebClient client(queue);
        client.Get("https://a.example/", recorder.Callback());
        // The answer is posted while the client lives, and the scope ends before the drain. The
        // queue and the recorder outlive the client, so a callback that did run would be noticed.
        client.Respond(size_t{0}, WebResponse::Success("late"));
    }
    queue.Drain();
    EXPECT_TRUE(recorder.answers.empty());
}

}  // namespace
}  // namespace engine
