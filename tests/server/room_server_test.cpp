/*
 * Plays whole rooms against a running server, with test clients that sign in, take a seat over
 * HTTP and then talk over WebSocket. Well-behaved clients check the order and content of what they
 * hear, while raw connections send what a proper client would not. Where nothing should have
 * happened, a chat marker is sent and must be the next thing each member hears. The long game also
 * compares the members' view with the deck commitment, the audit log and the metrics.
 */
#include "room_server.h"

#include <sodium.h>

#include <fstream>
#include <set>

#include "cards/hand_rules.h"
#include "server_fixture.h"
#include "websocket_frame.h"

namespace Morvane::server::testing {
namespace {

using namespace std::chrono_literals;

// Tries every three cards in the order given and returns the first that IsHand accepts, or
// nothing, as it also does for fewer than three cards. For 20 cards that is at most 1140 tries.
std::optional<std::array<std::string, 3>> FindHand(Targets kind, const std::vector<std::string>& cards) {
    for (size_t a = 0; a < cards.size(); ++a)
        for (size_t b = a + 1; b < cards.size(); ++b)
            for (size_t c = b + 1; c < cards.size(); ++c) {
                std::array<std::string, 3> hand{cards[a], cards[b], cards[c]};
                if (IsHand(kind, hand)) return hand;
            }
    return std::nullopt;
}

// The target's name becomes the message type; the arguments are the player id and then the three
// cards. The id is free to differ from the sender's, which the spoofed claim below relies on.
RoomMessage Claim(Targets kind, const std::string& playerId, const std::array<std::string, 3>& hand) {
    return {TargetName(kind), {playerId, hand[0], hand[1], hand[2]}};
}

// Asks every client to echo a chat marker: what a client hears before it is all it will hear about
// what happened before the marker, so "nothing came" needs no waiting.
void ExpectNextIsMarker(TestClient& sender, std::vector<TestClient*> members, const std::string& marker) {
    // The sender hears its own chat too, so it belongs in members; left out, the marker would stay
    // unread and turn up in its next read.
    sender.Send({"Chat", {sender.Name(), "name", marker}});
    for (TestClient* member : members) {
        auto next = member->Next();
        ASSERT_TRUE(next) << member->Name();
        EXPECT_EQ(next->type, "Chat") << member->Name() << " heard " << next->type << " before " << marker;
        // Another type may have no third text, and Text would then give null, so the marker is
        // compared only in a chat.
        if (next->type == "Chat") {
            EXPECT_EQ(*next->Text(2), marker);
        }
    }
}

// Fixture whose server is already running when the test body begins, so a configuration change
// there would come too late.
class RoomServerTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        StartServer();
    }

    // Connects with the client's seat and announces it; returns once its own JoinPlayer came back.
    void Enter(TestClient& client, size_t membersBefore) {
        ASSERT_TRUE(client.Connect()) << client.Name();
        client.SendJoin();
        // The server sends a newcomer the join of each member already present and then its own,
        // hence membersBefore + 1 reads. For B entering after A, membersBefore is 1 and two joins
        // are read. A wrong count would leave a join behind for a later read, or wait for one that
        // never comes.
        for (size_t i = 0; i <= membersBefore; ++i) ASSERT_TRUE(client.NextOf("JoinPlayer")) << client.Name();
    }
};

// Follows one user from unknown to registered to signed in again. Clients tell the cases apart by
// the start of the error text, so the tests check that prefix as well as the status.
TEST_F(RoomServerTest, AnUnknownUserIsToldSoAndRegistrationSignsIn) {
    TestClient client(port, "device-1");
    HttpAnswer unknown = client.SignIn(false);
    EXPECT_EQ(unknown.status, 401);
    EXPECT_TRUE(unknown.Json()["error"].get<std::string>().starts_with("UnknownUser")) << unknown.body;

    HttpAnswer registered = client.SignIn(true);
    ASSERT_EQ(registered.status, 200) << registered.body;
    EXPECT_FALSE(client.UserId().empty());
    EXPECT_EQ(client.Token().size(), 64u);
    std::string userId = client.UserId();

    // Signing in again must find the same user, so the id may not change; a different password for
    // that name is refused.
    EXPECT_EQ(client.SignIn(false).status, 200);
    EXPECT_EQ(client.UserId(), userId);
    EXPECT_EQ(client.SignIn(false, "other-pw").status, 401);

    HttpAnswer wrongGame = HttpCall(
        port, "POST", "/auth",
        R"({"gameId":"other","connection":"public","authentication":{"username":"x","password":"y"}})");
    EXPECT_TRUE(wrongGame.Json()["error"].get<std::string>().starts_with("UnknownGame"));
    EXPECT_EQ(HttpCall(port, "POST", "/auth", "{not json").status, 400);
    EXPECT_EQ(HttpCall(port, "POST", "/rooms/list", "{}", "not-a-token").Json()["error"],
              "Please sign in again");
    EXPECT_EQ(HttpCall(port, "GET", "/healthz", "").body, "ok\n");
}

