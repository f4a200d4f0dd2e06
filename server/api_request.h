#pragma once
// The JSON bodies of the HTTP calls: sign-in (and registration) and the three room calls. Every map value
// is a text, as the app sends them; sizes are bounded so that a body that decodes is safe to keep.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Morvane::server {

using TextMap = std::map<std::string, std::string>;

// POST /auth {"gameId", "connection": "public", "authentication": {"username", "password"[, "register"]}}
struct SignInRequest {
    std::string gameId;
    std::string connection;
    TextMap authentication;
};

// POST /rooms/create-or-join {"roomId", "roomType", "visible", "roomData", "joinData"}
// POST /rooms/join {"roomId", "joinData"}
struct RoomRequest {
    std::string roomId;
    std::string roomType;
    bool visible = true;
    TextMap roomData;
    TextMap joinData;
};

// POST /rooms/list {"roomType", "criteria", "limit", "offset"}
struct ListRequest {
    std::string roomType;
    TextMap criteria;
    size_t limit = 20;
    size_t offset = 0;
};

inline constexpr size_t kMaxMapEntries = 16;
inline constexpr size_t kMaxFieldBytes = 256;
inline constexpr size_t kMaxListLimit = 100;

// Each returns null for a body that is not valid JSON of its shape, with a short reason in `error`.
std::optional<SignInRequest> ParseSignIn(std::string_view body, std::string& error);
std::optional<RoomRequest> ParseRoomRequest(std::string_view body, std::string& error);
std::optional<ListRequest> ParseList(std::string_view body, std::string& error);

}  // namespace Morvane::server
