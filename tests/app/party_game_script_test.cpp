// A party game through the real programs: a velmora-server process on a loopback port and two
// `velmora --headless --script -` processes, each with its own data folder, play one game from the
// waiting room to its results and home again, as two friends would: in plain HTTP, and over TLS with a
// certificate from the operator's own CA (made by the test), which the apps trust through the
// serverCaFile setting. An app that doesn't trust it refuses the server and says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/child_process.h"
#include "app/scripted_app.h"
#include "test_certificates.h"

namespace Morvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// velmora-server with these options on 127.0.0.1 and a port of its choosing, found in its "listening"
// log line; stopped with SIGTERM, as an operator stops it.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& args, const fs::path& dir)
        : process_(Command(args, dir), ChildProcess::kError) {
        std::string line;
        while (port_ == 0 && process_.error().Next(line, 10)) {
            json event = json::parse(line, nullptr, false);
            if (event.is_object() && event.value("event", "") == "listening") port_ = event.value("port", 0);
        }
    }
    ~ServerProcess() { process_.Stop(SIGTERM); }
    int port() const { return port_; }
    // `scheme` "https" for a server started with --tls-cert and --tls-key.
    std::string Url(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_);
    }

private:
    static std::vector<std::string> Command(const std::vector<std::string>& args, const fs::path& dir) {
        std::vector<std::string> all = {VELMORA_SERVER_BINARY,
                                        "--listen",
                                        "127.0.0.1",
                                        "--port",
                                        "0",
                                        "--db",
                                        (dir / "server.sqlite3").string(),
                                        "--audit-log",
                                        (dir / "audit.jsonl").string()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    ChildProcess process_;
    int port_ = 0;
};

class PartyGameScript : public ::testing::Test {
protected:
    PartyGameScript() : dir(fs::temp_directory_path() / ("velmora-party-game-" + std::to_string(getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~PartyGameScript() override { fs::remove_all(dir); }

    // A card every 50 ms after a first-card delay long enough for the game scene to load (1 s); `extra`
    // adds options.
    std::unique_ptr<ServerProcess> Server(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--draw-interval", "0.05", "--first-card-delay", "1.5",
                                      "--password-ops",  "1",    "--password-memory",  "8192"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ServerProcess>(args, dir);
    }

    // A new player's app, past the guest login, on the server at `url` with `settings` added.
    std::unique_ptr<ScriptedApp> App(const std::string& name, int seed, const std::string& url,
                                     std::vector<std::string> settings = {}) {
        std::vector<std::string> args{
            "--data-dir", (dir / name).string(), "--seed", std::to_string(seed), "--server", url, "--set",
            // no internet, as on a LAN: the party game checks its room server instead
            "internetProbeUrl=http://127.0.0.1:9/"};
        for (const auto& setting : settings) args.insert(args.end(), {"--set", setting});
        auto app = std::make_unique<ScriptedApp>(args, (dir / (name + ".err")).string());
        app->Ok("advance 1.1");
        app->Ok("press Login/LoginPanel/LoginAsGuest");
        app->Ok("advance 1.1");
        return app;
    }

    // Two players on the server at `url` play one game to its results and go home.
    void PlayAGame(const std::string& url, const std::vector<std::string>& settings = {}) {
        auto Player = [&](const std::string& name, int seed) {
            auto app = App(name, seed, url, settings);
            app->Ok("awaitlog 10 Signed in to the room server at " + url);
            app->Ok("await 10 !Advert");  // the home screen's interstitial, if one shows
            app->Ok("press Home/PlayArea/OpenCreateOrJoin");
            app->Ok("press Home/createOrJoin/Dialog/Choose/Play1");
            return app;
        };
        auto host = Player("host", 1);
        auto guest = Player("guest", 2);

        host->Ok("press Home/createOrJoin/Dialog/Party/CreateParty");
        host->Ok("await 10 Home/playerWaiting/Dialog/Players/WaitingMsg");
        const std::string code = host->Text("Home/playerWaiting/Dialog/RoomCodeBox/RoomCode").substr(10);
        guest->Ok("type Home/createOrJoin/Dialog/Party/RoomCode " + code);
        guest->Ok("press Home/createOrJoin/Dialog/Party/JoinParty");
        // Each app runs only while it is given a command: the guest waits until it is in the room.
        guest->Ok("await 10 Home/playerWaiting/Dialog/RoomCodeBox/RoomCode Room code " + code);
        host->Ok("await 10 Home/playerWaiting/Dialog/StartParty");
        host->Ok("press Home/playerWaiting/Dialog/StartParty");

        // The game: both load it, the server draws all 52 cards, both come to the results.
        for (ScriptedApp* app : {host.get(), guest.get()}) {
            app->Ok("await 10 GameScreen");
            EXPECT_EQ(app->Run("scene")["scene"], "Game");
        }
        for (ScriptedApp* app : {host.get(), guest.get()}) {
            app->Ok("await 20 GameScreen/WinGame");
            EXPECT_EQ(app->Run("dump GameScreen/MessageBox")["objects"][0].value("active", true), false)
                << "the room server answered the connection check";
            app->Ok("await 10 !Advert");  // the results' interstitial
            app->Ok("press GameScreen/WinGame/ResultDialog/Home");
            app->Ok("advance 1.5");
            EXPECT_EQ(app->Run("scene")["scene"], "Home");
            // Nobody claimed: each paid its stake and won nothing.
            EXPECT_EQ(app->Text("Home/Header/Coins/playerCoins"), "12000");
            EXPECT_EQ(app->Run("prefs")["prefs"].value("totalplayed", 0), 1);
        }
        EXPECT_EQ(host->Finish(10), 0);
        EXPECT_EQ(guest->Finish(10), 0);
    }

    const fs::path dir;
};

TEST_F(PartyGameScript, TwoScriptedAppsPlayAGameOnVelmoraServerToItsResults) {
    auto server = Server();
    ASSERT_GT(server->port(), 0) << "the server's listening line";
    PlayAGame(server->Url());
}

TEST_F(PartyGameScript, TwoScriptedAppsPlayAGameOverTlsTrustingTheOperatorsCa) {
    server::testing::TestCertificates certificates(dir / "pki");
    const auto [cert, key] = certificates.Server("server");
    auto server = Server({"--tls-cert", cert, "--tls-key", key});
    ASSERT_GT(server->port(), 0) << "the server's listening line";
    PlayAGame(server->Url("https"), {"serverCaFile=" + certificates.CaFile()});
}

TEST_F(PartyGameScript, AnAppThatDoesNotTrustTheServersCertificateSaysWhyAndSendsNothing) {
    server::testing::TestCertificates certificates(dir / "pki");
    const auto [cert, key] = certificates.Server("server");
    auto server = Server({"--tls-cert", cert, "--tls-key", key});
    ASSERT_GT(server->port(), 0) << "the server's listening line";
    auto app = App("stranger", 3, server->Url("https"));
    app->Ok(
        "awaitlog 10 ERROR_Authentication : The server's certificate is not trusted (unable to get local "
        "issuer certificate)");
    const std::string log = app->Run("log").dump();
    EXPECT_EQ(log.find("Signed in to the room server"), std::string::npos);
    EXPECT_EQ(log.find("UnknownUser"), std::string::npos) << "no registration was tried";
    EXPECT_EQ(app->Finish(10), 0);
}

}  // namespace
}  // namespace Morvane::testing
