#include "profile/json_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace Morvane {
namespace {

std::string Written(double value) {
    std::string out;
    JsonLine(out).Number(value);
    return out;
}

std::string Library(double value) {
    return nlohmann::json(value).dump();
}

// Times to the millisecond take a shortcut past the library's digit search: every one of them below
// the limit must come out in the library's very bytes.
TEST(JsonLine, EveryWholeMillisecondIsWrittenAsTheLibraryWritesIt) {
    int differing = 0;
    for (uint32_t ms = 1; ms < 1048576; ++ms) {
        const double t = double(ms) / 1000.0;
        if (Written(t) != Library(t) && ++differing <= 5) ADD_FAILURE() << ms << " ms: " << Written(t);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_DOUBLE_EQ(JsonLine::kMillisecondsLimit, 1048576 / 1000.0);
}

TEST(JsonLine, OtherNumbersAreTheLibrarysToo) {
    const std::pair<const char*, double> cases[] = {
        {"zero", 0.0},
        {"negative zero", -0.0},
        {"negative millisecond", -2.5},
        {"below a millisecond", 1e-9},
        {"not whole milliseconds", 0.1 + 0.2},
        {"a float widened", double(0.1f)},
        {"at the limit", JsonLine::kMillisecondsLimit},
        {"past the limit", 123456.789},
        {"huge", 1e300},
        {"tiny", 5e-324},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(Written(value), Library(value)) << name;
    EXPECT_EQ(Written(std::nan("")), "null");
    EXPECT_EQ(Written(INFINITY), "null");
}

// A text is looked at eight bytes at a time: whatever byte stands wherever in it, in the words or the
// bytes after them, the text comes out as the library writes it.
TEST(JsonLine, EveryByteAnywhereInATextIsWrittenAsTheLibraryWritesIt) {
    int differing = 0;
    for (int byte = 0; byte < 256; ++byte) {
        for (size_t at = 0; at < 11; ++at) {
            std::string text = "Diamond_12x";
            text[at] = char(byte);
            std::string out;
            JsonLine(out).String(text);
            const std::string library =
                nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            if (out != library && ++differing <= 5) ADD_FAILURE() << "byte " << byte << " at " << at;
        }
    }
    EXPECT_EQ(differing, 0);
}

// The line gathers its text in a buffer of its own: texts longer than it, and many short ones past
// its end, reach the sink whole and in order.
TEST(JsonLine, TextsLongerThanItsBufferGoOutWholeAndInOrder) {
    nlohmann::ordered_json expected = nlohmann::ordered_json::array();
    std::string out;
    {
        JsonLine line(out);
        line.Open('[');
        for (int i = 0; i < 300; ++i) {
            const std::string text =
                i % 50 == 7 ? std::string(size_t(700 + i), 'a' + char(i % 26)) : "card_" + std::to_string(i);
            line.Item().String(text);
            expected.push_back(text);
        }
        line.Close(']');
    }
    EXPECT_EQ(out, expected.dump());
}

}  // namespace
}  // namespace Morvane
