#pragma once
// Room messages and their JSON text frames {"type": "...", "args": [...]}, where an argument is either a
// JSON string (a text) or a JSON integer that fits 32 bits. Decoding enforces the frame limits, so a
// message that passes is safe to keep and relay.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cards/room_text.h"

namespace Morvane::server {

using Argument = std::variant<std::string, int32_t>;

struct RoomMessage {
    std::string type;
    std::vector<Argument> args;

    // The argument at `index` when it is a text (or an integer), else null.
    const std::string* Text(size_t index) const;
    std::optional<int32_t> Int(size_t index) const;
};

struct FrameLimits {
    size_t maxArgs = 8;
    size_t maxTextBytes = kRoomTextBytes;
    size_t maxTypeBytes = 32;
};

// Null for text that is not a well-formed message within the limits; `error` then says why. When the
// only fault is a text longer than the limit, `overLongType` gets the message's type: the sender can be
// told, where any other fault ends the connection.
std::optional<RoomMessage> DecodeMessage(std::string_view json, const FrameLimits& limits, std::string* error,
                                         std::string* overLongType = nullptr);
std::string EncodeMessage(const RoomMessage& message);

}  // namespace Morvane::server
