#pragma once
// The push channel of our server (docs/protocol.md): one WebSocket that a device keeps open to hear the
// operator's notifications, opened again with back-off whenever it drops. The network work runs on a
// worker thread of its own; notifications reach the handler on the main thread, in order of arrival.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/push_service.h"

namespace engine {

class MainThreadQueue;

struct PushChannelOptions {
    double firstRetrySeconds = 1;     // after the first failed or dropped connection
    double longestRetrySeconds = 60;  // the back-off doubles up to this
    double connectTimeoutSeconds = 5;
    // Silence after which the connection counts as dead; the client pings at half of it.
    double idleSeconds = 45;
    size_t maxMessageBytes = 4096;
    // The session token the upgrade carries, asked before every connection on the channel's own thread
    // (so it must be safe there); none or empty: the upgrade carries none.
    std::function<std::string()> sessionToken;
    // PEM certificates trusted beside the system's store for an https:// server (a private CA).
    std::string caFile;
};

// The wait before connection attempt `attempt` + 1 after `attempt` failures in a row: doubling from the
// first retry up to the longest, then a part of it taken off at random (`unit` in [0, 1)), so that
// devices that lost the server together do not all come back in the same instant.
double PushRetryDelay(int attempt, const PushChannelOptions& options, double unit);

// A notification frame {"type": "Notification", "id", "title", "message"}; null for anything else.
std::optional<PushNotification> DecodePushNotification(const std::string& frame);

class PushChannel {
public:
    using Handler = std::function<void(const PushNotification&)>;

    // `serverUrl` as the room server's ("http://host:port", or "https://host:port" for TLS, whose
    // certificate must verify); `target` the path and query to open. Connects
    // at once. Handlers run from `mainThread`'s Drain and stop once this channel is gone.
    PushChannel(const std::string& serverUrl, std::string target, MainThreadQueue& mainThread,
                Handler handler, PushChannelOptions options = {});
    ~PushChannel();
    PushChannel(const PushChannel&) = delete;
    PushChannel& operator=(const PushChannel&) = delete;

    // Whether the channel is open right now (any thread).
    bool Connected() const;
    // Connections opened so far, reconnections included (any thread).
    int Connections() const;

private:
    class Worker;
    std::shared_ptr<Worker> worker_;
};

}  // namespace engine
