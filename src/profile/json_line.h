#pragma once
// JsonLine: JSON text put together by hand, in exactly the bytes the JSON library writes (no spaces,
// members in the order given, bad UTF-8 as U+FFFD), for texts written often: the autoplay report's
// line per game and the coin ledger stored at every movement. Building a document of small objects
// first costs many times more.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace Morvane {

class JsonLine {
public:
    explicit JsonLine(std::string& out) : out_(out) {}

    JsonLine& Raw(std::string_view text) {
        out_.append(text);
        first_ = false;
        return *this;
    }
    // Opening and closing objects and arrays; the next member or item needs no comma.
    JsonLine& Open(char bracket) {
        out_ += bracket;
        first_ = true;
        return *this;
    }
    JsonLine& Close(char bracket) {
        out_ += bracket;
        first_ = false;
        return *this;
    }
    JsonLine& Item() {
        if (!first_) out_ += ',';
        first_ = false;
        return *this;
    }
    JsonLine& Member(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = true;
        String(key);
        out_ += ':';
        first_ = true;
        return *this;
    }
    JsonLine& Int(int64_t value) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
        first_ = false;
        return *this;
    }
    JsonLine& UInt(uint64_t value) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
        first_ = false;
        return *this;
    }
    JsonLine& Number(double value) {
        if (!std::isfinite(value)) return Raw("null");
        char digits[64];
        char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
        out_.append(digits, end);
        first_ = false;
        return *this;
    }
    // Plain printable ASCII goes straight in; anything to escape or check goes through the library.
    JsonLine& String(std::string_view text) {
        const bool plain = std::all_of(text.begin(), text.end(),
                                       [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
        if (plain) {
            out_ += '"';
            out_.append(text);
            out_ += '"';
        } else {
            using Json = nlohmann::ordered_json;
            out_ += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        first_ = false;
        return *this;
    }

private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace Morvane
