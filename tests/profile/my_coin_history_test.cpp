/*
 * Checks the coin history panel against the ledger it lists: the message for an empty one, the
 * texts of a row, the colour of the action label and the pace at which rows come and go. Entries
 * are written through the game screen while the panel is hidden, then the panel is shown and the
 * time advanced far enough for the rows under test.
 */
#include "profile/my_coin_history.h"

#include "profile/panel_fixture.h"
#include "profile/player_info.h"

namespace Morvane::testing {
namespace {

class CoinHistoryPanelTest : public PanelTest {
protected:
    // Builds the panel without showing it, so that a test can write its entries first and choose
    // when the rows begin to come.
    void Open() {
        Start();
        history = BuildCoinHistory(canvas);
    }
    GameObject* Content() { return history.screen->content; }
    std::vector<std::string> Row(size_t i) {
        GameObject* row = Content()->GetChild(i);
        return {row->name(), TextAt(row, "Date"), TextAt(row, "Action"), TextAt(row, "Coins"),
                TextAt(row, "Type")};
    }

    dialog::PanelOf<MyCoinHistory> history;
};

TEST_F(CoinHistoryPanelTest, AnEmptyLedgerSaysSoAndShowsNoRows) {
    Open();
    Show(history.panel);
    EXPECT_EQ(history.panel->name(), "coinHistory");
    EXPECT_EQ(history.screen->message->text, "No history found!");
    Advance(1);
    EXPECT_EQ(Content()->childCount(), 0u);
}

TEST_F(CoinHistoryPanelTest, RowsListTheLedgerOldestFirst) {
    Open();
    Screen().AddCoinHistory(Actions::Play, 3000, TransactionType::Debit);
    // An hour between the two entries gives them different dates, 12:00 PM and 1:00 PM.
    run->device->ShiftClock(3600);
    Screen().AddCoinHistory(Actions::DailyBonus, 1000, TransactionType::Credit);
    Show(history.panel);
    EXPECT_EQ(history.screen->message->text, "");
    Advance(0.5);
    ASSERT_EQ(Content()->childCount(), 2u);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"Entry1", "1/15/2026 12:00:00 PM", "Play", "3000", "Debit"}));
    EXPECT_EQ(Row(1),
              (std::vector<std::string>{"Entry2", "1/15/2026 1:00:00 PM", "DailyBonus", "1000", "Credit"}));
}

TEST_F(CoinHistoryPanelTest, OnlyWinsAndLossesChangeTheirActionsColour) {
    Open();
    const Actions actions[] = {Actions::CoinsStore, Actions::ChipsStore, Actions::FreeVideo,
                               Actions::DailyBonus, Actions::DailySpin,  Actions::Achievement,
                               Actions::GameWin,    Actions::GameLose,   Actions::Play,
                               Actions::Party};
    for (Actions a : actions) Screen().AddCoinHistory(a, 10, TransactionType::Credit);
    // The template's own colour is the reference, so the test doesn't depend on which colour the
    // panel gives its labels.
    const engine::Color32 plain =
        history.screen->rowTemplate->Find("Action")->GetComponent<engine::Text>()->color;
    Show(history.panel);
    // The tenth row is due at about 1.1 s, so two seconds leave room.
    Advance(2);
    ASSERT_EQ(Content()->childCount(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        auto* label = Content()->GetChild(i)->Find("Action")->GetComponent<engine::Text>();
        EXPECT_EQ(label->text, ActionsName(actions[i]));
        const engine::Color32 expected = actions[i] == Actions::GameWin    ? engine::Color32{0, 255, 0, 255}
                                         : actions[i] == Actions::GameLose ? engine::Color32{255, 0, 0, 255}
                                                                           : plain;
        EXPECT_EQ(label->color, expected) << label->text;
    }
}

TEST_F(CoinHistoryPanelTest, TenRowsComeOneByOneAndGoWhenThePanelCloses) {
    Open();
    for (int i = 1; i <= 10; ++i) Screen().AddCoinHistory(Actions::GameWin, i, TransactionType::Credit);
    Show(history.panel);
    Advance(0.19);
    EXPECT_EQ(Content()->childCount(), 0u);
    for (size_t n = 1; n <= 10; ++n) {
        Advance(n == 1 ? 0.02 : 0.1);
        EXPECT_EQ(Content()->childCount(), n) << "at " << Engine().time;
    }
    Hide(history.panel);
    // Hide() runs a single frame, and the rows have to be gone by its end.
    EXPECT_EQ(Content()->childCount(), 0u);

    // A movement made while it was closed shows at the next opening.
    Screen().AddCoinHistory(Actions::DailySpin, 500, TransactionType::Credit);
    Show(history.panel);
    Advance(2);
    // Eleven entries have been written by now, but ten rows are listed. The newest one is last, at
    // index 9, so one of the earlier GameWin entries has given up its place.
    ASSERT_EQ(Content()->childCount(), 10u);
    EXPECT_EQ(Row(9)[2], "DailySpin");
}

}  // namespace
}  // namespace Morvane::testing
