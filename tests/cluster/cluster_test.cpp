// Three velmora-server nodes as an operator runs them: one PostgreSQL for the accounts, one redis-server
// for the room directory, nginx in front with the configuration docs/server.md gives, every part real and
// started by the test on loopback, stopped after it. Real `velmora --headless --script -` apps play a
// party through different nodes; raw clients check what the apps can't show (seats, forwarding, the
// internal port's secret, push across nodes, racing creates).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/scripted_app.h"
#include "postgres_instance.h"
#include "redis_instance.h"
#include "test_client.h"

namespace Morvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::testing::HttpAnswer;
using server::testing::HttpCall;
using server::testing::PostgresInstance;
using server::testing::RedisInstance;
using server::testing::TestClient;

// Given to each node through its environment. The internal port's test sends it as it is and with
// a character added, then searches the nodes' logs for it.
constexpr const char* kSecret = "cluster-test-node-secret-0123456789";
// The path of the waiting room's dialog. It ends in a slash, so object names are appended to it as
// they stand.
constexpr const char* kRoom = "Home/playerWaiting/Dialog/";

// One HTTP/1.1 POST with the headers given, on its own connection: status and body.
HttpAnswer PostWithHeaders(uint16_t port, const std::string& path, const std::string& headers,
                           const std::string& body) {
    // `headers` is pasted straight before Content-Type, so each header in it must end with its own
    // \r\n; an empty string adds none.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    HttpAnswer answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // "Connection: close" matters to the read loop below, which goes on until the server ends
        // the connection. On a connection kept open it would wait for more after the whole answer
        // had come.
        std::string request =
            "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
            body;
        (void)::write(fd, request.data(), request.size());
        std::string reply;
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) reply.append(chunk, size_t(n));
        // In "HTTP/1.1 200 OK" the status is the three characters from index 9, here "200".
        // Without a connection, or with a reply that starts differently, the answer keeps its
        // initial status.
        if (reply.starts_with("HTTP/1.1 ")) answer.status = std::stoi(reply.substr(9, 3));
        // The first blank line ends the headers, and the 4 steps over its "\r\n\r\n". The body is
        // taken as sent, with no decoding of a chunked one.
        if (size_t at = reply.find("\r\n\r\n"); at != std::string::npos) answer.body = reply.substr(at + 4);
    }
    ::close(fd);
    return answer;
}

// A file that can't be opened reads as empty text, which NginxConfig then turns into an empty
// configuration, since it finds no fence in it.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One node: velmora-server with the cluster's database, Redis and secret, its ports picked by itself and
// read from its "listening" line.
class Node {
public:
    // Starts the server and blocks until it has told its ports. The 10 s are for each line, not
    // for the whole start. When the output ends or falls silent first, the ports stay 0, which
    // SetUp checks.
    Node(const std::string& id, const std::string& db, const std::string& redis, const std::string& publicUrl,
         const fs::path& dir, const std::string& drawInterval)
        : id_(id),
          log_(dir / (id + ".log")),
          process_({VELMORA_SERVER_BINARY,
                    "--listen",
                    "127.0.0.1",
                    "--port",
                    "0",
                    "--db",
                    db,
                    "--redis",
                    redis,
                    "--node-id",
                    id,
                    "--internal-port",
                    "0",
                    "--public-url",
                    publicUrl,
                    "--audit-log",
                    "",
                    "--draw-interval",
                    drawInterval,
                    "--first-card-delay",
                    "1.5",
                    "--password-ops",
                    "1",
                    "--password-memory",
                    "8192",
                    "--push-app-id",
                    "velmora-test"},
                   ChildProcess::kError,
                   Redirects{.env = {std::string("VELMORA_NODE_SECRET=") + kSecret,
                                     "VELMORA_PUSH_TOKEN=push-token"}}) {
        std::string line;
        // Keeps the lines used up here while looking for the ports, as they can't be read from the
        // pipe again. The stream closes when the constructor ends, so Log finds them in the file
        // and adds what came later.
        std::ofstream log(log_);
        while (port_ == 0 && process_.error().Next(line, 10)) {
            log << line << '\n';
            // With exceptions off, a line that isn't JSON gives a discarded value, which is no
            // object: it is logged and passed over instead of ending the test.
            json event = json::parse(line, nullptr, false);
            if (event.is_object() && event.value("event", "") == "listening") {
                port_ = event.value("port", 0);
                internalPort_ = event.value("internalPort", 0);
            }
        }
    }
    ~Node() { Stop(); }

