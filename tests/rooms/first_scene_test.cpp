/*
 * Checks the holder that the app's first scene builds, with the profile and the table state on one
 * persistent object. The second test builds that scene again and expects the holder from the first
 * build to remain the only one, with its state intact.
 */
#include "rooms/first_scene.h"

#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "profile/profile_fixture.h"
#include "rooms/server_code.h"

namespace Morvane::testing {
namespace {

class FirstSceneTest : public ProfileTest {
protected:
    // The constructor runs before a test body calls Launch, which reads this builder.
    FirstSceneTest() { holderBuilder = BuildPersistentHolder; }
};

TEST_F(FirstSceneTest, TheHolderCarriesTheProfileAndTheTableState) {
    auto& app = Launch();
    GameObject* holder = app.Holder().gameObject();
    EXPECT_TRUE(holder->persistent());
    EXPECT_EQ(PlayerInfo::Instance->gameObject(), holder);
    ASSERT_NE(ServerCode::Instance, nullptr);
    EXPECT_EQ(ServerCode::Instance->gameObject(), holder);
    EXPECT_EQ(TableState::Current, ServerCode::Instance);
}

TEST_F(FirstSceneTest, ASecondHoldersTableStateDoesNotTakeOver) {
    auto& app = Launch();
    ServerCode* table = ServerCode::Instance;
    // A value set by hand marks this table state; a fresh one in its place would not carry the
    // code.
    table->roomCode = "Ab3xYz";

    // The first scene comes again, as after a reload.
    app.engine.RegisterScene("First", BuildPersistentHolder);
    app.engine.LoadSceneNow("First");
    app.runner.Advance(0.1);

    EXPECT_EQ(app.engine.FindAll("DoNotDestroy").size(), 1u);
    EXPECT_EQ(ServerCode::Instance, table);
    EXPECT_EQ(TableState::Current, table) << "leaving a game must reach the table state that stays";
    EXPECT_EQ(ServerCode::Instance->roomCode, "Ab3xYz");
}

}  // namespace
}  // namespace Morvane::testing
