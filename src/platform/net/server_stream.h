#pragma once
// The byte stream to our server: plain TCP, or TLS over it for an https:// or wss:// address. Beast's
// HTTP and WebSocket run on it either way; time limits stay on the TCP stream below (`tcp()`).
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

// A server certificate that can't be trusted, or a CA file that can't be read; `what()` is fit to
// show a player.
class CertificateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a client trusts: the system's certificate store, and the certificates of `caFile` when it is
// not empty. Throws CertificateError when `caFile` can't be read.
std::shared_ptr<boost::asio::ssl::context> MakeClientTls(const std::string& caFile);

class ServerStream {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;

    // `tls` null: plain TCP. The context must outlive the stream.
    ServerStream(boost::asio::io_context& ioc, boost::asio::ssl::context* tls);
    ServerStream(const ServerStream&) = delete;
    ServerStream& operator=(const ServerStream&) = delete;

    boost::beast::tcp_stream& tcp() { return tcp_; }
    // For Beast's get_lowest_layer: the TCP stream, which carries the time limits.
    boost::beast::tcp_stream& next_layer() { return tcp_; }
    executor_type get_executor() { return tcp_.get_executor(); }

    // After the TCP connect: the TLS handshake, the certificate checked against the store and for
    // `host` (a name or an IP address). Nothing for plain TCP. Throws CertificateError for a
    // certificate that doesn't verify, boost::system::system_error for any other failure.
    boost::asio::awaitable<void> Handshake(const std::string& host);

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const MutableBuffers& b) {
                if (tls_)
                    tls_->async_read_some(b, std::move(handler));
                else
                    tcp_.async_read_some(b, std::move(handler));
            },
            token, buffers);
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const ConstBuffers& b) {
                if (tls_)
                    tls_->async_write_some(b, std::move(handler));
                else
                    tcp_.async_write_some(b, std::move(handler));
            },
            token, buffers);
    }

    // The WebSocket's closing handshake ends here: TLS's close_notify first when it is on.
    template <class Handler>
    friend void async_teardown(boost::beast::role_type role, ServerStream& stream, Handler&& handler) {
        using boost::beast::async_teardown;
        if (stream.tls_)
            async_teardown(role, *stream.tls_, std::forward<Handler>(handler));
        else
            async_teardown(role, stream.tcp_, std::forward<Handler>(handler));
    }
    friend void teardown(boost::beast::role_type role, ServerStream& stream, boost::system::error_code& ec) {
        using boost::beast::teardown;
        if (stream.tls_)
            teardown(role, *stream.tls_, ec);
        else
            teardown(role, stream.tcp_, ec);
    }

private:
    boost::beast::tcp_stream tcp_;
    std::optional<boost::asio::ssl::stream<boost::beast::tcp_stream&>> tls_;
};

}  // namespace engine
