#pragma once
// The server side of one WebSocket connection after the handshake, shared by the room connections and
// the push channel. Reads and parses client frames itself; writes go through one contiguous output buffer
// per connection: frames (data and control alike) are appended, and one write per flush sends whatever
// gathered, so a broadcast costs a copy per recipient, not a syscall. Every frame, pongs and pings too,
// counts against the output bound. Only room_server.cpp includes this (it brings in Asio).
#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "connection_limits.h"
#include "event_log.h"
#include "member_link.h"
#include "metrics.h"
#include "timers.h"
#include "websocket_frame.h"

namespace Morvane::server {

// Frames a client may send in a burst, refilled at the steady rate.
class TokenBucket {
public:
    TokenBucket(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}
    bool Take(Clock::time_point now) {
        tokens_ = std::min(burst_, tokens_ + rate_ * std::chrono::duration<double>(now - last_).count());
        last_ = now;
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

private:
    double rate_, burst_, tokens_;
    Clock::time_point last_ = Clock::now();
};

// What a connection needs of its server, and the bounds it keeps.
struct WsServerContext {
    boost::asio::io_context& io;
    Timers& timers;
    Metrics& metrics;
    EventLog& log;
    // Every open connection, for the limit and for shutdown: each closes itself gracefully, or at once
    // when `hard`.
    std::unordered_map<void*, std::function<void(bool hard)>>& connections;
    size_t maxFrameBytes;
    size_t maxOutputBytes;
    double maxFramesPerSecond;
    std::chrono::milliseconds pingInterval;
};

template <class Stream>
class WsConnection : public MemberLink, public std::enable_shared_from_this<WsConnection<Stream>> {
public:
    static constexpr size_t kInitialReadBuffer = 1024;
    static constexpr std::chrono::seconds kCloseLinger{5};

    // `leftover`: bytes the client sent after its upgrade request. `openGauge` counts this kind's open
    // connections; `slot` is the connection's place under the connection limits, given back at the end.
    WsConnection(WsServerContext context, Stream stream, std::string leftover, uint64_t& openGauge,
                 ConnectionLimits::Slot slot)
        : server_(context),
          slot_(std::move(slot)),
          stream_(std::move(stream)),
          timer_(context.io),
          bucket_(context.maxFramesPerSecond, context.maxFramesPerSecond * 2),
          openGauge_(openGauge) {
        in_ = std::move(leftover);
        inUsed_ = in_.size();
        if (in_.size() < kInitialReadBuffer) in_.resize(kInitialReadBuffer);
    }

    void Deliver(std::string_view wire) override {
        if (!Reserve(wire.size())) return;
        pending_.append(wire);
        ScheduleFlush();
    }

protected:
    // Counts the connection and lists it for the limit and for shutdown; first thing in a Start.
    void Register() {
        ++openGauge_;
        server_.connections[this] = [weak = this->weak_from_this()](bool hard) {
            if (auto self = weak.lock())
                hard ? self->Terminate() : self->Close(ws::kGoingAway, "Server shutting down");
        };
    }

    // Starts reading (the frames that came with the upgrade request first) and, unless the connection is
    // closing already, pinging; last thing in a Start.
    void Run() {
        OnRead({}, 0);
        if (!closeSent_) ArmPing();
    }

    // A complete text message (fragments put back together).
    virtual void OnText(std::string message, Clock::time_point now) = 0;
    // The peer is gone or was dropped: stop feeding this connection. Called more than once.
    virtual void Forget() = 0;
    // Fields naming the connection in the log.
    virtual nlohmann::json Describe() const = 0;

    // Takes one message from the rate allowance; false when the client sends faster than allowed.
    bool WithinRate(Clock::time_point now) { return bucket_.Take(now); }

    // Queues the close frame; the connection ends when the peer answers, or after the linger.
    void SendClose(uint16_t code, std::string_view reason) {
        if (closeSent_ || terminated_) return;
        closeSent_ = true;
        closing_ = true;
        ws::AppendFrame(pending_, ws::Opcode::Close, ws::ClosePayload(code, reason));
        ScheduleFlush();
        timer_.expires_after(kCloseLinger);
        timer_.async_wait([self = this->shared_from_this()](const boost::system::error_code& ec) {
            if (!ec) self->Terminate();
        });
    }

    // The server closes a connection that broke a rule.
    void DropForCause(const char* cause, uint16_t code = ws::kPolicy) {
        discarding_ = true;
        ++server_.metrics.closedConnections[cause];
        nlohmann::json fields = Describe();
        fields["cause"] = cause;
        server_.log.WriteLimited(LogLevel::Warn, "connection_closed", std::move(fields));
        Forget();
        if (std::string_view(cause) == "slow") pending_.clear();
        Close(code, cause);
    }

    WsServerContext server_;

private:
    // Room for `bytes` more output. A client that far behind (one that sends pings and never reads among
    // them) is dropped as slow; never from here, since what feeds us may be walking its connections.
    bool Reserve(size_t bytes) {
        if (closing_) return false;
        if (pending_.size() + out_.size() + bytes <= server_.maxOutputBytes) return true;
        closing_ = true;
        boost::asio::post(server_.io, [self = this->shared_from_this()] { self->DropForCause("slow"); });
        return false;
    }

