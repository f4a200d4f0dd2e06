#pragma once
// Room calls that reach a node which doesn't own the room go on to the owner over its internal port, with
// the cluster's shared secret, and its answer comes back as it was. One connection per call (the nodes are
// on loopback or a private network), each bounded in time.
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace Morvane::server {

class NodeForwarder {
public:
    // The header a forwarded call carries the shared secret in; the internal port refuses calls without it.
    static constexpr const char* kSecretHeader = "Velmora-Node-Secret";

    struct Answer {
        unsigned status = 0;
        std::string contentType;
        std::string body;
    };
    // Null when the owner could not be reached, or didn't answer in time or in HTTP.
    using Done = std::function<void(std::optional<Answer>)>;

    NodeForwarder(boost::asio::io_context& io, std::string secret, std::chrono::milliseconds timeout);

    // POSTs `body` to `target` on `address` (host:port) with the client's Authorization header as it came.
    void Forward(const std::string& address, const std::string& target, const std::string& authorization,
                 const std::string& body, Done done);

private:
    boost::asio::io_context& io_;
    const std::string secret_;  // never logged
    const std::chrono::milliseconds timeout_;
};

}  // namespace Morvane::server
