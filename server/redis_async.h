#pragma once
// A connection to Redis driven by the network thread's io_context: hiredis's asynchronous context with its
// read and write hooks on an Asio descriptor, so that no Redis round trip ever blocks the thread. Every
// command is answered exactly once: by Redis, or by a failure when the connection is down, breaks, or the
// answer takes longer than the time-out. A lost connection is made again by itself.
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "redis_directory.h"

namespace Morvane::server {

// A Redis answer, copied out of hiredis's reply.
struct RedisValue {
    enum class Kind { Nil, Integer, Text, Array, Error };
    Kind kind = Kind::Nil;
    long long integer = 0;
    std::string text;  // a string, a status, or the error
    std::vector<RedisValue> items;

    bool Failed() const { return kind == Kind::Error; }
    static RedisValue Error(std::string why) { return RedisValue{Kind::Error, 0, std::move(why), {}}; }
};

class RedisAsync {
public:
    using Done = std::function<void(RedisValue)>;

    // Connects at once and again after every loss; commands fail while there is no connection.
    RedisAsync(boost::asio::io_context& io, RedisAddress address, std::chrono::milliseconds timeout);
    ~RedisAsync();
    RedisAsync(const RedisAsync&) = delete;
    RedisAsync& operator=(const RedisAsync&) = delete;

    bool Connected() const;
    // `done` runs on the io_context's thread, never from inside this call.
    void Command(const std::vector<std::string>& args, Done done);
    // Told of every command's round trip, and whether it failed, on the io_context's thread.
    using Observer = std::function<void(std::chrono::nanoseconds took, bool failed)>;
    void Observe(Observer observer) { observer_ = std::move(observer); }

private:
    struct State;
    std::shared_ptr<State> state_;
    Observer observer_;
};

}  // namespace Morvane::server
