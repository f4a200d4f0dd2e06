#pragma once
// The push channel's state: which device listens on which connection, the operator's send request and
// the notification frame. No sockets here; the network front end feeds it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "member_link.h"

namespace Morvane::server {

inline constexpr size_t kMaxDeviceIdBytes = 64;
inline constexpr size_t kMaxPushTitleBytes = 128;
inline constexpr size_t kMaxPushMessageBytes = 1024;

// What an operator sends: POST /push/send {"title", "message"[, "device"]}; no device means every one.
struct PushRequest {
    std::string title;
    std::string message;
    std::optional<std::string> device;
};

struct PushNotification {
    std::string id;
    std::string title;
    std::string message;
};

// 1 to 64 letters, digits, '-' or '_' (a device's unique identifier is 32 hex digits).
bool IsDeviceId(std::string_view id);
// Null for a body that is not a send request, with a short reason in `error`.
std::optional<PushRequest> ParsePushRequest(std::string_view body, std::string& error);
// The text frame a device gets: {"type": "Notification", "id", "title", "message"}.
std::string EncodeNotification(const PushNotification& notification);
// Compares an operator's token with the configured one in time that depends on neither.
bool TokenMatches(std::string_view expected, std::string_view given);

class PushHub {
public:
    // A device listens on one connection: a newer one replaces (and closes) the older.
    void Attach(const std::string& device, MemberLink* link);
    // Forgets the device's connection, unless a newer one has replaced `link` already.
    void Detach(const std::string& device, MemberLink* link);
    // Frames the notification once and hands it to the device, or to every device; how many got it.
    size_t Send(const PushNotification& notification, const std::optional<std::string>& device);
    size_t Listening() const { return links_.size(); }

private:
    std::unordered_map<std::string, MemberLink*> links_;
};

}  // namespace Morvane::server
