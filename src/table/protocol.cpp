/*
 * Turns room messages, HTTP request bodies and their answers into JSON and back. The Encode
 * functions build a document and pass it through Dump, while the Json functions leave the document
 * to the caller. On the way in, text is parsed without exceptions, then checked field by field; a
 * refusal is an empty optional with the reason in `error`. Requests are read strictly and within
 * size bounds, whereas answers insist on a few fields and let the others fall back to their
 * defaults.
 */
#include "table/protocol.h"

#include <algorithm>
#include <limits>

namespace Morvane {

using Json = nlohmann::json;

namespace {

// Writes compact JSON on one line with UTF-8 left as it is. Bytes that are not valid UTF-8 become
// the replacement character; the library's default handler would throw on them.
std::string Dump(const Json& doc) {
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Starting from an explicit object makes an empty map come out as {} and not as null.
Json MapJson(const TextMap& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object;
}

// Lets a check set the reason and return in one statement; `error` may be null when the caller
// does not want it.
std::optional<RoomMessage> Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

// ---- Room messages ----

const std::string* RoomMessage::Text(size_t index) const {
    // Null stands both for a missing argument and for one that is an integer. The pointer leads
    // into `args`, so it holds only while the message lives and its arguments are unchanged.
    return index < args.size() ? std::get_if<std::string>(&args[index]) : nullptr;
}

std::optional<int32_t> RoomMessage::Int(size_t index) const {
    if (index >= args.size()) return std::nullopt;
    if (const int32_t* value = std::get_if<int32_t>(&args[index])) return *value;
    return std::nullopt;
}

std::string LeaveArgument(std::string_view playerId) {
    return std::string(kLeavePrefix) + std::string(playerId);
}

std::optional<std::string> LeavingPlayer(std::string_view argument) {
    if (argument.size() < kLeavePrefix.size()) return std::nullopt;
    return std::string(argument.substr(kLeavePrefix.size()));
}

std::string FitRoomText(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // The text is longer than `limit` here, so text[end] exists. With limit 4 and "abcé" (5 bytes,
    // the last letter taking bytes 3 and 4), byte 4 is a continuation, `end` steps back to 3 and
    // the result is "abc".
    size_t end = limit;
    // Back over continuation bytes (10xxxxxx) to the start of the sequence that doesn't fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

FrameLimits FrameLimits::None() {
    // No size can be greater than this, so the length and count checks in MessageFromJson never
    // refuse anything.
    constexpr size_t kAny = std::numeric_limits<size_t>::max();
    return {kAny, kAny, kAny};
}

Json MessageToJson(const RoomMessage& message) {
    Json args = Json::array();
    // The visit keeps each argument's kind: a text becomes a JSON string and an integer a JSON
    // number, which is how MessageFromJson tells them apart again.
    for (const auto& arg : message.args) std::visit([&](const auto& value) { args.push_back(value); }, arg);
    return Json{{"type", message.type}, {"args", std::move(args)}};
}

std::string EncodeMessage(const RoomMessage& message) {
    return Dump(MessageToJson(message));
}

std::optional<RoomMessage> DecodeMessage(std::string_view json, const FrameLimits& limits, std::string* error,
                                         std::string* overLongType) {
    // Without exceptions a syntax error gives a discarded value, which has to be tested before the
    // document is used.
    Json doc = Json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return Fail(error, "not JSON");
    return MessageFromJson(doc, limits, error, overLongType);
}

std::optional<RoomMessage> MessageFromJson(const Json& doc, const FrameLimits& limits, std::string* error,
                                           std::string* overLongType) {
    if (!doc.is_object()) return Fail(error, "not an object");
    auto type = doc.find("type");
    if (type == doc.end() || !type->is_string()) return Fail(error, "no type");
    RoomMessage message;
    message.type = type->get<std::string>();
    // The limit counts bytes, not letters, and an empty type is refused whatever the limits are.
    if (message.type.empty() || message.type.size() > limits.maxTypeBytes) return Fail(error, "bad type");

    auto args = doc.find("args");
    // A message without "args" is valid and has no arguments; a present "args" of another kind,
    // null included, is refused.
    if (args == doc.end()) return message;
    if (!args->is_array()) return Fail(error, "args not an array");
    if (args->size() > limits.maxArgs) return Fail(error, "too many args");
    message.args.reserve(args->size());
    // Remembers an over-long text until the loop ends. If a fraction follows it, the frame fails
    // for the fraction and `overLongType` stays untouched.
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
            // The range check above makes this narrowing exact: 2147483647 is kept, while
            // 2147483648 has already been refused.
            message.args.emplace_back(int32_t(arg.get<int64_t>()));
        } else {
            // Booleans, null, fractions and nested values end here, as does 1.0, which JSON
            // parsing stores as a floating-point number.
            return Fail(error, "argument neither text nor integer");
        }
    }
    // The over-long text was left out of `args`, so the message is incomplete and is not returned.
    // Only this failure sets `overLongType`, which lets a caller tell it from a malformed frame
    // and know which type it was.
    if (overLong) {
        if (overLongType) *overLongType = message.type;
        return Fail(error, "text too long");
    }
    return message;
}

// ---- HTTP calls ----

std::string ConnectTarget(std::string_view seat, std::optional<size_t> have) {
    std::string path = std::string(target::kConnect) + "?seat=" + std::string(seat);
    // An absent `have` and a `have` of 0 differ: 0 is still written, as "&have=0".
    if (have) path += "&have=" + std::to_string(*have);
    return path;
}

std::string EncodeSignIn(const SignInRequest& request) {
    return Dump(Json{{"gameId", request.gameId},
                     {"connection", request.connection},
                     {"authentication", MapJson(request.authentication)}});
}

std::string EncodeCreateOrJoin(const RoomRequest& request) {
    return Dump(Json{{"roomId", request.roomId},
                     {"roomType", request.roomType},
                     {"visible", request.visible},
                     {"roomData", MapJson(request.roomData)},
                     {"joinData", MapJson(request.joinData)}});
}

// Sends just the room and the join data; ParseRoomRequest accepts such a body and keeps the
// defaults for the fields it lacks.
std::string EncodeJoin(const RoomRequest& request) {
    return Dump(Json{{"roomId", request.roomId}, {"joinData", MapJson(request.joinData)}});
}

std::string EncodeList(const ListRequest& request) {
    return Dump(Json{{"roomType", request.roomType},
                     {"criteria", MapJson(request.criteria)},
                     {"limit", request.limit},
                     {"offset", request.offset}});
}

std::string EncodePassword(const std::string& password) {
    return Dump(Json{{"password", password}});
}

namespace {

// The shared first step of the request parsers below. Valid JSON of another kind, such as a list
// or a bare number, is refused with the same reason as broken JSON.
std::optional<Json> ParseObject(std::string_view body, std::string& error) {
    Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "body is not a JSON object";
        return std::nullopt;
    }
    return doc;
}

// A missing key leaves `out` as it is; a present one must be a text within the size bound.
bool ReadText(const Json& doc, const char* key, std::string& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    // The kind is tested first, because get_ref on anything but a text would throw. A null is
    // refused here, unlike in ReadMap.
    if (!it->is_string() || it->get_ref<const std::string&>().size() > kMaxFieldBytes) {
        error = std::string(key) + " must be a short text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool ReadMap(const Json& doc, const char* key, TextMap& out, std::string& error) {
    auto it = doc.find(key);
    // A null map counts as a missing one, so `out` keeps what it had.
    if (it == doc.end() || it->is_null()) return true;
    if (!it->is_object() || it->size() > kMaxMapEntries) {
        error = std::string(key) + " must be a small map of texts";
        return false;
    }
    // Entries are stored as they pass, so a later bad one leaves `out` partly filled. The parsers
    // below then return nothing and drop the whole request.
    for (const auto& [name, value] : it->items()) {
        if (!value.is_string() || name.size() > kMaxFieldBytes ||
            value.get_ref<const std::string&>().size() > kMaxFieldBytes) {
            error = std::string(key) + " must be a small map of texts";
            return false;
        }
        out[name] = value.get<std::string>();
    }
    return true;
}

bool ReadCount(const Json& doc, const char* key, size_t& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    // Parsed non-negative integers are held as unsigned; the second test also takes a signed value
    // that is not negative. So 20 passes, while -1 and 2.0 are refused.
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0)) {
        error = std::string(key) + " must be a whole number";
        return false;
    }
    uint64_t value = it->get<uint64_t>();
    // Large counts are lowered, not refused: 5,000,000 reads as 1,000,000. The cap also makes the
    // conversion to size_t exact.
    out = size_t(std::min<uint64_t>(value, 1'000'000));
    return true;
}

}  // namespace

