/*
 * Checks an operator's send request and delivers the resulting notification to listening devices
 * as a WebSocket text frame. The hub maps each device id to one connection and does not own it, so
 * a connection must detach before it is destroyed, as PushSession does in its destructor. Attach
 * and Detach both compare link pointers, which lets an old connection close late without
 * disturbing its successor.
 */
#include "push_hub.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "websocket_frame.h"

namespace Morvane::server {

using Json = nlohmann::json;

bool IsDeviceId(std::string_view id) {
    // The cast is needed because isalnum is undefined for negative values, which bytes from 0x80
    // up become where char is signed.
    return !id.empty() && id.size() <= kMaxDeviceIdBytes && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum((unsigned char)c) || c == '-' || c == '_';
    });
}

std::optional<PushRequest> ParsePushRequest(std::string_view body, std::string& error) {
    // With exceptions off, broken JSON yields a discarded value, which fails the object test below
    // like any other non-object.
    Json doc = Json::parse(body, nullptr, false);
    if (!doc.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    // Limits count bytes, not characters, and an empty string is refused like a missing one.
    auto text = [&](const char* key, size_t limit, std::string& out) {
        auto it = doc.find(key);
        if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
            error = std::string(key) + " must be a text";
            return false;
        }
        out = it->get<std::string>();
        if (out.size() > limit) {
            error = std::string(key) + " is longer than " + std::to_string(limit) + " bytes";
            return false;
        }
        return true;
    };
    PushRequest request;
    if (!text("title", kMaxPushTitleBytes, request.title) ||
        !text("message", kMaxPushMessageBytes, request.message))
        return std::nullopt;
    // A `device` that is present but unusable, even null, refuses the request; treating it as
    // absent would send the message to everyone.
    if (doc.contains("device")) {
        std::string device;
        if (!text("device", kMaxDeviceIdBytes, device)) return std::nullopt;
        if (!IsDeviceId(device)) {
            error = "device must be letters, digits, - or _";
            return std::nullopt;
        }
        request.device = std::move(device);
    }
    return request;
}

// The replace handler swaps invalid UTF-8 for a replacement character, where dump would otherwise
// throw.
std::string EncodeNotification(const PushNotification& notification) {
    return Json{{"type", "Notification"},
                {"id", notification.id},
                {"title", notification.title},
                {"message", notification.message}}
        .dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool TokenMatches(std::string_view expected, std::string_view given) {
    // Digests of equal length, so neither the length nor the first differing byte shows in the time.
    unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(expected.data()), expected.size(),
                       nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(given.data()), given.size(),
                       nullptr, 0);
    // An empty configured token matches nothing; without this test an empty given token would hash
    // to the same digest and pass.
    return !expected.empty() && sodium_memcmp(a, b, sizeof a) == 0;
}

// The new link is stored before the older one is closed, because closing makes the older session
// call Detach. That call then finds a different pointer and leaves the new entry in place.
void PushHub::Attach(const std::string& device, MemberLink* link) {
    MemberLink*& slot = links_[device];
    MemberLink* older = slot;
    slot = link;
    if (older && older != link) older->Close(ws::kPolicy, "Replaced by a newer connection");
}

void PushHub::Detach(const std::string& device, MemberLink* link) {
    if (auto it = links_.find(device); it != links_.end() && it->second == link) links_.erase(it);
}

// The result counts the connections the frame was handed to, not confirmed receipts; an unknown
// device gives 0.
size_t PushHub::Send(const PushNotification& notification, const std::optional<std::string>& device) {
    std::string wire;
    ws::AppendFrame(wire, ws::Opcode::Text, EncodeNotification(notification));
    if (device) {
        auto it = links_.find(*device);
        if (it == links_.end()) return 0;
        it->second->Deliver(wire);
        return 1;
    }
    // A delivery that finds a connection too far behind drops it later (posted), never inside this walk.
    for (const auto& [id, link] : links_) link->Deliver(wire);
    return links_.size();
}

}  // namespace Morvane::server
