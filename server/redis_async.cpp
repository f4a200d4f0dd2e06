/*
 * Runs Redis commands without blocking, by driving hiredis's async client from an asio io_context.
 * Command passes to State::Send, which queues the command in hiredis; socket readiness reported
 * through Want moves the bytes, and the reply callback hands a copied answer to the caller. A lost
 * connection is made again after a delay, and a timer fails commands whose answers are late. State
 * has no lock, so calls must come from the thread that runs the io_context.
 */
#include "redis_async.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <optional>

namespace Morvane::server {

namespace asio = boost::asio;

namespace {

constexpr std::chrono::milliseconds kReconnectDelay{500};
constexpr std::chrono::milliseconds kDeadlineCheck{50};

// hiredis frees the reply after the callback, so everything is copied, arrays recursively. A null
// reply is how it reports commands cut off by a lost connection.
RedisValue Copy(const redisReply* reply) {
    if (!reply) return RedisValue::Error("connection lost");
    RedisValue value;
    switch (reply->type) {
        case REDIS_REPLY_INTEGER:
            value.kind = RedisValue::Kind::Integer;
            value.integer = reply->integer;
            break;
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            value.kind = RedisValue::Kind::Text;
            value.text.assign(reply->str, reply->len);
            break;
        case REDIS_REPLY_ERROR:
            value.kind = RedisValue::Kind::Error;
            value.text.assign(reply->str, reply->len);
            break;
        case REDIS_REPLY_ARRAY:
            value.kind = RedisValue::Kind::Array;
            for (size_t i = 0; i < reply->elements; ++i) value.items.push_back(Copy(reply->element[i]));
            break;
        // Other types, a nil among them, leave the value as RedisValue starts out.
        default:
            break;
    }
    return value;
}

}  // namespace

// Shared with the handlers waiting on the descriptor and the timers, which may outlive a connection.
struct RedisAsync::State : std::enable_shared_from_this<State> {
    State(asio::io_context& io, RedisAddress address, std::chrono::milliseconds timeout)
        : io(io), address(std::move(address)), timeout(timeout), descriptor(io), retry(io), deadlines(io) {}

    // Shared by the hiredis callback and the deadline queue. Whichever comes first sets
    // `answered`, so `done` runs at most once.
    struct Pending {
        Done done;
        std::chrono::steady_clock::time_point deadline;
        bool answered = false;
    };

    asio::io_context& io;
    const RedisAddress address;
    const std::chrono::milliseconds timeout;
    redisAsyncContext* context = nullptr;
    bool connected = false;
    bool closing = false;
    asio::posix::stream_descriptor descriptor;
    // What hiredis wants now, as against the armed flags below, which say whether a wait is
    // outstanding on the descriptor. Keeping them apart prevents two waits in the same direction.
    bool reading = false, writing = false;
    bool readArmed = false, writeArmed = false;
    asio::steady_timer retry;
    asio::steady_timer deadlines;
    bool deadlinesArmed = false;
    std::deque<std::shared_ptr<Pending>> pending;  // in the order sent, as Redis answers

    void Connect() {
        if (closing) return;
        redisAsyncContext* ac = redisAsyncConnect(address.host.c_str(), address.port);
        if (!ac || ac->err) {
            if (ac) redisAsyncFree(ac);
            return RetryLater();
        }
        context = ac;
        // hiredis calls back through plain function pointers, so the state travels as a raw
        // pointer. It stays valid because the destructor frees the context before letting the
        // state go.
        ac->data = this;
        ac->ev.data = this;
        ac->ev.addRead = [](void* p) { static_cast<State*>(p)->Want(true, true); };
        ac->ev.delRead = [](void* p) { static_cast<State*>(p)->reading = false; };
        ac->ev.addWrite = [](void* p) { static_cast<State*>(p)->Want(false, true); };
        ac->ev.delWrite = [](void* p) { static_cast<State*>(p)->writing = false; };
        ac->ev.cleanup = [](void* p) { static_cast<State*>(p)->Forget(); };
        boost::system::error_code ec;
        descriptor.assign(ac->c.fd, ec);
        redisAsyncSetConnectCallback(ac, [](const redisAsyncContext* c, int status) {
            auto* self = static_cast<State*>(c->data);
            self->connected = status == REDIS_OK;
            // hiredis frees the failed context by itself after this callback, so a new connection
            // is left to the timer.
            if (status != REDIS_OK) self->RetryLater();
        });
        redisAsyncSetDisconnectCallback(ac, [](const redisAsyncContext* c, int) {
            auto* self = static_cast<State*>(c->data);
            self->connected = false;
            self->RetryLater();
        });
        // Queued before the connection is up: hiredis sends them first once it is. Never logged.
        if (!address.password.empty()) Send({"AUTH", address.password}, nullptr);
        // Both go out in Connect itself, before any caller can queue a command on the new context,
        // so no command runs against the wrong database.
        if (address.db != 0) Send({"SELECT", std::to_string(address.db)}, nullptr);
    }