TEST_F(RoomServerTest, RoomCallsAnswerWithTextsFitToShow) {
    auto a = Client("A");
    EXPECT_EQ(a->Join("NOROOM").status, 404);
    EXPECT_EQ(a->Join("NOROOM").Json()["error"], "Room not found");
    EXPECT_EQ(a->CreateOrJoin("bad id!").Json()["error"], "Invalid room code");

    // The limit of two is sent as a text, as room data is here. A takes one seat by creating the
    // room and B the other by joining; none of them opens a room connection, so seats count from
    // the HTTP call on.
    HttpAnswer small =
        HttpCall(port, "POST", "/rooms/create-or-join",
                 R"({"roomId":"TWO","roomType":"Brisquel","roomData":{"maxPlayers":"2"}})", a->Token());
    ASSERT_EQ(small.status, 200);
    auto b = Client("B");
    auto c = Client("C");
    EXPECT_EQ(b->Join("TWO").status, 200);
    HttpAnswer full = c->Join("TWO");
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(full.Json()["error"], "Room is full");
}

// A friend types the code in the wrong case: the one room it matches is joined under its own id; a code
// that matches two rooms apart from case joins neither, and a create never takes another room's seat.
TEST_F(RoomServerTest, ACodeInTheWrongCaseJoinsTheOneRoomItMatches) {
    auto a = Client("A");
    ASSERT_EQ(a->CreateOrJoin("Ab3xYz").status, 200);
    auto b = Client("B");
    HttpAnswer joined = b->Join("AB3XYZ");
    ASSERT_EQ(joined.status, 200);
    EXPECT_EQ(joined.Json()["roomId"], "Ab3xYz");
    EXPECT_EQ(b->Join("ab3xyz").Json()["roomId"], "Ab3xYz");

    auto c = Client("C");
    ASSERT_EQ(c->CreateOrJoin("qRt9kM").status, 200);
    auto d = Client("D");
    // This id differs from C's room only in case, so it makes a second room. Calling again with
    // the same spelling returns D to its own room rather than to C's.
    ASSERT_EQ(d->CreateOrJoin("QRT9KM").status, 200) << "a create keeps the case it asked for";
    EXPECT_EQ(d->CreateOrJoin("QRT9KM").Json()["roomId"], "QRT9KM");
    auto e = Client("E");
    // Two rooms now match apart from case and neither matches exactly, so the answer is the same
    // as for a room that does not exist.
    HttpAnswer twice = e->Join("qrt9km");
    EXPECT_EQ(twice.status, 404);
    EXPECT_EQ(twice.Json()["error"], "Room not found");
    EXPECT_EQ(e->Join("qRt9kM").Json()["roomId"], "qRt9kM") << "the exact code still joins";
}

