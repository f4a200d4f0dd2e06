/*
 * Listens to one Redis channel on a background thread and posts each message to the io_context,
 * where the callback runs. Start launches Listen, which calls Subscribe again after each lost
 * connection until Stop sets the shared flag and joins the thread. The flag is also what keeps
 * messages already posted from reaching the callback after Stop.
 */
#include "push_relay.h"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <boost/asio/post.hpp>
#include <chrono>
#include <memory>

namespace Morvane::server {

namespace {

// How often the subscriber looks up from its socket to see whether it must stop.
constexpr int kPollMillis = 100;
constexpr timeval kConnectTimeout{2, 0};

struct ContextFree {
    void operator()(redisContext* context) const { redisFree(context); }
};
struct ReplyFree {
    void operator()(void* reply) const { freeReplyObject(reply); }
};

// Writes a whole command without waiting for its reply, which Subscribe's loop reads later. The
// lengths go along, so arguments may hold any bytes.
bool SendCommand(redisContext* context, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> sizes;
    for (const std::string& arg : args) {
        argv.push_back(arg.data());
        sizes.push_back(arg.size());
    }
    if (redisAppendCommandArgv(context, int(argv.size()), argv.data(), sizes.data()) != REDIS_OK)
        return false;
    int done = 0;
    while (!done)
        if (redisBufferWrite(context, &done) != REDIS_OK) return false;
    return true;
}

}  // namespace

PushRelay::PushRelay(boost::asio::io_context& io, RedisAddress address, std::string channel, Heard heard)
    : io_(io), address_(std::move(address)), channel_(std::move(channel)), heard_(std::move(heard)) {}

PushRelay::~PushRelay() {
    Stop();
}

void PushRelay::Start() {
    thread_ = std::thread([this] { Listen(); });
}

// Can be called twice, as the destructor does after an explicit Stop. The join may take a connect
// timeout if Redis is unreachable.
void PushRelay::Stop() {
    stopped_->store(true);
    if (thread_.joinable()) thread_.join();
}

void PushRelay::Listen() {
    while (!stopped_->load()) {
        if (Subscribe()) continue;
        // Redis is away: try again shortly, still ready to stop.
        for (int i = 0; i < 5 && !stopped_->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMillis));
    }
}

bool PushRelay::Subscribe() {
    std::unique_ptr<redisContext, ContextFree> context(
        redisConnectWithTimeout(address_.host.c_str(), address_.port, kConnectTimeout));
    if (!context || context->err) return false;
    if (!address_.password.empty() && !SendCommand(context.get(), {"AUTH", address_.password})) return false;
    if (!SendCommand(context.get(), {"SUBSCRIBE", channel_})) return false;
    while (!stopped_->load()) {
        void* raw = nullptr;
        // Parses only bytes already read, giving null when no whole reply is left. Draining these
        // before polling matters: two messages can arrive in one read, and the second would
        // otherwise sit until more data came.
        if (redisGetReplyFromReader(context.get(), &raw) != REDIS_OK) return false;
        std::unique_ptr<void, ReplyFree> owned(raw);
        if (auto* reply = static_cast<redisReply*>(raw)) {
            // A wrong password ends the connection here; a message is ["message", channel, text].
            if (reply->type == REDIS_REPLY_ERROR) return false;
            // Confirmations of AUTH and SUBSCRIBE fail this test and are skipped; the latter is
            // also a three-part array, but starts with "subscribe".
            if (reply->type == REDIS_REPLY_ARRAY && reply->elements == 3 &&
                reply->element[0]->type == REDIS_REPLY_STRING &&
                std::string_view(reply->element[0]->str, reply->element[0]->len) == "message") {
                std::string text(reply->element[2]->str, reply->element[2]->len);
                // The handler holds its own share of the flag, so it can run after the relay is
                // destroyed: it sees true and doesn't touch `this`.
                boost::asio::post(io_, [this, stopped = stopped_, text = std::move(text)] {
                    if (!stopped->load()) heard_(text);
                });
            }
            continue;
        }
        // The wait is short so that the stop flag is seen within about 100 ms on a quiet channel.
        pollfd p{context->fd, POLLIN, 0};
        int ready = poll(&p, 1, kPollMillis);
        if (ready < 0) return false;
        if (ready > 0 && redisBufferRead(context.get()) != REDIS_OK) return false;
    }
    return true;
}

}  // namespace Morvane::server
