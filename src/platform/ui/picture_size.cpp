/*
 * Measures PNG, JPEG, GIF and BMP pictures from their encoded bytes alone, and shrinks textures
 * that are already decoded. ReadPictureSize picks a parser by the leading bytes; each parser
 * checks that the bytes it needs are there and hands its numbers to Size, which has the last word
 * on their range. RefusePicture builds on that result and adds the limit on the sides. ShrinkToFit
 * stands apart: it takes raw RGBA pixels and replaces them in place.
 */
#include "platform/ui/picture_size.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace engine {

namespace {

// Going through uint8_t matters where char is signed: a byte 0xFF would otherwise widen to
// 0xFFFFFFFF and swamp its neighbour. These four readers check no bounds, so a caller must first
// know that the last byte read, at + 1 or at + 3, exists.
uint32_t Be16(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]);
}
uint32_t Be32(std::string_view b, size_t at) {
    return Be16(b, at) << 16 | Be16(b, at + 2);
}
uint32_t Le16(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Le32(std::string_view b, size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}

// The sides come in as int64_t so that an unsigned field above INT32_MAX arrives whole and is
// refused, where an int would have turned it negative.
std::optional<PictureSize> Size(const char* format, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
    return PictureSize{format, int(width), int(height)};
}

std::optional<PictureSize> Png(std::string_view b) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
    // The 24 bytes checked above are 8 of signature, 4 of length, 4 of type and 4 for each side,
    // so the second read ends exactly at byte 23.
    return Size("PNG", Be32(b, 16), Be32(b, 20));
}

