/*
 * Turns a JSON frame into a typed message and back: a type name and a list of arguments, each a
 * text or a 32-bit integer. Decoding checks the frame against the given limits and reports the
 * reason for a refusal instead of throwing. The accessors give null both for a missing argument
 * and for one of the other kind.
 */
#include "room_message.h"

#include <nlohmann/json.hpp>

namespace Morvane::server {

const std::string* RoomMessage::Text(size_t index) const {
    return index < args.size() ? std::get_if<std::string>(&args[index]) : nullptr;
}

std::optional<int32_t> RoomMessage::Int(size_t index) const {
    if (index >= args.size()) return std::nullopt;
    if (const int32_t* value = std::get_if<int32_t>(&args[index])) return *value;
    return std::nullopt;
}

namespace {

std::optional<RoomMessage> Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

std::optional<RoomMessage> DecodeMessage(std::string_view json, const FrameLimits& limits, std::string* error,
                                         std::string* overLongType) {
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return Fail(error, "not JSON");
    if (!doc.is_object()) return Fail(error, "not an object");
    auto type = doc.find("type");
    if (type == doc.end() || !type->is_string()) return Fail(error, "no type");
    RoomMessage message;
    message.type = type->get<std::string>();
    if (message.type.empty() || message.type.size() > limits.maxTypeBytes) return Fail(error, "bad type");

    auto args = doc.find("args");
    // A frame without arguments is valid and gives an empty list.
    if (args == doc.end()) return message;
    if (!args->is_array()) return Fail(error, "args not an array");
    if (args->size() > limits.maxArgs) return Fail(error, "too many args");
    message.args.reserve(args->size());
    bool overLong = false;
    for (const auto& arg : *args) {
        if (arg.is_string()) {
            const auto& text = arg.get_ref<const std::string&>();
            // The rest is still checked: an over-long text is answered only in an otherwise sound frame.
            if (text.size() > limits.maxTextBytes)
                overLong = true;
            else
                message.args.emplace_back(text);
        } else if (arg.is_number_integer()) {
            // Both signed and unsigned JSON integers land here; anything outside 32 bits is refused
            // rather than wrapped.
            if (arg.is_number_unsigned() ? arg.get<uint64_t>() > uint64_t(INT32_MAX)
                                         : arg.get<int64_t>() < INT32_MIN || arg.get<int64_t>() > INT32_MAX)
                return Fail(error, "integer out of range");
            // The range check above makes this cast exact. Unsigned values are compared as
            // unsigned there, because 18446744073709551615 read as a signed number would be -1 and
            // pass. A number such as 3.0 doesn't get here, as it is not an integer in JSON terms.
            message.args.emplace_back(int32_t(arg.get<int64_t>()));
        } else {
            return Fail(error, "argument neither text nor integer");
        }
    }
    if (overLong) {
        // Filled in for this one refusal, so that the caller can tell which message had the long
        // text.
        if (overLongType) *overLongType = message.type;
        return Fail(error, "text too long");
    }
    return message;
}

std::string EncodeMessage(const RoomMessage& message) {
    nlohmann::json args = nlohmann::json::array();
    for (const auto& arg : message.args) std::visit([&](const auto& value) { args.push_back(value); }, arg);
    nlohmann::json doc = {{"type", message.type}, {"args", std::move(args)}};
    // Compact, on one line. Bytes that are not valid UTF-8 become the replacement character, where
    // the default handler would throw.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace Morvane::server
