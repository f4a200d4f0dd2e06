/*
 * Keeps this node's record alive in the shared Redis and looks up other nodes there. Open connects
 * and writes the first record on the caller's thread, then Renew rewrites it on a timer. Open must
 * have succeeded before Publish or a Route to another node, because the connection is used without
 * a check. Those calls and the renewals go through Call, which queues the work on one worker
 * thread and posts the result back to io_.
 */
#include "cluster_edge.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cctype>

namespace Morvane::server {

namespace asio = boost::asio;
using Json = nlohmann::json;

bool IsNodeId(std::string_view id) {
    return !id.empty() && id.size() <= 32 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum((unsigned char)c) || c == '-' || c == '_';
    });
}

ClusterEdge::ClusterEdge(asio::io_context& io, EventLog& log, Metrics& metrics, Settings settings)
    : io_(io), log_(log), metrics_(metrics), settings_(std::move(settings)), renewal_(io) {}

ClusterEdge::~ClusterEdge() {
    // Close comes first so that results still waiting in io_ are dropped; the join then waits for
    // queued work, which uses directory_ through this object. The flag Close clears has no lock,
    // so the edge must be destroyed on the network thread.
    Close();
    worker_.join();
}

bool ClusterEdge::Open(std::string& error) {
    directory_ = RedisDirectory::Connect(settings_.redisUrl, settings_.prefix, error);
    if (!directory_) return false;
    const NodeRoute& self = settings_.self;
    if (!directory_->WriteNodeRecord(self.node,
                                     {{"internal", self.internalAddress}, {"public", self.publicUrl}},
                                     settings_.recordLifetime)) {
        error = directory_->LastError();
        return false;
    }
    Renew();
    return true;
}

void ClusterEdge::Close() {
    // Makes a second call do nothing, such as the destructor's after an explicit Close.
    if (!*alive_) return;
    *alive_ = false;
    renewal_.cancel();
    if (directory_) directory_->DropNodeRecord(settings_.self.node);
}

template <class T>
void ClusterEdge::Call(std::function<T(RedisDirectory&, bool& failed)> work,
                       std::function<void(T, bool failed)> done) {
    asio::post(worker_, [this, alive = alive_, work = std::move(work), done = std::move(done)]() mutable {
        auto start = std::chrono::steady_clock::now();
        bool failed = false;
        T result = work(*directory_, failed);
        auto took = std::chrono::steady_clock::now() - start;
        asio::post(io_, [this, alive, took, failed, result = std::move(result), done = std::move(done)] {
            // The lambda shares ownership of the flag, so it can be read even after the edge is
            // gone; it must be tested before metrics_ is touched.
            if (!*alive) return;
            metrics_.redis.Observe(took, failed);
            done(result, failed);
        });
    });
}

void ClusterEdge::Route(const std::string& node, std::function<void(std::optional<NodeRoute>)> done) {
    // This answer comes before Route returns and needs no Redis; the others arrive later through
    // io_.
    if (node == settings_.self.node) return done(settings_.self);
    Call<std::optional<NodeRoute>>(
        [node](RedisDirectory& directory, bool& failed) -> std::optional<NodeRoute> {
            auto record = directory.NodeRecord(node);
            // An empty record is a valid answer, the node has none, and isn't counted as failed,
            // though the caller gets null either way.
            failed = !record;
            if (!record || record->empty()) return std::nullopt;
            NodeRoute route{node, "", ""};
            if (auto it = record->find("internal"); it != record->end()) route.internalAddress = it->second;
            if (auto it = record->find("public"); it != record->end()) route.publicUrl = it->second;
            return route;
        },
        [done = std::move(done)](std::optional<NodeRoute> route, bool) { done(std::move(route)); });
}

void ClusterEdge::Publish(const std::string& name, const std::string& message,
                          std::function<void(std::optional<long long>)> done) {
    Call<std::optional<long long>>(
        [name, message](RedisDirectory& directory, bool& failed) {
            auto heard = directory.Publish(name, message);
            failed = !heard;
            return heard;
        },
        [done = std::move(done)](std::optional<long long> heard, bool) { done(heard); });
}

void ClusterEdge::Renew() {
    // With the default 3000 ms the next write is due after 1000, so if that one is lost another at
    // 2000 still comes before the record ends.
    renewal_.expires_after(settings_.recordLifetime / 3);
    renewal_.async_wait([this](const boost::system::error_code& ec) {
        if (ec || !*alive_) return;
        const NodeRoute self = settings_.self;
        const auto lifetime = settings_.recordLifetime;
        Call<bool>(
            [self, lifetime](RedisDirectory& directory, bool& failed) {
                failed = !directory.WriteNodeRecord(
                    self.node, {{"internal", self.internalAddress}, {"public", self.publicUrl}}, lifetime);
                return !failed;
            },
            [this](bool written, bool) {
                if (written) {
                    ++metrics_.nodeRenewals;
                } else {
                    ++metrics_.nodeRenewalFailures;
                    log_.WriteLimited(LogLevel::Warn, "node_record_failed", Json::object());
                }
            });
        // The timer is set again without waiting for the write's result, so a failed write doesn't
        // end the cycle.
        Renew();
    });
}

}  // namespace Morvane::server
