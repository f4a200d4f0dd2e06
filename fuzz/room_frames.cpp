// What reaches the room server from the network: WebSocket frames from a client, the room messages inside
// them, and the JSON bodies of the HTTP calls; and what reaches the app from the server: the room
// messages read without the server's limits, and the answers to its calls. Nothing may crash, and a
// message that decodes must come back the same through a frame of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "table/protocol.h"
#include "websocket_frame.h"

using namespace Morvane;
using namespace Morvane::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // The stream as a client would send it: frames one after another.
    std::string_view rest = input;
    while (!rest.empty()) {
        ws::Frame frame;
        size_t consumed = 0;
        uint16_t code = 0;
        std::string error;
        if (ws::ParseFrame(rest, true, 4096, frame, consumed, code, error) != ws::ParseStatus::Frame) break;
        if (consumed == 0 || consumed > rest.size()) std::abort();
        rest.remove_prefix(consumed);
        if (auto message = DecodeMessage(frame.payload, FrameLimits{}, &error)) {
            std::string wire;
            ws::AppendFrame(wire, ws::Opcode::Text, EncodeMessage(*message));
            ws::Frame echoed;
            if (ws::ParseFrame(wire, false, 1 << 20, echoed, consumed, code, error) != ws::ParseStatus::Frame)
                std::abort();
            auto again = DecodeMessage(echoed.payload, FrameLimits{}, &error);
            if (!again || again->type != message->type || again->args != message->args) std::abort();
        }
    }

    // The same bytes as a message and as each HTTP body.
    std::string error;
    DecodeMessage(input, FrameLimits{}, &error);
    ParseSignIn(input, error);
    ParseRoomRequest(input, error);
    ParseList(input, error);
    ParsePassword(input, error);

    // As the app reads them: a message of any size, and each answer.
    if (auto message = DecodeMessage(input, FrameLimits::None(), &error)) {
        auto again = DecodeMessage(EncodeMessage(*message), FrameLimits::None(), &error);
        if (!again || again->type != message->type || again->args != message->args) std::abort();
    }
    const nlohmann::json doc = nlohmann::json::parse(input, nullptr, false);
    ReadSignInAnswer(doc, error);
    ReadSeatAnswer(doc, error);
    ReadRoomList(doc, error);
    ReadError(doc);
    return 0;
}
