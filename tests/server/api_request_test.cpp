/*
 * Checks how JSON request bodies become typed sign-in, room and list requests. A parser returns an
 * optional result and takes an error string, which the tests print when a good body is refused.
 * Values inside the nested maps have to be text, so a player count travels as "45" and not as 45.
 */
#include "api_request.h"

#include <gtest/gtest.h>

namespace Morvane::server {
namespace {

TEST(ApiRequest, TheAppsKeysAreRead) {
    std::string error;
    auto signIn = ParseSignIn(
        R"({"gameId":"velmora","connection":"public","authentication":{"register":"true","username":"dev","password":"pw"}})",
        error);
    ASSERT_TRUE(signIn) << error;
    EXPECT_EQ(signIn->authentication.at("register"), "true");
    EXPECT_EQ(signIn->authentication.at("username"), "dev");

    auto room = ParseRoomRequest(
        R"({"roomId":"AB12CD","roomType":"Brisquel","visible":false,"roomData":{"maxPlayers":"45","currentPlayers":"0"},"joinData":{"DeviceId":"dev"}})",
        error);
    ASSERT_TRUE(room) << error;
    EXPECT_FALSE(room->visible);
    EXPECT_EQ(room->roomData.at("maxPlayers"), "45");
    EXPECT_EQ(room->joinData.at("DeviceId"), "dev");

    auto list = ParseList(R"({"roomType":"Brisquel","criteria":{},"limit":5000,"offset":3})", error);
    ASSERT_TRUE(list) << error;
    // A limit that is too high is brought down to the maximum, while the negative one in the next
    // test is refused.
    EXPECT_EQ(list->limit, kMaxListLimit);
    EXPECT_EQ(list->offset, 3u);
}

TEST(ApiRequest, BodiesOfTheWrongShapeAreRefused) {
    std::string tooMany = "{\"roomData\":{";
    // Builds 17 well-formed entries, k0 to k16, with a comma before all but the first, so their
    // number is the sole reason for refusal.
    for (int i = 0; i < 17; ++i)
        tooMany += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":\"v\"";
    tooMany += "}}";
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{"},
        {"an array", "[]"},
        {"number as value", R"({"roomData":{"maxPlayers":45}})"},
        {"map as text", R"({"roomData":"45"})"},
        {"long room id", "{\"roomId\":\"" + std::string(300, 'r') + "\"}"},
        {"too many entries", tooMany},
        {"visible as text", R"({"visible":"yes"})"},
    };
    for (const auto& [name, body] : cases) {
        std::string error;
        EXPECT_FALSE(ParseRoomRequest(body, error)) << name;
    }
    std::string error;
    EXPECT_FALSE(ParseList(R"({"limit":-1})", error));
    EXPECT_FALSE(ParseList(R"({"offset":1.5})", error));
    EXPECT_FALSE(ParseSignIn(R"({"authentication":{"password":null}})", error));
}

}  // namespace
}  // namespace Morvane::server
