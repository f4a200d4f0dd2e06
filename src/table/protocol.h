#pragma once
// The room protocol both ends speak (docs/protocol.md): the room message and its JSON text frame, the
// message names, the HTTP bodies of the sign-in and the room calls, and the few values the app and the
// room server must agree on. The app's backend client and the server both use it, so a rule of the wire
// is written once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Morvane {

// ---- Room messages ----

// A room message: a type and ordered text or integer arguments, the two never mixed up.
using RoomArgument = std::variant<std::string, int32_t>;

struct RoomMessage {
    std::string type;
    std::vector<RoomArgument> args;

    // The argument at `index` when it is a text (or an integer), else null.
    const std::string* Text(size_t index) const;
    std::optional<int32_t> Int(size_t index) const;
};

// The message types. The claims are typed by the kinds' own names (TargetName).
namespace MessageType {
inline constexpr const char* kJoinPlayer = "JoinPlayer";
inline constexpr const char* kStartParty = "StartParty";
inline constexpr const char* kDisconectPlayer = "DisconectPlayer";  // spelled so on the wire
inline constexpr const char* kPlayerLeft = "PlayerLeft";
inline constexpr const char* kNotAllowToJoin = "NotAllowToJoin";
inline constexpr const char* kGameStart = "GameStart";
inline constexpr const char* kCard = "Card";
inline constexpr const char* kDeckCommit = "DeckCommit";
inline constexpr const char* kDeckReveal = "DeckReveal";
inline constexpr const char* kRoomCreator = "RoomCreator";
inline constexpr const char* kMessageRefused = "MessageRefused";
inline constexpr const char* kChat = "Chat";
inline constexpr const char* kWinner = "Winner";
inline constexpr const char* kTimer = "Timer";
}  // namespace MessageType

// The leave announcements ("PlayerLeft", "DisconectPlayer") carry these 6 characters before the player id.
inline constexpr std::string_view kLeavePrefix = "Player";
std::string LeaveArgument(std::string_view playerId);
// The player a leave names: its argument without the first 6 characters (whatever they are); null for
// an argument shorter than that.
std::optional<std::string> LeavingPlayer(std::string_view argument);

// The longest text one argument may carry (a name, a picture reference, a chat line), in bytes of UTF-8.
// The room server refuses longer ones by default, so the app keeps names within it and never sends a
// picture reference that can't travel.
inline constexpr size_t kRoomTextBytes = 256;
// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string FitRoomText(std::string_view text, size_t limit = kRoomTextBytes);

// What the server takes from a client. The app reads the server's frames without these (a
// "DeckReveal" carries the 52 codes in one text), bounded only by its connection's frame size.
struct FrameLimits {
    size_t maxArgs = 8;
    size_t maxTextBytes = kRoomTextBytes;
    size_t maxTypeBytes = 32;

    static FrameLimits None();
};

// The frame {"args": [...], "type": "..."}: keys sorted, texts as JSON strings, integers as JSON
// numbers; a text that is not UTF-8 goes out with U+FFFD in place of its bad bytes.
std::string EncodeMessage(const RoomMessage& message);
nlohmann::json MessageToJson(const RoomMessage& message);
// Null for text that is not a well-formed message within the limits; `error` then says why. When the
// only fault is a text longer than the limit, `overLongType` gets the message's type: the sender can be
// told, where any other fault ends the connection.
std::optional<RoomMessage> DecodeMessage(std::string_view json, const FrameLimits& limits, std::string* error,
                                         std::string* overLongType = nullptr);
std::optional<RoomMessage> MessageFromJson(const nlohmann::json& doc, const FrameLimits& limits,
                                           std::string* error, std::string* overLongType = nullptr);

// ---- Rooms ----

// The one room type the app plays and the server serves.
inline constexpr const char* kRoomType = "Brisquel";
// The players a room holds: the app creates and joins rooms of this size and lists no more; the server
// seats at most this many unless told otherwise (--max-room-size).
inline constexpr int kRoomSize = 45;
// The game's key every registration carries (the app's `sharedPassword` setting, the server's
// VELMORA_SHARED_PASSWORD): a setting with this default, never a password of an account of its own.
inline constexpr const char* kSharedPasswordDefault = "Vlm0ra24";
// After the last card a room takes claims for the round's claim window (Round::ClaimWindow) and this
// much longer, the trip of a claim made at the window's last moment; then it ends the round
// ("DeckReveal"). A device shows its results at that end, so every claim the room took is paid and
// shown everywhere.
inline constexpr double kClaimTripSeconds = 1;
// How long past the room's end a device waits for it before showing its results without (a room gone
// silent, a connection lost at the end).
inline constexpr double kRoomEndGraceSeconds = 2;
// Sign-in and registration name this connection kind.
inline constexpr const char* kConnectionKind = "public";

