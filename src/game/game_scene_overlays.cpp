// The "Game" scene's overlays: the first-game pointer, the claim popup, the reconnecting notice, the
// waiting cover, the end-of-game panel, the quit confirmation, the settings panel, the message box and
// the loading panel.
#include "game/claim_winner.h"
#include "game/game_scene_parts.h"
#include "game/game_screen.h"
#include "game/result_dialog.h"
#include "game/result_dialog_scene.h"
#include "platform/ui/canvas.h"
#include "profile/dialog_manager.h"
#include "profile/scene_kit.h"

namespace Morvane::scene {

using namespace kit;

namespace {

// A cover over the whole screen that takes every press, with a centred dialog box on it.
GameObject* Cover(GameObject* root, const std::string& name, Color32 scrim) {
    GameObject* cover = Fill(root, name);
    Shape(cover, scrim, 0, true);
    // Covers start hidden, and callers go on adding children to them. The dialog and its buttons
    // then appear and vanish with this one object.
    cover->SetActive(false);
    return cover;
}

// Returns the box rather than the cover, so callers place their texts and buttons relative to the
// dialog's edges. Hiding the cover hides the box too.
GameObject* Dialog(GameObject* cover, Vec2 size) {
    GameObject* box = Box(cover, "Dialog", {0.5f, 0.5f}, {0, 0}, size);
    Shape(box, kPanel, 24, true);
    return box;
}

void BuildHand(GameScreen& screen, GameObject* root) {
    GameObject* hand = Box(root, "Hand", {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The glow stays within the gaps around the card, and the arrow points at it from the gap on its
    // left, bobbing towards it: neither covers a neighbouring card.
    GameObject* ring = Box(hand, "Ring", {0.5f, 0.5f}, {0, 0}, {66, 66});
    Shape(ring, {255, 206, 84, 70}, 10);
    GameObject* arrow = Box(hand, "Arrow", {0.5f, 0.5f}, {-38, 0}, {14, 40});
    TextOn(arrow, "\u25B6", 18, kGold);
    engine::AnimationClip bob;
    bob.length = 0.8f;
    bob.loop = true;
    bob.posX.keys = {{0, 0}, {0.4f, 2}, {0.8f, 0}};
    auto* anim = arrow->AddComponent<engine::Animation>();
    anim->AddClip("bob", bob);
    anim->playAutomatically = "bob";
    hand->SetActive(false);
    screen.hand = hand;
}

void BuildClaimPopup(GameScreen& screen, GameObject* table) {
    // Over the number board, clear of the cells and panels; presses pass through it.
    GameObject* popup = Box(table, "ClaimWinner", {0.5f, 1}, {130, -6}, {420, 92});
    popup->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
    Shape(popup, kPanelRaised, 20);
    auto* winner = popup->AddComponent<ClaimWinner>();
    GameObject* picture = Box(popup, "PlayerImage", {0, 0.5f}, {12, 0}, {68, 68});
    winner->PlayerImage = Shape(picture, engine::colors::White, 34);
    winner->PlayerImage->preserveAspect = true;
    TextOn(Box(popup, "Caption", {0, 1}, {94, -8}, {250, 18}), "CLAIMED BY", 14, kMuted, true,
           engine::TextAnchor::MiddleLeft);
    winner->PlayerName = TextOn(Box(popup, "PlayerName", {0, 1}, {94, -26}, {250, 30}), "", 24, kText, true,
                                engine::TextAnchor::MiddleLeft);
    winner->PlayerName->bestFit = true;
    winner->PlayerName->ellipsis = true;
    winner->Claim = TextOn(Box(popup, "Claim", {0, 0}, {94, 8}, {250, 28}), "", 22, kGold, true,
                           engine::TextAnchor::MiddleLeft);
    GameObject* star = Box(popup, "Star", {1, 0.5f}, {-14, 0}, {56, 56});
    TextOn(star, "\u2605", 46, kGold);
    winner->Star = star;
    popup->SetActive(false);
    screen.claimWinner = winner;
}

// A strip over the top of the table while a lost room connection is restored; play goes on under it.
void BuildReconnecting(GameScreen& screen, GameObject* table) {
    // The header ends 96 below the table's top (8 + 88), so at 106 the strip starts just under it.
    GameObject* strip = Box(table, "Reconnecting", {0.5f, 1}, {0, -106}, {340, 30});
    strip->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
    Shape(strip, kAction, 15);
    TextOn(strip, "Reconnecting\u2026", 20, kTable);
    strip->SetActive(false);
    screen.reconnecting = strip;
}

void BuildWaiting(GameScreen& screen, GameObject* root) {
    GameObject* cover = Cover(root, "WaitingScreen", kScrim);
    GameObject* box = Dialog(cover, {760, 220});
    TextOn(Box(box, "Title", {0.5f, 1}, {0, -24}, {700, 56}), "Get ready!", 44, kGold);
    TextOn(Box(box, "Hint", {0.5f, 0}, {0, 26}, {680, 100}),
           "Cards are drawn one by one. Tap each drawn card on your board. When the three cards of a hand "
           "are marked, press that hand to claim its prize.",
           22, kText, false)
        ->wrap = true;
    // GameScreen::Awake switches this cover on, so the pointer has to be set before the root is
    // activated.
    screen.waitingScreen = cover;
}

void BuildWinGame(GameScreen& screen, GameObject* root) {
    GameObject* cover = Cover(root, "WinGame", kScrim);
    GameObject* results = Fill(cover, "ResultDialog");
    BuildResultDialog(results);
    screen.winGame = cover;
    auto* dialog = results->GetComponent<ResultDialog>();
    dialog->gameScreen = &screen;
    dialog->context = screen.context;
    screen.drawCheck = dialog->txtDrawCheck;
}

void BuildQuit(GameScreen& screen, GameObject* root) {
    GameObject* cover = Cover(root, "QuitGame", kScrim);
    GameObject* box = Dialog(cover, {560, 280});
    TextOn(Box(box, "Title", {0.5f, 1}, {0, -28}, {500, 44}), "Leave this game?", 34, kText);
    engine::Text* body = TextOn(Box(box, "Message", {0.5f, 1}, {0, -84}, {480, 70}),
                                "The stake you paid for this game is not returned.", 22, kMuted, false);
    body->wrap = true;
    ActionButton(box, "No", "STAY", {0.5f, 0}, {-130, 32}, {200, 60}, kPanelRaised,
                 [cover] { cover->SetActive(false); });
    // The quit routine leaves the room, goes home and shows the advert that covers the switch.
    auto* quit = cover->AddComponent<DialogManager>();
    ActionButton(box, "Yes", "LEAVE", {0.5f, 0}, {130, 32}, {200, 60}, kAction,
                 [quit] { quit->QuitYes("Home"); });
    screen.quitGame = cover;
}

void BuildMessageBox(GameScreen& screen, GameObject* root) {
    GameObject* cover = Cover(root, "MessageBox", kScrim);
    GameObject* box = Dialog(cover, {600, 260});
    screen.m_message = TextOn(Box(box, "Message", {0.5f, 1}, {0, -30}, {540, 120}), "", 26, kText, false);
    screen.m_message->wrap = true;
    // Hiding the cover is also a signal: LeaveUnjoinedGame waits until the box is no longer shown
    // or four seconds have passed, so pressing OK leaves the game sooner.
    ActionButton(box, "Ok", "OK", {0.5f, 0}, {0, 28}, {200, 60}, kAction,
                 [cover] { cover->SetActive(false); });
    screen.m_messageBox = cover;
}

// There is no button here, and GameScreen::Update ignores the back key while this panel is shown,
// so the player can't dismiss it; code has to hide it.
void BuildLoading(GameScreen& screen, GameObject* root) {
    GameObject* cover = Cover(root, "LoadingPanel", kScrim);
    TextOn(Box(cover, "Text", {0.5f, 0.5f}, {0, 0}, {600, 60}), "Loading\u2026", 36, kText);
    screen.m_loadingPanel = cover;
}

}  // namespace

// The popup and the strip go under the table, so they shrink with it on narrow screens; the
// pointer and the covers go under the root and span the screen.
void BuildOverlays(GameScreen& screen, GameObject* root, GameObject* table) {
    BuildHand(screen, root);
    BuildClaimPopup(screen, table);
    BuildReconnecting(screen, table);
    BuildWaiting(screen, root);
    BuildWinGame(screen, root);
    BuildQuit(screen, root);
    // Filled by the settings screen when it comes; until then an empty panel.
    screen.settings = Cover(root, "Settings", kScrim);
    // Built after the waiting cover so that it draws on top: a player missing from the room's list
    // gets a message while that cover may still be up.
    BuildMessageBox(screen, root);
    BuildLoading(screen, root);
}

}  // namespace Morvane::scene
