#include "game/result_dialog.h"

#include <optional>
#include <utility>

#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/single_player_start.h"
#include "game/target.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "profile/ads_manager.h"
#include "profile/player_info.h"
#include "profile/scene_kit.h"
#include "profile/vibration.h"
#include "rooms/server_code.h"

namespace Morvane {

namespace {

// The game achievements and the number of games each counts up to.
constexpr std::pair<const char*, float> kGameAchievements[] = {
    {"achievement3", 10}, {"achievement4", 20}, {"achievement5", 30}};

constexpr engine::Color32 kLoss{236, 72, 86, 255};

template <typename C>
C* ComponentAt(GameObject* root, const std::string& path) {
    GameObject* obj = root ? root->Find(path) : nullptr;
    return obj ? obj->GetComponent<C>() : nullptr;
}

}  // namespace

const std::array<GameObject * ResultDialog::*, kTargetCount> ResultDialog::kPanels{
    &ResultDialog::trailOrSet, &ResultDialog::pureSequence, &ResultDialog::sequence,
    &ResultDialog::color,      &ResultDialog::pair,         &ResultDialog::highCard};

GameObject* ResultDialog::PanelOf(Targets kind) const {
    return this->*kPanels[size_t(kind)];
}

void ResultDialog::Start() {
    // The scene's builder hands the dialog its game screen.
    if (!gameScreen) {
        engine::Log::Error("Results shown without a game screen");
        return;
    }
    SetClaimData();
    StartCoroutine(GenerateUsers());
    {
        // The payout, the win counted and the achievements' progress are one commit.
        std::optional<PlayerInfo::OneCommit> end;
        if (context.profile()) end.emplace(*context.profile());
        // The results close the round: what it pays is fixed now.
        gameScreen->FinishRound();
        ShowClaims();
        CheckForAchievement();
    }
    paid_ = true;
    // A room that revealed its deck before the end shows its verdict at once; a later reveal comes
    // through the game screen.
    if (context.table()) gameScreen->ShowDrawCheck(context.table()->drawCheck);
    Vibration::VibratePop();
    PlaySound(SoundEffect::ResultsOpen);
    if (context.adverts()) context.adverts()->ShowInterstitial();
}

void ResultDialog::SetClaimData() {
    for (size_t k = 0; k < 3; ++k)
        for (Targets kind : kAllTargets) {
            Target* target = gameScreen->TargetOf(kind);
            if (!target || k >= target->cards.size()) continue;
            const std::string& code = target->cards[k];
            if (Image* image = cardImages[size_t(kind)][k]) image->sprite = CardImage(code);
            if (Text* label = cardLabels[size_t(kind)][k]) label->SetText(CardNumber(code, false));
        }
}

Task ResultDialog::GenerateUsers() {
    // Walk a copy: the waits must not see the list change under them.
    const std::vector<GameUser*> users = gameScreen->gameUsers;
    // Every device of a party lists the same claims: the log says so for whoever compares them. A game
    // against the bots logs nothing here, so the autoplay's logs keep their bytes.
    if (gameScreen->round().options().drive == Round::Drive::Mirror) {
        std::string rows;
        for (const GameUser* user : users)
            rows += (rows.empty() ? "" : ", ") + user->playerName() + ": " + ClaimsLabel(user->claim());
        engine::Log::Info("Results: " + rows);
    }
    for (GameUser* user : users) {
        GameObject* row = spareRows_.TakeInto(*userPrefab, usersContent);
        row->SetActive(true);
        if (auto* image = ComponentAt<Image>(row, "Background/ProfileImage"))
            StartCoroutine(LoadPeerImage(user->playerImage(), image));
        if (auto* name = ComponentAt<Text>(row, "PlayerName")) name->SetText(user->playerName());
        if (auto* claims = ComponentAt<Text>(row, "Claims/Text")) claims->SetText(ClaimsLabel(user->claim()));
        co_await Wait(0.1);
    }
}

void ResultDialog::ShowClaims() {
    const Round::Payout payout = gameScreen->Payout();
    const int32_t win = payout.win;
    for (Targets kind : kAllTargets) {
        GameObject* panel = PanelOf(kind);
        if (!payout.won[size_t(kind)] || !panel) continue;
        if (GameObject* notWon = panel->Find("ClaimDone/Cancel")) notWon->SetActive(false);
        if (auto* amount = ComponentAt<Text>(panel, "WinAmount"))
            amount->SetText(std::to_string(gameScreen->round().prize(kind)));
    }
    if (txtWinAmount) txtWinAmount->SetText("WIN COINS " + std::to_string(win));

    PlayerInfo* profile = context.profile();
    if (!profile) return;
    PayOut(win);
    if (txtTotalAmount) txtTotalAmount->SetText("TOTAL COINS " + std::to_string(profile->coins()));
    if (win >= 1 && winParticle) winParticle->SetActive(true);
    ShowNet(win);
}

std::string ResultDialog::NetText(int32_t net) {
    return std::string("NET ") + (net > 0 ? "+" : "") + std::to_string(net);
}

std::string ResultDialog::LevelChangeText(int32_t from, int32_t to, int32_t nextStake) {
    std::string level = (to < 10 ? "0" : "") + std::to_string(to);
    return std::string(to > from ? "LEVEL UP! " : "") + "Level " + level + ": the next game's stake is " +
           std::to_string(nextStake);
}

void ResultDialog::ShowNet(int32_t win) {
    const int32_t net = win - gameScreen->stakeTaken;
    if (txtNet) {
        txtNet->SetText(NetText(net));
        txtNet->color = net > 0 ? kit::kGood : net < 0 ? kLoss : kit::kMuted;
    }
    // The next game charges the stake of the level the balance gives now.
    const int32_t level = GetLevel();
    if (txtLevelChange) {
        txtLevelChange->gameObject()->SetActive(level != gameScreen->startLevel);
        txtLevelChange->SetText(LevelChangeText(gameScreen->startLevel, level, GameStake()));
    }
}

void ResultDialog::CheckForAchievement() {
    PlayerInfo* profile = context.profile();
    if (!profile) return;
    // Every game that reaches the results counts, won or not; a full or claimed record stays as it is.
    for (const auto& [id, cap] : kGameAchievements) profile->CountAchievement(id, cap);
}

void ResultDialog::MakeSpareRows(int count) {
    if (userPrefab) spareRows_.Make(*userPrefab, count);
}

void ResultDialog::Home() {
    if (gameObject()->engine().sceneName() == "Game") DisconnectPlayer();
    GoHome(*this);
}

}  // namespace Morvane
