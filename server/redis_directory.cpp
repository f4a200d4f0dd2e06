/*
 * Keeps a room directory in Redis through one blocking hiredis connection, with Lua scripts for
 * the steps that must not interleave with other nodes' commands. Queries and updates go through
 * Command, which lets one caller in at a time, reconnects a broken connection and turns failures
 * into null plus lastError_. Fenced writes name the owner and epoch the caller believes in, and
 * the script compares both with the stored record before it changes anything. The public command
 * builders only assemble argument lists and touch no connection; their KEYS and ARGV order has to
 * match the script they name.
 */
#include "redis_directory.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cstdlib>

namespace Morvane::server {

namespace {

constexpr timeval kTimeout{2, 0};  // connecting and each command; Redis answers in microseconds

// KEYS: the room, the claimer's room set. ARGV: node, room id. The first claim wins; later ones learn it.
constexpr const char* kClaim = R"(
local owner = redis.call('HMGET', KEYS[1], 'owner', 'epoch')
if owner[1] then return {owner[1], owner[2]} end
redis.call('HSET', KEYS[1], 'owner', ARGV[1], 'epoch', 1)
redis.call('SADD', KEYS[2], ARGV[2])
return {ARGV[1], '1'})";

// KEYS: the room. ARGV: node, key prefix, room id. Only a room whose owner holds no lease moves.
// (The lease and room-set keys are named from the owner read here: one Redis, not Redis Cluster.)
constexpr const char* kTakeOver = R"(
local owner = redis.call('HMGET', KEYS[1], 'owner', 'epoch')
if not owner[1] then return false end
if owner[1] == ARGV[1] or redis.call('EXISTS', ARGV[2] .. 'lease:' .. owner[1]) == 1 then
  return {owner[1], owner[2]}
end
local epoch = redis.call('HINCRBY', KEYS[1], 'epoch', 1)
redis.call('HSET', KEYS[1], 'owner', ARGV[1])
redis.call('SREM', ARGV[2] .. 'noderooms:' .. owner[1], ARGV[3])
redis.call('SADD', ARGV[2] .. 'noderooms:' .. ARGV[1], ARGV[3])
return {ARGV[1], tostring(epoch)})";

// KEYS: the room, the open listing, the owner's room set, its snapshot, its log. ARGV: node, epoch, op,
// order, room id. Refused (0) unless the caller is the owner at that epoch. A removed room's game stays an
// hour, for the operator.
constexpr const char* kFenced = R"(
local owner = redis.call('HMGET', KEYS[1], 'owner', 'epoch')
if owner[1] ~= ARGV[1] or owner[2] ~= ARGV[2] then return 0 end
if ARGV[3] == 'list' then
  redis.call('ZADD', KEYS[2], ARGV[4], ARGV[5])
elseif ARGV[3] == 'unlist' then
  redis.call('ZREM', KEYS[2], ARGV[5])
else
  redis.call('ZREM', KEYS[2], ARGV[5])
  redis.call('DEL', KEYS[1])
  redis.call('SREM', KEYS[3], ARGV[5])
  redis.call('EXPIRE', KEYS[4], 3600)
  redis.call('EXPIRE', KEYS[5], 3600)
end
return 1)";

// KEYS: the lease, the node set. ARGV: node, ttl in ms. Whether the lease was still there.
constexpr const char* kLease = R"(
local had = redis.call('EXISTS', KEYS[1])
redis.call('SET', KEYS[1], '1', 'PX', ARGV[2])
redis.call('SADD', KEYS[2], ARGV[1])
return had)";

// KEYS: the room, the owner's room set, the open listing. ARGV: node, epoch, listed, order, max, players,
// data, room id. A record that is missing (Redis restarted empty) is made again as the owner has it.
constexpr const char* kPublish = R"(
local owner = redis.call('HMGET', KEYS[1], 'owner', 'epoch')
if owner[1] and (owner[1] ~= ARGV[1] or owner[2] ~= ARGV[2]) then return 0 end
redis.call('HSET', KEYS[1], 'owner', ARGV[1], 'epoch', ARGV[2], 'max', ARGV[5], 'players', ARGV[6],
           'data', ARGV[7])
