/*
 * Builds and parses WebSocket frames in plain byte strings, keeping no state between calls.
 * Writers append to the caller's buffer, so several frames can queue in one string. The parser
 * looks at the front of the received bytes: on NeedMore the caller retries with the same bytes
 * plus new ones, and on Frame it skips `consumed` bytes before the next call.
 */
#include "websocket_frame.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace Morvane::server::ws {

namespace {

// Picks the shortest of three length forms, as ParseFrame demands. 125 fits in the second byte,
// 300 becomes 126 then 0x01 0x2C, and 65536 becomes 127 then eight bytes, high byte first.
void AppendHeader(std::string& out, Opcode opcode, size_t size, bool masked) {
    out.push_back(char(0x80 | uint8_t(opcode)));
    uint8_t maskBit = masked ? 0x80 : 0;
    if (size < 126) {
        out.push_back(char(maskBit | size));
    } else if (size <= 0xFFFF) {
        out.push_back(char(maskBit | 126));
        out.push_back(char(size >> 8));
        out.push_back(char(size & 0xFF));
    } else {
        out.push_back(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(char((uint64_t(size) >> shift) & 0xFF));
    }
}

ParseStatus Fail(uint16_t& closeCode, std::string& error, uint16_t code, const char* why) {
    closeCode = code;
    error = why;
    return ParseStatus::Error;
}

}  // namespace

void AppendFrame(std::string& out, Opcode opcode, std::string_view payload) {
    AppendHeader(out, opcode, payload.size(), false);
    out.append(payload);
}

void AppendMaskedFrame(std::string& out, Opcode opcode, std::string_view payload, uint32_t mask) {
    AppendHeader(out, opcode, payload.size(), true);
    uint8_t key[4] = {uint8_t(mask >> 24), uint8_t(mask >> 16), uint8_t(mask >> 8), uint8_t(mask)};
    out.append(reinterpret_cast<const char*>(key), 4);
    // `out` may already hold earlier frames, so masking starts where this payload begins.
    size_t start = out.size();
    out.append(payload);
    for (size_t i = 0; i < payload.size(); ++i) out[start + i] = char(out[start + i] ^ key[i & 3]);
}

// The two code bytes leave 123 of the 125 for the reason. Code 1000 is sent as 0x03 0xE8.
std::string ClosePayload(uint16_t code, std::string_view reason) {
    std::string payload;
    payload.push_back(char(code >> 8));
    payload.push_back(char(code & 0xFF));
    // Control frames carry at most 125 bytes.
    payload.append(reason.substr(0, 123));
    return payload;
}

uint16_t CloseReplyCode(std::string_view payload) {
    if (payload.empty()) return kNormal;
    if (payload.size() < 2) return kProtocolError;
    // The casts stop bytes of 0x80 and above from being sign-extended; 0x03 0xE9 gives 1001.
    uint16_t code = uint16_t((uint8_t(payload[0]) << 8) | uint8_t(payload[1]));
    bool defined = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014);
    bool applications = code >= 3000 && code <= 4999;
    return defined || applications ? code : uint16_t(kProtocolError);
}

// Header rules are checked before waiting for the payload, so a bad or oversized frame fails
// early. `frame` and `consumed` are written only once the whole frame is there.
ParseStatus ParseFrame(std::string_view data, bool expectMasked, size_t maxPayload, Frame& frame,
                       size_t& consumed, uint16_t& closeCode, std::string& error) {
    if (data.size() < 2) return ParseStatus::NeedMore;
    auto byte = [&](size_t i) { return uint8_t(data[i]); };
    bool fin = byte(0) & 0x80;
    if (byte(0) & 0x70) return Fail(closeCode, error, kProtocolError, "reserved bits set");
    uint8_t op = byte(0) & 0x0F;
    bool control = op >= 8;
    if (!(op <= 2 || (op >= 8 && op <= 10))) return Fail(closeCode, error, kProtocolError, "unknown opcode");
    bool masked = byte(1) & 0x80;
    if (masked != expectMasked) return Fail(closeCode, error, kProtocolError, "wrong masking");

    uint64_t size = byte(1) & 0x7F;
    size_t at = 2;
    if (size == 126) {
        if (data.size() < 4) return ParseStatus::NeedMore;
        size = (uint64_t(byte(2)) << 8) | byte(3);
        at = 4;
        // A length that fits a shorter form is an error: 126 followed by 0x00 0x05 is refused.
        if (size < 126) return Fail(closeCode, error, kProtocolError, "length not minimal");
    } else if (size == 127) {
        if (data.size() < 10) return ParseStatus::NeedMore;
        size = 0;
        for (size_t i = 2; i < 10; ++i) size = (size << 8) | byte(i);
        at = 10;
        if (size <= 0xFFFF || (size >> 63)) return Fail(closeCode, error, kProtocolError, "bad length");
    }
    // A control frame can't be fragmented or use the extended lengths.
    if (control && (!fin || size > 125)) return Fail(closeCode, error, kProtocolError, "bad control frame");
    // The comparison is made in 64 bits. Past it the size fits size_t, so the later casts lose
    // nothing.
    if (size > maxPayload) return Fail(closeCode, error, kTooBig, "frame too big");

    uint8_t key[4] = {0, 0, 0, 0};
    if (masked) {
        if (data.size() < at + 4) return ParseStatus::NeedMore;
        for (size_t i = 0; i < 4; ++i) key[i] = byte(at + i);
        at += 4;
    }
    // The checks above guarantee at least `at` bytes, so the subtraction can't wrap.
    if (data.size() - at < size) return ParseStatus::NeedMore;

    frame.fin = fin;
    frame.opcode = Opcode(op);
    frame.payload.assign(data.substr(at, size_t(size)));
    if (masked)
        for (size_t i = 0; i < frame.payload.size(); ++i)
            frame.payload[i] = char(frame.payload[i] ^ key[i & 3]);
    // Counts header, key and payload: a masked 5-byte text takes 2 + 4 + 5 = 11.
    consumed = at + size_t(size);
    return ParseStatus::Frame;
}

// The key is hashed as received, without base64 decoding, followed by the GUID that RFC 6455
// fixes.
std::string AcceptKey(std::string_view clientKey) {
    static constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    std::string joined(clientKey);
    joined.append(kGuid);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    // The 20-byte digest encodes to 4 * 7 = 28 characters. The extra byte holds the terminator
    // EVP_EncodeBlock writes, which its returned length leaves out.
    unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded), size_t(length));
}

}  // namespace Morvane::server::ws
