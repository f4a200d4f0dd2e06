/*
 * Admits connections against a total and a per-address limit and takes their counts back when they
 * end. Admit raises the counters and returns a slot that points back at this object; the slot
 * lowers them again in Release, or just the unauthenticated ones in Authenticate. The limits
 * object must therefore outlive its slots and stay at the same address.
 */
#include "connection_limits.h"

namespace Morvane::server {

ConnectionLimits::Slot& ConnectionLimits::Slot::operator=(Slot&& other) noexcept {
    if (this == &other) return *this;
    Release();
    limits_ = other.limits_;
    address_ = std::move(other.address_);
    authenticated_ = other.authenticated_;
    other.limits_ = nullptr;
    return *this;
}

void ConnectionLimits::Slot::Authenticate() {
    if (!limits_ || authenticated_) return;
    authenticated_ = true;
    --limits_->unauthenticated_;
    --limits_->byAddress_[address_].unauthenticated;
}

void ConnectionLimits::Slot::Release() {
    // A null limits_ marks a slot that holds nothing, so a second release, or the destructor after
    // a move, changes no count.
    if (!limits_) return;
    auto it = limits_->byAddress_.find(address_);
    --limits_->open_;
    --it->second.open;
    if (!authenticated_) {
        --limits_->unauthenticated_;
        --it->second.unauthenticated;
    }
    if (it->second.open == 0) limits_->byAddress_.erase(it);
    limits_ = nullptr;
}

ConnectionLimits::ConnectionLimits(size_t total, size_t perAddress)
    : total_(total), perAddress_(perAddress) {}

ConnectionLimits::Slot ConnectionLimits::Admit(const std::string& address, const char*& refusal) {
    Count& count = byAddress_[address];
    // With a total of 100 the share is 25: a 26th unauthenticated connection is refused even with
    // 75 places free.
    refusal = open_ >= total_             ? "over_limit"
              : count.open >= perAddress_ ? "address_limit"
              : unauthenticated_ >= Share(total_) || count.unauthenticated >= Share(perAddress_)
                  ? "unauthenticated_limit"
                  : nullptr;
    if (refusal) {
        // The lookup above made an entry for an address with nothing open; without this, refused
        // addresses would pile up in the map.
        if (count.open == 0) byAddress_.erase(address);
        return Slot();
    }
    ++open_;
    ++unauthenticated_;
    ++count.open;
    ++count.unauthenticated;
    return Slot(this, address);
}

}  // namespace Morvane::server