redis.call('SADD', KEYS[2], ARGV[8])
if ARGV[3] == '1' then redis.call('ZADD', KEYS[3], ARGV[4], ARGV[8]) else redis.call('ZREM', KEYS[3], ARGV[8]) end
return 1)";

// KEYS: the room, the snapshot, the log, the open listing. ARGV: node, epoch, snapshot, room id, then the
// kept messages. A room with no record at all (Redis lost it) is -2, not fenced: its owner writes it again.
constexpr const char* kSnapshot = R"(
local owner = redis.call('HMGET', KEYS[1], 'owner', 'epoch')
if not owner[1] then return -2 end
if owner[1] ~= ARGV[1] or owner[2] ~= ARGV[2] then return 0 end
redis.call('SET', KEYS[2], ARGV[3])
redis.call('DEL', KEYS[3])
for i = 5, #ARGV, 500 do
  redis.call('RPUSH', KEYS[3], unpack(ARGV, i, math.min(i + 499, #ARGV)))
end
redis.call('ZREM', KEYS[4], ARGV[4])
return 1)";

// KEYS: the room, the log. ARGV: node, epoch, index, message. The stream stays exact: a message lands
// only right after the one before it. No record is -2, as above.
constexpr const char* kAppend = R"(
local owner = redis.call('HMGET', KEYS[1], 'owner', 'epoch')
if not owner[1] then return -2 end
if owner[1] ~= ARGV[1] or owner[2] ~= ARGV[2] then return 0 end
if redis.call('LLEN', KEYS[2]) ~= tonumber(ARGV[3]) then return -1 end
redis.call('RPUSH', KEYS[2], ARGV[4])
return 1)";

// KEYS: the open listing. ARGV: first, last, key prefix. Each listed room's fields beside its id.
constexpr const char* kPage = R"(
local ids = redis.call('ZRANGE', KEYS[1], ARGV[1], ARGV[2])
local out = {}
for _, id in ipairs(ids) do
  local f = redis.call('HMGET', ARGV[3] .. 'room:' .. id, 'max', 'players', 'data')
  table.insert(out, id)
  table.insert(out, f[1] or '0')
  table.insert(out, f[2] or '0')
  table.insert(out, f[3] or '{}')
end
return out)";

// KEYS: the node's record. ARGV: time to live in ms, then field, value, ... Written and timed at once.
constexpr const char* kNodeRecord = R"(
redis.call('HSET', KEYS[1], unpack(ARGV, 2))
redis.call('PEXPIRE', KEYS[1], ARGV[1])
return 1)";

}  // namespace

// Takes the address apart from the outside in: database after the first '/', password before the
// last '@', port after the last ':', and the rest is the host. After the scheme,
// ":pw@cache:7000/2" gives db 2, password "pw", port 7000 and host "cache". Absent parts keep
// RedisAddress's defaults.
std::optional<RedisAddress> ParseRedisUrl(const std::string& url) {
    constexpr std::string_view kScheme = "redis://";
    if (!url.starts_with(kScheme)) return std::nullopt;
    RedisAddress address;
    std::string rest = url.substr(kScheme.size());
    if (size_t slash = rest.find('/'); slash != std::string::npos) {
        std::string db = rest.substr(slash + 1);
        rest.resize(slash);
        if (!db.empty()) {
            char* end = nullptr;
            long number = std::strtol(db.c_str(), &end, 10);
            // strtol stops at the first character it can't use, so an end short of the terminator
            // means trailing junk: "2x" is refused.
            if (*end != '\0' || number < 0 || number > 1000) return std::nullopt;
            address.db = int(number);
        }
    }
    if (size_t at = rest.rfind('@'); at != std::string::npos) {
        std::string user = rest.substr(0, at);
        // Only what follows the first ':' is the password, so a user name is dropped and later
        // colons stay in: "u:a:b" gives "a:b". Without a colon the whole part is the password.
        address.password = user.substr(user.find(':') == std::string::npos ? 0 : user.find(':') + 1);
        rest = rest.substr(at + 1);
    }
    if (size_t colon = rest.rfind(':'); colon != std::string::npos) {
        char* end = nullptr;
        long port = std::strtol(rest.c_str() + colon + 1, &end, 10);
        if (*end != '\0' || port <= 0 || port > 65535) return std::nullopt;
        address.port = int(port);
        rest.resize(colon);
    }
    if (!rest.empty()) address.host = rest;
    return address;
}

