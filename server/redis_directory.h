#pragma once
// The room directory that several server processes ("nodes") share, in Redis: which node owns each room
// and under which epoch, the nodes' leases, and the listing of open rooms. Each step that must be atomic
// is one Lua script, so two nodes never both own a room and a node that lost one can't write to it.
// Calls block for a round trip: they belong on a worker thread, never the network thread.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace Morvane::server {

// Where Redis is: redis://[:PASSWORD@]HOST[:PORT][/DB].
struct RedisAddress {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string password;  // never logged
    int db = 0;
};
std::optional<RedisAddress> ParseRedisUrl(const std::string& url);

// A room's owner. The epoch grows by one at each take-over; writes name it, so stale owners are refused.
struct RoomOwner {
    std::string node;
    int64_t epoch = 0;
};

// What a fenced write came to.
enum class DirectoryResult { Done, Fenced, Failed };

class RedisDirectory {
public:
    // `url` is a redis:// address (ParseRedisUrl); every key starts with `prefix` (one per deployment).
    // Null with `error` set when Redis can't be reached.
    static std::unique_ptr<RedisDirectory> Connect(const std::string& url, std::string prefix,
                                                   std::string& error);
    ~RedisDirectory();
    RedisDirectory(const RedisDirectory&) = delete;
    RedisDirectory& operator=(const RedisDirectory&) = delete;

    // The node's lease, renewed well within `ttl`; a node whose lease lapsed may lose its rooms.
    bool RenewLease(const std::string& node, std::chrono::milliseconds ttl);
    // Ends the lease at once (a node that stops).
    bool DropLease(const std::string& node);
    // The time left on a node's lease; zero when it has none.
    std::chrono::milliseconds LeaseLeft(const std::string& node);

    // A node's record (where other nodes and clients reach it), living `ttl` unless written again.
    bool WriteNodeRecord(const std::string& node, const std::map<std::string, std::string>& fields,
                         std::chrono::milliseconds ttl);
    // The record's fields; empty when the node has none (it stopped, or its record lapsed).
    std::optional<std::map<std::string, std::string>> NodeRecord(const std::string& node);
    bool DropNodeRecord(const std::string& node);
    // Publishes on the deployment's channel `name`; how many subscribers heard it.
    std::optional<long long> Publish(const std::string& name, const std::string& message);
    // The deployment's name for a key or channel.
    std::string Key(const std::string& name) const { return prefix_ + name; }

    // The room's owner: `node` at epoch 1 when nobody owned it, or whoever won the race before.
    std::optional<RoomOwner> Claim(const std::string& roomId, const std::string& node);
    std::optional<RoomOwner> Owner(const std::string& roomId);
    // Moves a room whose owner's lease lapsed to `node` with the next epoch; the owner as it stands when
    // its owner is still alive.
    std::optional<RoomOwner> TakeOver(const std::string& roomId, const std::string& node);

    // Fenced by owner and epoch: lists the room among the open ones at `order`, or takes it off.
    DirectoryResult List(const std::string& roomId, const RoomOwner& as, int64_t order);
    DirectoryResult Unlist(const std::string& roomId, const RoomOwner& as);
    // Fenced: the room is gone from the directory.
    DirectoryResult Remove(const std::string& roomId, const RoomOwner& as);
    // A page of the open rooms' ids in listing order; never the whole listing at once.
    std::optional<std::vector<std::string>> OpenRooms(size_t offset, size_t limit);
    // The rooms a node owns, for a take-over of its rooms.
    std::optional<std::vector<std::string>> RoomsOf(const std::string& node);

    // The nodes that have held a lease since Redis last started, dead or alive.
    std::optional<std::vector<std::string>> Nodes();
    // Forgets a node without a lease once it owns no room; true when it is gone.
    bool ForgetNode(const std::string& node);
    // A playing room's snapshot and kept messages; no snapshot when it never started.
    struct Game {
        std::optional<std::string> snapshot;
        std::vector<std::string> log;
    };
    std::optional<Game> ReadGame(const std::string& roomId);

    // The same steps as commands for a connection of the network thread's (RedisAsync), with the
    // scripts' answers: the lease (1 when it was still there, 0 when it had lapsed or Redis restarted
    // empty); a claim (owner and epoch); the room's owner (HMGET owner epoch).
    std::vector<std::string> LeaseCommand(const std::string& node, std::chrono::milliseconds ttl) const;
    std::vector<std::string> ClaimCommand(const std::string& roomId, const std::string& node) const;
    std::vector<std::string> OwnerCommand(const std::string& roomId) const;
    // Fenced (1 done, 0 fenced): the room's record and listing as its owner has them, made again when
    // Redis lost them.
    std::vector<std::string> PublishCommand(const std::string& roomId, const RoomOwner& as, bool listed,
                                            int64_t order, int maxPlayers, int players,
                                            const std::string& roomData) const;
    // Fenced: the started room's snapshot and its whole kept stream so far, replacing what was there; -2
    // when the room has no record (Redis restarted empty), for the owner to write it whole again.
    std::vector<std::string> SnapshotCommand(const std::string& roomId, const RoomOwner& as,
                                             const std::string& snapshot,
                                             const std::vector<std::string>& log) const;
    // Fenced: the kept message at `index`; -1 when the stored stream does not end just before it, -2 when
    // the room has no record.
    std::vector<std::string> AppendCommand(const std::string& roomId, const RoomOwner& as, size_t index,
                                           const std::string& message) const;
    std::vector<std::string> RemoveCommand(const std::string& roomId, const RoomOwner& as) const;
    // A page of the listing: id, maxPlayers, players and room data (JSON) for each room, flat.
    std::vector<std::string> PageCommand(size_t offset, size_t limit) const;

    // The last call's error; empty when it succeeded (an absent key included).
    std::string LastError() const;

private:
    RedisDirectory(redisContext* context, std::string prefix, RedisAddress address);
    // The password and database, on every new connection.
    void Hello();
    std::vector<std::string> FencedCommand(const std::string& op, const std::string& roomId,
                                           const RoomOwner& as, int64_t order) const;
    struct Reply;
    // Runs one command; null (and the error kept) when Redis failed or is gone.
    std::unique_ptr<Reply> Command(const std::vector<std::string>& args);
    std::optional<RoomOwner> OwnerScript(const std::string& script, const std::string& roomId,
                                         const std::string& node);
    DirectoryResult Fenced(const std::string& op, const std::string& roomId, const RoomOwner& as,
                           int64_t order);
    std::optional<std::vector<std::string>> Texts(const std::vector<std::string>& args);

    mutable std::mutex mutex_;  // one connection, one caller at a time
    redisContext* context_;
    const std::string prefix_;
    const RedisAddress address_;  // its password sent again on every new connection, never logged
    std::string lastError_;
};

}  // namespace Morvane::server
