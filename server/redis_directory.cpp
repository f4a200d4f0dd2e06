#include "redis_directory.h"

#include <hiredis/hiredis.h>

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

// KEYS: the room, the open listing, the owner's room set. ARGV: node, epoch, op, order, room id.
// Refused (0) unless the caller is the owner at that epoch.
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
end
return 1)";

struct Address {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string password;
};

std::optional<Address> ParseUrl(const std::string& url) {
    constexpr std::string_view kScheme = "redis://";
    if (!url.starts_with(kScheme)) return std::nullopt;
    Address address;
    std::string rest = url.substr(kScheme.size());
    rest = rest.substr(0, rest.find('/'));
    if (size_t at = rest.rfind('@'); at != std::string::npos) {
        std::string user = rest.substr(0, at);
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

}  // namespace

struct RedisDirectory::Reply {
    redisReply* reply;
    ~Reply() { freeReplyObject(reply); }
};

RedisDirectory::RedisDirectory(redisContext* context, std::string prefix, std::string password)
    : context_(context), prefix_(std::move(prefix)), password_(std::move(password)) {}

RedisDirectory::~RedisDirectory() {
    redisFree(context_);
}

std::unique_ptr<RedisDirectory> RedisDirectory::Connect(const std::string& url, std::string prefix,
                                                        std::string& error) {
    auto address = ParseUrl(url);
    if (!address) {
        error = "not a redis:// address";
        return nullptr;
    }
    redisContext* context = redisConnectWithTimeout(address->host.c_str(), address->port, kTimeout);
    if (!context || context->err) {
        error = context ? context->errstr : "out of memory";
        redisFree(context);
        return nullptr;
    }
    redisSetTimeout(context, kTimeout);
    std::unique_ptr<RedisDirectory> directory(
        new RedisDirectory(context, std::move(prefix), address->password));
    auto pong = directory->Command({"PING"});
    if (!pong) {
        error = directory->LastError();
        return nullptr;
    }
    return directory;
}

std::unique_ptr<RedisDirectory::Reply> RedisDirectory::Command(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> sizes;
    for (const std::string& arg : args) {
        argv.push_back(arg.data());
        sizes.push_back(arg.size());
    }
    std::lock_guard lock(mutex_);
    // A connection that failed (Redis restarted, a time-out) is made again for this call.
    if (context_->err) {
        if (redisReconnect(context_) != REDIS_OK) {
            lastError_ = context_->errstr;
            return nullptr;
        }
        redisSetTimeout(context_, kTimeout);
        if (!password_.empty())
            freeReplyObject(redisCommand(context_, "AUTH %b", password_.data(), password_.size()));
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

std::string RedisDirectory::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool RedisDirectory::RenewLease(const std::string& node, std::chrono::milliseconds ttl) {
    return bool(Command({"SET", prefix_ + "lease:" + node, "1", "PX", std::to_string(ttl.count())}));
}

bool RedisDirectory::DropLease(const std::string& node) {
    return bool(Command({"DEL", prefix_ + "lease:" + node}));
}

std::chrono::milliseconds RedisDirectory::LeaseLeft(const std::string& node) {
    auto reply = Command({"PTTL", prefix_ + "lease:" + node});
    if (!reply || reply->reply->type != REDIS_REPLY_INTEGER || reply->reply->integer < 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(reply->reply->integer);
}

std::optional<RoomOwner> RedisDirectory::OwnerScript(const std::string& script, const std::string& roomId,
                                                     const std::string& node) {
    std::vector<std::string> args =
        script == kClaim ? std::vector<std::string>{"EVAL",
                                                    script,
                                                    "2",
                                                    prefix_ + "room:" + roomId,
                                                    prefix_ + "noderooms:" + node,
                                                    node,
                                                    roomId}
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

std::optional<RoomOwner> RedisDirectory::TakeOver(const std::string& roomId, const std::string& node) {
    return OwnerScript(kTakeOver, roomId, node);
}

std::optional<RoomOwner> RedisDirectory::Owner(const std::string& roomId) {
    auto reply = Command({"HMGET", prefix_ + "room:" + roomId, "owner", "epoch"});
    if (!reply || reply->reply->type != REDIS_REPLY_ARRAY || reply->reply->elements != 2 ||
        reply->reply->element[0]->type != REDIS_REPLY_STRING)
        return std::nullopt;
    redisReply** parts = reply->reply->element;
    return RoomOwner{std::string(parts[0]->str, parts[0]->len), std::strtoll(parts[1]->str, nullptr, 10)};
}

DirectoryResult RedisDirectory::Fenced(const std::string& op, const std::string& roomId, const RoomOwner& as,
                                       int64_t order) {
    auto reply = Command({"EVAL", kFenced, "3", prefix_ + "room:" + roomId, prefix_ + "open",
                          prefix_ + "noderooms:" + as.node, as.node, std::to_string(as.epoch), op,
                          std::to_string(order), roomId});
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

std::optional<std::vector<std::string>> RedisDirectory::OpenRooms(size_t offset, size_t limit) {
    if (limit == 0) return std::vector<std::string>();
    return Texts({"ZRANGE", prefix_ + "open", std::to_string(offset), std::to_string(offset + limit - 1)});
}

std::optional<std::vector<std::string>> RedisDirectory::RoomsOf(const std::string& node) {
    return Texts({"SMEMBERS", prefix_ + "noderooms:" + node});
}

}  // namespace Morvane::server
