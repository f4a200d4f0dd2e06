// GameScreen: the aids around the play: the wallet strip, the panels' marked counts and claim
// buttons, who closed a panel, the answer to a refused press, the keyboard, and a room game's
// reconnecting notice and draw-check line.
#include <algorithm>

#include "game/game_scene_parts.h"
#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/select_card.h"
#include "game/target.h"
#include "platform/core/engine.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "profile/player_info.h"
#include "profile/scene_kit.h"
#include "rooms/server_code.h"

namespace Morvane {

namespace {

// The soft "not yet" sound, after the six effects of the shared list.
constexpr int kRefusedSound = 6;

bool Shown(const GameObject* obj) {
    return obj && obj->activeInHierarchy();
}

Text* LabelAt(GameObject* panel, const char* path) {
    GameObject* obj = panel ? panel->Find(path) : nullptr;
    return obj ? obj->GetComponent<Text>() : nullptr;
}

}  // namespace

void GameScreen::ShowWallet(int32_t level) {
    const int32_t stake = context.table() ? context.table()->bootAmount : 0;
    if (walletStake)
        walletStake->SetText("LEVEL " + std::to_string(level) + "  \u2022  STAKE " + std::to_string(stake));
    if (walletBalance && context.profile())
        walletBalance->SetText("BALANCE " + std::to_string(context.profile()->coins()));
}

void GameScreen::ShowMarkedCounts() {
    for (Targets kind : kAllTargets)
        if (Target* panel = TargetOf(kind)) ShowMarkedCount(panel);
}

void GameScreen::ShowMarkedCounts(const std::string& card) {
    for (Targets kind : kAllTargets)
        if (Target* panel = TargetOf(kind);
            panel && std::find(panel->cards.begin(), panel->cards.end(), card) != panel->cards.end())
            ShowMarkedCount(panel);
}

void GameScreen::ShowMarkedCount(Target* panel) {
    const size_t marked = markedCards().CountOf(panel->cards);
    const bool complete = !panel->cards.empty() && marked == panel->cards.size();
    if (Text* count = panel->markedCount) {
        count->SetText(std::to_string(marked) + "/" + std::to_string(panel->cards.size()));
        count->color = complete ? kit::kGold : kit::kMuted;
    }
    // Each marked card of the hand lit, the others dimmed: the player sees which are still missing.
    for (size_t i = 0; i < panel->cardImages.size() && i < panel->cards.size(); ++i) {
        Image* image = panel->cardImages[i];
        if (!image) continue;
        const bool lit = markedCards().Has(panel->cards[i]);
        if (GameObject* frame = image->gameObject()->Find("Lit")) frame->SetActive(lit);
        image->color = lit ? engine::colors::White : engine::Color32{255, 255, 255, 150};
    }
    // Only a look: a press on a quiet button still goes through Claim, which turns it down.
    if (panel->claimHint) panel->claimHint->color = complete ? kit::kAction : kit::kPanelRaised;
    if (panel->claimHintLabel) panel->claimHintLabel->color = complete ? kit::kText : kit::kMuted;
}

void GameScreen::ShowClosedBy(Target* panel, const std::string& playerId) {
    Text* by = panel ? LabelAt(panel->gameObject(), "ClaimDone/Shade/By") : nullptr;
    if (!by) return;
    const bool local = context.profile() && playerId == context.profile()->userID();
    GameUser* row = UserRow(playerId);
    by->SetText(local ? "YOU" : row ? row->playerName() : playerId);
}

void GameScreen::Refuse(GameObject* pressed) {
    if (auto* shake = pressed ? scene::ShakeOf(pressed) : nullptr; shake && shake->enabled())
        shake->Play(scene::kRefusedClip);
    PlaySound(kRefusedSound);
}

void GameScreen::HandleKeys() {
    const engine::Input& input = gameObject()->engine().input;
    if (input.keysDown.empty()) return;
    // Keys act on the table only while nothing covers it.
    for (GameObject* cover : {m_loadingPanel, m_messageBox, waitingScreen, winGame, settings, quitGame})
        if (Shown(cover)) return;
    for (engine::Key key : input.keysDown) {
        if (key == engine::Key::Space) {
            if (outedCards.empty() || !cardBoard) continue;
            GameObject* cell = cardBoard->Find(outedCards.back());
            auto* select = cell ? cell->GetComponent<Morvane::SelectCard>() : nullptr;
            auto* events = engine::EventSystem::Get(gameObject()->engine());
            // Marks it as a tap would; a card already marked stays marked.
            if (!select || Shown(select->Selected) || !events) continue;
            events->SetSelectedGameObject(cell);
            SelectCard();
        } else if (key >= engine::Key::Digit1 && key <= engine::Key::Digit6) {
            Target* panel = TargetOf(Targets(int(key) - int(engine::Key::Digit1)));
            auto* button = panel ? panel->gameObject()->GetComponent<engine::Button>() : nullptr;
            // A closed kind's button can't be pressed, and neither can its key.
            if (button && button->interactable) Claim(panel);
        }
    }
}

void GameScreen::ShowReconnecting(bool shown) {
    if (reconnecting) reconnecting->SetActive(shown);
}

void GameScreen::ShowDrawCheck(const DrawCheck& check) {
    if (!drawCheck) return;
    drawCheck->SetText(check.Line());
    drawCheck->gameObject()->SetActive(check.verdict != DrawCheck::Verdict::Unchecked);
}

}  // namespace Morvane