std::optional<SignInRequest> ParseSignIn(std::string_view body, std::string& error) {
    auto doc = ParseObject(body, error);
    if (!doc) return std::nullopt;
    SignInRequest request;
    // The reads stop at the first failure, so `error` names the first bad field. Missing fields
    // pass and keep SignInRequest's defaults, so a caller that needs them has to check.
    if (!ReadText(*doc, "gameId", request.gameId, error) ||
        !ReadText(*doc, "connection", request.connection, error) ||
        !ReadMap(*doc, "authentication", request.authentication, error))
        return std::nullopt;
    return request;
}

// Reads the bodies of both EncodeCreateOrJoin and EncodeJoin; what the shorter one leaves out
// stays at RoomRequest's defaults.
std::optional<RoomRequest> ParseRoomRequest(std::string_view body, std::string& error) {
    auto doc = ParseObject(body, error);
    if (!doc) return std::nullopt;
    RoomRequest request;
    if (!ReadText(*doc, "roomId", request.roomId, error) ||
        !ReadText(*doc, "roomType", request.roomType, error) ||
        !ReadMap(*doc, "roomData", request.roomData, error) ||
        !ReadMap(*doc, "joinData", request.joinData, error))
        return std::nullopt;
    if (auto visible = doc->find("visible"); visible != doc->end()) {
        // Only a real boolean will do: 1, "true" and null are refused, while a missing key keeps
        // the default.
        if (!visible->is_boolean()) {
            error = "visible must be true or false";
            return std::nullopt;
        }
        request.visible = visible->get<bool>();
    }
    return request;
}

