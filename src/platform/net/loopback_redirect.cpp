/*
 * Waits on a local port for the browser to come back from a sign-in page and returns the query it
 * brings. The constructor binds the port, RedirectUri gives the address to pass on, and Wait then
 * accepts connections one at a time. Serve reads one request, checks its form and path, and lets
 * the caller's judge decide on the query. A request that is turned down doesn't end the wait, so a
 * stray one can't use up the sign-in.
 */
#include "platform/net/loopback_redirect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/http_exchange.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// A browser's request line and headers fit easily; anything longer isn't a redirect of ours.
constexpr size_t kMaxRequestBytes = 16 * 1024;
// One slow or silent connection must not hold the listener for long.
constexpr auto kPerRequestTime = std::chrono::seconds(2);
// How often a wait looks at its abort flag.
constexpr int kSliceMillis = 50;

// The poll timeout, cut to one slice: 1000 ms left gives 50, 20 ms left gives 20, and a deadline
// already past gives 0 rather than a negative number, which poll takes as no limit.
int MillisUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kSliceMillis));
}

void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // the browser has closed into an error return; otherwise SIGPIPE could end the process.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void Answer(int fd, int status, const char* reason, const std::string& page) {
    std::string body =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Velmora</title></head><body>"
        "<p>" +
        page + "</p></body></html>";
    SendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                    "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                    "Connection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
}

}  // namespace

LoopbackRedirect::LoopbackRedirect(std::string path) : path_(std::move(path)) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname below reads back which, for
    // RedirectUri.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    port_ = ntohs(address.sin_port);
}

LoopbackRedirect::~LoopbackRedirect() {
    if (fd_ >= 0) ::close(fd_);
}

std::string LoopbackRedirect::RedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + path_;
}

// The deadline and the abort flag are looked at between connections, so the return can come later
// by the time Serve spends on one.
std::optional<LoopbackRedirect::Query> LoopbackRedirect::Wait(Clock::time_point deadline,
                                                              const std::atomic<bool>& abort,
                                                              const Judge& judge) {
    if (fd_ < 0) return std::nullopt;
    while (!abort.load(std::memory_order_acquire) && Clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, MillisUntil(deadline)) <= 0) continue;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The connection may be gone between poll and accept4. The listener is non-blocking, so
        // that gives an error here and the loop goes on instead of hanging.
        if (client < 0) continue;
        std::optional<Query> taken = Serve(client, judge);
        ::close(client);
        if (taken) return taken;
    }
    return std::nullopt;
}

std::optional<LoopbackRedirect::Query> LoopbackRedirect::Serve(int client, const Judge& judge) {
    // One limit for the whole head, not for each read, so a client sending a byte at a time gains
    // no extra time.
    const auto until = Clock::now() + kPerRequestTime;
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
        if (Clock::now() >= until) return std::nullopt;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, kSliceMillis) <= 0) continue;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the peer closed before its headers were complete; there is nobody left to
        // answer.
        if (n <= 0) return std::nullopt;
        head.append(buffer, static_cast<size_t>(n));
    }
    // "GET <target> HTTP/1.1"
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    // The first and last space enclose the target. "GET /" has a single space, so both positions
    // are equal and the request is refused.
    const size_t space = line.find(' '), space2 = line.rfind(' ');
    if (!line.starts_with("GET ") || space2 <= space) {
        Answer(client, 400, "Bad Request", "Not a sign-in address.");
        return std::nullopt;
    }
    const std::string target = line.substr(space + 1, space2 - space - 1);
    const size_t question = target.find('?');
    // Without a '?' the position is npos and substr gives the whole target, so the bare path
    // matches too and the judge gets an empty query.
    if (target.substr(0, question) != path_) {
        Answer(client, 404, "Not Found", "Not a sign-in address.");
        return std::nullopt;
    }
    Query query = ParseQuery(question == std::string::npos ? "" : target.substr(question + 1));
    // The judge returns the page to show when it accepts the query, or nothing to refuse it and
    // leave Wait listening.
    std::optional<std::string> page = judge(query);
    if (!page) {
        Answer(client, 400, "Bad Request", "This sign-in answer is not for this app.");
        return std::nullopt;
    }
    Answer(client, 200, "OK", *page);
    return query;
}

}  // namespace engine
