// A member whose host died without a word: the server still writes into its dead connection, so what it
// sent meanwhile never arrived. Coming back with have=N (the kept messages that did arrive) must bring
// exactly the rest, before the server has noticed anything; without the count it could not know.
#include <vector>

#include "server_fixture.h"

namespace Morvane::server::testing {
namespace {

using namespace std::chrono_literals;

class HostileResumeTest : public ServerFixture {
protected:
    void SetUp() override {
        config.room.drawInterval = 100ms;
        config.room.firstCardDelay = 200ms;
        ServerFixture::SetUp();
        StartServer();
    }

    // The next message of the game's kept stream (everything but joins and chat).
    static std::optional<RoomMessage> NextKept(TestClient& client) {
        while (auto message = client.Next()) {
            if (message->type != "JoinPlayer" && message->type != "Chat") return message;
        }
        return std::nullopt;
    }
};

TEST_F(HostileResumeTest, AComebackOverAnUnnoticedDropGetsExactlyWhatNeverArrived) {
    auto a = Client("A");
    auto b = Client("B");
    ASSERT_EQ(a->CreateOrJoin("HOSTILE1").status, 200);
    ASSERT_TRUE(a->Connect());
    a->SendJoin();
    ASSERT_TRUE(a->NextOf("JoinPlayer"));
    ASSERT_EQ(b->Join("HOSTILE1").status, 200);
    ASSERT_TRUE(b->Connect());
    b->SendJoin();
    ASSERT_TRUE(a->NextOf("JoinPlayer"));
    a->Send({"StartParty", {"A"}});

    // B reads the commitment, the start and three cards, then its host goes silent: its connection
    // stays open and unread, and nothing B is sent from here counts as arrived.
    std::vector<std::string> heardByB;
    for (int i = 0; i < 5; ++i) {
        auto message = NextKept(*b);
        ASSERT_TRUE(message);
        heardByB.push_back(EncodeMessage(*message));
    }
    std::vector<std::string> heardByA;
    while (heardByA.size() < heardByB.size() + 4) {
        auto message = NextKept(*a);
        ASSERT_TRUE(message);
        heardByA.push_back(EncodeMessage(*message));
    }
    ASSERT_EQ(std::vector<std::string>(heardByA.begin(), heardByA.begin() + 5), heardByB);

    // The same player from a new process: signs in, joins its seat again and says what it has.
    TestClient again(port, "B");
    ASSERT_EQ(again.SignIn(false).status, 200);
    ASSERT_EQ(again.Join("HOSTILE1").status, 200);
    ASSERT_TRUE(
        again.ConnectTo("/rooms/connect?seat=" + again.Seat() + "&have=" + std::to_string(heardByB.size())));

    // The new connection's stream carries on from B's fifth message with no gap and no repeat.
    std::vector<std::string> resumed;
    while (resumed.size() < 12) {
        auto message = NextKept(again);
        ASSERT_TRUE(message) << "after " << resumed.size();
        resumed.push_back(EncodeMessage(*message));
    }
    while (heardByA.size() < heardByB.size() + resumed.size()) {
        auto message = NextKept(*a);
        ASSERT_TRUE(message);
        heardByA.push_back(EncodeMessage(*message));
    }
    EXPECT_EQ(resumed, std::vector<std::string>(heardByA.begin() + long(heardByB.size()),
                                                heardByA.begin() + long(heardByB.size() + resumed.size())));
    // The dead connection was replaced, not left to time out.
    EXPECT_EQ(b->WaitClosed(), 1008);
}

}  // namespace
}  // namespace Morvane::server::testing