    void RetryLater() {
        if (closing) return;
        retry.expires_after(kReconnectDelay);
        retry.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
            auto self = weak.lock();
            // A context that exists by now means a connection is already being made or in use, and
            // a second would overwrite it.
            if (!ec && self && !self->context) self->Connect();
        });
    }

    // hiredis frees the context (a loss, or our own free): the descriptor's fd is its to close.
    void Forget() {
        // From here Send fails commands at once instead of using a freed context. Cancelling makes
        // outstanding waits finish with an error, which clears their armed flags for the next
        // connection.
        context = nullptr;
        connected = false;
        reading = writing = false;
        boost::system::error_code ignored;
        descriptor.cancel(ignored);
        descriptor.release();
    }

    // Asio waits fire once while hiredis expects lasting interest, so the handler arms itself
    // again for as long as the interest holds.
    void Want(bool read, bool on) {
        (read ? reading : writing) = on;
        bool& armed = read ? readArmed : writeArmed;
        if (!on || armed || !context) return;
        armed = true;
        descriptor.async_wait(
            read ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write,
            [self = shared_from_this(), read](const boost::system::error_code& ec) {
                (read ? self->readArmed : self->writeArmed) = false;
                // Interest may have been withdrawn, or the connection lost, between arming and
                // firing.
                if (ec || !self->context || !(read ? self->reading : self->writing)) return;
                if (read)
                    redisAsyncHandleRead(self->context);
                else
                    redisAsyncHandleWrite(self->context);
                // The context may be gone now (a lost connection frees it).
                if (self->context && (read ? self->reading : self->writing)) self->Want(read, true);
            });
    }

    // Commands sent while disconnected fail rather than wait for the next connection. The deadline
    // runs from here, so time spent queued during connecting counts.
    void Send(const std::vector<std::string>& args, Done done) {
        auto entry =
            std::make_shared<Pending>(Pending{std::move(done), std::chrono::steady_clock::now() + timeout});
        // While the connection is being made hiredis queues commands; they fail with it if it does.
        if (!context) return Fail(entry, "Redis is not connected");
        std::vector<const char*> argv;
        std::vector<size_t> sizes;
        for (const std::string& arg : args) {
            argv.push_back(arg.data());
            sizes.push_back(arg.size());
        }
        // hiredis carries one raw pointer per command, so a heap-held share of the entry goes with
        // it. The callback takes ownership; if the command is refused, no callback comes and it is
        // deleted below.
        auto* holder = new std::shared_ptr<Pending>(entry);
        int sent = redisAsyncCommandArgv(
            context,
            [](redisAsyncContext* c, void* reply, void* privdata) {
                std::unique_ptr<std::shared_ptr<Pending>> held(
                    static_cast<std::shared_ptr<Pending>*>(privdata));
                auto* self = static_cast<State*>(c->data);
                Pending& entry = **held;
                // A reply that comes after its deadline is dropped here. hiredis still had to
                // receive it, to keep later replies matched to their commands.
                if (self->closing || entry.answered) return;
                entry.answered = true;
                if (entry.done) entry.done(Copy(static_cast<redisReply*>(reply)));
            },
            holder, int(argv.size()), argv.data(), sizes.data());
        if (sent != REDIS_OK) {
            delete holder;
            return Fail(entry, "Redis is not connected");
        }
        // Commands without a callback, such as AUTH and SELECT, have nobody to tell of a timeout
        // and are not tracked.
        if (entry->done) {
            pending.push_back(entry);
            ArmDeadlines();
        }
    }

    // The callback is posted, not called, so a caller never sees its `done` run before Command has
    // returned.
    void Fail(const std::shared_ptr<Pending>& entry, const char* why) {
        entry->answered = true;
        if (entry->done)
            asio::post(io, [weak = weak_from_this(), done = std::move(entry->done), why] {
                if (auto self = weak.lock(); self && !self->closing) done(RedisValue::Error(why));
            });
    }

    // Answers that take too long are failed, so that a stalled Redis never holds a room.
    void ArmDeadlines() {
        if (deadlinesArmed) return;
        deadlinesArmed = true;
        // One timer serves all commands. With a 120 ms timeout, a command that starts it is
        // checked at about 50, 100 and 150 ms and fails at the last.
        deadlines.expires_after(kDeadlineCheck);
        deadlines.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
            auto self = weak.lock();
            if (ec || !self) return;
            self->deadlinesArmed = false;
            auto now = std::chrono::steady_clock::now();
            // All entries have the same timeout and stand in sending order, so the first one
            // neither answered nor due ends the search.
            while (!self->pending.empty() &&
                   (self->pending.front()->answered || self->pending.front()->deadline <= now)) {
                auto entry = std::move(self->pending.front());
                // Removed before `done` runs, since the callback may send another command and so
                // change the queue.
                self->pending.pop_front();
                if (entry->answered) continue;
                entry->answered = true;
                entry->done(RedisValue::Error("Redis did not answer in time"));
            }
            if (!self->pending.empty()) self->ArmDeadlines();
        });
    }
};

RedisAsync::RedisAsync(asio::io_context& io, RedisAddress address, std::chrono::milliseconds timeout)
    : state_(std::make_shared<State>(io, std::move(address), timeout)) {
    state_->Connect();
}

RedisAsync::~RedisAsync() {
    // Set first, because redisAsyncFree calls back for each outstanding command; the flag silences
    // those callbacks and stops a reconnect. Commands still waiting are therefore never answered.
    state_->closing = true;
    state_->retry.cancel();
    state_->deadlines.cancel();
    if (state_->context) redisAsyncFree(state_->context);
    state_->pending.clear();
}

bool RedisAsync::Connected() const {
    return state_->connected;
}

void RedisAsync::Command(const std::vector<std::string>& args, Done done) {
    // The observer gets the time from this call to the answer, including queueing, and whether it
    // failed; timeouts and lost connections count as failures.
    if (observer_)
        done = [observer = observer_, start = std::chrono::steady_clock::now(),
                done = std::move(done)](RedisValue value) {
            observer(std::chrono::steady_clock::now() - start, value.Failed());
            done(std::move(value));
        };
    state_->Send(args, std::move(done));
}

}  // namespace Morvane::server
