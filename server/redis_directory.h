#pragma once
// The room directory that several server processes ("nodes") share, in Redis: which node owns each room
// and under which epoch, the nodes' leases, and the listing of open rooms. Each step that must be atomic
// is one Lua script, so two nodes never both own a room and a node that lost one can't write to it.
// Calls block for a round trip: they belong on a worker thread, never the network thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace Morvane::server {

// A room's owner. The epoch grows by one at each take-over; writes name it, so stale owners are refused.
struct RoomOwner {
    std::string node;
    int64_t epoch = 0;
};

// What a fenced write came to.
enum class DirectoryResult { Done, Fenced, Failed };

class RedisDirectory {
public:
    // `url` is redis://[:PASSWORD@]HOST[:PORT]; every key starts with `prefix` (one per deployment).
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

    std::string LastError() const;

private:
    RedisDirectory(redisContext* context, std::string prefix, std::string password);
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
    const std::string password_;  // sent again on every new connection, never logged
    std::string lastError_;
};

}  // namespace Morvane::server
