/*
 * Checks the path of a push notification from request body to connected device. ParsePushRequest,
 * TokenMatches and IsDeviceId are tested alone, as pure checks on text. The hub is tested with
 * recording links in place of sockets: links are attached under a device id, Send hands them a
 * finished WebSocket frame, and the tests unpack that frame to compare the JSON inside.
 */
#include "push_hub.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "websocket_frame.h"

namespace Morvane::server {
namespace {

struct SendCase {
    const char* name;
    const char* body;
    bool ok;
    const char* device;  // null: every device
};

void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name;
}

class PushRequestTest : public ::testing::TestWithParam<SendCase> {};

// A refused body must also leave a reason in error. The early return keeps the checks below from
// reading a request that is not there. Every accepted case uses the title Hi, so the title can be
// compared with a constant.
TEST_P(PushRequestTest, ReadsOnlyWellFormedBoundedRequests) {
    const SendCase& c = GetParam();
    std::string error;
    auto request = ParsePushRequest(c.body, error);
    ASSERT_EQ(request.has_value(), c.ok) << error;
    if (!c.ok) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(request->title, "Hi");
    EXPECT_EQ(request->device.has_value(), c.device != nullptr);
    if (c.device) {
        EXPECT_EQ(*request->device, c.device);
    }
}

// The cases store plain char pointers, so these long bodies are kept in namespace-scope strings
// that outlive the test run. Two go one byte over their limit and the third meets it exactly,
// which shows that the message limit is inclusive.
const std::string kLongTitle =
    std::string(R"({"title":")") + std::string(kMaxPushTitleBytes + 1, 't') + R"(","message":"m"})";
const std::string kLongMessage =
    std::string(R"({"title":"Hi","message":")") + std::string(kMaxPushMessageBytes + 1, 'm') + R"("})";
const std::string kLongestMessage =
    std::string(R"({"title":"Hi","message":")") + std::string(kMaxPushMessageBytes, 'm') + R"("})";

INSTANTIATE_TEST_SUITE_P(
    Bodies, PushRequestTest,
    ::testing::Values(
        SendCase{"ToEveryDevice", R"({"title":"Hi","message":"Come back"})", true, nullptr},
        SendCase{"ToOneDevice", R"({"title":"Hi","message":"m","device":"0a1B-_"})", true, "0a1B-_"},
        SendCase{"LongestMessage", kLongestMessage.c_str(), true, nullptr},
        SendCase{"NotJson", R"({"title":"Hi",)", false, nullptr},
        SendCase{"NotAnObject", R"(["Hi","m"])", false, nullptr},
        SendCase{"NoTitle", R"({"message":"m"})", false, nullptr},
        SendCase{"EmptyMessage", R"({"title":"Hi","message":""})", false, nullptr},
        SendCase{"NumberTitle", R"({"title":7,"message":"m"})", false, nullptr},
        SendCase{"TitleTooLong", kLongTitle.c_str(), false, nullptr},
        SendCase{"MessageTooLong", kLongMessage.c_str(), false, nullptr},
        SendCase{"DeviceWithSlash", R"({"title":"Hi","message":"m","device":"a/b"})", false, nullptr},
        SendCase{"EmptyDevice", R"({"title":"Hi","message":"m","device":""})", false, nullptr},
        SendCase{"DeviceNotText", R"({"title":"Hi","message":"m","device":5})", false, nullptr}),
    [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// A missing last character, an extra one and a different case all fail, so neither a prefix nor a
// loose comparison will do. An empty configured token matches nothing, not even an empty given
// one.
TEST(PushTokenTest, OnlyTheWholeConfiguredTokenMatches) {
    struct Case {
        const char *expected, *given;
        bool match;
    } cases[] = {
        {"s3cret-token", "s3cret-token", true},
        {"s3cret-token", "s3cret-toke", false},
        {"s3cret-token", "s3cret-token2", false},
        {"s3cret-token", "S3cret-token", false},
        {"s3cret-token", "", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenMatches(c.expected, c.given), c.match) << c.expected << " / " << c.given;
}

// The length limit is inclusive: kMaxDeviceIdBytes characters pass and one more fails. Escapes are
// not decoded, so %41 is refused for its percent sign and not read as the letter A.
TEST(PushDeviceIdTest, TakesTheDeviceIdentifierAndRefusesPathsAndQueries) {
    EXPECT_TRUE(IsDeviceId("0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(IsDeviceId(std::string(kMaxDeviceIdBytes, 'a')));
    for (std::string bad : {std::string(), std::string(kMaxDeviceIdBytes + 1, 'a'), std::string("a&app=x"),
                            std::string("../a"), std::string("a b"), std::string("%41")})
        EXPECT_FALSE(IsDeviceId(bad)) << bad;
}

// Keeps what the hub hands it.
struct RecordingLink : MemberLink {
    std::vector<std::string> delivered;
    std::vector<uint16_t> closes;
    void Deliver(std::string_view wire) override { delivered.emplace_back(wire); }
    void Close(uint16_t code, std::string_view) override { closes.push_back(code); }
};

// Unpacks a wire string that must hold exactly one frame, since the bytes consumed have to equal
// its length. It uses EXPECT because the ASSERT macros return without a value and do not compile
// in a function that returns a string.
std::string PayloadOf(const std::string& wire) {
    ws::Frame frame;
    size_t consumed = 0;
    uint16_t code = 0;
    std::string error;
    EXPECT_EQ(ws::ParseFrame(wire, false, 4096, frame, consumed, code, error), ws::ParseStatus::Frame);
    EXPECT_EQ(consumed, wire.size());
    return frame.payload;
}

TEST(PushHubTest, SendsToOneDeviceOrToEveryOneFramedOnce) {
    PushHub hub;
    RecordingLink a, b;
    hub.Attach("A", &a);
    hub.Attach("B", &b);
    // Send returns how many links it reached: one for A, two without a device, none for C, which
    // is not attached. So A ends up with n1 and n2 and B with n2 alone, and both hold identical
    // bytes for n2.
    EXPECT_EQ(hub.Send({"n1", "Hello", "To A"}, std::string("A")), 1u);
    EXPECT_EQ(hub.Send({"n2", "Hello", "To all"}, std::nullopt), 2u);
    EXPECT_EQ(hub.Send({"n3", "Hello", "To C"}, std::string("C")), 0u);
    ASSERT_EQ(a.delivered.size(), 2u);
    ASSERT_EQ(b.delivered.size(), 1u);
    EXPECT_EQ(a.delivered[1], b.delivered[0]);
    auto first = nlohmann::json::parse(PayloadOf(a.delivered[0]));
    EXPECT_EQ(first, (nlohmann::json{
                         {"type", "Notification"}, {"id", "n1"}, {"title", "Hello"}, {"message", "To A"}}));
}

TEST(PushHubTest, ANewerConnectionReplacesTheOlderWhichCannotDetachIt) {
    PushHub hub;
    RecordingLink older, newer;
    hub.Attach("A", &older);
    hub.Attach("A", &newer);
    EXPECT_EQ(older.closes, std::vector<uint16_t>{ws::kPolicy});
    EXPECT_EQ(hub.Listening(), 1u);
    // The replaced connection reports its end late, under a device id that now belongs to the
    // newer one. Detach must compare the link as well as the id; going by the id alone would cut
    // off the newer connection, and the next Send would return 0.
    hub.Detach("A", &older);
    EXPECT_EQ(hub.Send({"n1", "t", "m"}, std::string("A")), 1u);
    EXPECT_TRUE(older.delivered.empty());
    EXPECT_EQ(newer.delivered.size(), 1u);
    hub.Detach("A", &newer);
    EXPECT_EQ(hub.Listening(), 0u);
}

}  // namespace
}  // namespace Morvane::server
