#pragma once
// A push channel connection: one device of the app listening for notifications. The channel is one-way:
// the device sends nothing but control frames (pings, pongs, the close), so the only frames it may send
// are small, and a data frame ends the connection. Only room_server.cpp includes this.
#include <string>

#include "push_hub.h"
#include "ws_connection.h"

namespace Morvane::server {

// The largest frame a push client may send: a control frame's whole payload.
inline constexpr size_t kMaxPushClientFrameBytes = 125;

template <class Stream>
class PushSession final : public WsConnection<Stream> {
public:
    PushSession(WsServerContext context, Stream stream, std::string leftover, ConnectionLimits::Slot slot,
                PushHub& hub, std::string device)
        : WsConnection<Stream>(context, std::move(stream), std::move(leftover),
                               context.metrics.pushConnectionsOpen, std::move(slot)),
          hub_(hub),
          device_(std::move(device)) {}

    ~PushSession() override { Forget(); }

    void Start() {
        this->Register();
        hub_.Attach(device_, this);
        attached_ = true;
        this->server_.log.Write(LogLevel::Debug, "push_connected", Describe());
        this->Run();
    }

    void Close(uint16_t code, std::string_view reason) override {
        // Nothing more goes to a closing connection; a newer one that replaced it stays in the hub.
        Forget();
        this->SendClose(code, reason);
    }

private:
    void OnText(std::string, Clock::time_point) override { this->DropForCause("unexpected", ws::kPolicy); }

    void Forget() override {
        if (!attached_) return;
        attached_ = false;
        hub_.Detach(device_, this);
    }

    nlohmann::json Describe() const override { return nlohmann::json{{"device", device_}}; }

    PushHub& hub_;
    std::string device_;
    bool attached_ = false;
};

}  // namespace Morvane::server
