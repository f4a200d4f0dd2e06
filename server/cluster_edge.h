#pragma once
// The node's edge in a cluster sharing one Redis: its record (where other nodes reach it, where clients
// connect to it), renewed with a time to live so that a dead node's record goes by itself; how to reach
// another node; and publishing on the deployment's channels. (Which node owns a room is the directory's,
// room_cluster.h.) Redis calls run on a worker thread of the edge's own; every answer comes back on the
// network thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "event_log.h"
#include "metrics.h"
#include "redis_directory.h"

namespace Morvane::server {

// 1 to 32 letters, digits, '-' or '_': a node's name travels in seats and routing rules.
bool IsNodeId(std::string_view id);

// A node as other nodes and clients reach it.
struct NodeRoute {
    std::string node;
    std::string internalAddress;  // host:port of its internal port; empty when it has none
    std::string publicUrl;        // where clients connect to it; empty when not set
};

class ClusterEdge {
public:
    struct Settings {
        std::string redisUrl;
        std::string prefix = "velmora:";
        NodeRoute self;
        // The record lives this long unless renewed (every third of it).
        std::chrono::milliseconds recordLifetime{3000};
    };

    ClusterEdge(boost::asio::io_context& io, EventLog& log, Metrics& metrics, Settings settings);
    ~ClusterEdge();
    ClusterEdge(const ClusterEdge&) = delete;
    ClusterEdge& operator=(const ClusterEdge&) = delete;

    // Reaches Redis and writes the node's record; false with `error` set (never the URL's password).
    bool Open(std::string& error);
    const std::string& NodeId() const { return settings_.self.node; }

    // Where `node` is reached; null when it has no record (it stopped or died) or Redis could not say.
    void Route(const std::string& node, std::function<void(std::optional<NodeRoute>)> done);
    // Publishes on the deployment's channel `name`; `done` gets how many subscribers heard it (this node's
    // own subscription included), null when Redis failed.
    void Publish(const std::string& name, const std::string& message,
                 std::function<void(std::optional<long long>)> done);
    // Where this node subscribes to the channel `name`.
    std::string Channel(const std::string& name) const { return settings_.prefix + name; }
    // Ends the node's record (a node that stops); nothing is called back after this.
    void Close();

private:
    // Runs `work` on the worker, timed as a Redis round trip, then `done` on the network thread.
    template <class T>
    void Call(std::function<T(RedisDirectory&, bool& failed)> work, std::function<void(T, bool failed)> done);
    void Renew();

    boost::asio::io_context& io_;
    EventLog& log_;
    Metrics& metrics_;
    Settings settings_;
    std::unique_ptr<RedisDirectory> directory_;  // used on `worker_`, and by Close
    boost::asio::thread_pool worker_{1};
    boost::asio::steady_timer renewal_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // network thread only
};

}  // namespace Morvane::server
