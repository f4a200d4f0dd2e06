/*
 * Converts a room message to and from a JSON object whose arguments are strings or 32-bit
 * integers, keeping their order. Reading reports a document that isn't an object, or an argument
 * of another kind, by returning a default message.
 */
#include "platform/net/room_message_json.h"

namespace engine {

using nlohmann::json;

json RoomMessageToJson(const RoomMessage& message) {
    json args = json::array();
    for (const auto& arg : message.args) {
        if (const auto* text = std::get_if<std::string>(&arg))
            args.push_back(*text);
        else
            args.push_back(std::get<int32_t>(arg));
    }
    return json{{"type", message.type}, {"args", std::move(args)}};
}

RoomMessage RoomMessageFromJson(const json& doc) {
    RoomMessage message;
    if (!doc.is_object()) return message;
    if (auto type = doc.find("type"); type != doc.end() && type->is_string()) message.type = *type;
    // Missing args, or args that aren't an array, leave the type with no arguments. An element
    // such as 1.5 or true discards the whole message, type included, rather than shifting the
    // arguments after it.
    if (auto args = doc.find("args"); args != doc.end() && args->is_array()) {
        for (const auto& arg : *args) {
            if (arg.is_string())
                message.args.emplace_back(arg.get<std::string>());
            else if (arg.is_number_integer() && arg >= INT32_MIN && arg <= INT32_MAX)
                message.args.emplace_back(arg.get<int32_t>());
            else
                return RoomMessage{};
        }
    }
    return message;
}

}  // namespace engine
