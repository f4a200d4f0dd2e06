// The server's disk fills up under it: a small tmpfs the test mounts (as root; skipped otherwise). Every
// answer is either on disk or a 503 that says so; nothing acknowledged is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "event_log.h"
#include "room_server.h"
#include "server_fixture.h"

namespace Morvane::server::testing {
namespace {

// Gives each test its own 1 MiB filesystem holding both the account database and the audit log, so
// filling it starves the server without touching the machine's real disk.
class HostileDiskTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        disk = loopback.dir / "disk";
        std::filesystem::create_directories(disk);
        // A skip in SetUp keeps the test body from running, but TearDown still runs; mounted stays
        // false then, so nothing is unmounted.
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "can't mount a small tmpfs here (" << std::strerror(errno)
                         << "); run as root to see the server on a full disk";
        mounted = true;
        config.db = (disk / "accounts.sqlite3").string();
        config.auditLog = (disk / "audit.jsonl").string();
        config.sharedPassword = "pass1234";
    }

    void TearDown() override {
        // The server stops before its filesystem goes away. MNT_DETACH lets the unmount succeed
        // even if something there is still open.
        StopServer();
        if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
    }

    // Writes a filler file until the disk is full.
    void Fill() {
        int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'x');
        // A short write still returns more than 0, so the loop goes on until no byte fits; the
        // errno check then tells a full disk from another failure.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }

    // The secret is derived from the name, so SignIn can rebuild it and a repeated Register sends
    // the same one.
    HttpAnswer Register(const std::string& name) {
        nlohmann::json body = {{"gameId", "velmora"},
                               {"connection", "public"},
                               {"authentication",
                                {{"register", "true"},
                                 {"username", name},
                                 {"password", "pass1234"},
                                 {"secret", "secret-of-" + name}}}};
        return HttpCall(port, "POST", "/auth", body.dump());
    }

    HttpAnswer SignIn(const std::string& name) {
        nlohmann::json body = {{"gameId", "velmora"},
                               {"connection", "public"},
                               {"authentication", {{"username", name}, {"password", "secret-of-" + name}}}};
        return HttpCall(port, "POST", "/auth", body.dump());
    }

    std::filesystem::path disk;
    bool mounted = false;
};

TEST_F(HostileDiskTest, AFullDiskAnswers503AndLosesNothingAcknowledged) {
    StartServer();
    std::vector<std::string> acknowledged;
    for (int i = 0; i < 10; ++i) {
        std::string name = "before-" + std::to_string(i);
        ASSERT_EQ(Register(name).status, 200);
        acknowledged.push_back(name);
    }
    Fill();

    std::map<int, int> statuses;
    for (int i = 0; i < 40; ++i) {
        std::string name = "during-" + std::to_string(i);
        HttpAnswer answer = Register(name);
        ++statuses[answer.status];
        // A registration may still fit into space the database already holds. That is allowed, but
        // the account then counts as acknowledged and must survive the restart.
        if (answer.status == 200) {
            acknowledged.push_back(name);
            continue;
        }
        ASSERT_EQ(answer.status, 503) << answer.body;
        EXPECT_EQ(answer.Json()["error"], "The server can't save right now");
    }
    EXPECT_GE(statuses[503], 1) << "a full disk must show";
    // Signing in has to store a session, so on a full disk it may fail too; either outcome passes
    // as long as a 503 hands out no token.
    HttpAnswer signIn = SignIn("before-0");
    if (signIn.status != 200) {
        EXPECT_EQ(signIn.status, 503);
        EXPECT_FALSE(signIn.Json().contains("sessionToken")) << "a token that was never stored";
    }

    // Room made, server started again: every account it acknowledged opens, none was given away.
    std::filesystem::remove(disk / "filler");
    // The restart drops whatever the server held in memory, so the sign-ins below are answered
    // from what reached the disk.
    StopServer();
    StartServer();
    for (const auto& name : acknowledged) EXPECT_EQ(SignIn(name).status, 200) << name;
    for (int i = 0; i < 40; ++i) {
        std::string name = "during-" + std::to_string(i);
        HttpAnswer again = Register(name);
        EXPECT_EQ(again.status, 200) << name << " is free or its own: " << again.body;
    }
}

TEST_F(HostileDiskTest, AuditLinesThatCanNotBeWrittenAreCountedAndLogged) {
    std::FILE* events = std::tmpfile();
    ASSERT_NE(events, nullptr);
    EventLog log(LogLevel::Info, events);
    AuditLog audit((disk / "lost.jsonl").string(), &log);
    // Opened before the disk is filled, so that the failure falls on the write and not on opening
    // the file.
    ASSERT_TRUE(audit.Open());
    Fill();
    audit.Append({{"room", "FULL01"}, {"order", std::string(64 * 1024, 'c')}});
    EXPECT_EQ(audit.Failures(), 1u);
    std::rewind(events);
    // Reads at most 511 characters, so the event's name and the room must both stand near the
    // start of the line.
    char line[512] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, events));
    std::string text = line;
    EXPECT_NE(text.find("\"audit_write_failed\""), std::string::npos) << text;
    EXPECT_NE(text.find("FULL01"), std::string::npos) << text;
    std::fclose(events);
}

}  // namespace
}  // namespace Morvane::server::testing
