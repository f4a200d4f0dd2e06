/*
 * Drives the waiting room of a party game by feeding room messages to ServerCode and reading back
 * what the player would see. A test opens the panel with OpenRoom, passes it joins and departures
 * with Hear, then checks tiles, marks and notices by scene path. Two facts steer the results:
 * isAdmin, set by OpenRoom, decides whether the start button may show, and the order of joins
 * decides which member wears the creator's mark.
 */
#include "shell/player_waiting.h"

#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

// The waiting room as the room's messages drive it, without a server: the messages are queued as the
// room connection would queue them and handled in the fixed step.
class WaitingRoomTest : public ShellTest {
protected:
    static constexpr const char* kRoom = "Home/playerWaiting/Dialog/";
    std::string R(const std::string& rest) const { return kRoom + rest; }

    // The home screen with a room connection just opened, as ServerCode opens one.
    void OpenRoom(bool creator, int coins = 15000) {
        // The launch comes first because Server(), Profile() and HomeScreen::Instance are
        // dereferenced without a null check. The room's state is set before ShowWaitingRoom, so
        // the panel opens on this room's code and role.
        LaunchHome(ReturningGuest(coins));
        Press("Home/PlayArea/OpenCreateOrJoin");
        Profile().playType = PlayType::Party;
        Server().isAdmin = creator;
        Server().roomCode = "Ab3xYz";
        HomeScreen::Instance->ShowWaitingRoom();
        runner.Frame(0);
    }
    void Hear(std::vector<RoomMessage> messages) {
        // The messages of one call are all handed over before time moves, so a test sees only
        // their combined result; a state between two messages needs a separate Hear.
        for (auto& m : messages) Server().handlemessage(nullptr, m);
        runner.Advance(0.05);
    }
    static RoomMessage Join(const std::string& id, const std::string& name,
                            const std::string& picture = "4") {
        return {"JoinPlayer", {id, name, picture}};
    }
    // The id of a departure carries the prefix Player: Left("p2") sends Playerp2 where the join
    // sent plain p2.
    static RoomMessage Left(const std::string& id) { return {"PlayerLeft", {"Player" + id}}; }

    // Returns the tile names, which are member ids, in child order, so comparisons check the order
    // of joining too. A destroyed tile can still be among the children and is skipped.
    std::vector<std::string> Tiles() const {
        std::vector<std::string> ids;
        for (const auto& tile : At(R("Players/Content"))->children())
            if (!tile->destroyed()) ids.push_back(tile->name());
        return ids;
    }
    // Returns a reference into the live list, so take a copy to compare across messages. It throws
    // until the local join was heard, which the test framework reports as a failure.
    PlayerData& Local() {
        for (auto& p : Server().joinedPlayer)
            if (p->playerID == Profile().userID()) return *p;
        throw std::logic_error("the local player is not listed");
    }
};

TEST_F(WaitingRoomTest, ShowsTheRoomCodeAndTheStakeAndWaitsAlone) {
    OpenRoom(true, 25000);
    EXPECT_FALSE(Shown("Home/createOrJoin"));
    ASSERT_TRUE(Shown("Home/playerWaiting"));
    EXPECT_EQ(TextAt(R("RoomCodeBox/RoomCode")), "Room code Ab3xYz");
    EXPECT_EQ(TextAt(R("Stake/bootAmount")), "6000");
    Hear({Join("device-1", "Guest_417")});
    EXPECT_TRUE(Shown(R("Players/WaitingMsg")));
    EXPECT_FALSE(Shown(R("StartParty")));
    EXPECT_TRUE(Tiles().empty()) << "the local player gets no tile";
    EXPECT_FALSE(Shown(R("ServerAddress"))) << "no LAN server hosted here";
}

TEST_F(WaitingRoomTest, TheCreatorGetsTheStartFromTwoMembersOnAndLosesItAlone) {
    OpenRoom(true);
    // The count includes the local player, who has no tile: device-1 and p2 make two members but
    // one tile, enough for the start.
    Hear({Join("device-1", "Guest_417"), Join("p2", "Ann", "7")});
    EXPECT_EQ(Tiles(), std::vector<std::string>{"p2"});
    EXPECT_EQ(TextAt(R("Players/Content/p2/NamePanel/PlayerName")), "Ann");
    EXPECT_FALSE(Shown(R("Players/WaitingMsg")));
    EXPECT_TRUE(Shown(R("StartParty")));

    // p3 is new and p2 a repeat in the same batch; the first join wins, so the name stays Ann and
    // p2 keeps its place ahead of p3.
    Hear({Join("p3", "Bo"), Join("p2", "Ann again")});
    EXPECT_EQ(Tiles(), (std::vector<std::string>{"p2", "p3"})) << "a repeated join adds no tile";
    EXPECT_EQ(TextAt(R("Players/Content/p2/NamePanel/PlayerName")), "Ann");

    Hear({Left("p2")});
    EXPECT_EQ(Tiles(), std::vector<std::string>{"p3"});
    EXPECT_TRUE(Shown(R("StartParty"))) << "two members are still in the room";
    Hear({Left("p3")});
    EXPECT_TRUE(Tiles().empty());
    EXPECT_TRUE(Shown(R("Players/WaitingMsg")));
    EXPECT_FALSE(Shown(R("StartParty")));
}

