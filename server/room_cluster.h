#pragma once
// The node's part in a cluster of server processes sharing one Redis: its lease, the rooms it owns under
// which epoch, their records and listing, every playing room's snapshot and kept stream written before it
// is sent (the room's journal), and the take-over of the playing rooms of nodes whose lease lapsed.
//
// Leases, claims, listings and the journal's writes go over a RedisAsync connection on the network
// thread; the take-over sweep (find dead nodes, move their rooms, read the games back) runs on a worker
// thread of its own with the synchronous RedisDirectory, and hands the games back to the network thread.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "event_log.h"
#include "redis_async.h"
#include "redis_directory.h"
#include "room.h"
#include "room_journal.h"
#include "table/protocol.h"

namespace Morvane::server {

struct ClusterSettings {
    std::string redisUrl;
    std::string prefix = "velmora:";  // every key starts with it: one per deployment
    std::string nodeId;
    // A node silent this long has lapsed and loses its playing rooms to the others.
    std::chrono::milliseconds leaseTime{3000};
    // A Redis write slower than this is given up on: the room plays on and is written again later.
    std::chrono::milliseconds writeTimeout{500};
    // Told of each Redis command's round trip (for the metrics).
    RedisAsync::Observer roundTrip;
};

class RoomCluster final : public RoomJournal {
public:
    struct Hooks {
        std::function<Room*(const std::string& roomId)> find;
        std::function<std::vector<Room*>()> all;
        // A game this node now owns, to carry on; false when it can't be made from what was stored.
        std::function<bool(const nlohmann::json& snapshot, const std::vector<std::string>& kept)> carryOn;
        // The room moved to another node (this one was fenced off): it must go from here.
        std::function<void(const std::string& roomId)> lost;
    };
    // A listed room as the directory has it.
    struct Listing {
        std::string roomId;
        int maxPlayers = 0;
        int players = 0;
    };

    // What the node's part in the cluster came to, for the metrics.
    struct Counts {
        uint64_t leaseRenewals = 0;
        uint64_t leasesLost = 0;  // renewals that found the lease gone
        uint64_t takeOvers = 0;
        uint64_t takeOverFailures = 0;
        uint64_t fenced = 0;  // rooms another node had taken, closed here
    };

    RoomCluster(boost::asio::io_context& io, EventLog& log, ClusterSettings settings, Hooks hooks);
    ~RoomCluster() override;
    RoomCluster(const RoomCluster&) = delete;
    RoomCluster& operator=(const RoomCluster&) = delete;

    // Reaches Redis, takes the lease and starts renewing it; false with `error` set.
    bool Open(std::string& error);
    const std::string& NodeId() const { return settings_.nodeId; }
    const Counts& Counted() const { return counts_; }
    // The epoch under which this node owns `roomId`, when it does.
    std::optional<int64_t> EpochOf(const std::string& roomId) const;

    // The room's owner once claimed: this node at epoch 1 when nobody had it, else the one that won.
    // Null on a Redis failure.
    void Claim(const std::string& roomId, std::function<void(std::optional<RoomOwner>)> done);
    // Who owns the room: null when nobody does; `failed` on a Redis failure.
    void Owner(const std::string& roomId, std::function<void(std::optional<RoomOwner>, bool failed)> done);
    // The room's record and listing as it stands (seats taken, started, draining); written when changed.
    void Publish(const Room& room);
    // The room is gone from this node.
    void Removed(const std::string& roomId);
    // A page of the listed rooms matching `criteria`, in creation order; null on a Redis failure.
    void Page(const TextMap& criteria, size_t limit, size_t offset,
              std::function<void(std::optional<std::vector<Listing>>)> done);

    // Draining: no take-overs, and the waiting rooms leave the listing.
    void SetDraining();
    // Stopping: the lease ends now, so that the others take the playing rooms at their next sweep.
    // Nothing is called back after this.
    void Handover();

    void Started(Room& room) override;
    void Kept(Room& room, size_t index, const std::string& text) override;

private:
    struct Owned {
        RoomOwner owner;
        bool dirty = false;  // a write failed: written whole again when Redis answers
        int publishedPlayers = -1;
        bool publishedListed = false;
    };
    struct Carried {
        std::string roomId;
        RoomOwner owner;
        std::string snapshot;
        std::vector<std::string> kept;
    };

    void Tick();
    void Schedule();
    void Renewed(const RedisValue& reply);
    void Rewrite(Room& room, Owned& owned);
    void Write(const std::string& roomId, const std::vector<std::string>& command);
    // A fenced write's answer: 0 means the room is no longer this node's.
    bool Fenced(const std::string& roomId, int64_t epoch, const RedisValue& reply);
    void Sweep();
    void Adopt(std::vector<Carried> carried);
    void ScanPage(TextMap criteria, size_t limit, size_t offset, size_t scanned,
                  std::shared_ptr<std::vector<Listing>> found,
                  std::function<void(std::optional<std::vector<Listing>>)> done);

    boost::asio::io_context& io_;
    EventLog& log_;
    ClusterSettings settings_;
    Hooks hooks_;
    std::unique_ptr<RedisDirectory> directory_;  // the sweep's, on `worker_`
    std::unique_ptr<RedisAsync> redis_;
    boost::asio::steady_timer tick_;
    boost::asio::thread_pool worker_{1};
    std::unordered_map<std::string, Owned> owned_;
    std::unordered_map<std::string, RoomOwner> removals_;  // failed, tried again each tick
    Counts counts_;
    bool sweeping_ = false;
    bool draining_ = false;
    std::atomic<bool> closed_ = false;  // read by the sweep too
    // What the sweep hands back to the network thread is dropped once this is gone.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace Morvane::server
