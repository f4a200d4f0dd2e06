/*
 * Assembles the home scene's objects in code under one root. BuildHomeScene adds the HomeScreen
 * component first, and the builders then store in its fields the widgets and panels the screen
 * works with later. The opening buttons hold a reference to that screen and read a panel's field
 * at the press, which lets the header and tiles be built before the panels they show. Activating
 * the root is the last step, after the fields that HomeScreen::Awake passes on have been set.
 */
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "profile/do_not_destroy.h"
#include "shell/coin_ways.h"
#include "shell/dialog_kit.h"
#include "shell/home_panels.h"
#include "shell/home_screen.h"
#include "shell/room_invitation.h"
#include "shell/shell_scenes.h"

namespace Morvane {

using namespace kit;

namespace {

// A square icon button: a glyph in a rounded tile.
engine::Button* IconButton(GameObject* parent, const std::string& name, const char* glyph, Vec2 anchor,
                           Vec2 pos, float side, std::function<void()> onClick) {
    engine::Button* b =
        ActionButton(parent, name, glyph, anchor, pos, {side, side}, kPanelRaised, std::move(onClick));
    b->gameObject()->GetComponent<engine::Image>()->cornerRadius = 18;
    // Half the tile's side, cut to a whole number: a side of 72 gives a glyph of 36. The label is
    // found by its child name, so ActionButton must go on calling it "Text".
    b->gameObject()->Find("Text")->GetComponent<engine::Text>()->fontSize = int(side * 0.5f);
    return b;
}

// The widgets start with placeholders; HomeScreen::SetPlayerProfile puts the real values in. The
// lambdas can keep `home` by reference because the buttons hang under the same root object as that
// component.
void BuildHeader(HomeScreen& home, GameObject* root) {
    GameObject* header = root->CreateChild("Header");
    // Anchored to both top corners, the header follows the screen's width: -32 makes it 32
    // narrower than its parent, 16 free on each side, while 104 is its fixed height.
    header->rect.anchorMin = {0, 1};
    header->rect.anchorMax = {1, 1};
    header->rect.pivot = {0.5f, 1};
    header->rect.sizeDelta = {-32, 104};
    header->rect.anchoredPosition = {0, -12};
    Shape(header, kPanel, 26);

    // The player: picture, name and level; a press opens the profile.
    GameObject* profile = Box(header, "OpenPlayerProfile", {0, 0.5f}, {12, 0}, {88, 88});
    // Radius 44 is half of 88, so the tile is a disc; the 80-unit picture on it leaves a gold ring
    // 4 wide.
    Shape(profile, kGold, 44, true);
    profile->AddComponent<engine::Button>()->onClick.AddListener(
        [&home] { dialog::Show(home.playerProfile); });
    GameObject* picture = Box(profile, "PlayerImage", {0.5f, 0.5f}, {0, 0}, {80, 80});
    home.playerImage = Shape(picture, engine::colors::White, 40);
    home.playerImage->preserveAspect = true;
    // Avatar 0 stands in until SetPlayerProfile starts loading the profile's own picture; a null
    // avatar leaves the sprite as it was.
    if (auto avatar = home.GetPlayerImage(0)) home.playerImage->sprite = avatar;
    home.playerName = TextOn(Box(header, "playerName", {0, 1}, {116, -14}, {330, 42}), "", 30, kText, true,
                             engine::TextAnchor::MiddleLeft);
    home.playerName->bestFit = true;
    home.playerName->ellipsis = true;
    home.playerLevel = TextOn(Box(header, "playerLevel", {0, 0}, {116, 14}, {330, 32}), "Level : 01", 22,
                              kGold, true, engine::TextAnchor::MiddleLeft);

    // The balance, with the way to more coins beside it.
    GameObject* coins = Box(header, "Coins", {0.5f, 0.5f}, {0, 0}, {340, 72});
    Shape(coins, kTable, 36);
    GameObject* coin = Box(coins, "Coin", {0, 0.5f}, {10, 0}, {52, 52});
    Shape(coin, kGold, 26);
    Shape(Box(coin, "Inner", {0.5f, 0.5f}, {0, 0}, {34, 34}), {214, 160, 40, 255}, 17);
    home.playerCoins = TextOn(Box(coins, "playerCoins", {0, 0.5f}, {74, 0}, {190, 56}), "0", 34, kGold, true,
                              engine::TextAnchor::MiddleLeft);
    home.playerCoins->bestFit = true;
    engine::Button* more = ActionButton(coins, dialog::OpenName("WatchVideo"), "+", {1, 0.5f}, {-10, 0},
                                        {52, 52}, kGood, [&home] { dialog::Show(home.WatchVideo); });
    more->gameObject()->Find("Text")->GetComponent<engine::Text>()->fontSize = 38;

    // The three buttons run leftwards from the right edge in steps of 84, the side of 72 plus a
    // gap of 12: -14, -98, -182.
    IconButton(header, dialog::OpenName("quitGame"), "\u2716", {1, 0.5f}, {-14, 0}, 72,
               [&home] { dialog::Show(home.quitGame); });
    IconButton(header, dialog::OpenName("settings"), "\u2699", {1, 0.5f}, {-98, 0}, 72,
               [&home] { dialog::Show(home.settings); });
    IconButton(header, "Share", "\u27A6", {1, 0.5f}, {-182, 0}, 72, [&home] { home.Share(); });
}

void BuildPlayArea(HomeScreen& home, GameObject* root) {
    GameObject* area = Box(root, "PlayArea", {0.5f, 0.5f}, {0, 6}, {800, 404});
    Shape(area, kPanel, 34);
    dialog::SuitRow(area, {0.5f, 1}, {0, -18}, 90, 48);
    TextOn(Box(area, "Title", {0.5f, 1}, {0, -80}, {760, 84}), "VELMORA", 76, kGold);
    TextOn(Box(area, "Tagline", {0.5f, 1}, {0, -160}, {720, 32}),
           "Mark the drawn cards, claim six winning hands", 24, kMuted, false);
    ActionButton(area, dialog::OpenName("createOrJoin"), "PLAY", {0.5f, 0}, {0, 96}, {380, 96}, kAction,
                 [&home] { dialog::Show(home.createOrJoin); });
    ActionButton(area, dialog::OpenName("playConfirmation"), "QUICK GAME VS BOTS", {0.5f, 0}, {0, 22},
                 {380, 60}, kPanelRaised, [&home] { dialog::Show(home.playConfirmation); });
}

// The features along the bottom: one tile each, a glyph over a caption.
void BuildTiles(HomeScreen& home, GameObject* root) {
    struct Tile {
        std::string name;
        const char* glyph;
        const char* caption;
        GameObject* HomeScreen::*panel;  // null: the tile calls an action
    };
    // The array order is the order on screen from left to right. Tile widths come from the array's
    // size, so a new entry narrows the others without further changes.
    const Tile tiles[] = {
        {dialog::OpenName("dailyBonus"), "\u2605", "DAILY BONUS", &HomeScreen::dailyBonus},
        {dialog::OpenName("dailySpin"), "\u2638", "LUCKY WHEEL", &HomeScreen::dailySpin},
        {dialog::OpenName("achievement"), "\u265B", "ACHIEVEMENTS", &HomeScreen::achievement},
        {dialog::OpenName("coinHistory"), "\u2630", "COIN HISTORY", &HomeScreen::coinHistory},
        {dialog::OpenName("howToPlay"), "\u2139", "HOW TO PLAY", &HomeScreen::howToPlay},
        {dialog::OpenName("rateUs"), "\u2665", "RATE US", &HomeScreen::rateUs},
        {"MoreGame", "\u25B6", "MORE GAMES", nullptr},
    };
    // The row spans the screen, so a phone's wide screen gives the captions the room their readable
    // size needs.
    constexpr float kGap = 10, kMargin = 16;
    const float count = float(std::size(tiles));
    GameObject* row = Box(root, "Tiles", {0.5f, 0}, {0, 18}, {0, 112});
    row->rect.anchorMin = {0, 0};
    row->rect.anchorMax = {1, 0};
    row->rect.sizeDelta = {-2 * kMargin, 112};
    for (size_t i = 0; i < std::size(tiles); ++i) {
        const Tile& t = tiles[i];
        GameObject* tile = Box(row, t.name, {0, 0}, {0, 0}, {0, 112});
        // Each tile takes an equal share of the row by its anchors, then gives up kGap: in a row
        // 1400 wide each of the seven shares is 200 and its tile 190, with 5 free on either side,
        // so neighbours stand 10 apart.
        tile->rect.anchorMin = {float(i) / count, 0};
        tile->rect.anchorMax = {float(i + 1) / count, 0};
        tile->rect.pivot = {0.5f, 0};
        tile->rect.sizeDelta = {-kGap, 112};
        Shape(tile, kPanel, 22, true);
        auto* button = tile->AddComponent<engine::Button>();
        if (t.panel) {
            // The lambda copies the member pointer, since `t` refers to an array that is gone once
            // this function returns. Which panel the field holds is looked up at the press.
            auto field = t.panel;
            button->onClick.AddListener([&home, field] { dialog::Show(home.*field); });
        } else {
            button->onClick.AddListener([&home] { home.MoreGame(); });
        }
        TextOn(Box(tile, "Glyph", {0.5f, 1}, {0, -8}, {120, 58}), t.glyph, 44, kGold);
        GameObject* caption = Box(tile, "Caption", {0.5f, 0}, {0, 10}, {0, 30});
        caption->rect.anchorMin = {0, 0};
        caption->rect.anchorMax = {1, 0};
        caption->rect.sizeDelta = {-8, 30};
        TextOn(caption, t.caption, 17, kText, false)->bestFit = true;
    }
}

void BuildCopiedNotice(HomeScreen& home, GameObject* root) {
    GameObject* notice = Box(root, "CopiedNotice", {0.5f, 1}, {0, -132}, {420, 56});
    // With raycasts off, the notice doesn't swallow presses meant for what lies under it.
    notice->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
    Shape(notice, kGood, 28);
    TextOn(notice, "Copied to the clipboard", 24, kTable);
    notice->SetActive(false);
    home.copiedNotice = notice;
}

}  // namespace

void BuildHomeScene(engine::Engine& engine) {
    engine::CanvasScaler* scaler = nullptr;
    GameObject* root = dialog::SceneRoot(engine, "Home", &scaler);
    auto* home = root->AddComponent<HomeScreen>();
    root->AddComponent<RoomInvitation>();
    home->scaler = scaler;
    BuildHeader(*home, root);
    BuildPlayArea(*home, root);
    BuildTiles(*home, root);
    BuildHomePanels(*home, root);
    BuildCopiedNotice(*home, root);
    dialog::MessageBox box = dialog::BuildMessageBox(root);
    home->m_messageBox = box.panel;
    home->m_message = box.message;
    // Takes the message box's panel and text, so it has to follow BuildMessageBox.
    BuildCoinWays(*home, box.panel, box.message);
    home->m_loadingPanel = dialog::BuildLoadingPanel(root);
    home->loader = home->m_loadingPanel;
    root->SetActive(true);
}

}  // namespace Morvane
