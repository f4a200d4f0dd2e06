/*
 * Splits a server setting into host, port and TLS flag, and builds the health page's address from
 * those parts.
 */
#include "platform/net/server_address.h"

#include <utility>

namespace engine {

ServerAddress ParseServerAddress(std::string url) {
    bool tls = false;
    const std::pair<std::string, bool> schemes[] = {
        {"http://", false}, {"ws://", false}, {"https://", true}, {"wss://", true}};
    for (const auto& [scheme, secure] : schemes) {
        if (url.rfind(scheme, 0) != 0) continue;
        tls = secure;
        url.erase(0, scheme.size());
    }
    url = url.substr(0, url.find('/'));
    ServerAddress address{url, tls ? "443" : "80", tls};
    if (auto colon = url.rfind(':'); colon != std::string::npos) {
        address.host = url.substr(0, colon);
        address.port = url.substr(colon + 1);
    }
    return address;
}

std::string HealthCheckUrl(const std::string& url) {
    const ServerAddress address = ParseServerAddress(url);
    return std::string(address.tls ? "https://" : "http://") + address.host + ":" + address.port + "/healthz";
}

}  // namespace engine
