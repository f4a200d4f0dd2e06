// What reaches either end of the push channel: the frames a device sends the server (control frames only,
// at most 125 bytes, a close answered with a code a peer may send), the upgrade's query, the senders'
// request body, and on the app's side the notification frames the server sends. Nothing may crash, and a
// notification the server accepts must reach the app as it was sent.
#include "platform/net/push_channel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_target.h"
#include "push_hub.h"
#include "websocket_frame.h"

using namespace Morvane::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // The device's frames, one after another, within the push channel's bound.
    for (std::string_view rest = input; !rest.empty();) {
        ws::Frame frame;
        size_t consumed = 0;
        uint16_t code = 0;
        std::string error;
        auto status = ws::ParseFrame(rest, true, 125, frame, consumed, code, error);
        if (status != ws::ParseStatus::Frame) break;
        if (consumed == 0 || consumed > rest.size() || frame.payload.size() > 125) std::abort();
        rest.remove_prefix(consumed);
        if (frame.opcode == ws::Opcode::Close) {
            uint16_t answer = ws::CloseReplyCode(frame.payload);
            if (answer < 1000 || answer == 1005 || answer == 1006 || answer == 1015 || answer >= 5000)
                std::abort();
        }
    }

    // The upgrade's query.
    RequestTarget target = ParseTarget(input);
    IsDeviceId(target.Query("device"));

    // A send: what the server accepts reaches the app unchanged.
    std::string error;
    if (auto push = ParsePushRequest(input, error)) {
        PushNotification sent{"n0123456789abcdef", push->title, push->message};
        auto received = engine::DecodePushNotification(EncodeNotification(sent));
        if (!received || received->title != sent.title || received->message != sent.message) std::abort();
    }
    engine::DecodePushNotification(std::string(input));
    return 0;
}
