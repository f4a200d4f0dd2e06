#pragma once
// A real room server on an ephemeral loopback port, with a fresh database and audit log, short game
// timings and cheap password hashing, served on its own thread for the length of a test.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "room_server.h"
#include "test_client.h"

namespace Morvane::server::testing {

class ServerFixture : public ::testing::Test {
protected:
    // Tests may change the config before calling StartServer.
    ServerConfig config;
    std::filesystem::path dir;
    std::unique_ptr<RoomServer> server;
    std::thread thread;
    uint16_t port = 0;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-server-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        config.listen = "127.0.0.1";
        config.port = 0;
        config.db = (dir / "accounts.sqlite3").string();
        config.auditLog = (dir / "audit.jsonl").string();
        config.logLevel = LogLevel::Off;
        config.passwordCost = PasswordCost::Minimum();
        config.room.drawInterval = std::chrono::milliseconds(15);
        config.room.firstCardDelay = std::chrono::milliseconds(30);
        config.room.gracePeriod = std::chrono::milliseconds(400);
        config.room.seatTimeout = std::chrono::seconds(5);
        config.maxFramesPerSecond = 200;
    }

    void StartServer() {
        server = std::make_unique<RoomServer>(config);
        std::string error;
        ASSERT_TRUE(server->Open(error)) << error;
        port = server->Port();
        thread = std::thread([this] { server->Run(); });
    }

    void StopServer() {
        if (!server) return;
        server->Stop();
        thread.join();
        server.reset();
    }

    void TearDown() override {
        StopServer();
        std::filesystem::remove_all(dir);
    }

    // A signed-in client.
    std::unique_ptr<TestClient> Client(const std::string& name) {
        auto client = std::make_unique<TestClient>(port, name);
        EXPECT_EQ(client->SignIn().status, 200) << name;
        return client;
    }
};

}  // namespace Morvane::server::testing