// One full game: joining, an ignored start, the real start, seven competing claims, the reveal and
// a departure. Each stage reads all the messages it caused, because the later stages use Next,
// which takes whatever comes first.
TEST_F(RoomServerTest, ThreeMembersJoinStartPlayAllCardsAndLeave) {
    auto a = Client("A");
    auto b = Client("B");
    auto c = Client("C");
    ASSERT_EQ(a->CreateOrJoin("ROOM01", true).status, 200);
    Enter(*a, 0);
    ASSERT_EQ(b->Join("ROOM01").status, 200);
    Enter(*b, 1);
    // Takes B's join out of A's queue, so that the next message A reads is C's join.
    ASSERT_EQ(*a->NextOf("JoinPlayer")->Text(0), "B");

    // The third finds the room in the list, which counts its members.
    HttpAnswer list = c->List();
    ASSERT_EQ(list.Json()["rooms"].size(), 1u) << list.body;
    EXPECT_EQ(list.Json()["rooms"][0]["roomId"], "ROOM01");
    EXPECT_EQ(list.Json()["rooms"][0]["currentPlayers"], 2);
    ASSERT_EQ(c->Join("ROOM01").status, 200);
    ASSERT_TRUE(c->Connect());
    c->SendJoin();

    // The newcomer hears everyone already there in their order, then itself; the others hear it once.
    for (const char* expected : {"A", "B", "C"}) {
        auto join = c->Next();
        ASSERT_TRUE(join);
        EXPECT_EQ(join->type, "JoinPlayer");
        EXPECT_EQ(*join->Text(0), expected);
    }
    for (TestClient* member : {a.get(), b.get()}) {
        auto join = member->Next();
        ASSERT_TRUE(join);
        EXPECT_EQ(*join->Text(0), "C");
        EXPECT_EQ(*join->Text(1), "C name");
    }

    // Only the creator starts: the others' start changes nothing.
    b->Send({"StartParty", {"B"}});
    ExpectNextIsMarker(*b, {a.get(), b.get(), c.get()}, "after B's start");
    a->Send({"StartParty", {"A"}});

    std::map<std::string, std::string> commitments;
    std::vector<std::vector<std::string>> drawnBy(3);
    std::vector<TestClient*> members{a.get(), b.get(), c.get()};
    // The commitment must reach each member before the start, or the deck could be chosen after
    // the game began. It is kept by member name and checked against the reveal at the end.
    for (size_t i = 0; i < members.size(); ++i) {
        auto commit = members[i]->Next();
        ASSERT_TRUE(commit);
        ASSERT_EQ(commit->type, "DeckCommit");
        commitments[members[i]->Name()] = *commit->Text(0);
        auto start = members[i]->Next();
        ASSERT_TRUE(start);
        ASSERT_EQ(start->type, "GameStart");
        EXPECT_EQ(start->Int(1), 1) << "a 15 ms interval is sent as one whole second";
    }

    // Once 20 cards are out there is a pair among them; B and C race for it.
    while (drawnBy[0].size() < 20) {
        auto card = a->NextOf("Card");
        ASSERT_TRUE(card);
        drawnBy[0].push_back(*card->Text(0));
    }
    // Both hands come from cards A has already seen drawn, so the pair is provable when B and C
    // claim it, and the high card is refused for its false sender alone.
    auto pair = FindHand(Targets::Pair, drawnBy[0]);
    auto highCard = FindHand(Targets::HighCard, drawnBy[0]);
    ASSERT_TRUE(pair && highCard);
    // A pure sequence with a card still in the deck: a true hand, but not proven yet.
    std::array<std::string, 3> undrawn;
    // Slides a window of three neighbouring clubs from 1-2-3 up to 11-12-13 and stops at the first
    // with a card that A has not seen drawn.
    for (int start = 1; start <= 11; ++start) {
        undrawn = {MakeCard("Club", start), MakeCard("Club", start + 1), MakeCard("Club", start + 2)};
        if (std::any_of(undrawn.begin(), undrawn.end(), [&](const std::string& card) {
                return std::find(drawnBy[0].begin(), drawnBy[0].end(), card) == drawnBy[0].end();
            }))
            break;
    }

    b->Send(Claim(Targets::HighCard, "A", *highCard));  // spoofed: A's id from B
    b->Send(Claim(Targets::Color, "B", *pair));         // a pair is no colour
    b->Send(Claim(Targets::PureSequence, "B", undrawn));
    b->Send({"Sequence", {"B"}});  // no cards at all
    b->Send(Claim(Targets::Pair, "B", *pair));
    // Together with B's claim this makes three for one target. Whichever arrives first is accepted
    // and the other two are repeats; C's second is a repeat in either order.
    c->Send(Claim(Targets::Pair, "C", *pair));
    c->Send(Claim(Targets::Pair, "C", *pair));

    // Every member hears exactly one pair claim, and nothing else claimed, while all 52 cards come.
    for (size_t i = 0; i < members.size(); ++i) {
        std::vector<std::string>& drawn = drawnBy[i];
        std::vector<RoomMessage> claims;
        std::optional<RoomMessage> reveal;
        // Reads until the reveal, which comes after the last card. TargetFromName gives a negative
        // number for a type that is no target, so only claims are collected and other messages are
        // passed over.
        while (!reveal) {
            auto message = members[i]->Next();
            ASSERT_TRUE(message) << members[i]->Name() << " after " << drawn.size() << " cards";
            if (message->type == "Card")
                drawn.push_back(*message->Text(0));
            else if (message->type == "DeckReveal")
                reveal = message;
            else if (TargetFromName(message->type) >= 0)
                claims.push_back(*message);
        }
        EXPECT_EQ(drawn.size(), 52u);
        // A set drops duplicates, so 52 entries among 52 cards means that no card came twice.
        EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).size(), 52u);
        ASSERT_EQ(claims.size(), 1u) << members[i]->Name();
        EXPECT_EQ(claims[0].type, "Pair");
        std::string winner = *claims[0].Text(0);
        EXPECT_TRUE(winner == "B" || winner == "C");
        // The reveal opens the commitment sent before the start, and names the order drawn.
        std::string order;
        // Joins the cards with commas and none in front, so three draws x, y, z give "x,y,z", the
        // form in which the reveal names the order.
        for (const auto& card : drawn) order += (order.empty() ? "" : ",") + card;
        EXPECT_EQ(*reveal->Text(0), order);
        // The reveal's second text is the other input to the commitment. Recomputing it from the
        // cards this member really saw ties the draws to the value sent before the start.
        EXPECT_EQ(DeckCommitment(drawn, *reveal->Text(1)), commitments[members[i]->Name()]);
    }

    // The leaver sends "DisconectPlayer"; the others hear it with the six-character prefix.
    c->Send({"DisconectPlayer", {}});
    for (TestClient* member : {a.get(), b.get()}) {
        auto left = member->Next();
        ASSERT_TRUE(left);
        EXPECT_EQ(left->type, "DisconectPlayer");
        EXPECT_EQ(*left->Text(0), "PlayerC");
    }
    EXPECT_EQ(c->WaitClosed(), ws::kNormal);

    // The audit trail holds the room with its draws and every claim, accepted or why not.
    std::ifstream audit(config.auditLog);
    std::string line;
    ASSERT_TRUE(std::getline(audit, line));
    auto record = nlohmann::json::parse(line);
    EXPECT_EQ(record["room"], "ROOM01");
    EXPECT_EQ(record["draws"].size(), 52u);
    EXPECT_EQ(record["members"].size(), 3u);
    std::multiset<std::string> reasons;
    // An accepted claim has no reason in its record, so the default stands in for it.
    for (const auto& claim : record["claims"]) reasons.insert(claim.value("reason", "accepted"));
    // The counts add up to the seven claims sent: one accepted pair, one spoofed, two repeated
    // pairs, and three unproven, which are the colour, the undrawn sequence and the claim without
    // cards.
    EXPECT_EQ(reasons.count("accepted"), 1u);
    EXPECT_EQ(reasons.count("spoofed"), 1u);
    EXPECT_EQ(reasons.count("repeated"), 2u);
    EXPECT_EQ(reasons.count("unproven"), 3u);

    std::string metrics = HttpCall(port, "GET", "/metrics", "").body;
    EXPECT_NE(metrics.find("velmora_dropped_claims_total{reason=\"repeated\"} 2"), std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("velmora_relay_latency_seconds_count"), std::string::npos);
}

