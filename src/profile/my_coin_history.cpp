/*
 * Shows the profile's coin ledger as a table that fills in row by row, or a single line of text
 * when there is nothing to list. Showing the panel starts the coroutine, which clones the hidden
 * template once per entry and writes its labels; hiding the panel destroys the clones. Header and
 * rows are laid out by one helper, so their columns line up, and the names it gives the cells are
 * those the coroutine searches for.
 */
#include "profile/my_coin_history.h"

#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scroll_rect.h"
#include "profile/player_info.h"
#include "profile/scene_kit.h"

namespace Morvane {

using namespace kit;

namespace {

// A missing child or label is passed over, so the rest of the row is still filled.
void SetLabel(GameObject* row, const char* name, const std::string& text) {
    if (GameObject* obj = row->Find(name))
        if (auto* label = obj->GetComponent<Text>()) label->SetText(text);
}

}  // namespace

Task MyCoinHistory::GenerateCoinHistory() {
    // Points at the live ledger, not a copy, and is used again after every wait, so the profile
    // has to outlive this coroutine.
    const std::vector<CoinHistory>* ledger =
        PlayerInfo::Instance ? &PlayerInfo::Instance->coinHistory : nullptr;
    // Set before the pause, so the line is right from the start; with entries present it is
    // cleared, as it may remain from an earlier showing.
    if (message) message->SetText(!ledger || ledger->empty() ? "No history found!" : "");
    co_await Wait(0.2);
    if (!ledger || !content || !rowTemplate) co_return;
    // The size is read again on each pass, which keeps the index in range if the ledger changes
    // during a wait.
    for (size_t i = 0; i < ledger->size(); ++i) {
        // Copied: the ledger may change while the rows come in.
        const CoinHistory entry = (*ledger)[i];
        GameObject* row = gameObject()->engine().Instantiate(rowTemplate, content);
        row->SetName("Entry" + std::to_string(i + 1));
        row->SetActive(true);
        SetLabel(row, "Date", entry.date);
        SetLabel(row, "Action", ActionsName(entry.action));
        // Wins turn green and losses red; other actions keep the template's colour.
        if (entry.action == Actions::GameWin || entry.action == Actions::GameLose) {
            if (GameObject* obj = row->Find("Action"))
                if (auto* label = obj->GetComponent<Text>())
                    label->color = entry.action == Actions::GameWin ? engine::Color32{0, 255, 0, 255}
                                                                    : engine::Color32{255, 0, 0, 255};
        }
        SetLabel(row, "Coins", entry.coins);
        SetLabel(row, "Type", entry.type);
        co_await Wait(0.1);
    }
}

// The next showing starts again at "Entry1", so rows left here would appear twice.
void MyCoinHistory::OnDisable() {
    if (!content) return;
    for (const auto& row : content->children()) gameObject()->engine().Destroy(row.get());
}

namespace {

constexpr float kRowHeight = 52;
// Column left edges and widths, shared by the header and the rows.
constexpr float kColumns[4][2] = {{24, 330}, {364, 220}, {594, 160}, {764, 150}};
const char* const kColumnNames[4] = {"Date", "Action", "Coins", "Type"};

// Cells are named from kColumnNames whatever text they show, since SetLabel finds them by those
// names. Neighbouring columns are 10 apart: the first ends at 24 + 330 = 354 and the second begins
// at 364.
void Columns(GameObject* row, const char* const texts[4], int fontSize, Color32 color, bool bold) {
    for (int c = 0; c < 4; ++c) {
        GameObject* cell =
            Box(row, kColumnNames[c], {0, 0.5f}, {kColumns[c][0], 0}, {kColumns[c][1], kRowHeight});
        TextOn(cell, texts[c], fontSize, color, bold, engine::TextAnchor::MiddleLeft)->bestFit = true;
    }
}

}  // namespace

dialog::PanelOf<MyCoinHistory> BuildCoinHistory(GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "coinHistory", "COIN HISTORY", {960, 600});
    auto* screen = d.panel->AddComponent<MyCoinHistory>();
    const float width = d.box->rect.sizeDelta.x - 48;

    GameObject* header = Box(d.box, "Header", {0.5f, 1}, {0, -dialog::kTitleHeight - 16}, {width, 44});
    const char* titles[4] = {"DATE", "ACTION", "COINS", "TYPE"};
    Columns(header, titles, 22, kMuted, true);

    // The header starts 16 below the title and is 44 high, so it ends at 60 and the list follows
    // at 64. Taking 84 off the height leaves 20 below the list.
    GameObject* list = Box(d.box, "List", {0.5f, 1}, {0, -dialog::kTitleHeight - 64},
                           {width, d.box->rect.sizeDelta.y - dialog::kTitleHeight - 84});
    Shape(list, kTable, 14, true);
    list->AddComponent<engine::RectMask>();
    GameObject* content = Box(list, "Content", {0.5f, 1}, {0, 0}, {width, 0});
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    // With the anchors now stretched, this size is added to the list's width, so the width given
    // to Box has to be reset to 0.
    content->rect.sizeDelta = {0, 0};
    auto* layout = content->AddComponent<engine::VerticalLayoutGroup>();
    layout->padding = {0, 0, 8, 8};
    layout->spacing = 4;
    layout->fitContent = true;
    auto* scroll = list->AddComponent<engine::ScrollRect>();
    scroll->content = content;
    screen->content = content;

    // A child of the box, so neither the layout group nor OnDisable touches it.
    GameObject* row = Box(d.box, "RowTemplate", {0.5f, 1}, {0, 0}, {width, kRowHeight});
    Shape(row, kPanelRaised, 10);
    const char* blanks[4] = {"", "", "", ""};
    Columns(row, blanks, 24, kText, false);
    row->SetActive(false);
    screen->rowTemplate = row;

    screen->message = dialog::Line(d.box, "Message", "", dialog::kTitleHeight + 220, 50, 30, kMuted, true);
    return {d.panel, screen};
}

}  // namespace Morvane
