#pragma once
// Push notifications sent through one node reach the devices listening on the others: every node
// subscribes to the deployment's push channel in Redis, and hands what another node published there to
// its own devices. The subscription runs on a thread of its own (a blocking hiredis connection polled so
// it can stop), made again after Redis goes away; messages are handed to the network thread.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <string>
#include <thread>

#include "redis_directory.h"

namespace Morvane::server {

class PushRelay {
public:
    // Called on the network thread with each message published on the channel.
    using Heard = std::function<void(const std::string& message)>;

    PushRelay(boost::asio::io_context& io, RedisAddress address, std::string channel, Heard heard);
    ~PushRelay();
    PushRelay(const PushRelay&) = delete;
    PushRelay& operator=(const PushRelay&) = delete;

    void Start();
    // Ends the subscription; nothing is heard after this.
    void Stop();

private:
    void Listen();
    // One connection's life: false when it could not be made or broke.
    bool Subscribe();

    boost::asio::io_context& io_;
    const RedisAddress address_;
    const std::string channel_;
    Heard heard_;
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

}  // namespace Morvane::server
