/*
 * Ties the rooms this node plays to their records in Redis through a lease that a timer renews,
 * and carries on games whose node let its lease lapse. Open has to succeed first, since it creates
 * both Redis connections and starts the timer. From then on writes carry the room's epoch, and
 * their replies end in Fenced, which keeps the room, marks it for rewriting or gives it up. The
 * map of owned rooms is touched only on the network thread; the sweep works in Redis on its own
 * thread and posts what it took to Adopt.
 */
#include "room_cluster.h"

#include <boost/asio/post.hpp>

namespace Morvane::server {

namespace asio = boost::asio;

namespace {

// Listing pages scanned for rooms that match criteria, so that one call never reads the whole listing.
constexpr size_t kScanPage = 100;
// Twenty full pages of 100: a match further down the listing than this is not found.
constexpr size_t kScanLimit = 2000;

// Reads a two-item reply, node then epoch: "n2" and "5" give node n2 at epoch 5. Any other shape
// gives null, so a caller that must tell a failure from a room without an owner looks at the reply
// itself, as Owner does.
std::optional<RoomOwner> OwnerFrom(const RedisValue& reply) {
    if (reply.kind != RedisValue::Kind::Array || reply.items.size() != 2 ||
        reply.items[0].kind != RedisValue::Kind::Text)
        return std::nullopt;
    return RoomOwner{reply.items[0].text, std::strtoll(reply.items[1].text.c_str(), nullptr, 10)};
}

bool Listed(const Room& room, bool draining) {
    return room.Visible() && room.GetState() == Room::State::Waiting && !draining;
}

}  // namespace

RoomCluster::RoomCluster(asio::io_context& io, EventLog& log, ClusterSettings settings, Hooks hooks)
    : io_(io), log_(log), settings_(std::move(settings)), hooks_(std::move(hooks)), tick_(io) {}

// The flag makes a running sweep stop before its next node, and the join waits for it, because the
// sweep still uses the directory and the settings.
RoomCluster::~RoomCluster() {
    closed_ = true;
    tick_.cancel();
    worker_.join();
}

bool RoomCluster::Open(std::string& error) {
    auto address = ParseRedisUrl(settings_.redisUrl);
    if (!address) {
        error = "not a redis:// address";
        return false;
    }
    directory_ = RedisDirectory::Connect(settings_.redisUrl, settings_.prefix, error);
    if (!directory_) return false;
    // Taken with the blocking connection, so a node that can't get its lease fails here, before
    // the timer starts and before it can claim a room.
    if (!directory_->RenewLease(settings_.nodeId, settings_.leaseTime)) {
        error = directory_->LastError();
        return false;
    }
    redis_ = std::make_unique<RedisAsync>(io_, *address, settings_.writeTimeout);
    redis_->Observe(settings_.roundTrip);
    log_.Write(LogLevel::Info, "cluster_joined",
               {{"node", settings_.nodeId}, {"lease_ms", settings_.leaseTime.count()}});
    Schedule();
    return true;
}

std::optional<int64_t> RoomCluster::EpochOf(const std::string& roomId) const {
    auto it = owned_.find(roomId);
    if (it == owned_.end()) return std::nullopt;
    return it->second.owner.epoch;
}

// Three times a lease: the lease, the rooms' records where they changed or were lost, the sweep.
void RoomCluster::Tick() {
    // Cancelling a timer doesn't recall a handler that is already queued, so a tick can still
    // arrive after Handover.
    if (closed_) return;
    // The answer comes after the rest of this tick. Dirty rooms therefore wait for Renewed, and
    // the Publish calls below pass them over.
    redis_->Command(directory_->LeaseCommand(settings_.nodeId, settings_.leaseTime),
                    [this](RedisValue reply) { Renewed(reply); });
    for (auto it = removals_.begin(); it != removals_.end();) {
        // Without a connection the remaining removals stay in the map for a later tick.
        if (!redis_->Connected()) break;
        Write(it->first, directory_->RemoveCommand(it->first, it->second));
        it = removals_.erase(it);
    }
    if (hooks_.all)
        for (Room* room : hooks_.all()) Publish(*room);
    Sweep();
    Schedule();
}

void RoomCluster::Schedule() {
    // With the default lease of 3000 ms this is 1000 ms, so one lost renewal leaves time for
    // another before the lease runs out.
    tick_.expires_after(settings_.leaseTime / 3);
    tick_.async_wait([this](const boost::system::error_code& ec) {
        if (!ec) Tick();
    });
}

// A renewal that gets through also shows that Redis answers again, so this is where rooms with an
// earlier failed write are written anew. On a failed renewal they stay dirty until the next one.
void RoomCluster::Renewed(const RedisValue& reply) {
    if (closed_) return;
    if (reply.Failed()) {
        log_.WriteLimited(LogLevel::Warn, "redis_failed", {{"call", "lease"}, {"error", reply.text}});
        return;
    }
    ++counts_.leaseRenewals;
    // No lease left to renew: Redis restarted empty, or this node was silent past its lease. Each room
    // is written again whole; a room another node took meanwhile refuses the write and goes from here.
    if (reply.kind == RedisValue::Kind::Integer && reply.integer == 0) {
        ++counts_.leasesLost;
        log_.Write(LogLevel::Warn, "lease_lost", {{"node", settings_.nodeId}, {"rooms", owned_.size()}});
        for (auto& [roomId, owned] : owned_) owned.dirty = true;
    }
    if (!hooks_.all) return;
    for (Room* room : hooks_.all())
        if (auto it = owned_.find(room->Id()); it != owned_.end() && it->second.dirty)
            Rewrite(*room, it->second);
}

void RoomCluster::Rewrite(Room& room, Owned& owned) {
    // Cleared before the writes go out, so that a failure reported by either reply sets it again
    // and the next renewal retries.
    owned.dirty = false;
    owned.publishedPlayers = room.CurrentPlayers();
    owned.publishedListed = Listed(room, draining_);
    nlohmann::json data = room.RoomData();
    Write(room.Id(), directory_->PublishCommand(room.Id(), owned.owner, owned.publishedListed, room.Created(),
                                                room.MaxPlayers(), room.CurrentPlayers(), data.dump()));
    // A game under way also needs its snapshot and all messages kept so far, because the stored
    // stream may have a gap or be gone.
    if (room.GetState() != Room::State::Waiting)
        Write(room.Id(),
              directory_->SnapshotCommand(room.Id(), owned.owner, room.Snapshot().dump(), room.KeptTexts()));
}

void RoomCluster::Write(const std::string& roomId, const std::vector<std::string>& command) {
    auto it = owned_.find(roomId);
    // The epoch is noted when the command is sent, so that the reply is judged by the ownership it
    // was written under. Epoch 0 marks a room that isn't owned here, such as one whose removal
    // Tick retries.
    int64_t epoch = it == owned_.end() ? 0 : it->second.owner.epoch;
    redis_->Command(command, [this, roomId, epoch](RedisValue reply) { Fenced(roomId, epoch, reply); });
}

// True only when this very reply cost the node its room; Kept then leaves the message undelivered.
// A failed write gives false, since the room is still played here.
bool RoomCluster::Fenced(const std::string& roomId, int64_t epoch, const RedisValue& reply) {
    if (closed_) return false;
    auto it = owned_.find(roomId);
    // A late reply says nothing about a newer ownership: one sent under epoch 3 is ignored once
    // the room is held under epoch 5.
    if (it == owned_.end() || it->second.owner.epoch != epoch) return false;
    // Failed, or the stored stream has a gap or no record (Redis was away): written whole again.
    if (reply.Failed() || (reply.kind == RedisValue::Kind::Integer && reply.integer < 0)) {
        log_.WriteLimited(LogLevel::Warn, "redis_failed",
                          {{"call", "write"}, {"room", roomId}, {"error", reply.text}});
        it->second.dirty = true;
        return false;
    }
    if (reply.kind == RedisValue::Kind::Integer && reply.integer == 0) {
        ++counts_.fenced;
        log_.Write(LogLevel::Warn, "room_fenced", {{"room", roomId}, {"epoch", epoch}});
        // Erased before the hook runs, so that a call to Removed from inside it finds no entry and
        // sends no removal for a room that now belongs to another node.
        owned_.erase(it);
        hooks_.lost(roomId);
        return true;
    }
    return false;
}

void RoomCluster::Claim(const std::string& roomId, std::function<void(std::optional<RoomOwner>)> done) {
    redis_->Command(directory_->ClaimCommand(roomId, settings_.nodeId),
                    [this, roomId, done = std::move(done)](RedisValue reply) {
                        if (closed_) return;
                        auto owner = OwnerFrom(reply);
                        // An entry that already exists is left alone, with its dirty mark and
                        // published values. A new one starts at -1 published players, which no
                        // room has, so its first Publish is sent.
                        if (owner && owner->node == settings_.nodeId && !owned_.count(roomId))
                            owned_[roomId].owner = *owner;
                        done(owner);
                    });
}

void RoomCluster::Owner(const std::string& roomId,
                        std::function<void(std::optional<RoomOwner>, bool failed)> done) {
    redis_->Command(directory_->OwnerCommand(roomId), [this, done = std::move(done)](RedisValue reply) {
        if (closed_) return;
        done(OwnerFrom(reply), reply.Failed());
    });
}

// Sends a record only when the player count or the listing differs from what was last sent. With 2
// players published, a third joining causes one write, and the next tick finds 3 equal to 3 and
// sends nothing. The values are noted before the reply; if the write fails, the dirty mark brings
// a full rewrite.
void RoomCluster::Publish(const Room& room) {
    auto it = owned_.find(room.Id());
    if (it == owned_.end()) return;
    Owned& owned = it->second;
    bool listed = Listed(room, draining_);
    if (owned.dirty || (owned.publishedPlayers == room.CurrentPlayers() && owned.publishedListed == listed))
        return;
    owned.publishedPlayers = room.CurrentPlayers();
    owned.publishedListed = listed;
    nlohmann::json data = room.RoomData();
    Write(room.Id(), directory_->PublishCommand(room.Id(), owned.owner, listed, room.Created(),
                                                room.MaxPlayers(), room.CurrentPlayers(), data.dump()));
}

void RoomCluster::Removed(const std::string& roomId) {
    auto it = owned_.find(roomId);
    if (it == owned_.end()) return;
    // Copied before the erase, as the removal command and a later retry both need the epoch.
    RoomOwner owner = it->second.owner;
    owned_.erase(it);
    redis_->Command(directory_->RemoveCommand(roomId, owner), [this, roomId, owner](RedisValue reply) {
        if (!closed_ && reply.Failed()) removals_[roomId] = owner;
    });
}

void RoomCluster::Page(const TextMap& criteria, size_t limit, size_t offset,
                       std::function<void(std::optional<std::vector<Listing>>)> done) {
    if (criteria.empty()) {
        redis_->Command(
            directory_->PageCommand(offset, limit), [this, limit, done = std::move(done)](RedisValue reply) {
                if (closed_) return;
                if (reply.kind != RedisValue::Kind::Array) return done(std::nullopt);
                std::vector<Listing> page;
                // A room takes four items: id, seats, players and its data as JSON, which is not
                // needed here. Eight items give two rooms; an incomplete group at the end is
                // dropped.
                for (size_t i = 0; i + 3 < reply.items.size() && page.size() < limit; i += 4)
                    page.push_back({reply.items[i].text, std::atoi(reply.items[i + 1].text.c_str()),
                                    std::atoi(reply.items[i + 2].text.c_str())});
                done(std::move(page));
            });
        return;
    }
    ScanPage(criteria, limit, offset, 0, std::make_shared<std::vector<Listing>>(), std::move(done));
}

// Criteria are matched here, a page at a time, up to a bound; `offset` counts matching rooms.
void RoomCluster::ScanPage(TextMap criteria, size_t limit, size_t offset, size_t scanned,
                           std::shared_ptr<std::vector<Listing>> found,
                           std::function<void(std::optional<std::vector<Listing>>)> done) {
    // Each reply either finishes the search or asks for the next page, handing on the criteria,
    // the matches still to skip and the shared result. The lambda is mutable so that it can count
    // down the offset and move these on.
    redis_->Command(
        directory_->PageCommand(scanned, kScanPage),
        [this, criteria = std::move(criteria), limit, offset, scanned, found,
         done = std::move(done)](RedisValue reply) mutable {
            if (closed_) return;
            if (reply.kind != RedisValue::Kind::Array) return done(std::nullopt);
            for (size_t i = 0; i + 3 < reply.items.size(); i += 4) {
                // Parsed without exceptions: broken data yields a value that is no object, so that
                // room just doesn't match.
                nlohmann::json data = nlohmann::json::parse(reply.items[i + 3].text, nullptr, false);
                bool matches = data.is_object();
                for (const auto& [key, value] : criteria)
                    matches = matches && data.contains(key) && data[key].is_string() && data[key] == value;
                if (!matches) continue;
                if (offset > 0) {
                    // What is left carries over to the next page: with an offset of 3 and two
                    // matches on the first page, one more is skipped on the second.
                    --offset;
                    continue;
                }
                found->push_back({reply.items[i].text, std::atoi(reply.items[i + 1].text.c_str()),
                                  std::atoi(reply.items[i + 2].text.c_str())});
                if (found->size() == limit) return done(std::move(*found));
            }
            size_t next = scanned + reply.items.size() / 4;
            // A page of fewer than 100 rooms is the last one. At the scan bound the caller gets
            // what was found, which may be less than the limit.
            if (reply.items.size() / 4 < kScanPage || next >= kScanLimit) return done(std::move(*found));
            ScanPage(std::move(criteria), limit, offset, next, found, std::move(done));
        });
}

void RoomCluster::SetDraining() {
    // Set before publishing, because Listed now gives false for each room, and Publish sees that
    // as a change for those still listed.
    draining_ = true;
    if (hooks_.all)
        for (Room* room : hooks_.all()) Publish(*room);
}

void RoomCluster::Handover() {
    if (closed_) return;
    // Set first: replies that arrive from here on return without calling back, and a second
    // Handover does nothing.
    closed_ = true;
    tick_.cancel();
    // At the very end, on the network thread: one bounded round trip, so that the others need not wait
    // for the lease to run out.
    directory_->DropLease(settings_.nodeId);
    log_.Write(LogLevel::Info, "cluster_left", {{"node", settings_.nodeId}, {"rooms", owned_.size()}});
}

void RoomCluster::Started(Room& room) {
    auto it = owned_.find(room.Id());
    if (it == owned_.end()) return;
    // Publish then no longer takes the end of the listing for a change and sends no record for
    // that alone.
    it->second.publishedListed = false;
    Write(room.Id(), directory_->SnapshotCommand(room.Id(), it->second.owner, room.Snapshot().dump(), {}));
}

void RoomCluster::Kept(Room& room, size_t index, const std::string& text) {
    auto it = owned_.find(room.Id());
    // A room without an entry here has nothing to wait for, so its message is released at once.
    // Durable takes a count: message 4 stored means 5 are durable.
    if (it == owned_.end()) return room.Durable(index + 1);
    int64_t epoch = it->second.owner.epoch;
    // The reply looks the room up again by its copied id, since the room may be gone by then.
    redis_->Command(directory_->AppendCommand(room.Id(), it->second.owner, index, text),
                    [this, roomId = room.Id(), epoch, index](RedisValue reply) {
                        if (Fenced(roomId, epoch, reply) || closed_) return;
                        // Stored, or Redis failed: either way the room plays on (written again later).
                        if (Room* room = hooks_.find(roomId)) room->Durable(index + 1);
                    });
}

void RoomCluster::Sweep() {
    if (sweeping_ || draining_) return;
    // Stays set until Adopt clears it on the network thread, so that ticks during a slow sweep
    // don't queue another.
    sweeping_ = true;
    asio::post(worker_, [this] {
        std::vector<Carried> carried;
        const std::string& me = settings_.nodeId;
        for (const std::string& node : directory_->Nodes().value_or(std::vector<std::string>())) {
            if (closed_) break;
            if (node == me || directory_->LeaseLeft(node).count() > 0) continue;
            auto rooms = directory_->RoomsOf(node);
            // A list that couldn't be read is not an empty one: the node is kept for a later sweep
            // instead of being forgotten.
            if (!rooms) continue;
            if (rooms->empty()) directory_->ForgetNode(node);
            for (const std::string& roomId : *rooms) {
                auto owner = directory_->TakeOver(roomId, me);
                // Several nodes may sweep the same lapsed one; whoever didn't get the room leaves
                // it to its owner.
                if (!owner || owner->node != me) continue;
                auto game = directory_->ReadGame(roomId);
                if (game && game->snapshot) {
                    carried.push_back({roomId, *owner, std::move(*game->snapshot), std::move(game->log)});
                } else {
                    // A dead node's waiting room: nobody plays in it, it leaves the listing.
                    directory_->Remove(roomId, *owner);
                }
            }
        }
        // The handler may run after this object is gone, so it checks the weak pointer before it
        // touches any member.
        asio::post(io_, [this, life = std::weak_ptr<int>(life_), carried = std::move(carried)]() mutable {
            if (life.lock()) Adopt(std::move(carried));
        });
    });
}

void RoomCluster::Adopt(std::vector<Carried> carried) {
    // Cleared ahead of every return, and for an empty result too, or no further sweep would start.
    sweeping_ = false;
    if (closed_) return;
    for (Carried& game : carried) {
        nlohmann::json snapshot = nlohmann::json::parse(game.snapshot, nullptr, false);
        if (hooks_.find(game.roomId)) continue;
        // Entered before the game is rebuilt, so that journal calls made meanwhile find their
        // epoch, and so that Removed has an owner to send if the rebuild fails.
        owned_[game.roomId].owner = game.owner;
        if (snapshot.is_object() && hooks_.carryOn(snapshot, game.kept)) {
            ++counts_.takeOvers;
            log_.Write(LogLevel::Info, "room_taken_over",
                       {{"room", game.roomId}, {"epoch", game.owner.epoch}, {"kept", game.kept.size()}});
            if (Room* room = hooks_.find(game.roomId)) Publish(*room);
        } else {
            ++counts_.takeOverFailures;
            log_.Write(LogLevel::Error, "take_over_failed", {{"room", game.roomId}});
            Removed(game.roomId);
        }
    }
}

}  // namespace Morvane::server
