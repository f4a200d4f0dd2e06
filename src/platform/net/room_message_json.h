#pragma once
// A room message as the JSON object the room server frames ({"type": ..., "args": [...]}), for the room
// connection and for what the app keeps of a running game.
#include <nlohmann/json.hpp>

#include "platform/net/backend_client.h"

namespace engine {

nlohmann::json RoomMessageToJson(const RoomMessage& message);
// A message without a type when `doc` isn't one (every reader skips those): not an object, or an
// argument that is neither a text nor a 32-bit integer.
RoomMessage RoomMessageFromJson(const nlohmann::json& doc);

}  // namespace engine
