// The bare backend client against the real room server on a loopback port: room connections handed
// back and forth between the main thread and the client's own, and play over TLS with the operator's
// own certificate authority, or a certificate it must refuse.
#include "rooms/backend_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "platform/core/main_thread_queue.h"
#include "test_certificates.h"

namespace Morvane::testing {
namespace {

class BackendClientTest : public ::testing::Test {
protected:
    BackendClientTest() : certificates(server.dir / "pki") {}

    void StartServer() {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
    }
    // The server speaking TLS with a certificate from the test's CA for `names`.
    void StartTlsServer(const std::string& names = "IP:127.0.0.1,DNS:localhost") {
        std::tie(server.config.tlsCert, server.config.tlsKey) = certificates.Server("server", names);
        StartServer();
    }
    std::string TlsUrl() const { return "https://127.0.0.1:" + std::to_string(server.port()); }

    // Drains the main thread queue until `done`, for at most 5 s of real time.
    template <typename F>
    bool Until(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            mainThread.WaitForWork(0.01);
            mainThread.Drain();
        }
        return true;
    }

    // Signs `client` in as a new device; the error, if any.
    std::optional<BackendError> Register(BackendClient& client, const std::string& device) {
        std::optional<BackendError> error;
        bool done = false;
        client.SignIn("velmora", "public",
                      {{"register", "true"}, {"username", device}, {"password", "Vlm0ra24"}},
                      [&](std::optional<BackendError> e) {
                          error = e;
                          done = true;
                      });
        EXPECT_TRUE(Until([&] { return done; })) << "sign-in of " << device;
        return error;
    }

    struct Joined {
        std::shared_ptr<RoomConnection> room;
        std::optional<BackendError> error;
        std::vector<RoomMessage> heard;
    };
    std::unique_ptr<Joined> CreateRoom(BackendClient& client, const std::string& code) {
        auto joined = std::make_unique<Joined>();
        bool done = false;
        client.CreateOrJoinRoom(
            code, "Brisquel", true, {{"maxPlayers", "45"}, {"currentPlayers", "0"}}, {{"DeviceId", code}},
            [&](auto room, auto error) {
                joined->room = room;
                joined->error = error;
                done = true;
                if (room)
                    room->OnMessage([j = joined.get()](const RoomMessage& m) { j->heard.push_back(m); });
            });
        EXPECT_TRUE(Until([&] { return done; })) << "room " << code;
        return joined;
    }

    engine::MainThreadQueue mainThread;
    server::testing::LoopbackServer server{
        "backend-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    server::testing::TestCertificates certificates;
};

// The app drops its room connection on the main thread, while the client's thread still reads, pings
// and closes it: the connection's end (its stream leaving the client's stream set, its timer) belongs
// to the client's thread. ThreadSanitizer (the CI's stage) reports any access from both.
TEST_F(BackendClientTest, RoomConnectionsDroppedOnTheMainThreadEndOnTheClientsThread) {
    StartServer();
    std::vector<std::unique_ptr<Joined>> rooms;  // what their handlers write to, kept to the end
    BackendClient client(server.Url(), mainThread);
    ASSERT_FALSE(Register(client, "dropper"));
    for (int round = 0; round < 6; ++round) {
        auto& joined = rooms.emplace_back(CreateRoom(client, "Drop" + std::to_string(round)));
        ASSERT_TRUE(joined->room) << (joined->error ? joined->error->fullText : "");
        joined->room->Send({"JoinPlayer", {"dropper", "Dropper", "1"}});
        EXPECT_TRUE(Until([&] { return !joined->heard.empty(); })) << "the room echoes the newcomer";
        // Every other round the app disconnects first, as a leaving player does; else it just lets go.
        if (round % 2 == 0) joined->room->Disconnect();
        joined->room.reset();
        mainThread.Drain();
    }
    // A last one still open when the client itself goes.
    auto& last = rooms.emplace_back(CreateRoom(client, "DropLast"));
    ASSERT_TRUE(last->room);
}

TEST_F(BackendClientTest, PlaysOverTlsWithTheOperatorsOwnCertificateAuthority) {
    StartTlsServer();
    BackendOptions options;
    options.caFile = certificates.CaFile();
    BackendClient host(TlsUrl(), mainThread, options), guest(TlsUrl(), mainThread, options);
    ASSERT_EQ(Register(host, "tls-host"), std::nullopt);
    ASSERT_EQ(Register(guest, "tls-guest"), std::nullopt);
    auto hosted = CreateRoom(host, "Tls123");
    ASSERT_TRUE(hosted->room) << (hosted->error ? hosted->error->fullText : "");
    hosted->room->Send({"JoinPlayer", {"tls-host", "Host", "1"}});

    Joined joined;
    bool done = false;
    guest.JoinRoom("Tls123", {{"DeviceId", "tls-guest"}}, [&](auto room, auto error) {
        joined.room = room;
        joined.error = error;
        done = true;
        if (room) room->OnMessage([&joined](const RoomMessage& m) { joined.heard.push_back(m); });
    });
    ASSERT_TRUE(Until([&] { return done; }));
    ASSERT_TRUE(joined.room) << (joined.error ? joined.error->fullText : "");
    joined.room->Send({"JoinPlayer", {"tls-guest", "Guest", "2"}});
    // Each hears the other's JoinPlayer through the encrypted connections.
    auto heardFrom = [](const std::vector<RoomMessage>& heard, const std::string& id) {
        for (const auto& m : heard)
            if (m.type == "JoinPlayer" && !m.args.empty() && std::get<std::string>(m.args[0]) == id)
                return true;
        return false;
    };
    EXPECT_TRUE(Until([&] { return heardFrom(hosted->heard, "tls-guest"); }));
    EXPECT_TRUE(Until([&] { return heardFrom(joined.heard, "tls-host"); }));
    joined.room->Disconnect();
    hosted->room->Disconnect();
}

struct RefusalCase {
    const char* name;
    const char* names;  // the server certificate's
    bool trustTheCa;
    const char* caFile;  // overrides the CA's own file when set
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class TlsRefusalTest : public BackendClientTest, public ::testing::WithParamInterface<RefusalCase> {};

// A certificate that can't be trusted never gets the password: the sign-in fails with a message that
// says what is wrong with it, not "Cannot reach the server".
TEST_P(TlsRefusalTest, ABadCertificateIsRefusedWithAClearMessage) {
    const RefusalCase& c = GetParam();
    StartTlsServer(c.names);
    BackendOptions options;
    if (c.trustTheCa) options.caFile = certificates.CaFile();
    if (c.caFile) options.caFile = (server.dir / c.caFile).string();
    BackendClient client(TlsUrl(), mainThread, options);
    auto error = Register(client, "refused");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message.rfind(c.message, 0), 0u) << error->message;
    EXPECT_NE(error->fullText.find("POST /auth"), std::string::npos) << error->fullText;
    EXPECT_FALSE(client.SignedIn());
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, TlsRefusalTest,
    ::testing::Values(
        RefusalCase{"FromAnUnknownAuthority", "IP:127.0.0.1", false, nullptr,
                    "The server's certificate is not trusted (unable to get local issuer certificate)"},
        RefusalCase{"ForAnotherServer", "DNS:rooms.example.org", true, nullptr,
                    "The server's certificate is not trusted (IP address mismatch)"},
        RefusalCase{"WithAnUnreadableAuthorityFile", "IP:127.0.0.1", false, "missing-ca.pem",
                    "serverCaFile "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Morvane::testing