std::optional<PictureSize> Jpeg(std::string_view b) {
    // Walk the marker segments up to the first start-of-frame, which holds the size.
    size_t at = 2;
    // A marker and its length take four bytes, so both can be read inside the loop without another
    // check.
    while (at + 4 <= b.size()) {
        if (uint8_t(b[at]) != 0xFF) return std::nullopt;
        uint8_t marker = uint8_t(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        const uint32_t length = Be16(b, at + 2);
        // C4, C8 and CC lie among the frame markers but hold tables or are reserved, so reading a
        // size from them would give nonsense.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // After the marker and length come one byte of precision, then the height, then the
            // width; that is why the width is read from the later offset.
            if (length < 7 || at + 9 > b.size()) return std::nullopt;
            return Size("JPEG", Be16(b, at + 7), Be16(b, at + 5));
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2) return std::nullopt;  // no frame before the data
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next marker at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

// Skips a run of GIF data sub-blocks starting at `at`; false when the bytes end first.
bool SkipSubBlocks(std::string_view b, size_t& at) {
    while (at < b.size()) {
        const uint8_t length = uint8_t(b[at++]);
        if (length == 0) return true;
        // This may step past the end; the loop then stops and the run counts as cut short.
        at += length;
    }
    return false;
}

std::optional<PictureSize> Gif(std::string_view b) {
    // The decoder sizes its picture by the frames, so every frame is measured, not only the screen.
    if (b.size() < 13) return std::nullopt;
    int64_t width = Le16(b, 6), height = Le16(b, 8);
    size_t at = 13;
    // The low three bits give the colour table's size: 0 means 2 colours or 6 bytes, 7 means 256
    // colours or 768 bytes.
    if (uint8_t(b[10]) & 0x80) at += size_t(3) << ((uint8_t(b[10]) & 7) + 1);
    bool frames = false;
    // Bytes that end exactly between two blocks are accepted like a trailer, provided a frame was
    // seen.
    while (at < b.size()) {
        const uint8_t block = uint8_t(b[at]);
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {       // extension: label, then sub-blocks
            at += 2;
            if (!SkipSubBlocks(b, at)) return std::nullopt;
        } else if (block == 0x2C) {  // image descriptor
            if (at + 10 > b.size()) return std::nullopt;
            // Each side grows separately, so frames of 10x50 and 50x10 on a small screen measure
            // 50x50, a box that neither frame has.
            width = std::max<int64_t>(width, Le16(b, at + 5));
            height = std::max<int64_t>(height, Le16(b, at + 7));
            const uint8_t flags = uint8_t(b[at + 9]);
            at += 10;
            if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
            at += 1;  // LZW minimum code size
            if (!SkipSubBlocks(b, at)) return std::nullopt;
            frames = true;
        } else {
            return std::nullopt;
        }
    }
    if (!frames) return std::nullopt;
    return Size("GIF", width, height);
}

std::optional<PictureSize> Bmp(std::string_view b) {
    if (b.size() < 26) return std::nullopt;
    const uint32_t header = Le32(b, 14);
    // This header stores its sides in 16 bits, so reading them as 32-bit values would mix width
    // and height.
    if (header == 12) return Size("BMP", Le16(b, 18), Le16(b, 20));  // the old OS/2 header
    const int32_t width = int32_t(Le32(b, 18));
    const int32_t height = int32_t(Le32(b, 22));  // negative: rows top to bottom
    // Widened before abs because the positive of INT32_MIN doesn't fit 32 bits; Size then refuses
    // it. A height of -480 gives 480, while a negative width is refused.
    return Size("BMP", width, std::abs(int64_t(height)));
}

}  // namespace

// Input shorter than a signature doesn't match it, so an empty view ends at nullopt, and Jpeg can
// start at byte 2.
std::optional<PictureSize> ReadPictureSize(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return Png(bytes);
    if (bytes.starts_with("\xFF\xD8")) return Jpeg(bytes);
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return Gif(bytes);
    if (bytes.starts_with("BM")) return Bmp(bytes);
    return std::nullopt;
}

std::optional<std::string> RefusePicture(std::string_view bytes) {
    std::optional<PictureSize> size = ReadPictureSize(bytes);
    if (!size) return "not a PNG, JPEG, GIF or BMP picture whose size can be read";
    // A side of exactly kMaxPictureSide passes.
    if (size->width > kMaxPictureSide || size->height > kMaxPictureSide) {
        return std::string(size->format) + " of " + std::to_string(size->width) + "x" +
               std::to_string(size->height) + " is larger than " + std::to_string(kMaxPictureSide) + "x" +
               std::to_string(kMaxPictureSide);
    }
    return std::nullopt;
}

// The texture must hold width * height * 4 bytes on entry, as the source rows are addressed from
// those sides.
bool ShrinkToFit(Texture& texture, int maxSide) {
    const int w = texture.width, h = texture.height;
    if (maxSide <= 0 || (w <= maxSide && h <= maxSide)) return false;
    const double scale = double(maxSide) / double(std::max(w, h));
    // Rounds to the nearest pixel but keeps at least one: 8000x3 with maxSide 100 scales by
    // 0.0125, giving 100 by 0.04, which becomes 100x1.
    const int nw = std::max(1, int(w * scale + 0.5)), nh = std::max(1, int(h * scale + 0.5));
    std::vector<uint8_t> out(size_t(nw) * size_t(nh) * 4);
    // Each target pixel averages the source block it covers; whole-pixel blocks are good enough for an
    // avatar shrunk by a large factor.
    for (int y = 0; y < nh; ++y) {
        // Each block ends where the next begins, so no source row is skipped or counted twice: 5
        // rows into 2 give rows 0-1 and 2-4. The product is 64-bit so that it can't overflow.
        const int y0 = int(int64_t(y) * h / nh), y1 = std::max(y0 + 1, int(int64_t(y + 1) * h / nh));
        for (int x = 0; x < nw; ++x) {
            const int x0 = int(int64_t(x) * w / nw), x1 = std::max(x0 + 1, int(int64_t(x + 1) * w / nw));
            uint64_t sum[4] = {};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* row = texture.rgba.data() + (size_t(sy) * size_t(w) + size_t(x0)) * 4;
                for (int sx = x0; sx < x1; ++sx, row += 4)
                    for (int c = 0; c < 4; ++c) sum[c] += row[c];
            }
            const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint8_t* px = out.data() + (size_t(y) * size_t(nw) + size_t(x)) * 4;
            // Adding half the count rounds to the nearest value: a sum of 7 over 4 pixels gives (7
            // + 2) / 4 = 2.
            for (int c = 0; c < 4; ++c) px[c] = uint8_t((sum[c] + count / 2) / count);
        }
    }
    texture.width = nw;
    texture.height = nh;
    texture.rgba = std::move(out);
    // Runners upload a texture again when its version changes, so without this they would keep
    // drawing the old pixels.
    ++texture.version;
    return true;
}

}  // namespace engine
