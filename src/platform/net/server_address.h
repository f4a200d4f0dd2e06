#pragma once
// Where our server is: the host and port of a server address setting.
#include <string>

namespace engine {

struct ServerAddress {
    std::string host;
    std::string port;
};

// "http://host:port", "ws://host:port" or "host:port", a path after it ignored; port 80 when none is given.
ServerAddress ParseServerAddress(std::string url);
// The page of the server at `url` that answers while it runs: "http://host:port/healthz".
std::string HealthCheckUrl(const std::string& url);

}  // namespace engine
