/*
 * Builds picture headers byte by byte and checks what size is read from them and whether the
 * picture would be decoded. The builders feed a table of named cases, and one parameterised test
 * runs each case through ReadPictureSize and then RefusePicture. A separate test fills a real
 * Texture and checks how ShrinkToFit scales it.
 */
#include "platform/ui/picture_size.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// Most significant byte first, the order PNG uses; GIF and BMP store the low byte first, hence
// Le16 and Le32.
std::string Be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string Le16(uint32_t v) {
    return {char(v), char(v >> 8)};
}
std::string Le32(uint32_t v) {
    return Le16(v) + Le16(v >> 16);
}

// Only the header: a decoder must never be reached for the big ones.
std::string Png(uint32_t w, uint32_t h) {
    // Explicit lengths keep the zero bytes that a plain C string would end at. The 13 is the
    // length of the IHDR data: 4 for the width, 4 for the height and 5 for the rest.
    return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) +
           std::string("\x08\x06\0\0\0", 5);
}
std::string Jpeg(uint32_t w, uint32_t h) {
    // The segment length 0x10 counts itself: 2 + 5 for "JFIF" with its zero + 9 = 16. A reader has
    // to step over this segment to reach the frame header.
    std::string app0 = std::string("\xFF\xE0\x00\x10JFIF\0", 9) + std::string(9, '\0');
    // The frame header holds the height before the width.
    std::string sof =
        std::string("\xFF\xC0\x00\x11\x08", 5) + char(h >> 8) + char(h) + char(w >> 8) + char(w) + "\x03";
    return std::string("\xFF\xD8", 2) + app0 + sof;
}
// Screen and frame sizes are separate arguments because a GIF stores both, and they can disagree.
std::string Gif(uint32_t screenW, uint32_t screenH, uint32_t frameW, uint32_t frameH) {
    std::string gif = "GIF89a" + Le16(screenW) + Le16(screenH) + std::string("\0\0\0", 3);
    gif += std::string("\x21\xF9\x04\0\0\0\0\0", 8);  // a control extension
    gif += "\x2C" + Le16(0) + Le16(0) + Le16(frameW) + Le16(frameH) + std::string("\0", 1);  // the frame
    gif += std::string("\x02\x02\x44\x01\0", 5) + ";";
    return gif;
}
// A negative height marks rows stored top to bottom; the cast keeps its bits, and the case expects
// 480 for -480.
std::string Bmp(int32_t w, int32_t h) {
    return "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) +
           std::string(28, '\0');
}

struct Case {
    const char* name;
    std::string bytes;
    const char* format;  // nullptr: no size can be read
    int width, height;
    bool decodable;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PictureSizeTest : public testing::TestWithParam<Case> {};

// The bound holds for each side, not the area: 4096 x 4096 passes while 1 x 4097 is refused.
// PngTruncated keeps 8 + 4 + 4 + 4 = 20 bytes, so it ends right after the width.
const Case kCases[] = {
    {"PngSmall", Png(90, 90), "PNG", 90, 90, true},
    {"PngAtTheBound", Png(4096, 4096), "PNG", 4096, 4096, true},
    {"PngHuge", Png(30000, 30000), "PNG", 30000, 30000, false},
    {"PngTallAndThin", Png(1, 4097), "PNG", 1, 4097, false},
    {"PngOfZeroWidth", Png(0, 10), nullptr, 0, 0, false},
    {"PngTruncated", Png(10, 10).substr(0, 20), nullptr, 0, 0, false},
    {"JpegSmall", Jpeg(200, 150), "JPEG", 200, 150, true},
    {"JpegHuge", Jpeg(65535, 65535), "JPEG", 65535, 65535, false},
    {"JpegWithoutFrame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), nullptr, 0, 0, false},
    {"GifSmall", Gif(32, 32, 32, 32), "GIF", 32, 32, true},
    {"GifSmallScreenHugeFrame", Gif(16, 16, 60000, 60000), "GIF", 60000, 60000, false},
    {"BmpBottomUp", Bmp(640, 480), "BMP", 640, 480, true},
    {"BmpTopDown", Bmp(640, -480), "BMP", 640, 480, true},
    {"BmpHuge", Bmp(100000, 10), "BMP", 100000, 10, false},
    {"UnknownFormat", "just some text", nullptr, 0, 0, false},
    {"Empty", "", nullptr, 0, 0, false},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Headers, PictureSizeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST_P(PictureSizeTest, TheHeaderTellsTheSizeAndWhetherToDecode) {
    const Case& c = GetParam();
    std::optional<PictureSize> size = ReadPictureSize(c.bytes);
    if (!c.format) {
        EXPECT_EQ(size, std::nullopt);
    } else {
        ASSERT_TRUE(size);
        EXPECT_STREQ(size->format, c.format);
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
    }
    // A value from RefusePicture means refusal, which is also expected when no size can be read.
    EXPECT_EQ(!RefusePicture(c.bytes).has_value(), c.decodable);
}

TEST(ShrinkToFitTest, LargePicturesShrinkKeepingTheirShapeAndAverageTheirPixels) {
    Texture big;
    big.width = 3000;
    big.height = 2000;
    big.rgba.assign(size_t(3000) * 2000 * 4, 0);
    // Left half white, right half black: the shrunk picture keeps the split.
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 1500; ++x)
            for (int c = 0; c < 4; ++c) big.rgba[(size_t(y) * 3000 + size_t(x)) * 4 + size_t(c)] = 255;
    const uint64_t version = big.version;
    ASSERT_TRUE(ShrinkToFit(big, 1024));
    EXPECT_EQ(big.width, 1024);
    // 2000 * 1024 / 3000 = 682.67, rounded to 683.
    EXPECT_EQ(big.height, 683);
    EXPECT_EQ(big.rgba.size(), size_t(1024) * 683 * 4);
    EXPECT_GT(big.version, version);
    // The split at x = 1500 lands on 512, so columns 10 and 1000 lie well inside the white and
    // black halves.
    EXPECT_EQ(big.rgba[(100 * 1024 + 10) * 4], 255);
    EXPECT_EQ(big.rgba[(100 * 1024 + 1000) * 4], 0);

    Texture small;
    small.width = 640;
    small.height = 480;
    small.rgba.assign(size_t(640) * 480 * 4, 7);
    EXPECT_FALSE(ShrinkToFit(small, 1024));
    EXPECT_EQ(small.width, 640);
}

}  // namespace
}  // namespace engine
