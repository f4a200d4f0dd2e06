// Several room servers ("nodes") sharing one real redis-server the test starts, on loopback: racing creates
// make one room, a node that dies or falls silent mid-game has its game carried on by another with no card
// twice or missing, the old owner's writes are refused, Redis restarted empty is filled again by the
// owners, and a node told to drain lets its game end, or hands it over past its drain timeout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "redis_directory.h"
#include "redis_instance.h"
#include "room.h"
#include "server_fixture.h"

namespace Morvane::server::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Plays two-player games on servers that share one Redis and breaks a node, or Redis itself, in
// the middle. The evidence is the stream a client read: a test collects it up to the fault, signs
// the player in at another node with the count it holds, appends the rest and gives the whole to
// Unfair. The fixture's own directory connection reads owners, epochs and stored games straight
// from Redis. Nodes inside the test process use this 600 ms lease, so takeovers come quickly;
// nodes run as separate processes get one second.
constexpr auto kLease = 600ms;

// The game's kept stream as one client saw it: everything but joins, the creator's role and chat.
bool Kept(const RoomMessage& message) {
    // The number of messages passing here is sent as `have` when a player resumes, so this must
    // agree with what the server numbers. Counting a chat line, say, would make the new node skip
    // a card.
    return message.type != "JoinPlayer" && message.type != "RoomCreator" && message.type != "Chat";
}

// Reads kept messages until `until` comes, the connection ends, or nothing comes for `quiet`.
std::vector<RoomMessage> ReadKept(TestClient& client, const std::string& until = "DeckReveal",
                                  std::chrono::milliseconds quiet = 5s) {
    std::vector<RoomMessage> kept;
    // The wait starts afresh with each message, dropped ones included, so `quiet` bounds a silence
    // and not the whole reading.
    while (auto message = client.Next(quiet)) {
        if (!Kept(*message)) continue;
        kept.push_back(*message);
        // The awaited message is kept as the last one; a caller tells it from a timeout by looking
        // at the type at the back.
        if (message->type == until) break;
    }
    return kept;
}

// Reads kept messages until `cards` cards have come.
std::vector<RoomMessage> ReadCards(TestClient& client, size_t cards) {
    std::vector<RoomMessage> kept;
    for (size_t seen = 0; seen < cards;) {
        std::vector<RoomMessage> more = ReadKept(client, "Card");
        // An empty reading means the connection ended or stayed silent, so the result may hold
        // fewer cards than asked for. Other kept messages come along: the first card of a game
        // brings DeckCommit and GameStart with it, three messages in all.
        if (more.empty()) break;
        seen += more.back().type == "Card";
        kept.insert(kept.end(), more.begin(), more.end());
    }
    return kept;
}

