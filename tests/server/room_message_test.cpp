/*
 * Checks how room messages are encoded into frames and which frames the decoder refuses. The first
 * test takes one message through EncodeMessage and back through DecodeMessage. The other two feed
 * the decoder hand-written JSON under limits so small that short literals cross them.
 */
#include "room_message.h"

#include <gtest/gtest.h>

namespace Morvane::server {
namespace {

// Text "7" and integer 7 would print alike, so each accessor must answer only for its own kind:
// Text gives null for an integer, Int gives nothing for a text, and index 9, past the four
// arguments, gives null as well.
TEST(RoomMessage, TextsAndIntegersStayApartThroughAFrame) {
    // The last value is INT32_MIN, written as a subtraction because 2147483648 alone does not fit
    // an int.
    RoomMessage message{"GameStart",
                        {std::string("7"), int32_t(7), std::string("é ♠"), int32_t(-2147483647 - 1)}};
    std::string error;
    auto back = DecodeMessage(EncodeMessage(message), FrameLimits{}, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->type, "GameStart");
    EXPECT_EQ(*back->Text(0), "7");
    EXPECT_FALSE(back->Int(0));
    EXPECT_EQ(back->Int(1), 7);
    EXPECT_EQ(back->Text(1), nullptr);
    EXPECT_EQ(*back->Text(2), "é ♠");
    EXPECT_EQ(back->Int(3), INT32_MIN);
    EXPECT_EQ(back->Text(9), nullptr);
}

TEST(RoomMessage, FramesOutsideTheShapeOrTheLimitsAreRefused) {
    // Three arguments, eight characters of text, sixteen of type: four integers, "123456789" and
    // the 21-letter type each go over one limit.
    FrameLimits limits{3, 8, 16};
    const std::pair<const char*, const char*> cases[] = {
        {"not JSON", "{\"type\":"},
        {"not an object", "[1,2]"},
        {"no type", "{\"args\":[]}"},
        {"empty type", "{\"type\":\"\"}"},
        {"long type", "{\"type\":\"TypeLongerThanSixteen\"}"},
        {"args not a list", "{\"type\":\"Chat\",\"args\":{}}"},
        {"too many args", "{\"type\":\"Chat\",\"args\":[1,2,3,4]}"},
        {"long text", "{\"type\":\"Chat\",\"args\":[\"123456789\"]}"},
        {"float", "{\"type\":\"Chat\",\"args\":[1.5]}"},
        {"above 32 bits", "{\"type\":\"Chat\",\"args\":[2147483648]}"},
        {"below 32 bits", "{\"type\":\"Chat\",\"args\":[-2147483649]}"},
        {"nested", "{\"type\":\"Chat\",\"args\":[[1]]}"},
        {"null", "{\"type\":\"Chat\",\"args\":[null]}"},
        {"bad UTF-8", "{\"type\":\"Chat\",\"args\":[\"\xff\"]}"},
    };
    for (auto [name, json] : cases) {
        std::string error;
        EXPECT_FALSE(DecodeMessage(json, limits, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // A null error pointer is allowed.
    EXPECT_TRUE(DecodeMessage("{\"type\":\"DisconectPlayer\"}", limits, nullptr)) << "args may be left out";
}

TEST(RoomMessage, AnOverLongTextInAnOtherwiseSoundFrameNamesItsType) {
    // The sender of a long name can be told; a frame with any other fault as well cannot.
    FrameLimits limits{3, 8, 16};
    // The first item is the type expected in overLong, and empty means nothing may be reported.
    // The second and third frames also hold a long text, but a float or a fourth argument spoils
    // them.
    const std::pair<const char*, const char*> cases[] = {
        {"JoinPlayer", "{\"type\":\"JoinPlayer\",\"args\":[\"id\",\"123456789\",\"0\"]}"},
        {"", "{\"type\":\"JoinPlayer\",\"args\":[\"123456789\",1.5]}"},
        {"", "{\"type\":\"JoinPlayer\",\"args\":[\"123456789\",2,3,4]}"},
        {"", "{\"type\":\"Chat\",\"args\":[\"short\"]}"},
    };
    for (auto [type, json] : cases) {
        std::string overLong;
        DecodeMessage(json, limits, nullptr, &overLong);
        EXPECT_EQ(overLong, type) << json;
    }
}

}  // namespace
}  // namespace Morvane::server
