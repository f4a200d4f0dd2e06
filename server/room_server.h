#pragma once
// The room server: HTTP calls (sign-in, rooms, push sends, health, metrics), WebSocket room connections
// and the push channel on one port, optionally behind TLS. Everything runs on one network thread; only
// password hashing, calls to a database server and, in a cluster, the take-over sweep run on workers.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "accounts.h"
#include "advert_catalog.h"
#include "event_log.h"
#include "room.h"
#include "table/protocol.h"

namespace Morvane::server {

struct ServerConfig {
    std::string listen = "0.0.0.0";
    uint16_t port = 8080;  // 0 picks a free port
    std::string db = "velmora-server.sqlite3";
    std::string gameId = "velmora";
    // When set, every registration must carry this password (the app's shared password).
    std::string sharedPassword;
    std::string auditLog = "velmora-audit.jsonl";
    LogLevel logLevel = LogLevel::Info;
    std::string tlsCert;  // PEM files; TLS is on when both are set
    // The push channel serves devices of this app id; empty: no push channel.
    std::string pushAppId;
    // The operator's token for POST /push/send; empty: sending is off.
    std::string pushToken;
    std::string tlsKey;

    // The other nodes' forwarded room calls come to this port (on `internalListen`: loopback or a private
    // network), each carrying `nodeSecret`; none when unset.
    std::optional<uint16_t> internalPort;
    std::string internalListen = "127.0.0.1";
    std::string nodeSecret;  // never logged
    // Where clients reach this node directly (http://, https://, ws:// or wss://); room answers then carry a
    // connectUrl to it. Empty: clients connect through the address they called.
    std::string publicUrl;

    RoomSettings room;
    int maxRoomSize = kRoomSize;
    FrameLimits frame;
    size_t maxFrameBytes = 4096;
    double maxFramesPerSecond = 50;      // per connection, with bursts of twice as many
    size_t maxOutputBytes = 256 * 1024;  // a client further behind is dropped
    size_t maxConnections = 19000;
    size_t maxConnectionsPerAddress = 64;           // an IPv4 address or an IPv6 /64
    std::chrono::milliseconds pingInterval{20000};  // silent for two intervals: closed
    std::chrono::milliseconds httpTimeout{10000};
    std::chrono::seconds sessionLifetime{24 * 3600};
    PasswordCost passwordCost = PasswordCost::Interactive();
    int hashThreads = 2;
    // The hash queue's bound and the throttles of failed sign-ins (accounts.h has the values).
    AccountLimits accountLimits;
    // Room codes an account may try (joins of a room that isn't there, rooms created) before it must wait.
    ThrottleRule roomLookups{10, std::chrono::seconds(1), std::chrono::seconds(60),
                             std::chrono::seconds(600)};
    bool stopOnSignals = false;  // SIGINT and SIGTERM shut down gracefully (SIGTERM drains in a cluster)
    // The cluster's Redis (redis://host:port[/db]); empty: this process is the only node.
    std::string redis;
    // This node's name in the cluster; empty: one is made up at start.
    std::string nodeId;
    std::chrono::milliseconds leaseTime{3000};
    // After SIGTERM in a cluster, games running still play this long before they move to other nodes.
    std::chrono::milliseconds drainTimeout{10 * 60 * 1000};
    std::string adsDir;          // the advert units served under /ads/ (advert_catalog.h); empty: none
    AdvertCatalog::Fill adFill;  // how often one device gets an advert
    std::string webRoot;         // the built web game served under /play/ (web_root.h); empty: none
};

class RoomServer {
public:
    explicit RoomServer(ServerConfig config);
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Opens the database, the audit log and the listening socket; false with `error` set.
    bool Open(std::string& error);
    // The port listened on, once open.
    uint16_t Port() const;
    // The internal port listened on, once open; 0 when there is none.
    uint16_t InternalPort() const;
    // Serves on the calling thread until Stop (or a signal) and the graceful shutdown end.
    void Run();
    // From any thread: stop accepting, tell every member, close the connections and the database. In a
    // cluster the playing rooms are left for the other nodes to carry on.
    void Stop();
    // From any thread, as SIGTERM in a cluster: /healthz answers 503, no new rooms, and the server stops
    // once its games have ended or the drain timeout has passed.
    void Drain();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Morvane::server
