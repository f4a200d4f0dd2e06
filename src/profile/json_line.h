#pragma once
// JsonLine: JSON text put together by hand, in exactly the bytes the JSON library writes (no spaces,
// members in the order given, bad UTF-8 as U+FFFD), for texts written often: the autoplay report's
// line per game and the coin ledger stored at every movement. Building a document of small objects
// first costs many times more.
//
// The text goes to a sink: a std::string it is appended to, or a JsonMatch that only checks whether
// a text already stored is exactly what would be written (no copy made to compare). It is gathered in
// the line's own buffer and reaches the sink in pieces of a kilobyte or so: all of it once the line
// is gone, or after Flush.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace Morvane {

// A sink that compares what is written with an expected text as it goes.
class JsonMatch {
public:
    explicit JsonMatch(std::string_view expected) : expected_(expected) {}
    void append(const char* text, size_t size) {
        same_ = same_ && expected_.substr(pos_, size) == std::string_view(text, size);
        pos_ += size;
    }
    // Everything written so far matched, and the expected text holds nothing more.
    bool Matched() const { return same_ && pos_ == expected_.size(); }

private:
    std::string_view expected_;
    size_t pos_ = 0;
    bool same_ = true;
};

template <typename Out>
class BasicJsonLine {
public:
    explicit BasicJsonLine(Out& out) : out_(out) {}
    ~BasicJsonLine() { Flush(); }
    BasicJsonLine(const BasicJsonLine&) = delete;
    BasicJsonLine& operator=(const BasicJsonLine&) = delete;

    // Hands what was written so far to the sink.
    void Flush() {
        if (used_ > 0) out_.append(buffer_, used_);
        used_ = 0;
    }

    BasicJsonLine& Raw(std::string_view text) {
        Put(text.data(), text.size());
        first_ = false;
        return *this;
    }
    // Opening and closing objects and arrays; the next member or item needs no comma.
    BasicJsonLine& Open(char bracket) {
        Put(bracket);
        first_ = true;
        return *this;
    }
    BasicJsonLine& Close(char bracket) {
        Put(bracket);
        first_ = false;
        return *this;
    }
    BasicJsonLine& Item() {
        if (!first_) Put(',');
        first_ = false;
        return *this;
    }
    BasicJsonLine& Member(std::string_view key) {
        if (Plain(key)) {
            Quoted(key, !first_, true);
        } else {
            if (!first_) Put(',');
            String(key);
            Put(':');
        }
        first_ = true;
        return *this;
    }
    BasicJsonLine& Int(int64_t value) {
        char* at = Room(24);
        used_ += size_t(std::to_chars(at, at + 24, value).ptr - at);
        first_ = false;
        return *this;
    }
    BasicJsonLine& UInt(uint64_t value) {
        char* at = Room(24);
        used_ += size_t(std::to_chars(at, at + 24, value).ptr - at);
        first_ = false;
        return *this;
    }
    BasicJsonLine& Number(double value) {
        if (!std::isfinite(value)) return Raw("null");
        char* at = Room(64);
        char* end = Milliseconds(value, at);
        if (!end) end = nlohmann::detail::to_chars(at, at + 64, value);
        used_ += size_t(end - at);
        first_ = false;
        return *this;
    }
    // Whole milliseconds below this are written without the library's search for the shortest digits.
    static constexpr double kMillisecondsLimit = 1048.576;
    // Plain printable ASCII goes straight in; anything to escape or check goes through the library.
    BasicJsonLine& String(std::string_view text) {
        if (Plain(text)) {
            Quoted(text, false, false);
        } else {
            using Json = nlohmann::ordered_json;
            const std::string escaped =
                Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
            Put(escaped.data(), escaped.size());
        }
        first_ = false;
        return *this;
    }

private:
    static constexpr size_t kBuffer = 1024;

    // `size` free bytes at the end of the buffer (less than the buffer holds).
    char* Room(size_t size) {
        if (kBuffer - used_ < size) Flush();
        return buffer_ + used_;
    }
    void Put(char c) {
        *Room(1) = c;
        ++used_;
    }
    void Put(const char* text, size_t size) {
        if (size >= kBuffer / 2) {
            Flush();
            out_.append(text, size);
            return;
        }
        std::memcpy(Room(size), text, size);
        used_ += size;
    }

    // A plain text in quotes, with the comma before it and the colon after it if asked.
    void Quoted(std::string_view text, bool comma, bool colon) {
        if (text.size() >= kBuffer / 2) {
            if (comma) Put(',');
            Put('"');
            Put(text.data(), text.size());
            Put('"');
            if (colon) Put(':');
            return;
        }
        char* at = Room(text.size() + 4);
        char* const start = at;
        if (comma) *at++ = ',';
        *at++ = '"';
        std::memcpy(at, text.data(), text.size());
        at += text.size();
        *at++ = '"';
        if (colon) *at++ = ':';
        used_ += size_t(at - start);
    }

    // Most numbers of a line are times to the millisecond: their shortest digits are those of the
    // count of milliseconds without its trailing zeros, laid out as the library lays out its own (the
    // tests compare every such value below the limit). Null for any other value.
    static char* Milliseconds(double value, char* out) {
        if (!(value > 0 && value < kMillisecondsLimit)) return nullptr;
        const double milliseconds = std::round(value * 1000.0);
        if (milliseconds / 1000.0 != value) return nullptr;
        auto count = uint32_t(milliseconds);
        int exponent = -3;
        while (count % 10 == 0) {
            count /= 10;
            ++exponent;
        }
        char* end = std::to_chars(out, out + 16, count).ptr;
        return nlohmann::detail::dtoa_impl::format_buffer(out, int(end - out), exponent, -4,
                                                          std::numeric_limits<double>::digits10);
    }

    // Eight bytes at a time: a text is plain when no byte is below 0x20, at or above 0x7f, a quote or
    // a backslash.
    static bool Plain(std::string_view text) {
        const char* at = text.data();
        size_t left = text.size();
        for (; left >= 8; at += 8, left -= 8) {
            uint64_t word;
            std::memcpy(&word, at, 8);
            if (!PlainWord(word)) return false;
        }
        for (; left > 0; ++at, --left)
            if (!kPlain[static_cast<unsigned char>(*at)]) return false;
        return true;
    }
    static bool PlainWord(uint64_t word) {
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
        // A byte below n (for n up to 0x80, in a word with no high bit set): the classic bit trick.
        auto below = [](uint64_t w, uint64_t n) { return (w - kOnes * n) & ~w & kHighs; };
        auto holds = [&](uint64_t w, uint64_t c) { return below(w ^ (kOnes * c), 1); };
        return !(word & kHighs) && !below(word, 0x20) && !holds(word, 0x7f) && !holds(word, '"') &&
               !holds(word, '\\');
    }
    static constexpr std::array<bool, 256> kPlain = [] {
        std::array<bool, 256> plain{};
        for (int c = 0x20; c < 0x7f; ++c) plain[size_t(c)] = c != '"' && c != '\\';
        return plain;
    }();

    Out& out_;
    bool first_ = true;
    size_t used_ = 0;
    // Zeroed once, so the compiler does not take the room handed to the digit writers for unset memory.
    char buffer_[kBuffer] = {};
};

using JsonLine = BasicJsonLine<std::string>;

}  // namespace Morvane
