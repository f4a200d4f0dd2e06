/*
 * Steps through UTF-8 by its lead and continuation bytes; Next does the decoding, and Prev, Count
 * and IsBoundary lean on it, so they agree on where characters start.
 */
#include "platform/ui/utf8.h"

namespace engine::utf8 {

namespace {
bool Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
}  // namespace

size_t Next(std::string_view s, size_t pos) {
    if (pos >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[pos]);
    // The lead byte's top bits give the length; a stray continuation byte, or 0xF8 and above,
    // counts as 1.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (pos + len > s.size()) return 1;
    for (size_t i = 1; i < len; ++i)
        if (!Continuation(static_cast<unsigned char>(s[pos + i]))) return 1;
    return len;
}

size_t Prev(std::string_view s, size_t pos) {
    if (pos == 0) return 0;
    if (pos > s.size()) pos = s.size();
    // Step back over up to three continuation bytes, then check the lead byte really spans them.
    size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && Continuation(static_cast<unsigned char>(s[start]))) --start;
    // With 'a' then a stray 0x80, stepping back from 2 reaches 0, but Next gives 1 there, so the
    // answer is 1.
    return start + Next(s, start) == pos ? start : pos - 1;
}

size_t Count(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += Next(s, i)) ++n;
    return n;
}

bool IsBoundary(std::string_view s, size_t pos) {
    size_t i = 0;
    while (i < pos && i < s.size()) i += Next(s, i);
    return i == pos;
}

}  // namespace engine::utf8
