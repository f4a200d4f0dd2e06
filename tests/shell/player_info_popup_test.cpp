/*
 * Opens the player's popup over the home scene and checks what it shows and what it stores.
 * OpenHome starts a run from given stored values, OpenPopup shows the panel and waits out the
 * delay before its labels are filled, and the tests then press the dialog's buttons. A new name or
 * picture is looked for in the popup, on the home screen and among the committed values, which
 * have to agree. The gallery is a fake answered by hand, so that cancelled, unreadable and late
 * picks can be played through.
 */
#include "shell/player_info_popup.h"

#include "platform/services/gallery.h"
#include "profile/panel_fixture.h"
#include "shell/home_screen.h"
#include "shell/shell_scenes.h"
#include "table/protocol.h"

namespace Morvane::testing {
namespace {

class PlayerInfoPopupTest : public PanelTest {
protected:
    // The home scene of a run, with the popup open and filled.
    void OpenHome(Stored stored = {}) {
        // May be called again in the same test to play a restart. The panel and popup pointers
        // belong to the loaded scene, so they are fetched anew here, and loading the scene by
        // other means leaves them stale.
        Start(std::move(stored));
        Engine().SetService<engine::Gallery>(gallery);
        Engine().RegisterScene("Home", [](engine::Engine& e) { BuildHomeScene(e); });
        Engine().LoadSceneNow("Home");
        Frame();
        ASSERT_NE(HomeScreen::Instance, nullptr);
        panel = HomeScreen::Instance->playerProfile;
        ASSERT_NE(panel, nullptr);
        popup = panel->GetComponent<PlayerInfoPopup>();
    }
    void OpenPopup() {
        Show(panel);
        // Just past the 0.3 s after which the popup fills its labels.
        Advance(0.31);
    }
    HomeScreen& Home() { return *HomeScreen::Instance; }
    std::string Label(Text* t) { return t ? t->text : "<none>"; }