void Append(std::vector<RoomMessage>& to, const std::vector<RoomMessage>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A whole game as one player saw it: the commitment, the start, all 52 cards once each in the order the
// reveal names, and the reveal that proves it. Returns what went wrong, empty when fair.
std::string Unfair(const std::vector<RoomMessage>& stream) {
    // The size is tested first because stream[1] is read next, and a commitment, a start and a
    // reveal already make three.
    if (stream.size() < 3 || stream.front().type != "DeckCommit" || stream[1].type != "GameStart")
        return "the stream does not begin with DeckCommit and GameStart";
    if (stream.back().type != "DeckReveal") return "the stream does not end with DeckReveal";
    std::vector<std::string> cards;
    for (const auto& message : stream)
        if (message.type == "Card") cards.push_back(*message.Text(0));
    std::string order = *stream.back().Text(0), salt = *stream.back().Text(1);
    std::vector<std::string> revealed;
    // Cuts the order at its commas, taking the end of the text as the last one. For "a,b" the
    // starts are 0 and 2, then 4 is past the size of 3 and the loop ends.
    for (size_t start = 0; start <= order.size();) {
        size_t comma = std::min(order.find(',', start), order.size());
        revealed.push_back(order.substr(start, comma - start));
        start = comma + 1;
    }
    // Recomputed from the revealed order and salt, this must match the first message, which shows
    // that the order was fixed before a card was drawn.
    if (DeckCommitment(revealed, salt) != *stream.front().Text(0)) return "the reveal breaks the commitment";
    // Compares the sequences position by position, so a repeated, missing or swapped card fails.
    // The two counts help to tell which: 53 drawn with 52 distinct means that one came twice.
    if (cards != revealed)
        return "cards " + std::to_string(cards.size()) + " drawn, not the revealed 52 in order (" +
               std::to_string(std::set<std::string>(cards.begin(), cards.end()).size()) + " distinct)";
    return "";
}

// A velmora-server process of the test's own, for the faults an in-process server can't have (kill -9,
// SIGSTOP); its log goes to a file, where its port is read. Killed at the end if still running.
class NodeProcess {
public:
    NodeProcess(const fs::path& dir, const std::string& name, const std::vector<std::string>& options)
        : log_(dir / (name + ".log")) {
        std::vector<std::string> args = {VELMORA_SERVER_BINARY,
                                         "--listen",
                                         "127.0.0.1",
                                         "--port",
                                         "0",
                                         "--db",
                                         (dir / "accounts.sqlite3").string(),
                                         "--audit-log",
                                         "",
                                         "--password-ops",
                                         "1",
                                         "--password-memory",
                                         "8192"};
        args.insert(args.end(), options.begin(), options.end());
        // The pointers lead into the strings of `args`, which must not change from here until the
        // process is spawned; posix_spawn wants a null pointer at the end.
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 is standard error, where the log is written. Truncating the file keeps a
        // port logged by an earlier process of the same name from being read as this one's.
        posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // After a failure pid_ holds nothing usable. Zero makes the wait below and the later
        // signals do nothing, and port() stays 0, which the tests check.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // Gives the process about 5 seconds, 500 passes of 10 ms. The file is read from its start
        // on each pass, so a line caught half written is parsed whole the next time.
        for (int wait = 0; pid_ > 0 && wait < 500 && port_ == 0; ++wait) {
            std::ifstream file(log_);
            for (std::string line; std::getline(file, line);) {
                // With exceptions turned off, a line that isn't JSON gives a discarded value,
                // which is no object and is passed over.
                Json event = Json::parse(line, nullptr, false);
                if (event.is_object() && event.value("event", "") == "listening")
                    port_ = event.value("port", 0);
            }
            if (port_ == 0) std::this_thread::sleep_for(10ms);
        }
    }
    ~NodeProcess() { Kill(); }
    uint16_t port() const { return uint16_t(port_); }
    void Signal(int signal) {
        // The check matters: kill with process id 0 would signal the test's own process group.
        if (pid_ > 0) ::kill(pid_, signal);
    }
    // True once it has ended (reaped).
    bool Exited() {
        // WNOHANG makes this a look and not a wait. Once the process is reaped its id may be given
        // to another, so it is forgotten here and no later signal can go astray.
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
        return pid_ == 0;
    }
    void Kill() {
        // Lets the destructor follow an explicit Kill or a process already reaped. SIGKILL also
        // ends a process held by SIGSTOP, so the blocking wait that follows does return.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    fs::path log_;
    pid_t pid_ = 0;
    // Zero until the log shows the "listening" event.
    int port_ = 0;
};

class ClusterRoomsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a redis-server to run, the tests are skipped and not failed; a skip in SetUp
        // keeps the test body from running.
        if (std::string missing = RedisInstance::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        std::string error;
        ASSERT_TRUE(redis.Start(error)) << error;
        directory = RedisDirectory::Connect(redis.Url(), "velmora:", error);
        ASSERT_TRUE(directory) << error;
    }

    // A node in this process; every node shares the accounts (one SQLite file) and the Redis.
    LoopbackServer& Node(const std::string& id) {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        auto node = std::make_unique<LoopbackServer>(test + "-" + id);
        // Accounts live in the first node's file, so a player registered at one node can sign in
        // at another.
        if (!nodes.empty()) node->config.db = nodes.front()->config.db;
        node->config.redis = redis.Url();
        node->config.nodeId = id;
        node->config.leaseTime = kLease;
        node->config.room.gracePeriod = 20s;
        // With 40 ms between cards and 100 ms before the first, a 52-card game lasts a little over
        // two seconds. Tests that need longer change this between Node and Start, as the server
        // isn't running yet.
        node->config.room.drawInterval = 40ms;
        node->config.room.firstCardDelay = 100ms;
        // The vector holds pointers, so references handed out earlier stay valid when more nodes
        // are added.
        nodes.push_back(std::move(node));
        return *nodes.back();
    }
    void Start(LoopbackServer& node) {
        std::string error;
        // A fatal failure leaves just this helper; the test body carries on with the failure
        // recorded.
        ASSERT_TRUE(node.Start(error)) << error;
    }
    // A node in a process of its own, sharing the first node's accounts, with a lease of a second.
    NodeProcess& Process(const std::string& name, const std::string& drawInterval) {
        // Reads nodes.front(), so a test has to call Node before Process. The times are passed in
        // seconds.
        processes.push_back(std::make_unique<NodeProcess>(
            fs::path(nodes.front()->config.db).parent_path(), name,
            std::vector<std::string>{"--redis", redis.Url(), "--lease-time", "1", "--draw-interval",
                                     drawInterval, "--first-card-delay", "0.1", "--grace-period", "20",
                                     "--log-level", "info"}));
        return *processes.back();
    }

    static std::unique_ptr<TestClient> Player(uint16_t port, const std::string& name,
                                              bool registerUser = true) {
        auto client = std::make_unique<TestClient>(port, name);
        EXPECT_EQ(client->SignIn(registerUser).status, 200) << name;
        return client;
    }

    // Two players seated in `roomId` through `port`, the game started by the first; each has read up
    // to the start's GameStart.
    void StartGame(uint16_t port, const std::string& roomId, TestClient& a, TestClient& b) {
        ASSERT_EQ(a.CreateOrJoin(roomId).status, 200);
        ASSERT_TRUE(a.Connect());
        a.SendJoin();
        // Waiting for the join to come back means that the first player is seated before the
        // second one enters.
        ASSERT_TRUE(a.NextOf("JoinPlayer"));
        ASSERT_EQ(b.Join(roomId).status, 200) << "port " << port;
        ASSERT_TRUE(b.Connect());
        b.SendJoin();
        // The first player sees the second one's join here, so the game isn't started with a
        // single player.
        ASSERT_TRUE(a.NextOf("JoinPlayer"));
        // DeckCommit and GameStart are left unread for both players, so they become the first two
        // messages of the next ReadCards, where Unfair expects them.
        a.Send({"StartParty", {a.Name()}});
    }

    // The same player signed in afresh at `port`, back in its seat once that node has the room, holding
    // `have` kept messages already.
    std::unique_ptr<TestClient> Resume(uint16_t port, const std::string& name, const std::string& roomId,
                                       size_t have, std::chrono::milliseconds within = 10s) {
        auto again = Player(port, name, false);
        auto until = std::chrono::steady_clock::now() + within;
        // Until the new owner has taken the room over, joins are refused. Any status but 200 is
        // tried again every 50 ms, and when the time is up the test fails and gets a null pointer.
        while (again->Join(roomId).status != 200) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << name << " found no node with " << roomId;
                return nullptr;
            }
            std::this_thread::sleep_for(50ms);
        }
        // A client that holds DeckCommit, GameStart and 8 cards sends have=10, and the stream goes
        // on with the ninth card.
        EXPECT_TRUE(
            again->ConnectTo("/rooms/connect?seat=" + again->Seat() + "&have=" + std::to_string(have)));
        return again;
    }

    // Until `check` holds or `within` passes.
    static bool Eventually(const std::function<bool()>& check, std::chrono::milliseconds within = 5s) {
        auto until = std::chrono::steady_clock::now() + within;
        // The check runs at least once, and once more after the last sleep, so a condition that
        // comes true just before the deadline isn't missed.
        while (!check()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Members are destroyed in reverse order, so processes, nodes and the directory connection go
    // before the Redis they use. Keep it first.
    RedisInstance redis;
    std::unique_ptr<RedisDirectory> directory;  // the test's own look at Redis
    std::vector<std::unique_ptr<LoopbackServer>> nodes;
    std::vector<std::unique_ptr<NodeProcess>> processes;
};

TEST_F(ClusterRoomsTest, CreatesOfOneCodeRacingThroughThreeNodesMakeOneRoom) {
    for (const char* id : {"n1", "n2", "n3"}) Start(Node(id));
    std::vector<std::unique_ptr<TestClient>> players;
    for (int i = 0; i < 3; ++i)
        players.push_back(Player(nodes[size_t(i)]->port(), "racer" + std::to_string(i)));

    for (int round = 0; round < 10; ++round) {
        std::string roomId = "RACE" + std::to_string(round);
        std::vector<HttpAnswer> answers(3);
        std::vector<std::thread> threads;
        // Each thread uses its own client and writes its own slot of a vector already sized, so no
        // lock is needed.
        for (size_t i = 0; i < 3; ++i)
            threads.emplace_back([&, i] { answers[i] = players[i]->CreateOrJoin(roomId, true); });
        for (auto& thread : threads) thread.join();

        // Redis decides who won the race. Epoch 1 means that the room was claimed once; the
        // takeover tests below expect 2.
        auto owner = directory->Owner(roomId);
        ASSERT_TRUE(owner) << roomId;
        EXPECT_EQ(owner->epoch, 1);
        int seated = 0;
        for (size_t i = 0; i < 3; ++i) {
            if (nodes[i]->config.nodeId == owner->node) {
                EXPECT_EQ(answers[i].status, 200) << roomId << " through its owner";
                ++seated;
            } else {
                // A losing node doesn't create a second room: it answers 503 and names the node to
                // go to.
                EXPECT_EQ(answers[i].status, 503) << roomId << " through " << nodes[i]->config.nodeId;
                EXPECT_EQ(answers[i].Json().value("node", ""), owner->node)
                    << "the other nodes name the owner";
            }
        }
        EXPECT_EQ(seated, 1) << roomId;
    }
    // Listed once each, read by pages through any node.
    EXPECT_EQ(directory->OpenRooms(0, 100).value().size(), 10u);
    // Skipping 8 of the ten rooms leaves RACE8 and RACE9, fewer than the limit of 4. The third
    // node lists them whoever owns them.
    HttpAnswer page =
        HttpCall(nodes[2]->port(), "POST", "/rooms/list",
                 R"({"roomType":"Brisquel","criteria":{},"limit":4,"offset":8})", players[2]->Token());
    ASSERT_EQ(page.status, 200) << page.body;
    ASSERT_EQ(page.Json()["rooms"].size(), 2u) << page.body;
    EXPECT_EQ(page.Json()["rooms"][0]["roomId"], "RACE8");
    EXPECT_EQ(page.Json()["rooms"][0]["currentPlayers"], 1);
}

TEST_F(ClusterRoomsTest, AGameOfAStoppedNodeGoesOnOnAnotherWithNoCardTwiceOrMissing) {
    LoopbackServer& a = Node("a");
    // At 60 ms a card the game takes about three seconds, so it is still running when the node
    // stops after bob's eighth card.
    a.config.room.drawInterval = 60ms;
    Start(a);
    LoopbackServer& b = Node("b");
    Start(b);
    auto ada = Player(a.port(), "ada"), bob = Player(a.port(), "bob");
    StartGame(a.port(), "MOVE1", *ada, *bob);
    // The players read different amounts on purpose, so that they resume from different counts.
    std::vector<RoomMessage> adaSaw = ReadCards(*ada, 1), bobSaw = ReadCards(*bob, 8);

    // Its process stops mid-game: the lease goes, node b takes the room at its next sweep.
    auto stopped = std::chrono::steady_clock::now();
    a.Stop();
    // Takes in what had arrived before the connection ended, so that the count sent to the new
    // node covers it.
    Append(adaSaw, ReadKept(*ada, "DeckReveal", 300ms));
    Append(bobSaw, ReadKept(*bob, "DeckReveal", 300ms));

    auto adaBack = Resume(b.port(), "ada", "MOVE1", adaSaw.size());
    ASSERT_TRUE(adaBack);
    // Measured before bob resumes, so it spans the takeover, one sign-in and one successful join.
    auto pause = std::chrono::steady_clock::now() - stopped;
    auto bobBack = Resume(b.port(), "bob", "MOVE1", bobSaw.size());
    ASSERT_TRUE(bobBack);
    Append(adaSaw, ReadKept(*adaBack));
    Append(bobSaw, ReadKept(*bobBack));
    EXPECT_EQ(Unfair(adaSaw), "");
    EXPECT_EQ(Unfair(bobSaw), "");
    EXPECT_EQ(directory->Owner("MOVE1")->node, "b");
    // One takeover raises the epoch from 1 to 2; a higher number would mean that the room changed
    // hands more than once.
    EXPECT_EQ(directory->Owner("MOVE1")->epoch, 2);
    EXPECT_LT(pause, 3s) << "from the stop to the seat on the new node";
    RecordProperty("pause_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(pause).count()));
}

TEST_F(ClusterRoomsTest, AKilledNodesGameIsCarriedOnOnceItsLeaseLapses) {
    // Started first because it lends its accounts file to the process, and it has to be running to
    // take the game over.
    Start(Node("b"));
    NodeProcess& killed = Process("killed", "0.05");
    ASSERT_NE(killed.port(), 0);
    auto ada = Player(killed.port(), "ada"), bob = Player(killed.port(), "bob"),
         cy = Player(killed.port(), "cy");
    // This room never starts a game, which sets it against KILL1: a waiting room is not carried
    // over when its node dies.
    ASSERT_EQ(cy->CreateOrJoin("KILLWAIT", true).status, 200);
    StartGame(killed.port(), "KILL1", *ada, *bob);
    std::vector<RoomMessage> adaSaw = ReadCards(*ada, 10), bobSaw = ReadCards(*bob, 10);

    auto killedAt = std::chrono::steady_clock::now();
    killed.Kill();  // kill -9: nothing is handed over, the lease runs out
    Append(adaSaw, ReadKept(*ada, "DeckReveal", 200ms));
    Append(bobSaw, ReadKept(*bob, "DeckReveal", 200ms));
    uint16_t port = nodes.front()->port();
    auto adaBack = Resume(port, "ada", "KILL1", adaSaw.size());
    auto pause = std::chrono::steady_clock::now() - killedAt;
    auto bobBack = Resume(port, "bob", "KILL1", bobSaw.size());
    ASSERT_TRUE(adaBack && bobBack);
    EXPECT_LT(pause, 4s) << "a lease of 1 s, a sweep, a join";
    RecordProperty("pause_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(pause).count()));
    Append(adaSaw, ReadKept(*adaBack));
    Append(bobSaw, ReadKept(*bobBack));
    EXPECT_EQ(Unfair(adaSaw), "");
    EXPECT_EQ(Unfair(bobSaw), "");
    EXPECT_FALSE(directory->Owner("KILLWAIT")) << "its waiting room is gone";
    EXPECT_TRUE(directory->OpenRooms(0, 10).value().empty()) << "and off the listing";
}

TEST_F(ClusterRoomsTest, ASecondSigtermStopsADrainingNodeAtOnceAndItsGameMoves) {
    Start(Node("b"));
    NodeProcess& draining = Process("draining", "0.1");
    ASSERT_NE(draining.port(), 0);
    auto ada = Player(draining.port(), "ada"), bob = Player(draining.port(), "bob");
    StartGame(draining.port(), "TERM1", *ada, *bob);
    std::vector<RoomMessage> adaSaw = ReadCards(*ada, 3);

    draining.Signal(SIGTERM);
    // The status 503 shows that the first signal has been taken in while the node still answers
    // requests. A second signal sent sooner might arrive before draining began.
    ASSERT_TRUE(Eventually([&] { return HttpCall(draining.port(), "GET", "/healthz", "").status == 503; }));
    Append(adaSaw, ReadCards(*ada, 3));  // its game plays on
    draining.Signal(SIGTERM);
    // At 0.1 s a card the full game takes over five seconds and about six cards have been read, so
    // an exit within three seconds can't be the game ending by itself.
    EXPECT_TRUE(Eventually([&] { return draining.Exited(); }, 3s)) << "the second one stops it at once";
    Append(adaSaw, ReadKept(*ada, "DeckReveal", 200ms));
    auto adaBack = Resume(nodes.front()->port(), "ada", "TERM1", adaSaw.size());
    ASSERT_TRUE(adaBack);
    Append(adaSaw, ReadKept(*adaBack));
    EXPECT_EQ(Unfair(adaSaw), "");
}

TEST_F(ClusterRoomsTest, ANodeSilentPastItsLeaseIsFencedOffWhenItWakes) {
    Start(Node("b"));
    NodeProcess& sleeper = Process("sleeper", "0.1");
    ASSERT_NE(sleeper.port(), 0);
    auto ada = Player(sleeper.port(), "ada"), bob = Player(sleeper.port(), "bob");
    StartGame(sleeper.port(), "STOP1", *ada, *bob);
    std::vector<RoomMessage> adaSaw = ReadCards(*ada, 5);

    sleeper.Signal(SIGSTOP);  // kill -STOP, past its lease
    // Between the lapse of the lease and the takeover the room may have no owner; the empty
    // RoomOwner stands in for that moment and the check simply runs again.
    ASSERT_TRUE(Eventually([&] { return directory->Owner("STOP1").value_or(RoomOwner{}).node == "b"; }))
        << "node b takes the room over";
    Append(adaSaw, ReadKept(*ada, "DeckReveal", 100ms));
    auto adaBack = Resume(nodes.front()->port(), "ada", "STOP1", adaSaw.size());
    ASSERT_TRUE(adaBack);
    // Waiting for a card from node b makes sure that the new owner is drawing before the old one
    // wakes.
    Append(adaSaw, ReadCards(*adaBack, 1));

    // Woken, its draw timer fires: the write is refused, and it ends its own copy's connections.
    sleeper.Signal(SIGCONT);
    // Bob has stayed on the old connection for this; -1 would mean that it was still open after
    // five seconds.
    EXPECT_NE(bob->WaitClosed(5s), -1) << "the old owner closes the connections of a room it lost";
    EXPECT_EQ(directory->Owner("STOP1")->node, "b") << "exactly one owner";
    // Still 2 after the sleeper woke, so it did not claim the room back.
    EXPECT_EQ(directory->Owner("STOP1")->epoch, 2);
    Append(adaSaw, ReadKept(*adaBack));
    // What ada heard before the stop may have run on past her count; from the count on it is b's.
    EXPECT_EQ(Unfair(adaSaw), "");
    auto stored = directory->ReadGame("STOP1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->log.size(), 55u) << "the stored stream: commitment, start, 52 cards, reveal, once each";
}

TEST_F(ClusterRoomsTest, RedisRestartedEmptyIsFilledAgainByTheOwnersWithinALease) {
    LoopbackServer& a = Node("a");
    a.config.room.drawInterval = 50ms;
    Start(a);
    auto ada = Player(a.port(), "ada"), bob = Player(a.port(), "bob"), cy = Player(a.port(), "cy");
    // A second room that is only waiting, so that both kinds, waiting and playing, have to be
    // written back.
    ASSERT_EQ(cy->CreateOrJoin("WAIT1", true).status, 200);
    ASSERT_TRUE(cy->Connect());
    cy->SendJoin();
    ASSERT_TRUE(cy->NextOf("JoinPlayer"));
    StartGame(a.port(), "PLAY1", *ada, *bob);
    std::vector<RoomMessage> adaSaw = ReadCards(*ada, 4);

    redis.Stop();
    // Rooms play on in memory; calls that need the directory are busy.
    Append(adaSaw, ReadCards(*ada, 3));
    EXPECT_EQ(ada->List().status, 503);
    EXPECT_EQ(ada->CreateOrJoin("NEW1").status, 503);

    ASSERT_TRUE(redis.Resume());
    auto back = std::chrono::steady_clock::now();
    // Redis comes back with nothing in it, so whatever is found now was written again by node a:
    // the open room, the game's snapshot and its owner.
    ASSERT_TRUE(Eventually([&] {
        auto open = directory->OpenRooms(0, 10);
        auto game = directory->ReadGame("PLAY1");
        return open && open->size() == 1 && game && game->snapshot && directory->Owner("PLAY1");
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - back, kLease + 1s) << "within about a lease";
    // The game in play has an owner but is not among the open rooms.
    EXPECT_EQ(directory->OpenRooms(0, 10).value(), std::vector<std::string>{"WAIT1"});
    EXPECT_EQ(directory->Owner("PLAY1")->node, "a");
    Append(adaSaw, ReadKept(*ada));
    EXPECT_EQ(Unfair(adaSaw), "");
    // The 55 include the messages sent before Redis stopped, so the owner stores the stream from
    // its beginning and not just from where Redis came back.
    EXPECT_EQ(directory->ReadGame("PLAY1")->log.size(), 55u) << "the whole stream stored again";
}

TEST_F(ClusterRoomsTest, WhileRedisWritesArePausedTheGamePlaysOnAndNothingIsLost) {
    LoopbackServer& a = Node("a");
    a.config.room.drawInterval = 50ms;
    Start(a);
    auto ada = Player(a.port(), "ada"), bob = Player(a.port(), "bob");
    StartGame(a.port(), "PAUSE1", *ada, *bob);
    std::vector<RoomMessage> adaSaw = ReadCards(*ada, 3);

    redisContext* raw = redisConnect("127.0.0.1", redis.Port());
    ASSERT_TRUE(raw && !raw->err);
    // Holds back write commands from every client for 2000 ms while reads go on. The pause belongs
    // to the Redis server, so closing this connection doesn't end it.
    freeReplyObject(redisCommand(raw, "CLIENT PAUSE 2000 WRITE"));
    redisFree(raw);
    auto paused = std::chrono::steady_clock::now();
    // Eight cards at 50 ms take about 400 ms. Staying under 1800 ms proves that they came during
    // the pause and not after it.
    Append(adaSaw, ReadCards(*ada, 8));
    EXPECT_LT(std::chrono::steady_clock::now() - paused, 1800ms)
        << "cards go on while Redis holds every write";

    Append(adaSaw, ReadKept(*ada));
    EXPECT_EQ(Unfair(adaSaw), "");
    // Players may have the reveal before Redis has stored it, so the full length is waited for and
    // not checked once.
    EXPECT_TRUE(Eventually([&] {
        auto game = directory->ReadGame("PAUSE1");
        return game && game->log.size() == 55;
    })) << "the stored stream complete once Redis takes writes again";
}

TEST_F(ClusterRoomsTest, ADrainingNodeLetsItsGameEndThenStops) {
    LoopbackServer& a = Node("a");
    // Far longer than the two seconds or so that the game needs, so the timeout plays no part
    // here.
    a.config.drainTimeout = 30s;
    Start(a);
    auto ada = Player(a.port(), "ada"), bob = Player(a.port(), "bob");
    StartGame(a.port(), "DRAIN1", *ada, *bob);
    // Makes sure that cards are being drawn before the drain begins. It also uses up the start of
    // the stream, which is why Unfair isn't asked at the end.
    ASSERT_TRUE(ada->NextOf("Card"));

    a.Drain();
    ASSERT_TRUE(Eventually([&] { return HttpCall(a.port(), "GET", "/healthz", "").status == 503; }));
    EXPECT_EQ(ada->CreateOrJoin("DRAIN2").status, 503) << "no new rooms there";
    std::vector<RoomMessage> rest = ReadKept(*ada);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().type, "DeckReveal") << "the game played to its end on its node";
    // Status 0 is what is left when nothing answers, where the draining node still gave 503.
    EXPECT_TRUE(Eventually([&] { return HttpCall(a.port(), "GET", "/healthz", "").status == 0; }))
        << "then the node stopped by itself";
}

TEST_F(ClusterRoomsTest, PastItsDrainTimeoutAGameMovesToAnotherNode) {
    LoopbackServer& a = Node("a");
    // At 80 ms a card the game needs over four seconds, so 300 ms runs out in the middle of it.
    a.config.drainTimeout = 300ms;
    a.config.room.drawInterval = 80ms;
    Start(a);
    Start(Node("b"));
    auto ada = Player(a.port(), "ada"), bob = Player(a.port(), "bob");
    StartGame(a.port(), "DRAIN3", *ada, *bob);
    std::vector<RoomMessage> adaSaw = ReadCards(*ada, 1);

    a.Drain();
    Append(adaSaw, ReadKept(*ada, "DeckReveal", 2s));
    // Had the reveal already come, there would be no move to test, so the rest isn't tried.
    ASSERT_NE(adaSaw.back().type, "DeckReveal") << "the game outlasts the drain timeout";
    auto adaBack = Resume(nodes[1]->port(), "ada", "DRAIN3", adaSaw.size());
    ASSERT_TRUE(adaBack);
    Append(adaSaw, ReadKept(*adaBack));
    EXPECT_EQ(Unfair(adaSaw), "");
    EXPECT_EQ(directory->Owner("DRAIN3")->node, "b");
}

}  // namespace
}  // namespace Morvane::server::testing