// Covers both sides of the start: one member is too few to begin, and once two have begun nobody
// new gets in.
TEST_F(RoomServerTest, ALoneCreatorCannotStartAndALateJoinerIsRefusedByItsBackendId) {
    auto a = Client("A");
    ASSERT_EQ(a->CreateOrJoin("ROOM02", true).status, 200);
    Enter(*a, 0);
    a->Send({"StartParty", {"A"}});
    // A start that had worked would put a commitment before the marker.
    ExpectNextIsMarker(*a, {a.get()}, "after a lone start");

    auto b = Client("B");
    ASSERT_EQ(b->Join("ROOM02").status, 200);
    Enter(*b, 1);
    ASSERT_TRUE(a->NextOf("JoinPlayer"));
    a->Send({"StartParty", {"A"}});
    ASSERT_TRUE(a->NextOf("GameStart"));

    // Started rooms leave the list; a join is answered on the room connection, then closed.
    auto late = Client("Late");
    EXPECT_EQ(late->List().Json()["rooms"].size(), 0u);
    // The HTTP join still succeeds for a started room; the refusal comes only after the client has
    // connected and announced itself.
    ASSERT_EQ(late->Join("ROOM02").status, 200);
    ASSERT_TRUE(late->Connect());
    late->SendJoin();
    auto refusal = late->Next();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->type, "NotAllowToJoin");
    // The refusal names the id given by the server at sign-in, not the player name that the other
    // messages carry.
    EXPECT_EQ(*refusal->Text(0), late->UserId());
    EXPECT_EQ(late->WaitClosed(), ws::kPolicy);
}

