#pragma once
// Where our server is: the host and port of a server address setting, and whether it speaks TLS.
#include <string>

namespace engine {

struct ServerAddress {
    std::string host;
    std::string port;
    bool tls = false;  // https:// or wss://
};

// "http://host:port", "ws://host:port", "https://host:port", "wss://host:port" or "host:port", a path
// after it ignored; port 80 (443 with TLS) when none is given.
ServerAddress ParseServerAddress(std::string url);
// The page of the server at `url` that answers while it runs: "http://host:port/healthz" (https:// for
// a server that speaks TLS).
std::string HealthCheckUrl(const std::string& url);

}  // namespace engine
