/*
 * Sends a call to another node as a hand-built HTTP/1.1 POST and passes the answer to a callback.
 * Forward writes the request text and starts a ForwardedCall, which resolves, connects, writes and
 * reads as a chain of asynchronous steps under one timer. Each step starts the next or goes to
 * Finish, which runs the callback once; a failure of whatever kind arrives as nullopt. No lock
 * guards the call's state, so its handlers must not run at the same time on several threads.
 */
#include "node_forwarder.h"

#include <boost/asio.hpp>
#include <charconv>
#include <memory>
#include <string_view>

namespace Morvane::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Our own nodes answer with small JSON bodies; anything larger is not one of them.
constexpr size_t kMaxAnswerBytes = 64 * 1024;

// HTTP header names match in any letter case. The casts keep tolower defined for bytes above 127.
bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Must be owned by a shared_ptr before Start, as shared_from_this throws otherwise. Each pending
// handler holds a reference, which keeps the sockets and the request and answer buffers in place
// while asio uses them.
class ForwardedCall : public std::enable_shared_from_this<ForwardedCall> {
public:
    ForwardedCall(asio::io_context& io, std::string request, NodeForwarder::Done done)
        : resolver_(io), socket_(io), timer_(io), request_(std::move(request)), done_(std::move(done)) {}

    void Start(const std::string& host, const std::string& port, std::chrono::milliseconds timeout) {
        timer_.expires_after(timeout);
        // One deadline spans the whole call, from resolving to the last byte read. When Finish
        // cancels the timer, the handler gets an error code and does nothing.
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec) self->Finish(std::nullopt);
        });
        resolver_.async_resolve(host, port,
                                [self = shared_from_this()](const boost::system::error_code& ec,
                                                            const tcp::resolver::results_type& endpoints) {
                                    if (ec) return self->Finish(std::nullopt);
                                    self->Connect(endpoints);
                                });
    }

private:
    void Connect(const tcp::resolver::results_type& endpoints) {
        asio::async_connect(
            socket_, endpoints,
            [self = shared_from_this()](const boost::system::error_code& ec, const tcp::endpoint&) {
                if (ec) return self->Finish(std::nullopt);
                asio::async_write(self->socket_, asio::buffer(self->request_),
                                  [self](const boost::system::error_code& ec, size_t) {
                                      if (ec) return self->Finish(std::nullopt);
                                      self->Read();
                                  });
            });
    }

    void Read() {
        // The end of the stream is reported as an error too, so the code is not looked at and
        // Parse judges whether the answer is whole. The read also ends at 73728 bytes: the largest
        // body plus 8192 for the headers.
        asio::async_read(socket_, asio::dynamic_buffer(in_, kMaxAnswerBytes + 8192),
                         [self = shared_from_this()](const boost::system::error_code&, size_t) {
                             // The owner closes once it has answered (Connection: close): parse what came.
                             self->Finish(self->Parse());
                         });
    }

    std::optional<NodeForwarder::Answer> Parse() const {
        size_t headerEnd = in_.find("\r\n\r\n");
        if (headerEnd == std::string::npos || !in_.starts_with("HTTP/1.1 ")) return std::nullopt;
        NodeForwarder::Answer answer;
        std::string_view head(in_.data(), headerEnd);
        // "HTTP/1.1 " takes nine characters, so the status starts at offset 9; from_chars stops at
        // the first non-digit, and "200 OK" gives 200.
        auto [end, ec] = std::from_chars(head.data() + 9, head.data() + head.size(), answer.status);
        if (ec != std::errc() || answer.status < 100 || answer.status > 599) return std::nullopt;
        std::optional<size_t> length;
        // `at` stands on the line break before a header, so the first turn already passes the
        // status line. The last header has no break after it within `head`: `next` is npos, the
        // line takes the rest, and the loop ends.
        for (size_t at = head.find("\r\n"); at != std::string_view::npos;) {
            size_t next = head.find("\r\n", at + 2);
            std::string_view line =
                head.substr(at + 2, next == std::string_view::npos ? head.npos : next - at - 2);
            // Moved on before the checks, because the `continue` below would otherwise read the
            // same line forever.
            at = next;
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
            if (IEquals(name, "Content-Type")) answer.contentType = value;
            if (IEquals(name, "Content-Length")) {
                size_t n = 0;
                auto [e, err] = std::from_chars(value.data(), value.data() + value.size(), n);
                // The whole value must be a number: "12a" or an empty value rejects the answer.
                if (err != std::errc() || e != value.data() + value.size()) return std::nullopt;
                length = n;
            }
            // A chunked body would need decoding; here Content-Length alone says where the body
            // ends.
            if (IEquals(name, "Transfer-Encoding")) return std::nullopt;
        }
        size_t bodyAt = headerEnd + 4;
        // The blank line was found, so bodyAt is at most in_.size() and the subtraction can't
        // wrap. With a length of 10, 7 bytes received give none, and of 12 the first 10 are kept.
        if (!length || *length > kMaxAnswerBytes || in_.size() - bodyAt < *length) return std::nullopt;
        answer.body = in_.substr(bodyAt, *length);
        return answer;
    }

    void Finish(std::optional<NodeForwarder::Answer> answer) {
        // The timer, a failed step and a finished read can all arrive here. The first one takes
        // done_; later ones, such as the handlers cancelled below, return at once.
        if (!done_) return;
        auto done = std::move(done_);
        done_ = nullptr;
        boost::system::error_code ignored;
        timer_.cancel();
        resolver_.cancel();
        socket_.close(ignored);
        // Run last, when the timer, resolver and socket are already shut down.
        done(std::move(answer));
    }

    tcp::resolver resolver_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string request_;
    std::string in_;
    NodeForwarder::Done done_;
};

}  // namespace

NodeForwarder::NodeForwarder(asio::io_context& io, std::string secret, std::chrono::milliseconds timeout)
    : io_(io), secret_(std::move(secret)), timeout_(timeout) {}

void NodeForwarder::Forward(const std::string& address, const std::string& target,
                            const std::string& authorization, const std::string& body, Done done) {
    // The last colon, since an IPv6 address has its own: "[::1]:8080" splits into "[::1]" and
    // "8080". The brackets are then removed for the resolver, while the Host header keeps them.
    size_t colon = address.rfind(':');
    // Posted, not called directly, so that here too the callback runs only after Forward has
    // returned.
    if (colon == std::string::npos) return asio::post(io_, [done = std::move(done)] { done(std::nullopt); });
    std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string request = "POST " + target + " HTTP/1.1\r\nHost: " + address +
                          "\r\nConnection: close\r\nContent-Type: application/json\r\n" + kSecretHeader +
                          ": " + secret_ + "\r\n";
    if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // This pointer is gone after the statement; from then on the handlers begun in Start keep the
    // call alive.
    std::make_shared<ForwardedCall>(io_, std::move(request), std::move(done))->Start(host, port, timeout_);
}

}  // namespace Morvane::server
