// Party games end to end: the real room server on a loopback port and three app engines, one per
// process (party_member), that sign in, meet in one room, play the game through the game screen and
// report what their screens showed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/game_screen.h"
#include "room_server.h"
#include "table/round.h"

extern char** environ;

namespace Morvane::testing {
namespace {

using nlohmann::json;

// One party_member process and the JSON lines it printed.
struct MemberProcess {
    std::string device;
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    std::vector<json> lines;
    bool ended = false;

    bool Said(const std::string& event) const {
        for (const auto& line : lines)
            if (line.value("event", "") == event) return true;
        return false;
    }
    json Last() const { return lines.empty() ? json::object() : lines.back(); }
};

class PartyGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-party-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        server::ServerConfig config;
        config.listen = "127.0.0.1";
        config.port = 0;
        config.db = (dir / "accounts.sqlite3").string();
        config.auditLog = (dir / "audit.jsonl").string();
        config.logLevel = server::LogLevel::Off;
        config.passwordCost = server::PasswordCost::Minimum();
        // Real time on the server: a quick draw, and a first card that may beat the game scene's load.
        config.room.drawInterval = std::chrono::milliseconds(60);
        config.room.firstCardDelay = std::chrono::milliseconds(300);
        server = std::make_unique<server::RoomServer>(config);
        std::string error;
        ASSERT_TRUE(server->Open(error)) << error;
        thread = std::thread([this] { server->Run(); });
    }

