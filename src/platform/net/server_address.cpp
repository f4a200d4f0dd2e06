/*
 * Cuts a server setting down to its host and port as text, from which HealthCheckUrl builds an
 * http address.
 */
#include "platform/net/server_address.h"

namespace engine {

ServerAddress ParseServerAddress(std::string url) {
    for (const char* scheme : {"http://", "ws://"})
        if (url.rfind(scheme, 0) == 0) url.erase(0, std::string(scheme).size());
    // The scheme must be gone by now, or its slashes would end the host.
    url = url.substr(0, url.find('/'));
    ServerAddress address{url, "80"};
    if (auto colon = url.rfind(':'); colon != std::string::npos) {
        address.host = url.substr(0, colon);
        address.port = url.substr(colon + 1);
    }
    return address;
}

std::string HealthCheckUrl(const std::string& url) {
    const ServerAddress address = ParseServerAddress(url);
    return "http://" + address.host + ":" + address.port + "/healthz";
}

}  // namespace engine
