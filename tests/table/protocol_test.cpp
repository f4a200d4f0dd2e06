/*
 * Checks that room messages and HTTP bodies survive the trip between the app and the server, and
 * that malformed ones are turned away. A RoomMessage goes through EncodeMessage to JSON text and
 * back through DecodeMessage, which applies a FrameLimits. Request bodies pair an Encode function
 * with a Parse function, and answers pair a Json builder with a Read function. Refusal shows as an
 * empty result, usually with a reason in the error string. Several expectations compare whole
 * strings, so a change of key order, spacing or optional fields fails here even when the JSON
 * means the same.
 */
#include "table/protocol.h"

#include <gtest/gtest.h>

namespace Morvane {
namespace {

TEST(RoomMessage, TextsAndIntegersStayApartThroughAFrame) {
    // The text "7" and the integer 7 sit side by side because only the JSON quotes tell them
    // apart. The smallest 32-bit integer is built by subtraction, since 2147483648 does not fit a
    // 32-bit int before the minus is applied.
    RoomMessage message{"GameStart",
                        {std::string("7"), int32_t(7), std::string("é ♠"), int32_t(-2147483647 - 1)}};
    std::string error;
    auto back = DecodeMessage(EncodeMessage(message), FrameLimits{}, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->type, "GameStart");
    EXPECT_EQ(*back->Text(0), "7");
    // The accessors do not convert: Int on a text is empty and Text on an integer is null, so a
    // caller has to test the result before using it.
    EXPECT_FALSE(back->Int(0));
    EXPECT_EQ(back->Int(1), 7);
    EXPECT_EQ(back->Text(1), nullptr);
    EXPECT_EQ(*back->Text(2), "é ♠");
    EXPECT_EQ(back->Int(3), INT32_MIN);
    // Index 9 is past the four arguments, and the accessor answers null instead of reading out of
    // range.
    EXPECT_EQ(back->Text(9), nullptr);
}

TEST(RoomMessage, FramesOutsideTheShapeOrTheLimitsAreRefused) {
    // Three arguments, eight bytes to a text and sixteen to a type. The cases below go just past
    // them: four arguments, a text of nine, a type of twenty-one.
    FrameLimits limits{3, 8, 16};
    // Each frame has a single fault, so a refusal can be put down to the rule it is named for. The
    // two integer cases are one step outside the 32-bit range at either end, and the byte ff
    // cannot occur in UTF-8.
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
        // A refusal must also give its reason; an empty result with an empty error would leave the
        // caller nothing to report.
        EXPECT_FALSE(error.empty()) << name;
    }
    // This type has fifteen characters and so fits the limit of sixteen. The null error pointer
    // shows that a caller may decline the reason.
    EXPECT_TRUE(DecodeMessage("{\"type\":\"DisconectPlayer\"}", limits, nullptr)) << "args may be left out";
}

TEST(RoomMessage, AnOverLongTextInAnOtherwiseSoundFrameNamesItsType) {
    // The sender of a long name can be told; a frame with any other fault as well cannot.
    FrameLimits limits{3, 8, 16};
    // The first member is the type expected in overLong, empty when none may be named. The second
    // and third frames add a float and a fourth argument to the long text, and the last has no
    // long text at all.
    const std::pair<const char*, const char*> cases[] = {
        {"JoinPlayer", "{\"type\":\"JoinPlayer\",\"args\":[\"id\",\"123456789\",\"0\"]}"},
        {"", "{\"type\":\"JoinPlayer\",\"args\":[\"123456789\",1.5]}"},
        {"", "{\"type\":\"JoinPlayer\",\"args\":[\"123456789\",2,3,4]}"},
        {"", "{\"type\":\"Chat\",\"args\":[\"short\"]}"},
    };
    for (auto [type, json] : cases) {
        std::string overLong;
        // The returned message is ignored because the answer under test is the last out parameter.
        // The string is new for each case, so a type named for one frame cannot pass for the next.
        DecodeMessage(json, limits, nullptr, &overLong);
        EXPECT_EQ(overLong, type) << json;
    }
}

TEST(ApiRequest, TheAppsKeysAreRead) {
    std::string error;
    // The value of "register" is the text "true", not a JSON boolean: the authentication entries
    // are read as a map of texts.
    auto signIn = ParseSignIn(
        R"({"gameId":"velmora","connection":"public","authentication":{"register":"true","username":"dev","password":"pw"}})",
        error);
    ASSERT_TRUE(signIn) << error;
    EXPECT_EQ(signIn->authentication.at("register"), "true");
    EXPECT_EQ(signIn->authentication.at("username"), "dev");

    // Here visible is a real boolean while the player counts in roomData are texts, and the parser
    // keeps that difference.
    auto room = ParseRoomRequest(
        R"({"roomId":"AB12CD","roomType":"Brisquel","visible":false,"roomData":{"maxPlayers":"45","currentPlayers":"0"},"joinData":{"DeviceId":"dev"}})",
        error);
    ASSERT_TRUE(room) << error;
    EXPECT_FALSE(room->visible);
    EXPECT_EQ(room->roomData.at("maxPlayers"), "45");
    EXPECT_EQ(room->joinData.at("DeviceId"), "dev");

    auto list = ParseList(R"({"roomType":"Brisquel","criteria":{},"limit":5000,"offset":3})", error);
    ASSERT_TRUE(list) << error;
    // A limit that is too large is cut to the maximum, not refused: 5000 comes back as
    // kMaxListLimit. A negative one is refused, as the next test shows.
    EXPECT_EQ(list->limit, kMaxListLimit);
    EXPECT_EQ(list->offset, 3u);
}

TEST(ApiRequest, BodiesOfTheWrongShapeAreRefused) {
    std::string tooMany = "{\"roomData\":{";
    // Builds seventeen entries, k0 to k16. The comma goes before each entry but the first, which
    // keeps the JSON valid and leaves the number of entries as the only fault.
    for (int i = 0; i < 17; ++i)
        tooMany += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":\"v\"";
    tooMany += "}}";
    // The bodies are std::string and not char pointers because two of them are put together at run
    // time and have to be owned by the table.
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
    // The other two parsers get one fault per body as well: a negative limit, an offset with a
    // fraction, and null where a text belongs.
    EXPECT_FALSE(ParseList(R"({"limit":-1})", error));
    EXPECT_FALSE(ParseList(R"({"offset":1.5})", error));
    EXPECT_FALSE(ParseSignIn(R"({"authentication":{"password":null}})", error));
}

TEST(RoomMessage, TheFrameIsTheOneOlderPeersRead) {
    // The web build and apps already out read exactly these bytes: keys sorted, no spaces.
    EXPECT_EQ(EncodeMessage({MessageType::kCard, {std::string("Heart_12")}}),
              R"({"args":["Heart_12"],"type":"Card"})");
    // The explicit std::string and int32_t choose the kind of each argument, and with it whether
    // the value is quoted in the frame.
    EXPECT_EQ(EncodeMessage({MessageType::kGameStart, {std::string("dev"), int32_t(3), int32_t(2500)}}),
              R"({"args":["dev",3,2500],"type":"GameStart"})");
    // A message without arguments is still written with an empty list, although DecodeMessage also
    // accepts a frame that leaves the list out.
    EXPECT_EQ(EncodeMessage({MessageType::kDisconectPlayer, {}}), R"({"args":[],"type":"DisconectPlayer"})");
    // A text that is not UTF-8 still goes out, its bad byte replaced, rather than failing the send.
    EXPECT_EQ(EncodeMessage({MessageType::kChat, {std::string("a\xff")}}),
              "{\"args\":[\"a\xef\xbf\xbd\"],\"type\":\"Chat\"}");
}

TEST(RoomMessage, TheAppReadsTheServersFramesWithoutTheClientLimits) {
    // "DeckReveal" carries the 52 codes in one text, far over what a client may send.
    const std::string order(52 * 8, 'x');
    const std::string frame = EncodeMessage({MessageType::kDeckReveal, {order, std::string(32, 'a')}});
    // The same frame is refused under the default limits and read under None(), so the side that
    // reads server frames must pass None() itself.
    EXPECT_FALSE(DecodeMessage(frame, FrameLimits{}, nullptr));
    auto read = DecodeMessage(frame, FrameLimits::None(), nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->Text(0), order);
}

TEST(Leave, TheArgumentIsSixCharactersAndThePlayer) {
    EXPECT_EQ(LeaveArgument("dev-1"), "Playerdev-1");
    // An argument of exactly six characters gives an empty player, which is a different answer
    // from nullopt, given when there are fewer than six.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Playerdev-1", "dev-1"}, {"Player", ""},
        {"Xxxxxxdev-1", "dev-1"},  // any six characters: older servers' prefixes are not checked
        {"Playe", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& [argument, player] : cases) EXPECT_EQ(LeavingPlayer(argument), player) << argument;
}

TEST(RoomText, IsCutAtACharacterBoundary) {
    EXPECT_EQ(FitRoomText("short"), "short");
    // The text has four bytes, and a plain cut at three would leave the lone lead byte c3. The cut
    // therefore moves back to two bytes and the result stays valid UTF-8.
    EXPECT_EQ(FitRoomText("ab\xc3\xa9", 3), "ab");  // é is two bytes: it goes whole
    EXPECT_EQ(FitRoomText(std::string(300, 'a')).size(), kRoomTextBytes);
}

TEST(HttpBodies, TheAppSendsTheBytesTheServerReads) {
    // The map entries are given out of alphabetical order on purpose; the expected text has them
    // sorted at both levels.
    EXPECT_EQ(
        EncodeSignIn(
            {"velmora", kConnectionKind, {{"username", "dev"}, {"password", "pw"}, {"register", "true"}}}),
        R"({"authentication":{"password":"pw","register":"true","username":"dev"},"connection":"public","gameId":"velmora"})");
    RoomRequest room{
        "AB12CD", kRoomType, true, {{"maxPlayers", "45"}, {"currentPlayers", "0"}}, {{"DeviceId", "dev"}}};
    EXPECT_EQ(
        EncodeCreateOrJoin(room),
        R"({"joinData":{"DeviceId":"dev"},"roomData":{"currentPlayers":"0","maxPlayers":"45"},"roomId":"AB12CD","roomType":"Brisquel","visible":true})");
    // Joining sends only the room id and the join data, though the same RoomRequest also holds the
    // type, the visibility and the room data.
    EXPECT_EQ(EncodeJoin(room), R"({"joinData":{"DeviceId":"dev"},"roomId":"AB12CD"})");
    EXPECT_EQ(EncodeList({kRoomType, {}, 20, 0}),
              R"({"criteria":{},"limit":20,"offset":0,"roomType":"Brisquel"})");
    EXPECT_EQ(EncodePassword("secret"), R"({"password":"secret"})");
    // Without a number the "have" parameter is left out altogether, so the server can tell nothing
    // held from a count of zero.
    EXPECT_EQ(ConnectTarget("s1", std::nullopt), "/rooms/connect?seat=s1");
    EXPECT_EQ(ConnectTarget("s1", 17), "/rooms/connect?seat=s1&have=17");

    std::string error;
    // From here the app's encoders feed the server's parsers, which catches a key renamed on one
    // side only.
    auto signIn = ParseSignIn(EncodeSignIn({"velmora", kConnectionKind, {{"username", "dev"}}}), error);
    ASSERT_TRUE(signIn) << error;
    EXPECT_EQ(signIn->connection, "public");
    auto parsed = ParseRoomRequest(EncodeCreateOrJoin(room), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->roomData, room.roomData);
    EXPECT_EQ(ParsePassword(EncodePassword("secret"), error), "secret");
    EXPECT_FALSE(ParsePassword(R"({"password":5})", error));
}

TEST(HttpBodies, TheServersAnswersReadBackInTheApp) {
    std::string error;
    auto signIn = ReadSignInAnswer(SignInAnswerJson({"u1", "dev", "tok", 3600, true}), error);
    ASSERT_TRUE(signIn) << error;
    EXPECT_EQ(signIn->userId, "u1");
    EXPECT_EQ(signIn->sessionToken, "tok");
    EXPECT_TRUE(signIn->passwordChange);
    // passwordChange is written only when it is true: with false the key is missing from the
    // answer, and the reader has to take its absence as false.
    EXPECT_EQ(SignInAnswerJson({"u1", "dev", "tok", 3600, false}).dump(),
              R"({"expiresIn":3600,"sessionToken":"tok","userId":"u1","username":"dev"})");

    auto seat = ReadSeatAnswer(SeatAnswerJson({"AB12CD", "s1", 45, 2, ""}), error);
    ASSERT_TRUE(seat) << error;
    EXPECT_EQ(seat->seat, "s1");
    EXPECT_EQ(seat->currentPlayers, 2);
    EXPECT_TRUE(seat->connectUrl.empty());
    // An empty connectUrl is likewise left out instead of being sent as an empty text, and the
    // reader gives it back as empty.
    EXPECT_EQ(SeatAnswerJson({"AB12CD", "s1", 45, 2, ""}).count("connectUrl"), 0u);

    // A cluster's answer names the node holding the room; only a room connection's URL is followed.
    struct FollowCase {
        const char* connectUrl;
        std::optional<size_t> have;
        const char* target;
    };
    // A ws or wss address whose path is /rooms/connect is used as it stands, with have added by
    // "&" because it already has a query. The /admin address and the one without a host fall back
    // to the app's own path, built from the answer's seat: the last case connects with n2.s1, not
    // x.
    for (const FollowCase& c : {
             FollowCase{"", std::nullopt, "/rooms/connect?seat=n2.s1"},
             FollowCase{"ws://10.0.0.2:41717/rooms/connect?seat=n2.s1", std::nullopt,
                        "ws://10.0.0.2:41717/rooms/connect?seat=n2.s1"},
             FollowCase{"wss://b.example/rooms/connect?seat=n2.s1", 7,
                        "wss://b.example/rooms/connect?seat=n2.s1&have=7"},
             FollowCase{"ws://10.0.0.2:41717/admin?seat=n2.s1", 7, "/rooms/connect?seat=n2.s1&have=7"},
             FollowCase{"/rooms/connect?seat=x", std::nullopt, "/rooms/connect?seat=n2.s1"},
         }) {
        seat = ReadSeatAnswer(SeatAnswerJson({"AB12CD", "n2.s1", 45, 2, c.connectUrl}), error);
        ASSERT_TRUE(seat) << error;
        EXPECT_EQ(ConnectTarget(*seat, c.have), c.target) << c.connectUrl;
    }

    auto rooms = ReadRoomList(RoomListJson({{"R1", 45, 1}, {"R2", 4, 3}}), error);
    ASSERT_TRUE(rooms) << error;
    ASSERT_EQ(rooms->size(), 2u);
    EXPECT_EQ((*rooms)[1].roomId, "R2");
    // The builder is given only the id, the maximum and the current count for each room; it adds
    // the room type itself.
    EXPECT_EQ(RoomListJson({{"R1", 45, 1}}).dump(),
              R"({"rooms":[{"currentPlayers":1,"maxPlayers":45,"roomId":"R1","roomType":"Brisquel"}]})");
    EXPECT_EQ(ReadError(ErrorJson("Room is full")), "Room is full");
}

TEST(HttpBodies, AnAnswerOfTheWrongShapeSaysWhichField) {
    using nlohmann::json;
    std::string error;
    // The userId is sound and the sessionToken is not, so the error must name the field at fault
    // and not merely the first one.
    EXPECT_FALSE(ReadSignInAnswer(json::parse(R"({"userId":"u1","sessionToken":5})"), error));
    EXPECT_EQ(error, "sessionToken is not a text");
    EXPECT_FALSE(ReadSeatAnswer(json::parse(R"({"seat":7})"), error));
    EXPECT_EQ(error, "seat is not a text");
    EXPECT_FALSE(ReadRoomList(json::parse(R"({"rooms":[{"roomId":3}]})"), error));
    EXPECT_EQ(error, "roomId is not a text");
    EXPECT_FALSE(ReadRoomList(json::parse(R"({"rooms":[{"roomId":"R1","maxPlayers":"45"}]})"), error));
    EXPECT_EQ(error, "maxPlayers is not a number");
    // No list at all is a refusal, not a fault of the list.
    EXPECT_FALSE(ReadRoomList(json::parse(R"({"error":"Please sign in again"})"), error));
    EXPECT_TRUE(error.empty());
    // Fields left out read as empty: the caller decides what it can do without.
    auto bare = ReadSeatAnswer(json::object(), error);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->seat.empty());
}

}  // namespace
}  // namespace Morvane
