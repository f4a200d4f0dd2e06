/*
 * Each parser first turns the body into a JSON object, then fills a request struct through small
 * readers that check type and size. The readers share one convention: a missing key leaves the
 * struct's default, and a bad value sets `error` and returns false. The parsers chain them with
 * ||, so the first bad field stops the work and its reason is the one reported. Unknown keys are
 * ignored.
 */
#include "api_request.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Morvane::server {

namespace {

using Json = nlohmann::json;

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
    // The bound counts bytes, not characters: 256 pass and 257 do not. A null is refused here,
    // unlike in ReadMap.
    if (!it->is_string() || it->get_ref<const std::string&>().size() > kMaxFieldBytes) {
        error = std::string(key) + " must be a short text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Null counts as missing. A bad entry can leave `out` partly filled, so callers must drop the
// request on false, as the parsers below do.
bool ReadMap(const Json& doc, const char* key, TextMap& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return true;
    if (!it->is_object() || it->size() > kMaxMapEntries) {
        error = std::string(key) + " must be a small map of texts";
        return false;
    }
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
    // Negative numbers and fractions such as 2.5 are refused; the second test admits a
    // non-negative value held as a signed integer.
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0)) {
        error = std::string(key) + " must be a whole number";
        return false;
    }
    uint64_t value = it->get<uint64_t>();
    // Large counts are capped, not refused: 5000000 becomes 1000000. The cap comes before the cast
    // so that a narrower size_t cannot wrap.
    out = size_t(std::min<uint64_t>(value, 1'000'000));
    return true;
}

}  // namespace

std::optional<SignInRequest> ParseSignIn(std::string_view body, std::string& error) {
    auto doc = ParseObject(body, error);
    if (!doc) return std::nullopt;
    SignInRequest request;
    if (!ReadText(*doc, "gameId", request.gameId, error) ||
        !ReadText(*doc, "connection", request.connection, error) ||
        !ReadMap(*doc, "authentication", request.authentication, error))
        return std::nullopt;
    return request;
}

// Success does not mean that a room was named: an absent roomId or roomType comes back empty, and
// the caller has to check for it.
std::optional<RoomRequest> ParseRoomRequest(std::string_view body, std::string& error) {
    auto doc = ParseObject(body, error);
    if (!doc) return std::nullopt;
    RoomRequest request;
    if (!ReadText(*doc, "roomId", request.roomId, error) ||
        !ReadText(*doc, "roomType", request.roomType, error) ||
        !ReadMap(*doc, "roomData", request.roomData, error) ||
        !ReadMap(*doc, "joinData", request.joinData, error))
        return std::nullopt;
    // An absent key keeps the default of true, while an explicit null is an error.
    if (auto visible = doc->find("visible"); visible != doc->end()) {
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
    // A limit of 500 becomes 100, an absent one stays at 20, and 0 stays 0.
    request.limit = std::min(request.limit, kMaxListLimit);
    return request;
}

}  // namespace Morvane::server