// Owns one hiredis reply tree. Freeing the top frees its elements too, so text taken from them
// must be copied before the Reply goes.
struct RedisDirectory::Reply {
    redisReply* reply;
    ~Reply() { freeReplyObject(reply); }
};

RedisDirectory::RedisDirectory(redisContext* context, std::string prefix, RedisAddress address)
    : context_(context), prefix_(std::move(prefix)), address_(std::move(address)) {}

// Talks to hiredis directly, because Command calls it with mutex_ already held and must not be
// entered again. Connect calls it before the object is shared, so no lock is needed there. AUTH
// goes first, since a Redis that asks for a password refuses SELECT until then.
void RedisDirectory::Hello() {
    // Answers are not looked at: a wrong password or database shows in the next command's error.
    if (!address_.password.empty())
        freeReplyObject(
            redisCommand(context_, "AUTH %b", address_.password.data(), address_.password.size()));
    if (address_.db != 0) freeReplyObject(redisCommand(context_, "SELECT %d", address_.db));
}

RedisDirectory::~RedisDirectory() {
    redisFree(context_);
}

std::unique_ptr<RedisDirectory> RedisDirectory::Connect(const std::string& url, std::string prefix,
                                                        std::string& error) {
    auto address = ParseRedisUrl(url);
    if (!address) {
        error = "not a redis:// address";
        return nullptr;
    }
    redisContext* context = redisConnectWithTimeout(address->host.c_str(), address->port, kTimeout);
    // hiredis reports a failed connection through err on a context that still has to be freed;
    // redisFree accepts null, so both cases share this path. The error text lives inside the
    // context and is copied out before the free.
    if (!context || context->err) {
        error = context ? context->errstr : "out of memory";
        redisFree(context);
        return nullptr;
    }
    // The connect time-out does not cover later reads and writes; without this a silent Redis
    // could hold the calling thread, and mutex_ with it, indefinitely.
    redisSetTimeout(context, kTimeout);
    std::unique_ptr<RedisDirectory> directory(new RedisDirectory(context, std::move(prefix), *address));
    directory->Hello();
    auto pong = directory->Command({"PING"});
    if (!pong) {
        error = directory->LastError();
        return nullptr;
    }
    return directory;
}

// Sends arguments by pointer and length, so they may hold spaces or zero bytes. Null covers two
// cases: no reply at all, after which the context carries err and the next call reconnects, and an
// error reply, after which the connection stays in use. A command whose reply was lost is not sent
// again; Redis may already have run it.
std::unique_ptr<RedisDirectory::Reply> RedisDirectory::Command(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> sizes;
    for (const std::string& arg : args) {
        argv.push_back(arg.data());
        sizes.push_back(arg.size());
    }
    // Held through the whole round trip: replies are matched to requests by order alone, so two
    // threads on one context would mix them up.
    std::lock_guard lock(mutex_);
    lastError_.clear();
    // A connection that failed (Redis restarted, a time-out) is made again for this call.
    if (context_->err) {
        if (redisReconnect(context_) != REDIS_OK) {
            lastError_ = context_->errstr;
            return nullptr;
        }
        redisSetTimeout(context_, kTimeout);
        // A new connection starts unauthenticated and on database 0, so this must run before the
        // caller's command.
        Hello();
    }
    auto* reply =
        static_cast<redisReply*>(redisCommandArgv(context_, int(argv.size()), argv.data(), sizes.data()));
    if (!reply) {
        lastError_ = context_->errstr;
        return nullptr;
    }
    std::unique_ptr<Reply> owned(new Reply{reply});
    if (reply->type == REDIS_REPLY_ERROR) {
        lastError_.assign(reply->str, reply->len);
        return nullptr;
    }
    return owned;
}

// Speaks of the latest Command from any thread, so it fits a caller's own call only if no other
// thread came between.
std::string RedisDirectory::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

// SET replaces value and expiry together, so this both starts and extends a lease, without saying
// whether the old one had lapsed. LeaseCommand's script answers that and also fills the node set,
// which this leaves alone.
bool RedisDirectory::RenewLease(const std::string& node, std::chrono::milliseconds ttl) {
    return bool(Command({"SET", prefix_ + "lease:" + node, "1", "PX", std::to_string(ttl.count())}));
}

