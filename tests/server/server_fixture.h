#pragma once
// A real room server on an ephemeral loopback port for the length of a test (see LoopbackServer), and
// signed-in test clients for it.
#include <gtest/gtest.h>

#include "loopback_server.h"
#include "test_client.h"

namespace Morvane::server::testing {

class ServerFixture : public ::testing::Test {
protected:
    LoopbackServer loopback{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Tests may change the config before calling StartServer.
    ServerConfig& config = loopback.config;
    uint16_t port = 0;

    void StartServer() {
        std::string error;
        ASSERT_TRUE(loopback.Start(error)) << error;
        port = loopback.port();
    }
    void StopServer() { loopback.Stop(); }

    // A signed-in client.
    std::unique_ptr<TestClient> Client(const std::string& name) {
        auto client = std::make_unique<TestClient>(port, name);
        EXPECT_EQ(client->SignIn().status, 200) << name;
        return client;
    }
};

}  // namespace Morvane::server::testing
