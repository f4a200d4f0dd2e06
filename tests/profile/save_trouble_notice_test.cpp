#include "profile/save_trouble_notice.h"

#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {

class SaveTroubleNoticeTest : public ProfileTest {
protected:
    // A scene's loading panel and message box, registered as a screen registers them.
    void RegisterBox(ProfileRun& app, bool loadingShown) {
        loading = app.engine.Create("Loading");
        loading->SetActive(loadingShown);
        box = app.engine.Create("MessageBox");
        box->SetActive(false);
        label = box->CreateChild("Message")->AddComponent<engine::Text>();
        Screen().InitializeMessageBox(loading, box, label);
    }

    GameObject* loading = nullptr;
    GameObject* box = nullptr;
    engine::Text* label = nullptr;
};

TEST_F(SaveTroubleNoticeTest, ThePlayerIsToldOnceWhereProgressIsNotSaved) {
    auto& app = Launch();
    RegisterBox(app, false);
    app.prefs->SetSavesFail(true);
    app.Profile().coins(100);
    app.runner.Advance(0.1);
    EXPECT_TRUE(box->activeSelf());
    EXPECT_EQ(label->text, SaveTroubleNotice::Text(""));
    EXPECT_EQ(label->text, "Your progress is not being saved: the data folder can't be written.");

    // Closed by the player; later failures, even after saving worked for a while, don't ask again.
    box->SetActive(false);
    app.Profile().coins(200);
    app.prefs->SetSavesFail(false);
    app.Profile().coins(300);
    app.prefs->SetSavesFail(true);
    app.Profile().coins(400);
    app.runner.Advance(5);
    EXPECT_FALSE(box->activeSelf());
}

TEST_F(SaveTroubleNoticeTest, AFailureBeforeAnyScreenIsToldOnceAMessageBoxIsFreeToShow) {
    auto& app = Launch();
    app.prefs->SetSavesFail(true);
    app.Profile().coins(100);  // no message box yet: as during the profile's first writes
    app.runner.Advance(1);
    RegisterBox(app, true);
    app.runner.Advance(1);
    EXPECT_FALSE(box->activeSelf()) << "not over a loading panel";
    loading->SetActive(false);
    app.runner.Advance(1);
    EXPECT_TRUE(box->activeSelf());
    EXPECT_NE(label->text.find("not being saved"), std::string::npos);
}

TEST(SaveTroubleNoticeText, NamesTheFolder) {
    EXPECT_EQ(SaveTroubleNotice::Text("/home/ann/.local/share/velmora"),
              "Your progress is not being saved: /home/ann/.local/share/velmora can't be written.");
}

}  // namespace
}  // namespace Morvane::testing