// ---- HTTP calls ----

namespace target {
inline constexpr const char* kSignIn = "/auth";
inline constexpr const char* kPassword = "/auth/password";
inline constexpr const char* kSignOut = "/auth/logout";
inline constexpr const char* kCreateOrJoin = "/rooms/create-or-join";
inline constexpr const char* kJoin = "/rooms/join";
inline constexpr const char* kList = "/rooms/list";
inline constexpr const char* kConnect = "/rooms/connect";
}  // namespace target

// The room connection's target: the seat a room call answered, and for a comeback the count of the
// room's kept messages the client holds.
std::string ConnectTarget(std::string_view seat, std::optional<size_t> have);

using TextMap = std::map<std::string, std::string>;

// POST /auth {"authentication": {"username", "password"[, "register"][, "secret"]}, "connection", "gameId"}
struct SignInRequest {
    std::string gameId;
    std::string connection;
    TextMap authentication;
};

// POST /rooms/create-or-join {"joinData", "roomData", "roomId", "roomType", "visible"}
// POST /rooms/join {"joinData", "roomId"}
struct RoomRequest {
    std::string roomId;
    std::string roomType;
    bool visible = true;
    TextMap roomData;
    TextMap joinData;
};

// POST /rooms/list {"criteria", "limit", "offset", "roomType"}
struct ListRequest {
    std::string roomType;
    TextMap criteria;
    size_t limit = 20;
    size_t offset = 0;
};

// What the server reads of a body: every map value is a text, and sizes are bounded so that a body
// that decodes is safe to keep.
inline constexpr size_t kMaxMapEntries = 16;
inline constexpr size_t kMaxFieldBytes = 256;
inline constexpr size_t kMaxListLimit = 100;

std::string EncodeSignIn(const SignInRequest& request);
std::string EncodeCreateOrJoin(const RoomRequest& request);
std::string EncodeJoin(const RoomRequest& request);
std::string EncodeList(const ListRequest& request);
std::string EncodePassword(const std::string& password);

// Each returns null for a body that is not valid JSON of its shape, with a short reason in `error`.
std::optional<SignInRequest> ParseSignIn(std::string_view body, std::string& error);
std::optional<RoomRequest> ParseRoomRequest(std::string_view body, std::string& error);
std::optional<ListRequest> ParseList(std::string_view body, std::string& error);
std::optional<std::string> ParsePassword(std::string_view body, std::string& error);

// 200 to POST /auth.
struct SignInAnswer {
    std::string userId;
    std::string username;
    std::string sessionToken;
    int64_t expiresIn = 0;
    bool passwordChange = false;
};

// 200 to a room call: the seat opens the room connection.
struct SeatAnswer {
    std::string roomId;
    std::string seat;
    int maxPlayers = 0;
    int currentPlayers = 0;
    std::string connectUrl;  // in a cluster: the room connection at the node that holds the room, if given
};

// One room of a 200 to POST /rooms/list.
struct RoomDescription {
    std::string roomId;
    int maxPlayers = 0, currentPlayers = 0;
};

nlohmann::json SignInAnswerJson(const SignInAnswer& answer);
nlohmann::json SeatAnswerJson(const SeatAnswer& answer);
nlohmann::json RoomListJson(const std::vector<RoomDescription>& rooms);
// {"error": text}: every refusal's body, the text fit to show a player.
nlohmann::json ErrorJson(const std::string& text);

// The app's reading of the answers, from a JSON object. An answer of the wrong shape is null with the
// fault in `error` ("The server's answer could not be read"); a field left out reads as empty.
std::optional<SignInAnswer> ReadSignInAnswer(const nlohmann::json& doc, std::string& error);
std::optional<SeatAnswer> ReadSeatAnswer(const nlohmann::json& doc, std::string& error);
// Where the room connection of a seat answer goes: its connectUrl when that is an absolute URL of a room
// connection ("…/rooms/connect?…"), else the server's own ConnectTarget; `have` as there.
std::string ConnectTarget(const SeatAnswer& answer, std::optional<size_t> have);
// Null also when there is no list of rooms at all (the answer then is a refusal, not a list).
std::optional<std::vector<RoomDescription>> ReadRoomList(const nlohmann::json& doc, std::string& error);
// The refusal's text, or empty when the body has none.
std::string ReadError(const nlohmann::json& doc);

// ---- Logs ----

// The log levels' names, lowest first, indexed by each side's own level: the app's --log-level and log
// lines, and the room server's --log-level and event lines (which call the warning level "warn" and
// have "off" above the rest).
inline constexpr std::array<const char*, 4> kAppLogLevelNames{"debug", "info", "warning", "error"};
inline constexpr std::array<const char*, 5> kServerLogLevelNames{"debug", "info", "warn", "error", "off"};

}  // namespace Morvane
