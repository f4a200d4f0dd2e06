/*
 * Checks the holder object that carries shared pictures, sounds and the player's profile from
 * scene to scene. Launch starts the app and yields its holder; the tests then read its lists, or
 * load a further scene through the engine and look at what is left. DoNotDestroy::Instance and
 * PlayerInfo::Instance are the shared state: both must go on naming the first objects, while
 * pointers to panels of a departed scene must turn null.
 */
#include "profile/do_not_destroy.h"

#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {

class DoNotDestroyTest : public ProfileTest {};

std::vector<std::string> SpriteNames(const std::vector<engine::SpriteRef>& sprites) {
    std::vector<std::string> names;
    // A missing picture becomes "(none)", so it shows up as a difference in the list instead of a
    // null access.
    for (const auto& s : sprites) names.push_back(s ? s->name : "(none)");
    return names;
}

std::vector<std::string> ClipNames(const std::vector<engine::AudioClipRef>& clips) {
    std::vector<std::string> names;
    for (const auto& c : clips) names.push_back(c ? c->name : "(none)");
    return names;
}

TEST_F(DoNotDestroyTest, TheFirstSceneBuildsTheHolderWithTheProfileOnIt) {
    auto& app = Launch();
    DoNotDestroy& holder = app.Holder();
    EXPECT_EQ(holder.gameObject()->name(), "DoNotDestroy");
    EXPECT_TRUE(holder.gameObject()->persistent());
    EXPECT_EQ(PlayerInfo::Instance->gameObject(), holder.gameObject());
    EXPECT_FALSE(holder.gameStarted);

    using Names = std::vector<std::string>;
    EXPECT_EQ(SpriteNames(holder.playerImages), (Names{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(SpriteNames(holder.cardImages), (Names{"Spade", "Club", "Heart", "Diamond"}));
    EXPECT_EQ(ClipNames(holder.sounds), (Names{"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(ClipNames(holder.colors), (Names{"suit_0", "suit_1", "suit_2", "suit_3"}));
    // Stops here on a wrong count, since front() and back() are undefined on an empty list.
    ASSERT_EQ(holder.numbers.size(), 13u);
    EXPECT_EQ(holder.numbers.front()->name, "rank_1");
    EXPECT_EQ(holder.numbers.back()->name, "rank_13");
    ASSERT_TRUE(holder.Sound && holder.Music);
    EXPECT_NE(holder.Sound, holder.Music);
}

TEST_F(DoNotDestroyTest, TheFirstHolderOfTheRunWins) {
    auto& app = Launch();
    DoNotDestroy* first = &app.Holder();
    PlayerInfo* profile = PlayerInfo::Instance;
    // Marks the first holder: a fresh one has gameStarted false, so a replacement would show.
    first->gameStarted = true;
    app.Profile().coins(4321);

    // The first scene comes again, as after a reload.
    app.engine.RegisterScene("First", BuildProfileHolder);
    app.engine.LoadSceneNow("First");
    app.runner.Advance(0.1);

    EXPECT_EQ(app.engine.FindAll("DoNotDestroy").size(), 1u);
    EXPECT_EQ(DoNotDestroy::Instance, first);
    EXPECT_TRUE(first->gameStarted);
    EXPECT_EQ(PlayerInfo::Instance, profile);
    EXPECT_EQ(PlayerInfo::Instance->coins(), 4321);
}

TEST_F(DoNotDestroyTest, PanelsOfASceneThatWentAreForgotten) {
    auto& app = Launch();
    GameObject* loading = app.engine.Create("Loading");
    GameObject* box = app.engine.Create("MessageBox");
    auto* label = box->CreateChild("Message")->AddComponent<engine::Text>();
    Screen().InitializeMessageBox(loading, box, label);
    EXPECT_EQ(app.Holder().messageBox, box);

    app.engine.RegisterScene("Empty", [](engine::Engine&) {});
    app.engine.LoadSceneNow("Empty");
    // The label was a child of the box, yet it has a pointer of its own that must be cleared as
    // well.
    EXPECT_EQ(app.Holder().loadingPanel, nullptr);
    EXPECT_EQ(app.Holder().messageBox, nullptr);
    EXPECT_EQ(app.Holder().message, nullptr);

    // A screen of the new scene that shows a message before registering its own box: nothing to touch.
    GameManager* next = app.engine.Create("Next")->AddComponent<GameManager>();
    // Nothing is expected afterwards; the test passes if the call gets through with all three
    // pointers null.
    next->ShowMessageBox("No internet connection!");
}

}  // namespace
}  // namespace Morvane::testing
