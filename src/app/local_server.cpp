/*
 * Runs the room server inside this app on a thread of its own, and finds the address to give to
 * friends on the network. Start opens the server before starting the thread, so a failure to open
 * is known to the caller at once. `server_` is set just while this process hosts, and Stop relies
 * on that to do nothing otherwise.
 */
#include "app/local_server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <filesystem>

#include "platform/core/log.h"
#include "room_server.h"

namespace Morvane {

LocalServer::LocalServer() = default;

LocalServer::~LocalServer() {
    Stop();
}

std::string LocalServer::Start(const LocalServerOptions& options, std::string& error) {
    server::ServerConfig config;
    config.listen = options.listen;
    config.port = options.port;
    config.db = (std::filesystem::path(options.dataDir) / kDatabaseFile).string();
    config.auditLog = (std::filesystem::path(options.dataDir) / kAuditFile).string();
    config.gameId = options.gameId;
    config.sharedPassword = options.sharedPassword;
    // The app's own log says what matters; the server's event lines would only crowd standard error.
    config.logLevel = server::LogLevel::Warn;
    auto hosted = std::make_unique<server::RoomServer>(config);
    if (hosted->Open(error)) {
        server_ = std::move(hosted);
        // Read back from the server, since a requested port of 0 means the real one is known after
        // opening.
        port_ = server_->Port();
        // The thread holds a plain pointer, so `server_` must outlive it.
        thread_ = std::thread([server = server_.get()] { server->Run(); });
        engine::Log::Info("Hosting the room server on " + options.listen + ":" + std::to_string(port_));
        return "http://127.0.0.1:" + std::to_string(port_);
    }
    // Another app on this machine hosts it on this port: play there.
    if (options.port != 0 && error.find("in use") != std::string::npos) {
        // `server_` stays empty here, so hosting() is false and Stop leaves the other app's server
        // running.
        port_ = options.port;
        engine::Log::Info("The room server's port " + std::to_string(port_) +
                          " is taken: using the server already there");
        error.clear();
        return "http://127.0.0.1:" + std::to_string(port_);
    }
    return {};
}

void LocalServer::Stop() {
    if (!server_) return;
    server_->Stop();
    // Run must have returned before the server it works on is destroyed, hence stop, join, reset.
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

std::string LanServerUrl(uint16_t port) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string url;
    for (ifaddrs* it = list; it && url.empty(); it = it->ifa_next) {
        // An interface may have no address at all, so the null test comes first.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            url = "http://" + std::string(text) + ":" + std::to_string(port);
    }
    freeifaddrs(list);
    return url;
}

}  // namespace Morvane
