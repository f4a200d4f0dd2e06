/*
 * Checks WebSocket framing at the level of bytes. Frames built by the append functions are parsed
 * back whole and cut short, handwritten broken ones must be refused with a given close code, and
 * the handshake's accept key is compared with a known pair.
 */
#include "websocket_frame.h"

#include <gtest/gtest.h>

namespace Morvane::server::ws {
namespace {

// For tests that don't need the error text; the payload limit is 65536 bytes.
ParseStatus Parse(const std::string& bytes, bool masked, Frame& frame, size_t& consumed, uint16_t& code) {
    std::string error;
    return ParseFrame(bytes, masked, 1 << 16, frame, consumed, code, error);
}

TEST(WebSocketFrame, MaskedFramesOfEveryLengthFormReadBack) {
    // The sizes sit at the edges of the three length forms: up to 125 in the second byte, up to
    // 65535 in 16 more bits, and from 65536 in 64 bits.
    for (size_t size : {size_t(0), size_t(125), size_t(126), size_t(65535), size_t(65536)}) {
        std::string payload(size, 'p');
        std::string bytes;
        AppendMaskedFrame(bytes, Opcode::Text, payload, 0xA1B2C3D4);
        Frame frame;
        size_t consumed = 0;
        uint16_t code = 0;
        std::string error;
        ASSERT_EQ(ParseFrame(bytes, true, 1 << 17, frame, consumed, code, error), ParseStatus::Frame) << size;
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_EQ(frame.payload, payload);
        // Every cut short of the whole frame asks for more.
        for (size_t cut : {size_t(1), size_t(2), bytes.size() - 1}) {
            // An empty payload still makes six bytes, two of header and four of mask, so its
            // longest cut ends inside the mask.
            EXPECT_EQ(ParseFrame(bytes.substr(0, cut), true, 1 << 17, frame, consumed, code, error),
                      ParseStatus::NeedMore)
                << size << " cut at " << cut;
        }
    }
}

TEST(WebSocketFrame, BrokenFramesAreRefusedWithTheirCloseCode) {
    struct Case {
        const char* name;
        std::string bytes;
        uint16_t code;
    };
    std::string tooBig;
    AppendMaskedFrame(tooBig, Opcode::Text, std::string(70000, 'x'), 1);
    // Lengths are passed explicitly because the bytes contain zeros, which would end a C string.
    // The long ping claims 126 bytes where control frames may carry 125, and the non-minimal case
    // writes 5 in the 16-bit form. The last case gives only the 14 header bytes (2, 8 of length, 4
    // of mask) of a 70000-byte frame, so it must be refused before its payload arrives.
    const Case cases[] = {
        {"unmasked from a client", std::string("\x81\x01x", 3), kProtocolError},
        {"reserved bit", std::string("\xC1\x80\0\0\0\0", 6), kProtocolError},
        {"unknown opcode", std::string("\x83\x80\0\0\0\0", 6), kProtocolError},
        {"fragmented ping", std::string("\x09\x80\0\0\0\0", 6), kProtocolError},
        {"long ping", std::string("\x89\xFE\0\x7E", 4), kProtocolError},
        {"length not minimal", std::string("\x81\xFE\0\x05", 4), kProtocolError},
        {"over the limit", tooBig.substr(0, 14), kTooBig},
    };
    for (const Case& c : cases) {
        Frame frame;
        size_t consumed = 0;
        uint16_t code = 0;
        EXPECT_EQ(Parse(c.bytes, true, frame, consumed, code), ParseStatus::Error) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST(WebSocketFrame, ServerFramesAreUnmaskedAndCloseCarriesItsCode) {
    std::string bytes;
    AppendFrame(bytes, Opcode::Close, ClosePayload(kPolicy, "Too many messages"));
    Frame frame;
    size_t consumed = 0;
    uint16_t code = 0;
    ASSERT_EQ(Parse(bytes, false, frame, consumed, code), ParseStatus::Frame);
    EXPECT_EQ(frame.opcode, Opcode::Close);
    // The close code fills the first two payload bytes, high byte first, and the reason follows.
    EXPECT_EQ(uint8_t(frame.payload[0]) << 8 | uint8_t(frame.payload[1]), kPolicy);
    EXPECT_EQ(frame.payload.substr(2), "Too many messages");
    // A control frame holds 125 bytes at most, so beside the code only 123 are left for the reason
    // and the 300 must be cut.
    EXPECT_LE(ClosePayload(kNormal, std::string(300, 'r')).size(), 125u);
}

TEST(WebSocketFrame, TheAcceptKeyIsTheOneOfTheStandardsExample) {
    EXPECT_EQ(AcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

}  // namespace
}  // namespace Morvane::server::ws
