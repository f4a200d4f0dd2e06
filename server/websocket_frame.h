#pragma once
// WebSocket framing (RFC 6455) done by hand, so that the server can frame a message once and append the
// same bytes to every recipient's output buffer, and so that one buffer carries data and control frames
// in order. The opening handshake's accept key lives here too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Morvane::server::ws {

enum class Opcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

// Close codes the server uses.
enum CloseCode : uint16_t {
    kNormal = 1000,
    kGoingAway = 1001,
    kProtocolError = 1002,
    kUnsupported = 1003,
    kInvalidPayload = 1007,
    kPolicy = 1008,
    kTooBig = 1009,
};

// Appends one unmasked frame (FIN set), as a server sends it.
void AppendFrame(std::string& out, Opcode opcode, std::string_view payload);
// Appends one masked frame (FIN set), as a client sends it.
void AppendMaskedFrame(std::string& out, Opcode opcode, std::string_view payload, uint32_t mask);
// The payload of a close frame: the code in network order, then the reason.
std::string ClosePayload(uint16_t code, std::string_view reason);
// The code to answer a peer's close frame with: the peer's own code when a peer may send it, 1000 for
// a close without one, 1002 for a one-byte payload or a code that must never be on the wire (1005,
// 1006, 1015, unassigned ones).
uint16_t CloseReplyCode(std::string_view payload);

struct Frame {
    bool fin = true;
    Opcode opcode = Opcode::Text;
    std::string payload;
};

enum class ParseStatus { NeedMore, Frame, Error };

// Reads one frame from the start of `data`. On Frame, `consumed` is its length and `frame` holds the
// unmasked payload; on Error, `closeCode` and `error` say why. Frames from clients must be masked, frames
// from servers must not; a payload over `maxPayload` is an error as soon as its header is read.
ParseStatus ParseFrame(std::string_view data, bool expectMasked, size_t maxPayload, Frame& frame,
                       size_t& consumed, uint16_t& closeCode, std::string& error);

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string AcceptKey(std::string_view clientKey);

}  // namespace Morvane::server::ws