    void TearDown() override {
        for (auto& member : members) {
            if (member->pid > 0) {
                ::kill(member->pid, SIGKILL);
                ::waitpid(member->pid, nullptr, 0);
            }
            if (member->out >= 0) ::close(member->out);
        }
        if (server) {
            server->Stop();
            thread.join();
        }
        std::filesystem::remove_all(dir);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server->Port()); }

    MemberProcess& Start(const std::string& device, std::vector<std::string> args) {
        args.insert(args.begin(), {PARTY_MEMBER_BINARY, "--server", Url(), "--device", device});
        int pipefd[2];
        EXPECT_EQ(::pipe2(pipefd, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        auto member = std::make_unique<MemberProcess>();
        member->device = device;
        EXPECT_EQ(posix_spawn(&member->pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipefd[1]);
        member->out = pipefd[0];
        members.push_back(std::move(member));
        return *members.back();
    }

    // Reads the members' lines until `done` holds or 40 s have passed.
    template <typename F>
    bool ReadUntil(F done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (!done()) {
            std::vector<pollfd> fds;
            for (auto& m : members)
                if (!m->ended) fds.push_back({m->out, POLLIN, 0});
            if (fds.empty() || std::chrono::steady_clock::now() > deadline) return false;
            if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
            for (auto& m : members) {
                if (m->ended) continue;
                for (auto& fd : fds)
                    if (fd.fd == m->out && fd.revents) Read(*m);
            }
        }
        return true;
    }

    static void Read(MemberProcess& m) {
        char buffer[65536];
        ssize_t n = ::read(m.out, buffer, sizeof buffer);
        if (n <= 0) {
            m.ended = true;
            return;
        }
        m.pending.append(buffer, size_t(n));
        for (size_t end; (end = m.pending.find('\n')) != std::string::npos;) {
            m.lines.push_back(json::parse(m.pending.substr(0, end), nullptr, false));
            m.pending.erase(0, end + 1);
        }
    }

    // Waits for every member to end, and takes the report each gave of its game.
    void Reports(std::map<std::string, json>& report) {
        ASSERT_TRUE(ReadUntil([&] {
            for (auto& m : members)
                if (!m->ended) return false;
            return true;
        }));
        for (auto& m : members) {
            EXPECT_EQ(ExitCode(*m), 0) << m->device;
            ASSERT_TRUE(m->Said("done")) << m->device << ": " << m->Last().dump();
            for (const auto& line : m->lines)
                if (line.value("event", "") == "done") report[m->device] = line;
        }
    }

    int ExitCode(MemberProcess& m) {
        int status = 0;
        ::waitpid(m.pid, &status, 0);
        m.pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path dir;
    std::unique_ptr<server::RoomServer> server;
    std::thread thread;
    std::vector<std::unique_ptr<MemberProcess>> members;
};

// Ana creates the room and starts it; Ben holds the same hands as Ana, so the two race for every kind
// they go for; Cem goes for another kind, and after the tenth card floods the room so that the server
// closes its connection mid-game, and has to come back.
TEST_F(PartyGameTest, ThreeAppsPlayOneGameToTheSameWinnersWhileOneComesBackAfterItsConnectionIsCut) {
    const std::string raced = "Pair,Color,HighCard";
    MemberProcess& ana = Start("ana", {"--room", "Pty7Kq", "--create", "3", "--seed", "5", "--claim", raced});
    ASSERT_TRUE(ReadUntil([&] { return ana.Said("open") || ana.ended; })) << ana.Last().dump();
    ASSERT_TRUE(ana.Said("open")) << ana.Last().dump();
    Start("ben", {"--room", "Pty7Kq", "--seed", "5", "--claim", raced});
    Start("cem", {"--room", "Pty7Kq", "--seed", "9", "--claim", "Sequence", "--cut-after", "10"});

    std::map<std::string, json> report;
    ASSERT_NO_FATAL_FAILURE(Reports(report));

    // Every app was sent and showed the same 52 distinct cards, at the room's interval.
    const auto cards = report["ana"]["received"].get<std::vector<std::string>>();
    // Rows in the order the room announced the members (Ben and Cem join at the same time).
    const json rows = report["ana"]["rows"];
    EXPECT_TRUE(rows == (json{"ana", "ben", "cem"}) || rows == (json{"ana", "cem", "ben"})) << rows;
    EXPECT_EQ(cards.size(), 52u);
    EXPECT_EQ(std::set<std::string>(cards.begin(), cards.end()).size(), 52u);
    for (auto& [device, r] : report) {
        SCOPED_TRACE(device);
        EXPECT_EQ(r["received"], cards);
        EXPECT_EQ(r["shown"], cards);
        EXPECT_NEAR(r["ballTime"].get<double>(), 0.06, 1e-6) << "the room's interval, exactly";
        EXPECT_TRUE(r["fair"]);
        EXPECT_EQ(r["rows"], rows);
    }

    // Each kind has one first winner, the same on every device; the raced kinds went to Ana or Ben.
    int racedWon = 0;
    for (Targets kind : kAllTargets) {
        const char* name = TargetName(kind);
        SCOPED_TRACE(name);
        const json winner = report["ana"]["kinds"][name].value("closedBy", json());
        EXPECT_EQ(report["ben"]["kinds"][name].value("closedBy", json()), winner);
        EXPECT_EQ(report["cem"]["kinds"][name].value("closedBy", json()), winner);
        if (raced.find(name) != std::string::npos && !winner.is_null()) {
            EXPECT_TRUE(winner == "ana" || winner == "ben") << winner;
            ++racedWon;
        }
        if (kind == Targets::TrailOrSet || kind == Targets::PureSequence) {
            EXPECT_TRUE(winner.is_null()) << "nobody goes for it";
        }
    }
    // A raced hand completed by the very last card can't be claimed any more; three of them can't all be.
    EXPECT_GE(racedWon, 1);

    // The results pay each app its own first claims and nothing else.
    for (auto& [device, r] : report) {
        SCOPED_TRACE(device);
        int32_t won = 0;
        for (auto& [kind, entry] : r["kinds"].items()) {
            const bool mine = entry.value("closedBy", "") == device;
            EXPECT_EQ(entry["isClaimed"].get<bool>(), mine) << kind;
            if (mine) won += entry["prize"].get<int32_t>();
        }
        EXPECT_EQ(r["coinsAfter"].get<int32_t>(),
                  r["coinsBefore"].get<int32_t>() - r["stake"].get<int32_t>() + won);
    }

    // Cem saw the notice, came back with its session and missed nothing (its cards are the others').
    EXPECT_TRUE(report["cem"]["sawReconnecting"]);
    EXPECT_TRUE(report["cem"]["resumed"]);
    EXPECT_FALSE(report["ana"]["resumed"]);
}

// The last card completes every hand. Ben's device stalls when it comes, then claims Pure Sequence at
// the last moment of the round's window as its clock counts it, which reaches the room in the room's
// last second: the room takes it, and the results of both apps, which follow the room's end, show it
// and pay it. Both apps keep real time, as apps do.
TEST_F(PartyGameTest, AClaimTheRoomTakesAtTheLastMomentOfTheWindowIsPaidAndShownOnEveryApp) {
    MemberProcess& ana = Start(
        "ana", {"--room", "Lst4Wn", "--create", "2", "--seed", "5", "--claim", "Pair", "--real-time", "1"});
    ASSERT_TRUE(ReadUntil([&] { return ana.Said("open") || ana.ended; })) << ana.Last().dump();
    ASSERT_TRUE(ana.Said("open")) << ana.Last().dump();
    Start("ben", {"--room", "Lst4Wn", "--seed", "9", "--late", "PureSequence", "--stall", "0.5",
                  "--real-time", "1"});
    std::map<std::string, json> report;
    ASSERT_NO_FATAL_FAILURE(Reports(report));

    const double window = Round::ClaimWindow(0.06);
    ASSERT_TRUE(report["ben"].contains("lateClaimAt")) << report["ben"].dump();
    EXPECT_GT(report["ben"]["lateClaimAt"].get<double>(), window - 0.1) << "claimed at the window's end";
    EXPECT_LT(report["ben"]["lateClaimAt"].get<double>(), window);
    for (auto& [device, r] : report) {
        SCOPED_TRACE(device);
        EXPECT_EQ(r["kinds"]["PureSequence"].value("closedBy", json()), "ben");
        EXPECT_EQ(r["atResults"].value("PureSequence", json()), "ben") << "shown when the results opened";
        EXPECT_EQ(r["kinds"]["PureSequence"]["isClaimed"].get<bool>(), device == "ben");
        int32_t won = 0;
        for (auto& [kind, entry] : r["kinds"].items())
            if (entry.value("closedBy", "") == device) won += entry["prize"].get<int32_t>();
        EXPECT_EQ(r["coinsAfter"].get<int32_t>(),
                  r["coinsBefore"].get<int32_t>() - r["stake"].get<int32_t>() + won);
        EXPECT_TRUE(r["fair"]);
    }
}

}  // namespace
}  // namespace Morvane::testing
