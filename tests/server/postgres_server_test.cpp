// The real server with its accounts on a real PostgreSQL the test starts: what players meet while the
// database is down, and that the server comes back by itself when the database does.
#include <gtest/gtest.h>

#include "postgres_instance.h"
#include "server_fixture.h"

namespace Morvane::server::testing {
namespace {

constexpr const char* kList = R"({"roomType":"Brisquel","criteria":{},"limit":20,"offset":0})";

class PostgresServerTest : public ServerFixture {
protected:
    void SetUp() override {
        if (std::string missing = PostgresInstance::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        std::string error;
        ASSERT_TRUE(postgres.Start(error)) << error;
        config.db = postgres.NewDatabase("server");
    }

    PostgresInstance postgres;
};

TEST_F(PostgresServerTest, WhileTheDatabaseIsDownSignInIsBusyAndPlayersItKnowsPlayOn) {
    StartServer();
    auto ada = Client("ada");
    ASSERT_EQ(ada->CreateOrJoin("ROOM1").status, 200);
    // Registered through this node before the outage, then signed in again by nobody.
    TestClient bob(port, "bob");
    ASSERT_EQ(bob.SignIn().status, 200);

    postgres.Stop();
    HttpAnswer signIn = TestClient(port, "ada").SignIn(false);
    EXPECT_EQ(signIn.status, 503);
    EXPECT_EQ(signIn.Json().value("error", ""), kUnavailableMessage);
    EXPECT_EQ(TestClient(port, "carol").SignIn().status, 503) << "a registration";
    EXPECT_EQ(HttpCall(port, "POST", "/rooms/create-or-join",
                       R"({"roomId":"ROOM2","roomType":"Brisquel","visible":true})", "deadbeef")
                  .status,
              503)
        << "a session the node has not seen can't be checked: busy, not \"sign in again\"";
    EXPECT_EQ(bob.Join("ROOM1").status, 200) << "a session the node knows still opens a room";
    EXPECT_EQ(ada->List().status, 200);

    ASSERT_TRUE(postgres.Resume());
    EXPECT_EQ(TestClient(port, "ada").SignIn(false).status, 200) << "back by itself, no restart";
    EXPECT_EQ(TestClient(port, "carol").SignIn().status, 200);
}

TEST_F(PostgresServerTest, ASessionIsValidOnEveryServerOfTheDatabase) {
    StartServer();
    auto ada = Client("ada");
    LoopbackServer other("PostgresSecondNode");
    other.config.db = config.db;
    std::string error;
    ASSERT_TRUE(other.Start(error)) << error;
    EXPECT_EQ(HttpCall(other.port(), "POST", "/rooms/list", kList, ada->Token()).status, 200);
    EXPECT_EQ(HttpCall(other.port(), "POST", "/rooms/list", kList, "0123abcd").status, 401);
}

}  // namespace
}  // namespace Morvane::server::testing
