#pragma once
// JsonLine: JSON text put together by hand, in exactly the bytes the JSON library writes (no spaces,
// members in the order given, bad UTF-8 as U+FFFD), for texts written often: the autoplay report's
// line per game and the coin ledger stored at every movement. Building a document of small objects
// first costs many times more.
//
// The text goes to a sink: a std::string it is appended to, or a JsonMatch that only checks whether
// a text already stored is exactly what would be written (no copy made to compare).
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
    void append(std::string_view text) {
        same_ = same_ && expected_.substr(pos_, text.size()) == text;
        pos_ += text.size();
    }
    void append(const char* text, size_t size) { append(std::string_view(text, size)); }
    JsonMatch& operator+=(char c) {
        same_ = same_ && pos_ < expected_.size() && expected_[pos_] == c;
        ++pos_;
        return *this;
    }
    JsonMatch& operator+=(std::string_view text) {
        append(text);
        return *this;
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

    BasicJsonLine& Raw(std::string_view text) {
        out_.append(text);
        first_ = false;
        return *this;
    }
    // Opening and closing objects and arrays; the next member or item needs no comma.
    BasicJsonLine& Open(char bracket) {
        out_ += bracket;
        first_ = true;
        return *this;
    }
    BasicJsonLine& Close(char bracket) {
        out_ += bracket;
        first_ = false;
        return *this;
    }
    BasicJsonLine& Item() {
        if (!first_) out_ += ',';
        first_ = false;
        return *this;
    }
    BasicJsonLine& Member(std::string_view key) {
        if (Plain(key)) {
            Quoted(key, !first_, true);
        } else {
            if (!first_) out_ += ',';
            String(key);
            out_ += ':';
        }
        first_ = true;
        return *this;
    }
    BasicJsonLine& Int(int64_t value) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, size_t(end - digits));
        first_ = false;
        return *this;
    }
    BasicJsonLine& UInt(uint64_t value) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, size_t(end - digits));
        first_ = false;
        return *this;
    }
    BasicJsonLine& Number(double value) {
        if (!std::isfinite(value)) return Raw("null");
        char digits[64];
        char* end = Milliseconds(value, digits);
        if (!end) end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
        out_.append(digits, size_t(end - digits));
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
            out_ += std::string_view(
                Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        first_ = false;
        return *this;
    }

private:
    // A plain text in quotes, with the comma before it and the colon after it if asked: one append
    // for the short texts a line is made of.
    void Quoted(std::string_view text, bool comma, bool colon) {
        char buffer[64];
        if (text.size() > sizeof buffer - 4) {
            if (comma) out_ += ',';
            out_ += '"';
            out_.append(text);
            out_ += '"';
            if (colon) out_ += ':';
            return;
        }
        char* at = buffer;
        if (comma) *at++ = ',';
        *at++ = '"';
        std::memcpy(at, text.data(), text.size());
        at += text.size();
        *at++ = '"';
        if (colon) *at++ = ':';
        out_.append(buffer, size_t(at - buffer));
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

    static bool Plain(std::string_view text) {
        static constexpr std::array<bool, 256> kPlain = [] {
            std::array<bool, 256> plain{};
            for (int c = 0x20; c < 0x7f; ++c) plain[size_t(c)] = c != '"' && c != '\\';
            return plain;
        }();
        for (char c : text)
            if (!kPlain[static_cast<unsigned char>(c)]) return false;
        return true;
    }

    Out& out_;
    bool first_ = true;
};

using JsonLine = BasicJsonLine<std::string>;

}  // namespace Morvane
