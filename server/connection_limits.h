#pragma once
// How many connections the server keeps open: in all, and per client address. Of each limit, the
// connections that have not shown who they are yet (HTTP calls, handshakes) get a quarter, so that
// neither one address nor a crowd of idle callers can take every place from the players in rooms.
#include <cstddef>
#include <string>
#include <unordered_map>

namespace Morvane::server {

class ConnectionLimits {
public:
    // One open connection's place; given back when released or destroyed.
    class Slot {
    public:
        Slot() = default;
        Slot(Slot&& other) noexcept { *this = std::move(other); }
        Slot& operator=(Slot&& other) noexcept;
        ~Slot() { Release(); }

        // The connection proved who it is (a seat, a session): it leaves the unauthenticated share.
        void Authenticate();
        void Release();
        bool Held() const { return limits_ != nullptr; }

    private:
        friend class ConnectionLimits;
        Slot(ConnectionLimits* limits, std::string address) : limits_(limits), address_(std::move(address)) {}

        ConnectionLimits* limits_ = nullptr;
        std::string address_;
        bool authenticated_ = false;
    };

    ConnectionLimits(size_t total, size_t perAddress);

    // A place for a new connection from `address`, or none (Held() false) with `refusal` naming the
    // limit it would pass: "over_limit", "address_limit" or "unauthenticated_limit".
    Slot Admit(const std::string& address, const char*& refusal);

    size_t Open() const { return open_; }
    size_t Unauthenticated() const { return unauthenticated_; }
    // The unauthenticated share of a limit.
    static size_t Share(size_t limit) { return limit / 4 > 0 ? limit / 4 : 1; }

private:
    struct Count {
        size_t open = 0, unauthenticated = 0;
    };

    size_t total_, perAddress_;
    size_t open_ = 0, unauthenticated_ = 0;
    std::unordered_map<std::string, Count> byAddress_;
};

}  // namespace Morvane::server