TEST_F(WaitingRoomTest, AJoinerNeverGetsTheStart) {
    OpenRoom(false);
    // Three members would be enough for a creator, so isAdmin being false is what keeps the start
    // hidden here.
    Hear({Join("p1", "Host"), Join("device-1", "Guest_417"), Join("p3", "Bo")});
    EXPECT_EQ(Tiles(), (std::vector<std::string>{"p1", "p3"}));
    EXPECT_FALSE(Shown(R("Players/WaitingMsg")));
    EXPECT_FALSE(Shown(R("StartParty")));
}

// Who is who: the player's own tile says "YOU", the creator's tile wears the mark, and a member reads
// whom it waits for; when the creator leaves, the eldest member left is marked and waited for.
TEST_F(WaitingRoomTest, MarksYouAndTheCreatorAndSaysWhoStarts) {
    OpenRoom(false);
    EXPECT_EQ(TextAt(R("You/NamePanel/PlayerName")), "Guest_417");
    EXPECT_EQ(TextAt(R("You/Mark/Text")), "YOU");
    // p1 joined first and so counts as the creator; the notice takes its name from that member's
    // join.
    Hear({Join("p1", "Host"), Join("p2", "Ann"), Join("device-1", "Guest_417")});
    EXPECT_TRUE(Shown(R("Players/Content/p1/Mark")));
    EXPECT_FALSE(Shown(R("Players/Content/p2/Mark")));
    ASSERT_TRUE(Shown(R("StartNotice")));
    EXPECT_EQ(TextAt(R("StartNotice")), "Waiting for Host to start");

    Hear({Left("p1")});
    EXPECT_TRUE(Shown(R("Players/Content/p2/Mark")));
    EXPECT_EQ(TextAt(R("StartNotice")), "Waiting for Ann to start");
    Hear({Left("p2")});
    EXPECT_FALSE(Shown(R("StartNotice"))) << "alone, the waiting notice speaks";
}

// The creator leaves and this member is the eldest left: the marks pass to it at once.
TEST_F(WaitingRoomTest, TheEldestMemberLeftIsMarkedWhenTheCreatorLeaves) {
    OpenRoom(false);
    // Join order is p1, device-1, p3. Once p1 is gone the local player is first and gets the mark
    // ahead of p3, although OpenRoom set isAdmin to false.
    Hear({Join("p1", "Host"), Join("device-1", "Guest_417"), Join("p3", "Bo")});
    EXPECT_EQ(TextAt(R("You/Mark/Text")), "YOU");
    Hear({Left("p1")});
    EXPECT_EQ(TextAt(R("You/Mark/Text")), "YOU \u2022 CREATOR");
    EXPECT_FALSE(Shown(R("Players/Content/p3/Mark")));
    EXPECT_EQ(TextAt(R("StartNotice")), "You start the game");
}

TEST_F(WaitingRoomTest, TheCreatorIsMarkedOnItsOwnTileAndStartsTheGame) {
    OpenRoom(true);
    Hear({Join("device-1", "Guest_417")});
    EXPECT_EQ(TextAt(R("You/Mark/Text")), "YOU \u2022 CREATOR");
    EXPECT_FALSE(Shown(R("StartNotice")));
    Hear({Join("p2", "Ann")});
    EXPECT_FALSE(Shown(R("Players/Content/p2/Mark")));
    EXPECT_EQ(TextAt(R("StartNotice")), "You start the game");
}

TEST_F(WaitingRoomTest, EveryArrivalDealsTheLocalHandsAfresh) {
    OpenRoom(true);
    Hear({Join("device-1", "Guest_417")});
    // A copy, not a reference: the second join deals anew into the live entry, and the old hands
    // must survive for the comparison.
    PlayerData first = Local();
    for (Targets kind : kAllTargets) EXPECT_EQ(first.Hand(kind).size(), 3u) << TargetName(kind);
    Hear({Join("p2", "Ann")});
    bool dealtAgain = false;
    // One differing hand is enough; demanding a change in each kind would fail if a single one
    // came out equal.
    for (Targets kind : kAllTargets) dealtAgain = dealtAgain || Local().Hand(kind) != first.Hand(kind);
    EXPECT_TRUE(dealtAgain);
    for (const auto& p : Server().joinedPlayer) {
        if (p->playerID == "p2") {
            EXPECT_TRUE(p->Pair.empty()) << "other players carry no hands here";
        }
    }
}