std::optional<ListRequest> ParseList(std::string_view body, std::string& error) {
    auto doc = ParseObject(body, error);
    if (!doc) return std::nullopt;
    ListRequest request;
    if (!ReadText(*doc, "roomType", request.roomType, error) ||
        !ReadMap(*doc, "criteria", request.criteria, error) ||
        !ReadCount(*doc, "limit", request.limit, error) || !ReadCount(*doc, "offset", request.offset, error))
        return std::nullopt;
    // An excessive limit is lowered without an error, so the sender may get fewer rooms than it
    // asked for. The offset has only ReadCount's cap.
    request.limit = std::min(request.limit, kMaxListLimit);
    return request;
}

std::optional<std::string> ParsePassword(std::string_view body, std::string& error) {
    Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    auto password = doc.is_object() ? doc.find("password") : doc.end();
    // Broken JSON is no object either, so it fails here with the same reason. The order matters:
    // `password` is dereferenced only after the object and end tests.
    if (!doc.is_object() || password == doc.end() || !password->is_string()) {
        error = "password must be a text";
        return std::nullopt;
    }
    return password->get<std::string>();
}

Json SignInAnswerJson(const SignInAnswer& answer) {
    Json doc{{"userId", answer.userId},
             {"username", answer.username},
             {"sessionToken", answer.sessionToken},
             {"expiresIn", answer.expiresIn}};
    // Written only when true; ReadSignInAnswer keeps its default when the key is missing.
    if (answer.passwordChange) doc["passwordChange"] = true;
    return doc;
}

Json SeatAnswerJson(const SeatAnswer& answer) {
    Json doc{{"roomId", answer.roomId},
             {"seat", answer.seat},
             {"maxPlayers", answer.maxPlayers},
             {"currentPlayers", answer.currentPlayers}};
    // Left out when empty. ReadSeatAnswer then reads it as empty, and ConnectTarget builds the
    // target from the seat instead.
    if (!answer.connectUrl.empty()) doc["connectUrl"] = answer.connectUrl;
    return doc;
}

Json RoomListJson(const std::vector<RoomDescription>& rooms) {
    // An explicit array, so no rooms gives "rooms": [], which ReadRoomList accepts as an empty
    // list; a null there would count as a malformed answer.
    Json list = Json::array();
    for (const auto& room : rooms)
        list.push_back({{"roomId", room.roomId},
                        {"roomType", kRoomType},
                        {"maxPlayers", room.maxPlayers},
                        {"currentPlayers", room.currentPlayers}});
    return Json{{"rooms", std::move(list)}};
}

Json ErrorJson(const std::string& text) {
    return Json{{"error", text}};
}

