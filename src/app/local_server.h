#pragma once
// The room server of a party when no server address is set: this app hosts it on a fixed port, or,
// when another app on this machine hosts it there already, uses that one. So two windows on one machine
// meet on the same server with nothing to set up.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace Morvane {

namespace server {
class RoomServer;
}

struct LocalServerOptions {
    std::string listen = "127.0.0.1";  // "0.0.0.0": friends on the LAN can join too
    uint16_t port = 41717;             // 0 picks a free one (tests)
    std::string dataDir;               // holds the server's accounts and audit trail
    std::string gameId;
    std::string sharedPassword;  // every registration must carry it
};

class LocalServer {
public:
    LocalServer();
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Hosts the server, or finds the one already listening on the port. Returns the address this app
    // signs in to ("http://127.0.0.1:port"), or empty with `error` set when neither works.
    std::string Start(const LocalServerOptions& options, std::string& error);
    // Whether this process serves it (and so takes it down when it ends).
    bool hosting() const { return server_ != nullptr; }
    uint16_t port() const { return port_; }
    // Stops a hosted server: every member is told and the database closed.
    void Stop();

    // The server's files in the data folder.
    static constexpr const char* kDatabaseFile = "room-server.sqlite3";
    static constexpr const char* kAuditFile = "room-server-audit.jsonl";

private:
    std::unique_ptr<server::RoomServer> server_;
    std::thread thread_;
    uint16_t port_ = 0;
};

// The address friends on the LAN pass to --server: the first IPv4 address of a running network
// interface other than loopback, with the port; empty when this machine has none.
std::string LanServerUrl(uint16_t port);

}  // namespace Morvane
