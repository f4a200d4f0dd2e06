#pragma once
// Code point steps through UTF-8 text, for labels and input fields that count characters, not bytes.
// A malformed byte counts as one character, so broken input never stalls a loop.
#include <cstddef>
#include <string_view>

namespace engine::utf8 {

// Bytes of the code point starting at `pos` (1 for a malformed byte, 0 at the end).
size_t Next(std::string_view s, size_t pos);
// The start of the code point that ends at `pos` (pos itself when at 0).
size_t Prev(std::string_view s, size_t pos);
// Code points in `s`.
size_t Count(std::string_view s);
// Whether `pos` starts a code point (or is the end).
bool IsBoundary(std::string_view s, size_t pos);

}  // namespace engine::utf8