    void Read() {
        if (terminated_) return;
        if (inUsed_ == in_.size()) in_.resize(std::min(in_.size() * 2, server_.maxFrameBytes + 16));
        stream_.async_read_some(boost::asio::buffer(in_.data() + inUsed_, in_.size() - inUsed_),
                                [self = this->shared_from_this()](const boost::system::error_code& ec,
                                                                  size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const boost::system::error_code& ec, size_t n) {
        if (ec) return Terminate();
        Clock::time_point now = server_.timers.Now();
        inUsed_ += n;
        heard_ = true;
        size_t at = 0;
        while (!terminated_ && !discarding_) {
            ws::Frame frame;
            size_t consumed = 0;
            uint16_t code = 0;
            std::string error;
            auto status = ws::ParseFrame(std::string_view(in_.data() + at, inUsed_ - at), true,
                                         server_.maxFrameBytes, frame, consumed, code, error);
            if (status == ws::ParseStatus::NeedMore) break;
            if (status == ws::ParseStatus::Error) {
                DropForCause(code == ws::kTooBig ? "oversized" : "malformed", code);
                break;
            }
            at += consumed;
            if (closeSent_ && frame.opcode != ws::Opcode::Close) continue;
            OnFrame(std::move(frame), now);
        }
        // A connection being dropped is still read, until its peer ends it, so that the close completes.
        if (discarding_) at = inUsed_;
        std::memmove(in_.data(), in_.data() + at, inUsed_ - at);
        inUsed_ -= at;
        // A large frame grew the buffer; an idle connection goes back to the small one.
        if (inUsed_ == 0 && in_.size() > kInitialReadBuffer) {
            in_.resize(kInitialReadBuffer);
            in_.shrink_to_fit();
        }
        Read();
    }

    void OnFrame(ws::Frame frame, Clock::time_point now) {
        switch (frame.opcode) {
            case ws::Opcode::Ping:
                if (!Reserve(2 + frame.payload.size())) return;
                ws::AppendFrame(pending_, ws::Opcode::Pong, frame.payload);
                ScheduleFlush();
                return;
            case ws::Opcode::Pong:
                return;
            case ws::Opcode::Close:
                Forget();
                Close(ws::CloseReplyCode(frame.payload), "");
                return;
            case ws::Opcode::Binary:
                return DropForCause("malformed", ws::kUnsupported);
            case ws::Opcode::Text:
            case ws::Opcode::Continuation:
                break;
        }
        // Fragments are put back together within the same size bound as a whole frame.
        bool continuation = frame.opcode == ws::Opcode::Continuation;
        if (continuation != fragmented_) return DropForCause("malformed", ws::kProtocolError);
        if (continuation && message_.size() + frame.payload.size() > server_.maxFrameBytes)
            return DropForCause("oversized", ws::kTooBig);
        if (continuation)
            message_.append(frame.payload);
        else
            message_ = std::move(frame.payload);
        fragmented_ = !frame.fin;
        if (fragmented_) return;

        std::string message = std::move(message_);
        message_.clear();
        OnText(std::move(message), now);
    }

    void ScheduleFlush() {
        if (flushPosted_ || writing_ || terminated_) return;
        flushPosted_ = true;
        boost::asio::post(server_.io, [self = this->shared_from_this()] {
            self->flushPosted_ = false;
            self->Flush();
        });
    }

    void Flush() {
        if (writing_ || terminated_) return;
        if (pending_.empty()) {
            if (closeSent_) ShutdownSend();
            return;
        }
        out_.swap(pending_);
        writing_ = true;
        boost::asio::async_write(
            stream_, boost::asio::buffer(out_),
            [self = this->shared_from_this()](const boost::system::error_code& ec, size_t) {
                self->writing_ = false;
                self->out_.clear();
                if (self->out_.capacity() > 64 * 1024) self->out_.shrink_to_fit();
                if (ec) return self->Terminate();
                self->Flush();
            });
    }

    // After the close frame: no more sending; reading goes on until the peer closes or the linger ends.
    void ShutdownSend() {
        if (sendShut_) return;
        sendShut_ = true;
        boost::system::error_code ignored;
        if constexpr (std::is_same_v<Stream, boost::asio::ip::tcp::socket>)
            stream_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        else
            Terminate();
    }

    void ArmPing() {
        if (terminated_) return;
        timer_.expires_after(server_.pingInterval);
        timer_.async_wait([self = this->shared_from_this()](const boost::system::error_code& ec) {
            if (ec || self->closeSent_) return;
            if (!self->heard_) return self->DropForCause("idle", ws::kPolicy);
            self->heard_ = false;
            if (!self->Reserve(2)) return;
            ws::AppendFrame(self->pending_, ws::Opcode::Ping, "");
            self->ScheduleFlush();
            self->ArmPing();
        });
    }

    void Terminate() {
        if (terminated_) return;
        terminated_ = true;
        Forget();
        boost::system::error_code ignored;
        timer_.cancel();
        boost::beast::get_lowest_layer(stream_).close(ignored);
        slot_.Release();
        --openGauge_;
        server_.connections.erase(this);
    }

    ConnectionLimits::Slot slot_;
    Stream stream_;
    boost::asio::steady_timer timer_;  // ping, then the close linger
    TokenBucket bucket_;
    uint64_t& openGauge_;
    std::string in_;
    size_t inUsed_ = 0;
    std::string message_;  // a text message being put together from fragments
    bool fragmented_ = false;
    std::string pending_;  // appended to while `out_` is being written
    std::string out_;
    bool writing_ = false, flushPosted_ = false;
    bool heard_ = true;
    bool closing_ = false, closeSent_ = false, sendShut_ = false, terminated_ = false;
    bool discarding_ = false;  // dropped for a cause: what still comes is not looked at
};

}  // namespace Morvane::server
