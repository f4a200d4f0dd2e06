// The push channel's rules that need no network: the back-off and the notification frame. Kept apart from
// the client, so that builds without the network clients have them too.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/net/push_channel.h"

namespace engine {

namespace {

// The client's own bounds on what it shows, whatever a server sends.
constexpr size_t kMaxTitleBytes = 128;
constexpr size_t kMaxMessageBytes = 1024;

}  // namespace

double PushRetryDelay(int attempt, const PushChannelOptions& options, double unit) {
    double delay = options.firstRetrySeconds * std::pow(2.0, std::clamp(attempt, 0, 30));
    delay = std::min(delay, options.longestRetrySeconds);
    return delay * (1 - 0.5 * std::clamp(unit, 0.0, 1.0));
}

std::optional<PushNotification> DecodePushNotification(const std::string& frame) {
    nlohmann::json doc = nlohmann::json::parse(frame, nullptr, false);
    if (!doc.is_object() || doc.value("type", "") != "Notification") return std::nullopt;
    auto text = [&](const char* key, size_t limit) -> std::optional<std::string> {
        auto it = doc.find(key);
        if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().size() > limit)
            return std::nullopt;
        return it->get<std::string>();
    };
    auto id = text("id", 64), title = text("title", kMaxTitleBytes),
         message = text("message", kMaxMessageBytes);
    if (!id || !title || !message || title->empty()) return std::nullopt;
    return PushNotification{*id, *title, *message};
}

}  // namespace engine