namespace {

// The lenient reader: a missing key and a value of another kind both give an empty text, with no
// error.
std::string TextOf(const Json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A field the answer can't do without: absent reads as empty, any other kind than a text is a fault.
bool Essential(const Json& doc, const char* key, std::string& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    if (!it->is_string()) {
        error = std::string(key) + " is not a text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// A room's count: absent reads as 0, any other kind than a whole number is a fault.
bool Count(const Json& doc, const char* key, int& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    // The range is tested at 64 bits before the narrowing to int, so 3,000,000,000 is a fault and
    // not a wrapped negative count.
    if (!it->is_number() || it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX) {
        error = std::string(key) + " is not a number";
        return false;
    }
    out = it->get<int>();
    return true;
}

}  // namespace

std::optional<SignInAnswer> ReadSignInAnswer(const Json& doc, std::string& error) {
    SignInAnswer answer;
    // Essential lets a missing token through, so a returned answer can still lack one and the
    // caller has to look. `error` should come in empty: a document that is no object gets its
    // reason only then.
    if (!doc.is_object() || !Essential(doc, "sessionToken", answer.sessionToken, error)) {
        if (error.empty()) error = "not an object";
        return std::nullopt;
    }
    answer.userId = TextOf(doc, "userId");
    answer.username = TextOf(doc, "username");
    // A lifetime of another kind is ignored and the default stays; it does not fail the sign-in.
    if (auto it = doc.find("expiresIn"); it != doc.end() && it->is_number_integer())
        answer.expiresIn = it->get<int64_t>();
    if (auto it = doc.find("passwordChange"); it != doc.end() && it->is_boolean())
        answer.passwordChange = it->get<bool>();
    return answer;
}

std::optional<SeatAnswer> ReadSeatAnswer(const Json& doc, std::string& error) {
    SeatAnswer answer;
    // As with the sign-in, a missing seat passes and a seat of another kind fails, and `error`
    // should come in empty.
    if (!doc.is_object() || !Essential(doc, "seat", answer.seat, error)) {
        if (error.empty()) error = "not an object";
        return std::nullopt;
    }
    answer.roomId = TextOf(doc, "roomId");
    answer.connectUrl = TextOf(doc, "connectUrl");
    if (auto it = doc.find("maxPlayers"); it != doc.end() && it->is_number_integer())
        answer.maxPlayers = it->get<int>();
    if (auto it = doc.find("currentPlayers"); it != doc.end() && it->is_number_integer())
        answer.currentPlayers = it->get<int>();
    return answer;
}

std::string ConnectTarget(const SeatAnswer& answer, std::optional<size_t> have) {
    const std::string& url = answer.connectUrl;
    const size_t scheme = url.find("://");
    // The search starts after the three characters of "://", so it finds the slash that ends the
    // host. An address without a scheme or a path gives npos and takes the fallback below.
    const size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    // The given address is used only if its path is exactly the connect path followed by "?".
    // Anything else, an empty address included, falls back to a target made from the seat.
    if (path == std::string::npos || url.compare(path, std::string_view(target::kConnect).size() + 1,
                                                 std::string(target::kConnect) + "?") != 0)
        return ConnectTarget(answer.seat, have);
    // The "?" matched above is already in the address, so `have` can be joined with "&".
    return have ? url + "&have=" + std::to_string(*have) : url;
}

std::optional<std::vector<RoomDescription>> ReadRoomList(const Json& doc, std::string& error) {
    // Cleared so that the caller can tell the failures apart: an empty reason means the document
    // has no "rooms" list, a filled one names the bad field of a room.
    error.clear();
    auto list = doc.is_object() ? doc.find("rooms") : doc.end();
    if (!doc.is_object() || list == doc.end() || !list->is_array()) return std::nullopt;
    std::vector<RoomDescription> rooms;
    for (const auto& room : *list) {
        // Entries that are no objects are skipped, but an object with a bad field fails the whole
        // list. So [7, {"roomId": "a"}] gives one room, and [{"roomId": 7}] gives none and an
        // error.
        if (!room.is_object()) continue;
        RoomDescription description;
        if (!Essential(room, "roomId", description.roomId, error) ||
            !Count(room, "maxPlayers", description.maxPlayers, error) ||
            !Count(room, "currentPlayers", description.currentPlayers, error))
            return std::nullopt;
        rooms.push_back(std::move(description));
    }
    return rooms;
}

// An empty result means the document carries no usable error text, whether the key is missing, of
// another kind or itself empty.
std::string ReadError(const Json& doc) {
    return doc.is_object() ? TextOf(doc, "error") : std::string();
}

}  // namespace Morvane