    uint16_t port() const { return uint16_t(port_); }
    uint16_t internalPort() const { return uint16_t(internalPort_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& id() const { return id_; }
    // The value of a metric line (its name with labels, as rendered); -1 when absent.
    double Metric(const std::string& name) const {
        HttpAnswer answer = HttpCall(port(), "GET", "/metrics", "");
        std::istringstream lines(answer.body);
        // The space after the name keeps a longer name, or the same name with labels, from
        // matching. For "velmora_connections" the line "velmora_connections 2" matches, and the
        // text from index 20, "2", is the value.
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(name + " ")) return std::stod(line.substr(name.size() + 1));
        return -1;
    }
    // Waits up to 10 s for the metric to reach `value`; its last value.
    double AwaitMetric(const std::string& name, double value) const {
        double seen = Metric(name);
        // 500 waits of 20 ms make the 10 s, with the time of the calls on top. The match is exact,
        // so a counter that has gone past `value` waits the full time, and the caller's check then
        // shows the number it reached.
        for (int i = 0; i < 500 && seen != value; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = Metric(name);
        }
        return seen;
    }
    // Everything the node wrote so far (read once it has stopped).
    std::string Log() {
        // The start's lines come from the file and the rest from the pipe, until it ends or is
        // silent for 0.2 s. The lines taken from the pipe are not written to the file, so a second
        // call doesn't give them again.
        std::string line, all = ReadFile(log_);
        while (process_.error().Next(line, 0.2)) all += line + "\n";
        return all;
    }
    // Ends the node at once, as a crash or a machine gone does.
    void Kill() { process_.Stop(SIGKILL); }
    // SIGSTOP or SIGCONT: the node falls silent, with its connections open, or wakes.
    void Signal(int signal) { ::kill(process_.pid(), signal); }
    // Does nothing once the process has ended, so a test, TearDown and the destructor can each
    // call it on the same node, also after Kill.
    void Stop() {
        if (process_.running()) {
            process_.Stop(SIGTERM);
            process_.Wait();
        }
    }

private:
    std::string id_;
    fs::path log_;
    ChildProcess process_;
    // 0 means not known yet: the constructor reads lines for as long as port_ is 0. Both ports
    // come from the same "listening" line.
    int port_ = 0, internalPort_ = 0;
};

// The front exactly as docs/server.md gives it, with this test's ports in place of its addresses.
std::string NginxConfig(const fs::path& dir, int port, const std::vector<std::unique_ptr<Node>>& nodes) {
    std::string doc = ReadFile(fs::path(VELMORA_SOURCE_DIR) / "docs" / "server.md");
    // The opening fence with its line end is 9 characters, so the block's text starts at begin +
    // 9, and the search for the closing fence starts there too.
    size_t begin = doc.find("```nginx\n"), end = doc.find("```\n", begin + 9);
    if (begin == std::string::npos || end == std::string::npos) return "";
    std::string text = doc.substr(begin + 9, end - begin - 9);
    for (size_t i = 0; i < nodes.size(); ++i)
        text = std::regex_replace(text, std::regex("10\\.0\\.0\\." + std::to_string(i + 1) + ":8080"),
                                  "127.0.0.1:" + std::to_string(nodes[i]->port()));
    text =
        std::regex_replace(text, std::regex("listen 80;"), "listen 127.0.0.1:" + std::to_string(port) + ";");
    const std::string temp = (dir / "nginx").string();
    // The documented block goes inside an http section, and nginx also demands an events section,
    // so both are put around it. The pid file, error log and the temporary paths set here point
    // into the test's directory, so nginx needs no rights to the system's folders for them.
    return "pid " + (dir / "nginx.pid").string() + ";\nerror_log " + (dir / "nginx-error.log").string() +
           ";\nevents {}\nhttp {\naccess_log off;\nclient_body_temp_path " + temp + ";\nproxy_temp_path " +
           temp + ";\n" + text + "}\n";
}

// Two apps playing a party through the front; the node holding the room.
struct PartyThroughTheFront {
    std::unique_ptr<ScriptedApp> host, ann;
    // Points into the fixture's `nodes`, which keeps the node, also after a Kill. It stays null
    // when no single node holds both connections, so tests check it before use.
    Node* owner = nullptr;
};

// Each test gets a whole cluster of its own: database, Redis, three nodes and the front, in a
// directory named by process and test. The apps and clients are locals of the test's body, so they
// are gone before TearDown stops the servers they talk to.
class ClusterTest : public ::testing::Test {
protected:
    // The order matters. PostgreSQL and Redis come first because the nodes are given their
    // addresses. The front's port is chosen before the nodes start, as they announce it as their
    // public address, while nginx starts after them because its configuration needs the ports they
    // picked. A skip or a failed assertion here keeps the test's body from running, but TearDown
    // still runs.
    void SetUp() override {
        for (const std::string& missing : {PostgresInstance::Missing(), RedisInstance::Missing()})
            if (!missing.empty()) GTEST_SKIP() << missing;
        if (::access(kNginx, X_OK) != 0) GTEST_SKIP() << kNginx << " is not installed (Debian's nginx-light)";
        dir = fs::temp_directory_path() / ("velmora-cluster-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(postgres.Start(error)) << error;
        ASSERT_TRUE(redis.Start(error)) << error;
        const std::string db = postgres.NewDatabase("cluster");
        frontPort = PostgresInstance::FreePort();
        // Every node's public address is the front, which routes room connections by the seat's node.
        for (const char* id : {"n1", "n2", "n3"}) {
            nodes.push_back(std::make_unique<Node>(id, db, redis.Url(), FrontUrl(), dir, DrawInterval()));
            ASSERT_NE(nodes.back()->port(), 0) << id << " did not start: " << nodes.back()->Log();
            ASSERT_NE(nodes.back()->internalPort(), 0) << id;
        }
        std::ofstream(dir / "nginx.conf") << NginxConfig(dir, frontPort, nodes);
        fs::create_directories(dir / "nginx");
        // "daemon off" keeps nginx in the foreground and "master_process off" makes it a single
        // process, so the child held here is nginx itself and the signal in TearDown ends all of
        // it.
        nginx = std::make_unique<ChildProcess>(
            std::vector<std::string>{kNginx, "-p", (dir / "nginx").string(), "-c",
                                     (dir / "nginx.conf").string(), "-g", "daemon off; master_process off;"},
            0, Redirects{.output = (dir / "nginx.out").string()});
        // Up to 100 tries, 20 ms apart, about 2 s besides the calls. The assertion after the loop
        // asks once more, and on failure prints what nginx wrote.
        for (int i = 0; i < 100 && HttpCall(uint16_t(frontPort), "GET", "/healthz", "").status != 200; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(HttpCall(uint16_t(frontPort), "GET", "/healthz", "").status, 200)
            << ReadFile(dir / "nginx.out") << ReadFile(dir / "nginx-error.log");
    }
    void TearDown() override {
        // There is no nginx when SetUp skipped or failed before starting it, and `dir` is still
        // empty when it skipped before naming it; hence the two checks. The front goes first, then
        // the nodes behind it.
        if (nginx) nginx->Stop(SIGTERM), nginx->Wait();
        for (auto& node : nodes) node->Stop();
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Seconds between cards: short, unless the test kills or stops the owner mid-game.
    static std::string DrawInterval() {
        // Chosen by the start of the test's name, so renaming a test can change its speed. The 52
        // cards take about 13 s at 0.25 s and 2.6 s at 0.05 s: the slower game is still running
        // when its owner is killed, or stopped for longer than its lease.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return name.starts_with("AnOwner") ? "0.25" : "0.05";
    }
    std::string FrontUrl() const { return "http://127.0.0.1:" + std::to_string(frontPort); }

    // Starts an app with its own data directory and brings it from the login, as a guest, to the
    // lobby with the first game chosen, ready to create or join a party. `url` decides whether it
    // talks to one node or to the front, and the awaited log line proves it signed in there.
    std::unique_ptr<ScriptedApp> Player(const std::string& name, int seed, const std::string& url) {
        auto app = std::make_unique<ScriptedApp>(
            std::vector<std::string>{"--data-dir", (dir / name).string(), "--seed", std::to_string(seed),
                                     "--server", url, "--set", "internetProbeUrl=http://127.0.0.1:9/"},
            (dir / (name + ".err")).string());
        app->Ok("advance 1.1");
        app->Ok("press Login/LoginPanel/LoginAsGuest");
        app->Ok("advance 1.1");
        app->Ok("awaitlog 10 Signed in to the room server at " + url);
        app->Ok("await 10 !Advert");
        app->Ok("press Home/PlayArea/OpenCreateOrJoin");
        app->Ok("press Home/createOrJoin/Dialog/Choose/Play1");
        return app;
    }

    // A party of two apps through the front, started and three seconds into its game.
    PartyThroughTheFront StartPartyThroughTheFront() {
        PartyThroughTheFront party{Player("host", 1, FrontUrl()), Player("ann", 2, FrontUrl())};
        party.host->Ok("press Home/createOrJoin/Dialog/Party/CreateParty");
        party.host->Ok(std::string("await 10 ") + kRoom + "Players/WaitingMsg");
        // "Room code " is 10 characters, so "Room code AB12" gives "AB12". The friend's label is
        // later compared with the same words put back before the code.
        const std::string code = party.host->Text(std::string(kRoom) + "RoomCodeBox/RoomCode").substr(10);
        party.ann->Ok("type Home/createOrJoin/Dialog/Party/RoomCode " + code);
        party.ann->Ok("press Home/createOrJoin/Dialog/Party/JoinParty");
        party.ann->Ok(std::string("await 10 ") + kRoom + "RoomCodeBox/RoomCode Room code " + code);
        party.host->Ok(std::string("await 10 ") + kRoom + "StartParty");
        party.host->Ok(std::string("press ") + kRoom + "StartParty");
        // Both apps must show the game before either moves on, so the three seconds below are
        // spent in the game on both.
        for (ScriptedApp* app : {party.host.get(), party.ann.get()}) app->Ok("await 10 GameScreen");
        for (ScriptedApp* app : {party.host.get(), party.ann.get()}) app->Ok("advance 3");
        // Room connections are held by the room's node only, so the owner is the node that counts
        // both players.
        for (auto& node : nodes)
            if (node->Metric("velmora_connections") == 2) party.owner = node.get();
        return party;
    }
    // The owner is left out because a killed or stopped node can't answer for its metrics.
    double TakeOversBesides(const Node* node) const {
        double count = 0;
        for (const auto& other : nodes)
            if (other.get() != node) count += other->Metric("velmora_take_overs_total");
        return count;
    }
    // Every card once, in the order committed to at the start, and the results on both.
    static void PlayToTheEnd(PartyThroughTheFront& party) {
        // The 60 s cover the slower 13 s game and a pause while it moves to another node. Both
        // apps must reach the results before either is ended, so neither leaves while the other
        // still plays. Afterwards the party is used up.
        for (ScriptedApp* app : {party.host.get(), party.ann.get()}) {
            app->Ok("awaitlog 60 Draw check: fair (52 cards match the room's commitment)");
            app->Ok("await 20 GameScreen/WinGame");
        }
        for (ScriptedApp* app : {party.host.get(), party.ann.get()}) EXPECT_EQ(app->Finish(10), 0);
    }

    static constexpr const char* kNginx = "/usr/sbin/nginx";
    fs::path dir;
    PostgresInstance postgres;
    RedisInstance redis;
    int frontPort = 0;
    // Declared after the database and Redis, so destroyed before them: no node outlives the
    // servers it depends on.
    std::vector<std::unique_ptr<Node>> nodes;
    std::unique_ptr<ChildProcess> nginx;
};

TEST_F(ClusterTest, ARoomMadeOnOneNodeIsJoinedThroughTheOthersAndPlayedToTheEnd) {
    // The creator on node 1, a friend through the front, another through node 3.
    auto host = Player("host", 1, nodes[0]->Url());
    auto ann = Player("ann", 2, FrontUrl());
    auto bo = Player("bo", 3, nodes[2]->Url());
    host->Ok("press Home/createOrJoin/Dialog/Party/CreateParty");
    host->Ok(std::string("await 10 ") + kRoom + "Players/WaitingMsg");
    const std::string code = host->Text(std::string(kRoom) + "RoomCodeBox/RoomCode").substr(10);
    for (ScriptedApp* app : {ann.get(), bo.get()}) {
        app->Ok("type Home/createOrJoin/Dialog/Party/RoomCode " + code);
        app->Ok("press Home/createOrJoin/Dialog/Party/JoinParty");
        app->Ok(std::string("await 10 ") + kRoom + "RoomCodeBox/RoomCode Room code " + code);
    }
    // Node 3 took bo's call and forwarded it; every room connection is on the owner.
    EXPECT_GE(nodes[2]->Metric("velmora_forwarded_calls_total{outcome=\"relayed\"}"), 1);
    // Waits, since the apps open their connections after their calls are answered. With all three
    // counted here, the zeros on the other nodes can be read at once.
    EXPECT_EQ(nodes[0]->AwaitMetric("velmora_connections", 3), 3);
    EXPECT_EQ(nodes[1]->Metric("velmora_connections"), 0);
    EXPECT_EQ(nodes[2]->Metric("velmora_connections"), 0);

    host->Ok(std::string("await 10 ") + kRoom + "StartParty");
    host->Ok(std::string("press ") + kRoom + "StartParty");
    for (ScriptedApp* app : {host.get(), ann.get(), bo.get()}) app->Ok("await 10 GameScreen");
    for (ScriptedApp* app : {host.get(), ann.get(), bo.get()}) {
        app->Ok("awaitlog 40 Draw check: fair (52 cards match the room's commitment)");
        app->Ok("await 20 GameScreen/WinGame");
        app->Ok("await 10 !Advert");
        app->Ok("press GameScreen/WinGame/ResultDialog/Home");
        app->Ok("advance 1.5");
        EXPECT_EQ(app->Run("scene")["scene"], "Home");
        // The data directory was new, so 1 means this game was counted, and counted once.
        EXPECT_EQ(app->Run("prefs")["prefs"].value("totalplayed", 0), 1);
    }
    for (ScriptedApp* app : {host.get(), ann.get(), bo.get()}) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(ClusterTest, AnOwnerKilledMidGameItsGameGoesOnOnAnotherNodeAndEveryAppFindsItThere) {
    PartyThroughTheFront party = StartPartyThroughTheFront();
    ASSERT_NE(party.owner, nullptr) << "the room's connections are on one node";
    const auto killed = std::chrono::steady_clock::now();
    party.owner->Kill();
    for (ScriptedApp* app : {party.host.get(), party.ann.get()})
        app->Ok("awaitlog 30 Room connection restored");
    // Printed for people and not checked. The loop above has waited for both apps, so the time is
    // that of the slower one.
    std::printf("[ pause    ] from the kill to both apps back in the game: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count());
    EXPECT_EQ(TakeOversBesides(party.owner), 1) << "one node carried the game on";
    PlayToTheEnd(party);
}

TEST_F(ClusterTest, AnOwnerStoppedPastItsLeaseIsFencedWhenItWakesAndTheGameHasOneOwner) {
    PartyThroughTheFront party = StartPartyThroughTheFront();
    ASSERT_NE(party.owner, nullptr) << "the room's connections are on one node";
    party.owner->Signal(SIGSTOP);
    // Past the 3 s lease and a sweep: another node carries the game on meanwhile.
    double takeOvers = 0;
    // At most 100 waits of 100 ms, 10 s in all, ending as soon as a take-over shows.
    for (int i = 0; i < 100 && takeOvers < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        takeOvers = TakeOversBesides(party.owner);
    }
    // An EXPECT, so the test goes on to SIGCONT even when it fails. A stopped process acts on
    // SIGTERM only once it is continued, so TearDown relies on the node being woken.
    EXPECT_EQ(takeOvers, 1);
    party.owner->Signal(SIGCONT);
    // Woken, its next write is refused: it closes the room here, and the apps find it on the new owner.
    for (ScriptedApp* app : {party.host.get(), party.ann.get()})
        app->Ok("awaitlog 30 Room connection restored");
    // Polled, because the woken node learns that it lost the room only from a refused write. The
    // apps' restored connections don't tell that this has happened yet.
    EXPECT_EQ(party.owner->AwaitMetric("velmora_rooms_fenced_total", 1), 1);
    EXPECT_EQ(party.owner->AwaitMetric("velmora_rooms{state=\"playing\"}", 0), 0) << "no twin room";
    PlayToTheEnd(party);
}

TEST_F(ClusterTest, AJoinThroughAnyNodeSeatsOnTheOwnerAndTheFrontRoutesItsConnection) {
    TestClient owner(nodes[0]->port(), "owner");
    ASSERT_EQ(owner.SignIn().status, 200);
    HttpAnswer made = owner.CreateOrJoin("room-a");
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_TRUE(made.Json().value("seat", "").starts_with("n1.")) << made.body;
    ASSERT_TRUE(owner.Connect());
    owner.SendJoin();
    // Takes the owner's own join off the queue, so that the next JoinPlayer in the loop below is
    // the guest's.
    ASSERT_TRUE(owner.NextOf("JoinPlayer").has_value());

    const std::string join = R"({"roomId":"room-a"})";
    for (size_t via : {1u, 2u}) {
        // Signed in through the front; the join through node 2 or 3 seats it on node 1, with the address
        // of its connection; and the seat works through the front, which routes it by the node in it.
        TestClient guest(uint16_t(frontPort), "guest" + std::to_string(via));
        ASSERT_EQ(guest.SignIn().status, 200);
        HttpAnswer seat = HttpCall(nodes[via]->port(), "POST", "/rooms/join", join, guest.Token());
        ASSERT_EQ(seat.status, 200) << seat.body;
        const std::string seatName = seat.Json().value("seat", "");
        EXPECT_TRUE(seatName.starts_with("n1.")) << seat.body;
        EXPECT_EQ(seat.Json().value("connectUrl", ""),
                  "ws://127.0.0.1:" + std::to_string(frontPort) + "/rooms/connect?seat=" + seatName);
        EXPECT_FALSE(server::testing::RawConnection(nodes[via]->port(), seatName).Open())
            << "a seat is good on its owner only";
        // The call above went past the client object, so the guest joins again by itself, through
        // the front, before it connects.
        ASSERT_EQ(guest.Join("room-a").status, 200);
        ASSERT_TRUE(guest.Connect());
        guest.SendJoin();
        // The owner is connected to node 1, so hearing the guest's name there shows that the front
        // brought the guest's connection to that node.
        auto joined = owner.NextOf("JoinPlayer");
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(std::get<std::string>(joined->args.at(0)), guest.Name());
    }
    // A room nobody has is not found, on any node.
    for (auto& node : nodes)
        EXPECT_EQ(
            HttpCall(node->port(), "POST", "/rooms/join", R"({"roomId":"room-none"})", owner.Token()).status,
            404);
}

TEST_F(ClusterTest, RacingCreatesOfOneCodeThroughThreeNodesMakeOneRoom) {
    std::vector<std::unique_ptr<TestClient>> players;
    for (size_t i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<TestClient>(nodes[i]->port(), "racer" + std::to_string(i)));
        ASSERT_EQ(players.back()->SignIn().status, 200);
    }
    // Each round has a fresh code, so a room left by the round before can't answer for it. The
    // sign-ins are done already, leaving only the creates to race.
    for (int round = 0; round < 5; ++round) {
        const std::string code = "race-" + std::to_string(round);
        // std::launch::async gives each call a thread of its own, so the three overlap. `player`
        // is captured by reference to an element of `players`, which outlives the futures.
        std::vector<std::future<HttpAnswer>> calls;
        for (auto& player : players)
            calls.push_back(
                std::async(std::launch::async, [&player, code] { return player->CreateOrJoin(code); }));
        std::set<std::string> owners;
        std::set<int> counts;
        for (auto& call : calls) {
            HttpAnswer answer = call.get();
            ASSERT_EQ(answer.status, 200) << answer.body;
            // The first three characters of a seat such as "n1.…" are its node's id and the dot,
            // so one room gives a single entry.
            owners.insert(answer.Json().value("seat", "").substr(0, 3));
            // Each answer counts the players at its own seating, in whatever order the calls got
            // through. One room gives 1, 2 and 3; with a second room a 1 would come twice and the
            // set would fall short.
            counts.insert(answer.Json().value("currentPlayers", 0));
        }
        EXPECT_EQ(owners.size(), 1u) << code << ": one owner";
        EXPECT_EQ(counts, (std::set<int>{1, 2, 3})) << code << ": one room, three seats";
    }
}

TEST_F(ClusterTest, TheInternalPortTakesOnlyCallsCarryingTheNodesSecretWhichIsNeverLogged) {
    TestClient player(nodes[0]->port(), "player");
    ASSERT_EQ(player.SignIn().status, 200);
    const std::string body = R"({"roomId":"room-i","roomType":"Brisquel"})";
    // The player's token is good in every case below, so the outcome turns on the secret and the
    // path alone.
    const std::string bearer = "Authorization: Bearer " + player.Token() + "\r\n";
    const uint16_t internal = nodes[0]->internalPort();
    struct Case {
        const char* what;
        std::string headers, path;
        int status;
    };
    // The wrong secret is the right one with an "x" added, so comparing only the beginning would
    // let it through. A 403 is a refusal for the secret; the 404 shows that the secret opens the
    // room calls and not the push call.
    for (const Case& c : std::vector<Case>{
             {"no secret", bearer, "/rooms/create-or-join", 403},
             {"a wrong secret", bearer + "Velmora-Node-Secret: " + std::string(kSecret) + "x\r\n",
              "/rooms/create-or-join", 403},
             {"the secret, not a room call", bearer + "Velmora-Node-Secret: " + kSecret + "\r\n",
              "/push/send", 404},
             {"the secret", bearer + "Velmora-Node-Secret: " + kSecret + "\r\n", "/rooms/create-or-join",
              200},
         }) {
        HttpAnswer answer = PostWithHeaders(internal, c.path, c.headers, body);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    }
    // All nodes are stopped first, so that each log is read to its end. The wrong secret contains
    // the right one, so a node that logged either would be caught.
    for (auto& node : nodes) node->Stop();
    for (auto& node : nodes) EXPECT_EQ(node->Log().find(kSecret), std::string::npos) << node->id();
}

TEST_F(ClusterTest, APushSentThroughOneNodeReachesADeviceOnAnother) {
    // Each node subscribes to the push channel as it starts: all three, before the send.
    const std::string subscribers =
        "redis-cli -p " + redis.Url().substr(redis.Url().rfind(':') + 1) + " PUBSUB NUMSUB velmora:push";
    std::string heard;
    // When its output is no terminal, redis-cli prints the channel and its count on separate
    // lines, "velmora:push" and then "3", hence the search for a line starting with 3. The 250
    // tries wait 5 s in all, besides the time the command takes.
    for (int i = 0; i < 250 && heard.find("\n3") == std::string::npos; ++i) {
        heard.clear();
        if (FILE* pipe = ::popen(subscribers.c_str(), "r")) {
            char chunk[256];
            while (size_t n = ::fread(chunk, 1, sizeof chunk, pipe)) heard.append(chunk, n);
            ::pclose(pipe);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(heard.find("\n3"), std::string::npos) << heard;

    TestClient device(nodes[1]->port(), "device1");
    ASSERT_EQ(device.SignIn().status, 200);
    ASSERT_TRUE(device.ConnectTo("/push/connect?app=velmora-test&device=device1"));
    // The connection must be counted on node 2 before the send, or the push could go out while
    // nobody listens.
    ASSERT_EQ(nodes[1]->AwaitMetric("velmora_push_connections", 1), 1);
    // The operator sends through node 3; the device listens on node 2.
    HttpAnswer answer = server::testing::HttpCallWithAuthorization(
        nodes[2]->port(), "POST", "/push/send",
        R"({"title":"Hello","message":"Come and play","device":"device1"})", "Bearer push-token");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.Json().value("delivered", -1), 0) << "none on node 3 itself";
    EXPECT_EQ(answer.Json().value("nodes", -1), 2);
    auto text = device.NextText();
    ASSERT_TRUE(text.has_value());
    json notification = json::parse(*text, nullptr, false);
    EXPECT_EQ(notification.value("type", ""), "Notification");
    EXPECT_EQ(notification.value("title", ""), "Hello");
    EXPECT_EQ(notification.value("message", ""), "Come and play");
    // The id the operator was given is the one the device receives, so this is that very push and
    // no other.
    EXPECT_EQ(notification.value("id", ""), answer.Json().value("id", ""));
    EXPECT_EQ(nodes[1]->Metric("velmora_push_relayed_total"), 1);
}

// Two members of a room on node 1, one joined through node 2 and connected through the front, the game
// started; the cards each saw so far.
struct RunningGame {
    std::unique_ptr<TestClient> owner, guest;
};

// Returns once both members have heard GameStart, so a caller that then stops a server does it
// with the game running. The checks are EXPECTs because gtest's ASSERTs can't be used in a
// function that returns a value.
RunningGame StartGame(const std::vector<std::unique_ptr<Node>>& nodes, int frontPort,
                      const std::string& code) {
    RunningGame game{std::make_unique<TestClient>(nodes[0]->port(), "owner-" + code),
                     std::make_unique<TestClient>(uint16_t(frontPort), "guest-" + code)};
    EXPECT_EQ(game.owner->SignIn().status, 200);
    EXPECT_EQ(game.owner->CreateOrJoin(code).status, 200);
    EXPECT_TRUE(game.owner->Connect());
    game.owner->SendJoin();
    EXPECT_EQ(game.guest->SignIn().status, 200);
    EXPECT_EQ(game.guest->Join(code).status, 200);
    EXPECT_TRUE(game.guest->Connect());
    game.guest->SendJoin();
    // Two joins, the owner's own and the guest's: only after both is everyone in the room and the
    // party started.
    EXPECT_TRUE(game.owner->NextOf("JoinPlayer").has_value());
    EXPECT_TRUE(game.owner->NextOf("JoinPlayer").has_value());
    game.owner->Send({"StartParty", {game.owner->Name()}});
    EXPECT_TRUE(game.owner->NextOf("GameStart").has_value());
    EXPECT_TRUE(game.guest->NextOf("GameStart").has_value());
    return game;
}

// Every card of the game, each once.
void ExpectEveryCard(TestClient& member) {
    // 52 cards read and 52 different ones in the set mean that none was missing or repeated; one
    // repeat would leave 51. The order isn't checked. An ASSERT here leaves only this function,
    // and the calling test goes on.
    std::set<std::string> cards;
    for (int i = 0; i < 52; ++i) {
        auto card = member.NextOf("Card");
        ASSERT_TRUE(card.has_value()) << member.Name() << " after " << cards.size() << " cards";
        cards.insert(std::get<std::string>(card->args.at(0)));
    }
    EXPECT_EQ(cards.size(), 52u) << member.Name();
}

TEST_F(ClusterTest, PostgresStoppedMidGameTheGamePlaysOnSignInIsBusyAndComesBackWithTheDatabase) {
    RunningGame game = StartGame(nodes, frontPort, "pg-room");
    postgres.Stop();
    // On node 3, which has no part in the game, so the failed sign-in shows in that node's
    // metrics, read below.
    TestClient late(nodes[2]->port(), "late");
    HttpAnswer busy = late.SignIn();
    EXPECT_EQ(busy.status, 503) << busy.body;
    EXPECT_EQ(busy.Json().value("error", ""), "The server is busy, please try again in a moment");
    ExpectEveryCard(*game.owner);
    ExpectEveryCard(*game.guest);
    EXPECT_GE(nodes[2]->Metric("velmora_postgresql_round_trip_seconds_count"), 1);
    EXPECT_GE(nodes[2]->Metric("velmora_postgresql_errors_total"), 1);

    ASSERT_TRUE(postgres.Resume());
    // The same client on the same node: the node has to find the database again without being
    // restarted.
    HttpAnswer back = late.SignIn();
    EXPECT_EQ(back.status, 200) << back.body;
}

TEST_F(ClusterTest, RedisStoppedRoomsPlayOnCrossNodeCallsAreBusyAndNodesComeBackWithIt) {
    RunningGame game = StartGame(nodes, frontPort, "redis-room");
    redis.Stop();
    // The owner still seats on its own room; another node can't learn where it is.
    TestClient friendly(nodes[1]->port(), "friendly");
    // Signing in works without Redis, as the accounts are in PostgreSQL. Only the join of a room
    // on another node needs the directory.
    ASSERT_EQ(friendly.SignIn().status, 200);
    HttpAnswer busy = friendly.Join("redis-room");
    EXPECT_EQ(busy.status, 503) << busy.body;
    EXPECT_EQ(busy.Json().value("error", ""), "The server is busy, please try again in a moment");
    EXPECT_GE(nodes[1]->Metric("velmora_redis_errors_total"), 1);
    ExpectEveryCard(*game.owner);
    ExpectEveryCard(*game.guest);

    // Back empty: within a lease every node's record is written again, so a room made on node 2 is
    // reached through node 3.
    ASSERT_TRUE(redis.Resume());
    TestClient maker(nodes[1]->port(), "maker");
    ASSERT_EQ(maker.SignIn().status, 200);
    HttpAnswer made;
    // Retried for up to 100 waits of 50 ms, 5 s in all, which is longer than the 3 s lease in
    // which the nodes' records return.
    for (int i = 0; i < 100 && made.status != 200; ++i) {
        made = maker.CreateOrJoin("after-redis");
        if (made.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(made.status, 200) << made.body;
    TestClient joiner(nodes[2]->port(), "joiner");
    ASSERT_EQ(joiner.SignIn().status, 200);
    HttpAnswer joined;
    for (int i = 0; i < 100 && joined.status != 200; ++i) {
        joined =
            HttpCall(nodes[2]->port(), "POST", "/rooms/join", R"({"roomId":"after-redis"})", joiner.Token());
        if (joined.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(joined.status, 200) << joined.body;
    // The seat is on node 2, where the room was made: node 3 found it through the directory and
    // passed the join on.
    EXPECT_TRUE(joined.Json().value("seat", "").starts_with("n2.")) << joined.body;
}

}  // namespace
}  // namespace Morvane::testing
