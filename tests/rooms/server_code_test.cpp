#include "rooms/server_code.h"

#include "profile/profile_fixture.h"
#include "rooms/first_scene.h"

namespace Morvane::testing {
namespace {

class ServerCodeTest : public ProfileTest {
protected:
    ServerCodeTest() { holderBuilder = BuildPersistentHolder; }
    ServerCode& Server() const { return *ServerCode::Instance; }
};

TEST_F(ServerCodeTest, TheTableStateStartsEmpty) {
    Launch();
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_FALSE(Server().isAdmin);
    EXPECT_TRUE(Server().roomCode.empty());
    EXPECT_EQ(Server().bootAmount, 0);
    EXPECT_EQ(Server().gameScreen, nullptr);
}

TEST_F(ServerCodeTest, AnyScreenLeavesTheTableThroughDisconnectPlayer) {
    Launch();
    Server().joinedPlayer.push_back(std::make_unique<PlayerData>());
    Server().isAdmin = true;
    Server().roomCode = "Ab3xYz";
    Server().bootAmount = 6000;
    Screen().DisconnectPlayer();
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_FALSE(Server().isAdmin);
    EXPECT_EQ(Server().roomCode, "");
    EXPECT_EQ(Server().bootAmount, 6000) << "the stake stays until the lobby sets another";
}

TEST_F(ServerCodeTest, WithoutATableStateLeavingDoesNothing) {
    auto& app = Launch();
    app.engine.Destroy(ServerCode::Instance);
    app.runner.Frame(0);
    EXPECT_EQ(TableState::Current, nullptr);
    Screen().DisconnectPlayer();
}

}  // namespace
}  // namespace Morvane::testing
