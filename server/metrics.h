#pragma once
// The server's counters, rendered in the Prometheus text format for /metrics. Updated on the network
// thread only.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace Morvane::server {

// Round trips to a service the server depends on (Redis, PostgreSQL), and the calls that failed.
struct RoundTrips {
    static constexpr std::array<uint64_t, 8> kBucketsMicros{100,  250,   500,    1000,
                                                            2500, 10000, 100000, 1000000};
    std::array<uint64_t, kBucketsMicros.size() + 1> buckets{};
    uint64_t count = 0;
    double sumSeconds = 0;
    uint64_t errors = 0;

    void Observe(std::chrono::nanoseconds took, bool failed);
};

struct Metrics {
    uint64_t connectionsOpen = 0;  // WebSocket room connections
    uint64_t connectionsTotal = 0;
    uint64_t pushConnectionsOpen = 0;    // devices listening on the push channel
    uint64_t pushNotificationsSent = 0;  // one per device reached
    uint64_t httpRequests = 0;
    uint64_t framesIn = 0;
    uint64_t framesOut = 0;                             // one per recipient
    uint64_t auditWriteFailures = 0;                    // audit lines lost
    std::map<std::string, uint64_t> droppedClaims;      // by reason
    std::map<std::string, uint64_t> closedConnections;  // by cause

    // Time from reading a frame to handing it to every recipient's output, in microseconds.
    static constexpr std::array<uint64_t, 9> kLatencyBucketsMicros{25,   50,   100,   250,   500,
                                                                   1000, 2500, 10000, 100000};
    std::array<uint64_t, kLatencyBucketsMicros.size() + 1> latencyBuckets{};
    uint64_t latencyCount = 0;
    double latencySumSeconds = 0;

    // The cluster: room calls this node forwarded to the room's owner, by outcome ("relayed": the owner
    // answered; "failed": it could not be reached), the node record's renewals in Redis, and round trips.
    std::map<std::string, uint64_t> forwardedCalls;
    uint64_t leaseRenewals = 0;
    uint64_t leasesLost = 0;
    uint64_t takeOvers = 0;
    uint64_t takeOverFailures = 0;
    uint64_t roomsFenced = 0;
    uint64_t nodeRenewals = 0;
    uint64_t nodeRenewalFailures = 0;
    uint64_t pushRelayed = 0;  // notifications from other nodes handed to this node's devices
    RoundTrips redis;
    RoundTrips postgres;

    void ObserveRelay(std::chrono::nanoseconds latency);
    // `rooms` by state name ("waiting", "playing", "finished").
    std::string Render(const std::map<std::string, uint64_t>& rooms) const;
};

}  // namespace Morvane::server
