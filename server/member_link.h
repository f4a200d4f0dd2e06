#pragma once
// An open WebSocket connection as what feeds it (a room, the push hub) sees it.
#include <cstdint>
#include <string_view>

namespace Morvane::server {

class MemberLink {
public:
    virtual ~MemberLink() = default;
    // Appends a framed message (WebSocket bytes, framed once for every recipient) to the output.
    virtual void Deliver(std::string_view wireFrame) = 0;
    // Flushes what is queued, then closes with the code and reason.
    virtual void Close(uint16_t code, std::string_view reason) = 0;
};

}  // namespace Morvane::server