// Two members lose their connection at once. A keeps reading throughout and serves as the
// reference for what B must have received once it has resumed.
TEST_F(RoomServerTest, AKilledMemberIsAnnouncedAfterTheGraceAndOneThatResumesGetsWhatItMissed) {
    auto a = Client("A");
    auto b = Client("B");
    auto c = Client("C");
    ASSERT_EQ(a->CreateOrJoin("ROOM03").status, 200);
    Enter(*a, 0);
    ASSERT_EQ(b->Join("ROOM03").status, 200);
    Enter(*b, 1);
    ASSERT_EQ(c->Join("ROOM03").status, 200);
    Enter(*c, 2);
    a->Send({"StartParty", {"A"}});

    std::vector<std::string> seenByB;
    for (int i = 0; i < 3; ++i) seenByB.push_back(*b->NextOf("Card")->Text(0));
    // Taken before the connections are cut, so the time measured below cannot come out shorter
    // than the real absence.
    auto killed = std::chrono::steady_clock::now();
    c->Kill();
    b->Kill();

    // A plays on; B comes back with its session within the grace period, C does not.
    std::vector<std::string> seenByA;
    std::optional<RoomMessage> left;
    while (!left) {
        auto message = a->Next();
        ASSERT_TRUE(message);
        if (message->type == "PlayerLeft") left = message;
        if (message->type != "Card") continue;
        seenByA.push_back(*message->Text(0));
        // A's card count serves as the clock: B returns after the sixth card, having missed some.
        // It joins again for a new seat but sends no JoinPlayer, since it resumes its old place.
        if (seenByA.size() == 6) {
            ASSERT_EQ(b->Join("ROOM03").status, 200);
            ASSERT_TRUE(b->Connect());
        }
    }
    EXPECT_GE(std::chrono::steady_clock::now() - killed, config.room.gracePeriod);
    EXPECT_EQ(*left->Text(0), "PlayerC");

    // What B missed comes first and in order, so its cards run on without a gap or a repeat.
    while (seenByB.size() < seenByA.size()) {
        auto message = b->Next();
        ASSERT_TRUE(message);
        if (message->type == "Card") seenByB.push_back(*message->Text(0));
        // Only C may be announced as gone; a departure of B itself would fail here.
        if (message->type == "PlayerLeft") {
            EXPECT_EQ(*message->Text(0), "PlayerC");
        }
    }
    EXPECT_EQ(seenByB, seenByA);
}

// A named way to misbehave; act runs on a room connection that is already open.
struct Abuse {
    const char* name;
    std::function<void(RawConnection&)> act;
};

TEST_F(RoomServerTest, OversizedMalformedAndFloodingConnectionsAreClosedWhileTheOthersPlayOn) {
    auto a = Client("A");
    auto b = Client("B");
    ASSERT_EQ(a->CreateOrJoin("ROOM04").status, 200);
    Enter(*a, 0);
    ASSERT_EQ(b->Join("ROOM04").status, 200);
    Enter(*b, 1);
    ASSERT_TRUE(a->NextOf("JoinPlayer"));

    // The integer 4294967296 is 2 to the 32nd, which would turn into 0 if it were cut to 32 bits,
    // so it must be refused and not shortened. The flooding frames are well formed, and only their
    // number is at fault.
    const Abuse abuses[] = {
        {"oversized", [](RawConnection& c) { c.SendFrame(1, std::string(5000, 'x')); }},
        {"not JSON", [](RawConnection& c) { c.SendFrame(1, "{\"type\": \"Chat\", "); }},
        {"integer too big",
         [](RawConnection& c) { c.SendFrame(1, R"({"type":"Chat","args":[4294967296]})"); }},
        {"binary", [](RawConnection& c) { c.SendFrame(2, "\x01\x02"); }},
        {"unmasked", [](RawConnection& c) { c.SendFrame(1, R"({"type":"Chat"})", false); }},
        {"reserved bits", [](RawConnection& c) { c.SendBytes(std::string("\xF1\x80\0\0\0\0", 6)); }},
        {"flooding",
         [](RawConnection& c) {
             for (int i = 0; i < 1000; ++i) c.SendFrame(1, R"({"type":"Timer","args":[1]})");
         }},
    };
    int n = 0;
    for (const Abuse& abuse : abuses) {
        SCOPED_TRACE(abuse.name);
        // A new user for each case, so that no abuser inherits the state of the one before.
        auto abuser = Client("abuser" + std::to_string(n++));
        ASSERT_EQ(abuser->Join("ROOM04").status, 200);
        // The raw connection uses the seat but never sends JoinPlayer, so A and B have no join to
        // hear before the marker.
        RawConnection raw(port, abuser->Seat());
        ASSERT_TRUE(raw.Open());
        abuse.act(raw);
        EXPECT_TRUE(raw.ClosedByServer());
        // A and B must hear the marker next: nothing the abuser sent was passed on, and both
        // connections outlived its closing.
        ExpectNextIsMarker(*a, {a.get(), b.get()}, std::string("after ") + abuse.name);
    }
    std::string metrics = HttpCall(port, "GET", "/metrics", "").body;
    for (const char* cause : {"oversized", "malformed", "flooding"})
        EXPECT_NE(metrics.find(std::string("cause=\"") + cause + "\""), std::string::npos) << cause;
}

