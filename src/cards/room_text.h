#pragma once
// The longest text one room message argument may carry (a name, a picture reference, a chat line), in
// bytes of UTF-8. The room server refuses longer ones by default, so the app keeps names within it and
// never sends a picture reference that can't travel.
#include <cstddef>
#include <string>
#include <string_view>

namespace Morvane {

inline constexpr size_t kRoomTextBytes = 256;

// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
inline std::string FitRoomText(std::string_view text, size_t limit = kRoomTextBytes) {
    if (text.size() <= limit) return std::string(text);
    size_t end = limit;
    // Back over continuation bytes (10xxxxxx) to the start of the sequence that doesn't fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace Morvane