    std::shared_ptr<engine::FakeGallery> gallery = std::make_shared<engine::FakeGallery>();
    GameObject* panel = nullptr;
    PlayerInfoPopup* popup = nullptr;
};

TEST_F(PlayerInfoPopupTest, ANewPlayerSeesNoGamesAndNoWinRate) {
    OpenHome();
    EXPECT_EQ(panel->name(), "playerProfile");
    OpenPopup();
    EXPECT_EQ(Label(popup->totalPlayed), "00");
    EXPECT_EQ(Label(popup->totalWin), "00");
    EXPECT_EQ(Label(popup->totalLose), "00");
    EXPECT_EQ(Label(popup->winStreak), "-");  // as the scene made it
    EXPECT_EQ(Label(popup->playerName), run->Profile().userName());
    EXPECT_EQ(popup->editName->text, run->Profile().userName());
    EXPECT_EQ(Label(popup->playerCoins), std::to_string(run->Profile().coins()));
    EXPECT_EQ(popup->playerImage->sprite, Home().playerImage->sprite);
}

TEST_F(PlayerInfoPopupTest, StatisticsAndTheWinRate) {
    // 7 played and 2 won leave 5 lost, and 2 / 7 is 0.28571, shown as 28.57%. Counts are padded to
    // two digits, and the winStreak label holds the win rate.
    OpenHome({{"totalplayed", 7}, {"totalwin", 2}});
    OpenPopup();
    EXPECT_EQ(Label(popup->totalPlayed), "07");
    EXPECT_EQ(Label(popup->totalWin), "02");
    EXPECT_EQ(Label(popup->totalLose), "05");
    EXPECT_EQ(Label(popup->winStreak), "28.57%");

    // 5 of 12 is 41.666 and must round up to 41.67%. With no games there is no rate and the text
    // is empty, where dividing would be by zero; a new player's label keeps its "-".
    const struct {
        int played, won;
        const char* text;
    } table[] = {{3, 1, "33.33%"}, {2, 2, "100.00%"}, {7, 2, "28.57%"}, {1, 0, "0.00%"},
                 {3, 0, "0.00%"},  {0, 0, ""},        {12, 5, "41.67%"}};
    for (const auto& c : table)
        EXPECT_EQ(PlayerInfoPopup::WinRate(c.played, c.won), c.text) << c.won << " of " << c.played;
}

TEST_F(PlayerInfoPopupTest, FillsEachTimeAFractionOfASecondAfterItIsShown) {
    OpenHome();
    Show(panel);
    // Changed after the showing, to prove that the labels are read when the delay ends and not
    // when the panel appears.
    run->Profile().coins(4321);
    Advance(0.29);
    EXPECT_NE(Label(popup->playerCoins), "4321");
    Advance(0.02);
    EXPECT_EQ(Label(popup->playerCoins), "4321");

    // Shown twice in quick succession: filled twice, each 0.3 s after its showing.
    Hide(panel);
    Show(panel);
    Advance(0.1);
    Hide(panel);
    Show(panel);
    run->Profile().coins(1000);
    // The first showing is now 0.31 s old and the second 0.21 s, so one fill has run and it read
    // 1000; hiding the panel didn't cancel it. Another 0.1 s brings the second to 0.31 s, and its
    // fill reads 2000.
    Advance(0.21);  // 0.31 after the first of the two
    EXPECT_EQ(Label(popup->playerCoins), "1000");
    run->Profile().coins(2000);
    Advance(0.1);
    EXPECT_EQ(Label(popup->playerCoins), "2000");
}

TEST_F(PlayerInfoPopupTest, ANameIsTakenAsTypedButNeverEmpty) {
    OpenHome();
    OpenPopup();
    // Three spaces are not empty: nothing is trimmed, and the name reaches the profile, the store
    // and both screens as typed.
    popup->editName->SetText("   ");
    Press(panel, "Dialog/Done");
    EXPECT_EQ(run->Profile().userName(), "   ");
    EXPECT_EQ(std::get<std::string>(run->Committed().at("username")), "   ");
    EXPECT_EQ(Label(popup->playerName), "   ");
    EXPECT_EQ(Label(Home().playerName), "   ");

    popup->editName->SetText("");
    Press(panel, "Dialog/Done");
    // The name saved before stays, and the message box opens on the home screen.
    EXPECT_EQ(run->Profile().userName(), "   ");
    EXPECT_TRUE(Home().m_messageBox->activeSelf());
    EXPECT_EQ(Label(Home().m_message), "Please enter your name");
}

TEST_F(PlayerInfoPopupTest, ALongNameIsKeptWholeUpToTheRoomsTextLimit) {
    // A Google or Facebook name as the sign-in stored it: the field shows it whole, and a save without
    // typing keeps it.
    const std::string social = "Alexandra Konstantinopoulou";
    OpenHome({{"username", social}});
    OpenPopup();
    EXPECT_EQ(popup->editName->text, social);
    EXPECT_EQ(Label(popup->editName->textComponent), social);
    EXPECT_TRUE(popup->editName->textComponent->bestFit) << "shrinks to show the whole name";
    Press(panel, "Dialog/Done");
    EXPECT_EQ(run->Profile().userName(), social);

    // Typing stops at the room's limit, in bytes and on whole characters.
    struct Case {
        const char* what;
        std::string typed;
        // Counted in bytes, not letters.
        size_t kept;
    };
    // 200 letters of two bytes each make 400 bytes and are cut at the limit. In the last case 255
    // bytes and a two-byte letter make 257, one too many; half a letter can't be kept, so the
    // whole letter goes and 255 bytes remain.
    for (const Case& c :
         {Case{"ASCII", std::string(300, 'x'), kRoomTextBytes},
          Case{"two-byte letters",
               [] {
                   std::string e;
                   for (int i = 0; i < 200; ++i) e += "\u00e9";
                   return e;
               }(),
               kRoomTextBytes},
          Case{"a two-byte letter across the limit", std::string(255, 'x') + "\u00e9", 255}}) {
        SCOPED_TRACE(c.what);
        // Emptied first, because the name of the case before would use up part of the limit.
        popup->editName->SetText("");
        popup->editName->Focus();
        popup->editName->Type(c.typed);
        Press(panel, "Dialog/Done");
        EXPECT_EQ(run->Profile().userName().size(), c.kept);
        EXPECT_EQ(run->Profile().userName(), c.typed.substr(0, c.kept));
    }
}

TEST_F(PlayerInfoPopupTest, AnAvatarIsStoredAndComesBackAfterARestart) {
    OpenHome();
    OpenPopup();
    Press(panel, "Dialog/ChangeProfile3");
    EXPECT_EQ(std::get<std::string>(run->Committed().at("userimage")), "3");
    EXPECT_EQ(popup->playerImage->sprite, popup->GetPlayerImage(3));
    EXPECT_EQ(Home().playerImage->sprite, popup->GetPlayerImage(3));

    // Copied before OpenHome starts a new run, then passed in as that run's stored values.
    Stored committed = run->Committed();
    OpenHome(committed);
    Frame();
    EXPECT_EQ(Home().playerImage->sprite, popup->GetPlayerImage(3));
}

TEST_F(PlayerInfoPopupTest, AGalleryPictureIsShownEverywhereAndItsPathStored) {
    OpenHome();
    OpenPopup();
    auto picture = engine::Texture::Create(640, 480);
    gallery->files["/home/p/Pictures/me.png"] = picture;
    const auto before = Home().playerImage->sprite;

    Press(panel, "Dialog/PickImage");
    ASSERT_EQ(gallery->requests.size(), 1u);
    EXPECT_EQ(gallery->requests[0].title, "Select a image");
    EXPECT_EQ(gallery->requests[0].mimeType, "image/*");
    // A cancel ends there: no file is loaded and the picture on the home screen stays.
    ASSERT_TRUE(gallery->Answer(std::nullopt));  // cancelled
    EXPECT_TRUE(gallery->loads.empty());
    EXPECT_EQ(Home().playerImage->sprite, before);

    Press(panel, "Dialog/PickImage");
    // This path was not put into the fake's files, so loading it fails. The failure is logged, and
    // the stored picture stays at "0", the first avatar.
    ASSERT_TRUE(gallery->Answer("/home/p/Pictures/broken.png"));
    EXPECT_TRUE(LogHas("Couldn't load texture from /home/p/Pictures/broken.png"));
    EXPECT_EQ(Home().playerImage->sprite, before);
    EXPECT_EQ(run->Profile().userImage(), "0");

    Press(panel, "Dialog/PickImage");
    ASSERT_TRUE(gallery->Answer("/home/p/Pictures/me.png"));
    ASSERT_NE(popup->playerImage->sprite, nullptr);
    EXPECT_EQ(popup->playerImage->sprite->texture, picture) << "at full size, not copied";
    EXPECT_EQ(Home().playerImage->sprite, popup->playerImage->sprite);
    // What is stored is the path, not the picture itself.
    EXPECT_EQ(std::get<std::string>(run->Committed().at("userimage")), "/home/p/Pictures/me.png");
}

TEST_F(PlayerInfoPopupTest, AnAnswerAfterTheSceneWentChangesNothing) {
    OpenHome();
    OpenPopup();
    // The file can be loaded, so a picture left unchanged below is down to the popup being gone
    // and not to a failed load.
    gallery->files["/p.png"] = engine::Texture::Create(4, 4);
    Press(panel, "Dialog/PickImage");
    // The request is still open while the scene is replaced. From here on panel and popup point
    // into the old scene and must not be used.
    Engine().LoadSceneNow("Home");  // the old popup is gone
    Frame();
    ASSERT_TRUE(gallery->Answer("/p.png"));
    EXPECT_EQ(run->Profile().userImage(), "0");
}

}  // namespace
}  // namespace Morvane::testing