// A seat is good for one connection. An invented one never opens, and a real one is refused once
// it has been used.
TEST_F(RoomServerTest, ASeatOnlyOpensForItsOwnTicketOnce) {
    auto a = Client("A");
    ASSERT_EQ(a->CreateOrJoin("ROOM05").status, 200);
    // Kept aside before Connect uses it, so that the same value can be tried again.
    std::string seat = a->Seat();
    RawConnection forged(port, "0123456789abcdef");
    EXPECT_FALSE(forged.Open());
    ASSERT_TRUE(a->Connect());
    RawConnection again(port, seat);
    EXPECT_FALSE(again.Open());
}

// Has no SetUp of its own, unlike RoomServerTest, so the ping interval can still be changed before
// the server starts.
class IdleConnectionTest : public ServerFixture {};

TEST_F(IdleConnectionTest, ASilentConnectionIsPingedThenClosedWhileAnAnsweringOneStays) {
    config.pingInterval = std::chrono::milliseconds(40);
    StartServer();
    auto a = Client("A");
    auto silent = Client("S");
    ASSERT_EQ(a->CreateOrJoin("ROOM07").status, 200);
    ASSERT_EQ(silent->Join("ROOM07").status, 200);
    // Beast's client answers pings; the raw one never sends a byte.
    ASSERT_TRUE(a->Connect());
    RawConnection raw(port, silent->Seat());
    ASSERT_TRUE(raw.Open());
    EXPECT_TRUE(raw.ClosedByServer(std::chrono::seconds(2)));
    // -1 means that no close came. The 200 ms waited are five ping intervals of 40 ms, on top of
    // the time the silent connection took to be closed.
    EXPECT_EQ(a->WaitClosed(std::chrono::milliseconds(200)), -1);
    EXPECT_NE(HttpCall(port, "GET", "/metrics", "").body.find("cause=\"idle\""), std::string::npos);
}

// A stop must close each connection with the going-away code, so that a client can tell it from a
// refusal or a normal leave.
TEST_F(RoomServerTest, StoppingTheServerTellsEveryMember) {
    auto a = Client("A");
    ASSERT_EQ(a->CreateOrJoin("ROOM06").status, 200);
    Enter(*a, 0);
    StopServer();
    EXPECT_EQ(a->WaitClosed(), ws::kGoingAway);
}

// A server with an internal port must refuse to start unless the secret is long enough. The two
// non-empty secrets are 15 and 16 bytes long, one on each side of the limit.
TEST(RoomServerCluster, AnInternalPortNeedsTheNodesSecretOfSixteenBytesOrMore) {
    struct Case {
        const char* what;
        std::string secret;
        bool opens;
    };
    for (const Case& c : std::vector<Case>{{"no secret", "", false},
                                           {"a short secret", "fifteen-bytes-x", false},
                                           {"a secret of sixteen bytes", "sixteen-bytes-xx", true}}) {
        // A separate server for each case, because a start that was refused should not affect the
        // next.
        LoopbackServer server("internal-secret");
        // Port 0 lets the system choose a free one, so InternalPort must report something other
        // than 0 after a successful start.
        server.config.internalPort = 0;
        server.config.nodeSecret = c.secret;
        std::string error;
        EXPECT_EQ(server.Start(error), c.opens) << c.what << ": " << error;
        if (c.opens) {
            EXPECT_NE(server.InternalPort(), 0) << c.what;
        } else {
            // The error has to mention the secret, so that a start refused for some other reason
            // does not pass.
            EXPECT_NE(error.find("secret"), std::string::npos) << c.what << ": " << error;
        }
    }
}

}  // namespace
}  // namespace Morvane::server::testing
