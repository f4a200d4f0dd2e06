// The real server with its accounts on a real PostgreSQL the test starts: what players meet while the
// database is down, and that the server comes back by itself when the database does.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <thread>

#include "postgres_instance.h"
#include "server_fixture.h"

namespace Morvane::server::testing {
namespace {

// A well-formed request sent with both a real and an invented token, so the differing statuses
// come from the session alone.
constexpr const char* kList = R"({"roomType":"Brisquel","criteria":{},"limit":20,"offset":0})";

// Gives each test its own cluster and an empty database. SetUp doesn't start the server, so a test
// can still change `config` before it calls StartServer.
class PostgresServerTest : public ServerFixture {
protected:
    void SetUp() override {
        // The skip returns from SetUp, and the test body is then not run.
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
    // This puts bob's session in the node's knowledge while the database can still confirm it; the
    // join during the outage depends on that.
    ASSERT_EQ(bob.SignIn().status, 200);

    postgres.Stop();
    HttpAnswer signIn = TestClient(port, "ada").SignIn(false);
    EXPECT_EQ(signIn.status, 503);
    EXPECT_EQ(signIn.Json().value("error", ""), kUnavailableMessage);
    EXPECT_EQ(TestClient(port, "carol").SignIn().status, 503) << "a registration";
    // With the database up, an unknown token gets 401, as the next test shows. Here nobody can say
    // whether it is valid, so the answer must be 503.
    EXPECT_EQ(HttpCall(port, "POST", "/rooms/create-or-join",
                       R"({"roomId":"ROOM2","roomType":"Brisquel","visible":true})", "deadbeef")
                  .status,
              503)
        << "a session the node has not seen can't be checked: busy, not \"sign in again\"";
    EXPECT_EQ(bob.Join("ROOM1").status, 200) << "a session the node knows still opens a room";
    EXPECT_EQ(ada->List().status, 200);

    // Same port and same data folder, so the URL the server was given still holds and ada's
    // account is still there.
    ASSERT_TRUE(postgres.Resume());
    EXPECT_EQ(TestClient(port, "ada").SignIn(false).status, 200) << "back by itself, no restart";
    EXPECT_EQ(TestClient(port, "carol").SignIn().status, 200);
}

TEST_F(PostgresServerTest, ASessionIsValidOnEveryServerOfTheDatabase) {
    StartServer();
    auto ada = Client("ada");
    LoopbackServer other("PostgresSecondNode");
    // Only the database is shared: the second server has its own folder and port, and has never
    // seen ada sign in.
    other.config.db = config.db;
    std::string error;
    ASSERT_TRUE(other.Start(error)) << error;
    EXPECT_EQ(HttpCall(other.port(), "POST", "/rooms/list", kList, ada->Token()).status, 200);
    EXPECT_EQ(HttpCall(other.port(), "POST", "/rooms/list", kList, "0123abcd").status, 401);
}

TEST_F(PostgresServerTest, AFinishedGameIsARoomAuditRowAndNotALineOfTheFile) {
    // At 5 ms a card, the 52 draws take about 260 ms, well within the 10 seconds allowed for the
    // reveal.
    config.room.drawInterval = std::chrono::milliseconds(5);
    config.room.firstCardDelay = std::chrono::milliseconds(5);
    StartServer();
    auto ada = Client("ada"), bob = Client("bob");
    ASSERT_EQ(ada->CreateOrJoin("AUDIT1").status, 200);
    ASSERT_TRUE(ada->Connect());
    ada->SendJoin();
    // Takes ada's own join off her stream, so that the next JoinPlayer she waits for is bob's and
    // the party starts with both seated.
    ASSERT_TRUE(ada->NextOf("JoinPlayer"));
    ASSERT_EQ(bob->Join("AUDIT1").status, 200);
    ASSERT_TRUE(bob->Connect());
    bob->SendJoin();
    ASSERT_TRUE(ada->NextOf("JoinPlayer"));
    ada->Send({"StartParty", {"ada"}});
    auto commit = ada->NextOf("DeckCommit");
    ASSERT_TRUE(commit);
    ASSERT_TRUE(ada->NextOf("DeckReveal", std::chrono::seconds(10)));

    PGconn* connection = PQconnectdb(config.db.c_str());
    ASSERT_EQ(PQstatus(connection), CONNECTION_OK) << PQerrorMessage(connection);
    std::string row;
    // The row may land after the reveal has reached ada, so it is polled for, up to 200 times 10
    // ms, or 2 seconds.
    for (int wait = 0; wait < 200 && row.empty(); ++wait) {
        PGresult* result = PQexec(connection,
                                  "SELECT room_id, end_reason, node_id, epoch, commitment, "
                                  "jsonb_array_length(record->'draws') FROM room_audit");
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
            for (int column = 0; column < 6; ++column)
                row += std::string(column ? " " : "") + PQgetvalue(result, 0, column);
        PQclear(result);
        if (row.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    PQfinish(connection);
    // The commitment stored must be the very one ada was sent before the first card, and the
    // record must hold all 52 draws.
    EXPECT_EQ(row, "AUDIT1 all_cards_drawn single 1 " + *commit->Text(0) + " 52");
    // file_size throws when the file is missing, so this also needs the log to exist, though
    // empty.
    EXPECT_EQ(std::filesystem::file_size(config.auditLog), 0u) << "the rows go to the database instead";
}

}  // namespace
}  // namespace Morvane::server::testing