TEST_F(WaitingRoomTest, TheBackKeyLeavesItAloneAndCloseLeavesTheRoom) {
    OpenRoom(true);
    Hear({Join("device-1", "Guest_417"), Join("p2", "Ann")});
    PressBack();
    EXPECT_TRUE(Shown("Home/playerWaiting"));
    Press(R("ClosePlayerWaiting"));
    EXPECT_FALSE(Shown("Home/playerWaiting"));
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_TRUE(PlayerWaiting::Instance->players.empty());
    runner.Frame(0);
    EXPECT_TRUE(Tiles().empty());
    EXPECT_EQ(Server().roomCode, "Ab3xYz") << "the table state is reset by DisconnectPlayer, not here";
}

// A room closed with a friend in it (or left by a refusal) must not show that friend, or the start, in
// the next room.
TEST_F(WaitingRoomTest, TheNextRoomStartsFromItsOwnMembers) {
    OpenRoom(true);
    Hear({Join("device-1", "Guest_417"), Join("p2", "Ann")});
    // Clearing the list directly sends no PlayerLeft, so the panel isn't told that p2 went.
    // Reopening must start from the empty list; isAdmin was set to true, so a stale member count
    // would show the start.
    Server().joinedPlayer.clear();  // as a refusal leaves it
    HomeScreen::Instance->HideWaitingRoom();
    runner.Frame(0);
    HomeScreen::Instance->ShowWaitingRoom();
    runner.Frame(0);
    EXPECT_TRUE(Tiles().empty());
    EXPECT_TRUE(Shown(R("Players/WaitingMsg")));
    EXPECT_FALSE(Shown(R("StartParty")));
}

// A friend's gallery picture is a file on the friend's device: this one shows the first avatar in its
// place and opens no file, while the avatars friends chose show as they are.
TEST_F(WaitingRoomTest, AFriendsGalleryPictureShowsTheFirstAvatarAndNoFileIsOpened) {
    OpenRoom(true);
    Hear({Join("device-1", "Guest_417"), Join("p2", "Ann", "/home/ann/Pictures/me.png"),
          Join("p3", "Bo", "5")});
    // Reads the sprite on a member's tile. Comparing it with the avatar list shows which picture
    // was chosen: the text 5 gives avatars[5], while a path falls back to avatars[0].
    auto picture = [this](const std::string& id) {
        return At(R("Players/Content/" + id + "/Background/ProfileImage"))
            ->GetComponent<engine::Image>()
            ->sprite;
    };
    const auto& avatars = DoNotDestroy::Instance->playerImages;
    EXPECT_EQ(picture("p2"), avatars[0]);
    EXPECT_EQ(picture("p3"), avatars[5]);
    EXPECT_FALSE(LogHas("/home/ann/Pictures/me.png")) << "no attempt to read the friend's file";
}

TEST_F(WaitingRoomTest, ShareHandsTheInvitationWithTheCodeToTheShareSheet) {
    OpenRoom(true);
    // The fake sheet reports this result for the press; Copied is what brings up the notice
    // checked last.
    share->result = engine::ShareSheet::Result::Copied;
    Press(R("Share"));
    ASSERT_EQ(share->requests.size(), 1u);
    EXPECT_EQ(share->requests[0].subject, "Share Party Code");
    EXPECT_EQ(share->requests[0].title, "Share");
    EXPECT_EQ(share->requests[0].text,
              "I want to play Velmora with you! Please install from : "
              "https://play.google.com/store/apps/details?id=" +
                  device->PackageIdentifier() + " Start game and go to Party and enter Party Code : Ab3xYz");
    EXPECT_TRUE(Shown("Home/CopiedNotice"));
}

TEST_F(WaitingRoomTest, AHostOnTheLanShowsWhereFriendsFindItsServer) {
    // Set before OpenRoom launches the app; the first test leaves it unset and expects the address
    // line hidden.
    config->lanServerUrl = "http://192.168.1.20:41717";
    OpenRoom(true);
    ASSERT_TRUE(Shown(R("ServerAddress")));
    EXPECT_EQ(TextAt(R("ServerAddress")), "Friends on your network: --server http://192.168.1.20:41717");
}

}  // namespace
}  // namespace Morvane::testing