bool RedisDirectory::DropLease(const std::string& node) {
    return bool(Command({"DEL", prefix_ + "lease:" + node}));
}

// PTTL answers -2 for a missing key and -1 for one without expiry; both become zero. A failed call
// gives zero as well, and only LastError tells it from a lapsed lease.
std::chrono::milliseconds RedisDirectory::LeaseLeft(const std::string& node) {
    auto reply = Command({"PTTL", prefix_ + "lease:" + node});
    if (!reply || reply->reply->type != REDIS_REPLY_INTEGER || reply->reply->integer < 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(reply->reply->integer);
}

// HSET merges: fields the record already has and this map lacks stay as they were. An empty map
// leaves HSET without fields, which Redis answers with an error, so the result is false.
bool RedisDirectory::WriteNodeRecord(const std::string& node,
                                     const std::map<std::string, std::string>& fields,
                                     std::chrono::milliseconds ttl) {
    std::vector<std::string> args{"EVAL", kNodeRecord, "1", prefix_ + "node:" + node,
                                  std::to_string(ttl.count())};
    for (const auto& [field, value] : fields) {
        args.push_back(field);
        args.push_back(value);
    }
    return bool(Command(args));
}

// HGETALL answers field, value, field, value, so entries i and i + 1 form a pair. A missing record
// is an empty map, while nullopt means the call failed.
std::optional<std::map<std::string, std::string>> RedisDirectory::NodeRecord(const std::string& node) {
    auto texts = Texts({"HGETALL", prefix_ + "node:" + node});
    if (!texts) return std::nullopt;
    std::map<std::string, std::string> fields;
    for (size_t i = 0; i + 1 < texts->size(); i += 2) fields[(*texts)[i]] = (*texts)[i + 1];
    return fields;
}

bool RedisDirectory::DropNodeRecord(const std::string& node) {
    return bool(Command({"DEL", prefix_ + "node:" + node}));
}

std::optional<long long> RedisDirectory::Publish(const std::string& name, const std::string& message) {
    auto reply = Command({"PUBLISH", prefix_ + name, message});
    if (!reply || reply->reply->type != REDIS_REPLY_INTEGER) return std::nullopt;
    return reply->reply->integer;
}

// Runs either ownership script, since both answer owner and epoch as two strings. kTakeOver turns
// its new epoch into text for this: a Lua number would arrive as an integer reply with nothing in
// str. Taking over a room without a record arrives as nil and becomes nullopt, the same as a
// failed call.
std::optional<RoomOwner> RedisDirectory::OwnerScript(const std::string& script, const std::string& roomId,
                                                     const std::string& node) {
    std::vector<std::string> args =
        script == kClaim ? ClaimCommand(roomId, node)
                         : std::vector<std::string>{"EVAL", script,  "1",   prefix_ + "room:" + roomId,
                                                    node,   prefix_, roomId};
    auto reply = Command(args);
    if (!reply || reply->reply->type != REDIS_REPLY_ARRAY || reply->reply->elements != 2) return std::nullopt;
    redisReply** parts = reply->reply->element;
    return RoomOwner{std::string(parts[0]->str, parts[0]->len), std::strtoll(parts[1]->str, nullptr, 10)};
}

std::optional<RoomOwner> RedisDirectory::Claim(const std::string& roomId, const std::string& node) {
    return OwnerScript(kClaim, roomId, node);
}

// The caller has won only if the returned node is its own. Owner A at epoch 3 without a lease,
// taken over by B, gives B at 4, and A's writes naming epoch 3 are refused from then on.
std::optional<RoomOwner> RedisDirectory::TakeOver(const std::string& roomId, const std::string& node) {
    return OwnerScript(kTakeOver, roomId, node);
}

// HMGET on a missing room still answers two elements, both nil, so the type of the first decides.
// Nullopt covers both a room nobody owns and a failed call.
std::optional<RoomOwner> RedisDirectory::Owner(const std::string& roomId) {
    auto reply = Command({"HMGET", prefix_ + "room:" + roomId, "owner", "epoch"});
    if (!reply || reply->reply->type != REDIS_REPLY_ARRAY || reply->reply->elements != 2 ||
        reply->reply->element[0]->type != REDIS_REPLY_STRING)
        return std::nullopt;
    redisReply** parts = reply->reply->element;
    return RoomOwner{std::string(parts[0]->str, parts[0]->len), std::strtoll(parts[1]->str, nullptr, 10)};
}

// An answer of 0 means that the stored owner or epoch differs or that the room has no record.
// Failed leaves open whether the script ran, as the reply may have been lost after Redis applied
// it.
DirectoryResult RedisDirectory::Fenced(const std::string& op, const std::string& roomId, const RoomOwner& as,
                                       int64_t order) {
    auto reply = Command(FencedCommand(op, roomId, as, order));
    if (!reply || reply->reply->type != REDIS_REPLY_INTEGER) return DirectoryResult::Failed;
    return reply->reply->integer == 1 ? DirectoryResult::Done : DirectoryResult::Fenced;
}

DirectoryResult RedisDirectory::List(const std::string& roomId, const RoomOwner& as, int64_t order) {
    return Fenced("list", roomId, as, order);
}

DirectoryResult RedisDirectory::Unlist(const std::string& roomId, const RoomOwner& as) {
    return Fenced("unlist", roomId, as, 0);
}

DirectoryResult RedisDirectory::Remove(const std::string& roomId, const RoomOwner& as) {
    return Fenced("remove", roomId, as, 0);
}

std::optional<std::vector<std::string>> RedisDirectory::Texts(const std::vector<std::string>& args) {
    auto reply = Command(args);
    if (!reply || reply->reply->type != REDIS_REPLY_ARRAY) return std::nullopt;
    std::vector<std::string> texts;
    for (size_t i = 0; i < reply->reply->elements; ++i)
        texts.emplace_back(reply->reply->element[i]->str, reply->reply->element[i]->len);
    return texts;
}

// ZRANGE includes both ends: offset 20 and limit 10 ask for 20 to 29. A limit of 0 returns early,
// because the last index would be offset - 1, which wraps round at offset 0.
std::optional<std::vector<std::string>> RedisDirectory::OpenRooms(size_t offset, size_t limit) {
    if (limit == 0) return std::vector<std::string>();
    return Texts({"ZRANGE", prefix_ + "open", std::to_string(offset), std::to_string(offset + limit - 1)});
}

std::optional<std::vector<std::string>> RedisDirectory::RoomsOf(const std::string& node) {
    return Texts({"SMEMBERS", prefix_ + "noderooms:" + node});
}

// The "5" tells EVAL how many of the next arguments are KEYS; the rest become ARGV, found by
// position. The script takes every op other than "list" and "unlist" as a removal, so a misspelt
// op would delete the room's record. Only "list" uses order.
std::vector<std::string> RedisDirectory::FencedCommand(const std::string& op, const std::string& roomId,
                                                       const RoomOwner& as, int64_t order) const {
    return {"EVAL",
            kFenced,
            "5",
            prefix_ + "room:" + roomId,
            prefix_ + "open",
            prefix_ + "noderooms:" + as.node,
            prefix_ + "snap:" + roomId,
            prefix_ + "log:" + roomId,
            as.node,
            std::to_string(as.epoch),
            op,
            std::to_string(order),
            roomId};
}

std::vector<std::string> RedisDirectory::RemoveCommand(const std::string& roomId, const RoomOwner& as) const {
    return FencedCommand("remove", roomId, as, 0);
}

std::vector<std::string> RedisDirectory::LeaseCommand(const std::string& node,
                                                      std::chrono::milliseconds ttl) const {
    return {
        "EVAL", kLease, "2", prefix_ + "lease:" + node, prefix_ + "nodes", node, std::to_string(ttl.count())};
}

std::vector<std::string> RedisDirectory::ClaimCommand(const std::string& roomId,
                                                      const std::string& node) const {
    return {"EVAL", kClaim, "2", prefix_ + "room:" + roomId, prefix_ + "noderooms:" + node, node, roomId};
}

std::vector<std::string> RedisDirectory::OwnerCommand(const std::string& roomId) const {
    return {"HMGET", prefix_ + "room:" + roomId, "owner", "epoch"};
}

// Refused only when a record exists under another owner or epoch. With none, the script writes it
// afresh under the epoch given here, not 1, so later fenced writes still match.
std::vector<std::string> RedisDirectory::PublishCommand(const std::string& roomId, const RoomOwner& as,
                                                        bool listed, int64_t order, int maxPlayers,
                                                        int players, const std::string& roomData) const {
    return {"EVAL",
            kPublish,
            "3",
            prefix_ + "room:" + roomId,
            prefix_ + "noderooms:" + as.node,
            prefix_ + "open",
            as.node,
            std::to_string(as.epoch),
            listed ? "1" : "0",
            std::to_string(order),
            std::to_string(maxPlayers),
            std::to_string(players),
            roomData,
            roomId};
}

// The log follows the four fixed arguments, so its first message is ARGV[5]. The script pushes at
// most 500 at a time, since Lua limits how many values unpack can return: 1200 messages go as 5 to
// 504, 505 to 1004 and 1005 to 1204. An empty log leaves the stored one deleted.
std::vector<std::string> RedisDirectory::SnapshotCommand(const std::string& roomId, const RoomOwner& as,
                                                         const std::string& snapshot,
                                                         const std::vector<std::string>& log) const {
    std::vector<std::string> args{"EVAL",
                                  kSnapshot,
                                  "4",
                                  prefix_ + "room:" + roomId,
                                  prefix_ + "snap:" + roomId,
                                  prefix_ + "log:" + roomId,
                                  prefix_ + "open",
                                  as.node,
                                  std::to_string(as.epoch),
                                  snapshot,
                                  roomId};
    args.insert(args.end(), log.begin(), log.end());
    return args;
}

// index counts from 0 and must equal the stored length: message 3 is accepted only when three are
// there. Sending a stored message again is therefore answered with -1 and does not double it.
std::vector<std::string> RedisDirectory::AppendCommand(const std::string& roomId, const RoomOwner& as,
                                                       size_t index, const std::string& message) const {
    return {"EVAL",
            kAppend,
            "2",
            prefix_ + "room:" + roomId,
            prefix_ + "log:" + roomId,
            as.node,
            std::to_string(as.epoch),
            std::to_string(index),
            message};
}

// Both ends are inclusive, and limit is raised to at least 1 to keep the subtraction from
// wrapping, so a limit of 0 asks for one room. Missing fields arrive as "0", "0" and "{}", which
// keeps four entries to a room.
std::vector<std::string> RedisDirectory::PageCommand(size_t offset, size_t limit) const {
    return {"EVAL",
            kPage,
            "1",
            prefix_ + "open",
            std::to_string(offset),
            std::to_string(offset + std::max<size_t>(limit, 1) - 1),
            prefix_};
}

std::optional<std::vector<std::string>> RedisDirectory::Nodes() {
    return Texts({"SMEMBERS", prefix_ + "nodes"});
}

// Checks and removes in one script, so no lease or claim can slip in between. False covers a node
// still alive, one that still owns rooms, and a failed call.
bool RedisDirectory::ForgetNode(const std::string& node) {
    auto reply =
        Command({"EVAL", R"(
if redis.call('EXISTS', KEYS[1]) == 1 or redis.call('SCARD', KEYS[2]) > 0 then return 0 end
redis.call('SREM', KEYS[3], ARGV[1])
return 1)",
                 "3", prefix_ + "lease:" + node, prefix_ + "noderooms:" + node, prefix_ + "nodes", node});
    return reply && reply->reply->type == REDIS_REPLY_INTEGER && reply->reply->integer == 1;
}

// Nullopt means Redis failed; a Game without a snapshot means none is stored, and then the log is
// not asked for.
std::optional<RedisDirectory::Game> RedisDirectory::ReadGame(const std::string& roomId) {
    auto snapshot = Command({"GET", prefix_ + "snap:" + roomId});
    if (!snapshot) return std::nullopt;
    Game game;
    if (snapshot->reply->type != REDIS_REPLY_STRING) return game;
    game.snapshot.emplace(snapshot->reply->str, snapshot->reply->len);
    auto log = Texts({"LRANGE", prefix_ + "log:" + roomId, "0", "-1"});
    if (!log) return std::nullopt;
    game.log = std::move(*log);
    return game;
}

}  // namespace Morvane::server
