// GameScreen: marking cards on the board, claiming target hands, closing a kind for its first
// claimer, the claim hints and the claim-winner popup.
#include <algorithm>

#include "game/claim_winner.h"
#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/select_card.h"
#include "game/target.h"
#include "platform/core/engine.h"
#include "platform/core/wiring.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "profile/player_info.h"
#include "profile/vibration.h"
#include "rooms/server_code.h"

namespace Morvane {

namespace {

// The clip every board cell and target panel plays when pressed.
constexpr const char* kPressClip = "press";

// A panel whose animation ClosePanel has switched off stays still here; `obj` itself must not be
// null.
void PlayPress(GameObject* obj) {
    if (auto* anim = obj->GetComponent<engine::Animation>(); anim && anim->enabled()) anim->Play(kPressClip);
}

// The claim message of each kind, by kind.
using ClaimSend = void (ServerCode::*)(const std::string&, const std::vector<std::string>&);
// Claim picks an entry by the number of the kind, so the order must follow Targets. All six share
// one signature, so a swapped pair would still compile and send the wrong kind.
constexpr std::array<ClaimSend, kTargetCount> kClaimSends{
    &ServerCode::SendTrailOrSet, &ServerCode::SendPureSequence, &ServerCode::SendSequence,
    &ServerCode::SendColor,      &ServerCode::SendPair,         &ServerCode::SendHighCard};

const std::string& LocalId(const PlayerInfo* profile) {
    static const std::string none;
    return profile ? profile->userID() : none;
}

}  // namespace

// ---- Marking ----

void GameScreen::SelectCard() {
    auto* events = engine::EventSystem::Get(gameObject()->engine());
    GameObject* cell = events ? events->currentSelectedGameObject() : nullptr;
    auto* select = cell ? cell->GetComponent<Morvane::SelectCard>() : nullptr;
    if (!select) return;
    const std::string& card = cell->name();

    PlayPress(cell);
    const int index = DeckIndex(card);
    if (select->Selected && select->Selected->activeSelf()) {
        selectedCards.erase(std::remove(selectedCards.begin(), selectedCards.end(), card),
                            selectedCards.end());
        if (localSeat_ >= 0) round_.Unmark(localSeat_, index);
        select->Selected->SetActive(false);
        ShowMarkedCounts(card);
        return;
    }
    // The cells are named by card code: each is in the round's sets exactly when it is in the lists.
    if (markedCards().Has(card)) return;
    if (!drawnCards().Has(card) || localSeat_ < 0) {
        Refuse(cell);
        return;
    }
    selectedCards.push_back(card);
    round_.Mark(localSeat_, index);
    if (select->Selected) select->Selected->SetActive(true);
    ShowMarkedCounts(card);
    PlaySound(SoundEffect::MarkCard);
    Invoke(
        "CheckClaimForAnimation", [this] { CheckClaimForAnimation(); }, 1.0);
    SetHand({}, false);
}

void GameScreen::CheckClaimForAnimation() {
    if (localSeat_ < 0 || !round_.seat(localSeat_).dealt) return;
    const auto& hands = round_.seat(localSeat_).handSets;
    for (Targets kind : kAllTargets) {
        if (!markedCards().Covers(hands[size_t(kind)]) || ClaimFlag(kind)) continue;
        Target* panel = TargetOf(kind);
        if (!panel) continue;
        if (auto* anim = panel->gameObject()->GetComponent<engine::Animation>())
            anim->Play(Target::HintClip(kind));
        SetHand(panel->gameObject()->WorldPosition(), true);
    }
}

// ---- Claims ----

void GameScreen::Claim(Target* target) {
    if (!engine::Wired(target, "the pressed panel's Target")) return;
    PlayPress(target->gameObject());
    // The round says whether the hand is all marked; a kind closed already is closed again, as the
    // panel's press always did.
    const auto result = localSeat_ < 0 ? Round::ClaimResult::NotComplete
                                       : round_.Claim(localSeat_, target->target, RoundTime());
    if (result == Round::ClaimResult::NotComplete) {
        Refuse(target->gameObject());
        return;
    }
    SetHand({}, false);
    if (round_.options().drive == Round::Drive::Local) {
        CompleteClaim(target->target, LocalId(context.profile()));
    } else {
        // A room claim waits for the room to send it back; the hand's cards go along as the proof.
        if (target->loader) target->loader->SetActive(true);
        if (context.table())
            (context.table()->*kClaimSends[size_t(target->target)])(LocalId(context.profile()),
                                                                    target->cards);
    }
}

void GameScreen::ClosePanel(Target* panel) {
    if (panel->claimDone) panel->claimDone->SetActive(true);
    if (panel->loader) panel->loader->SetActive(false);
    GameObject* obj = panel->gameObject();
    // HandleKeys tests this same flag, so the kind's number key goes dead along with its button.
    if (auto* button = obj->GetComponent<engine::Button>()) button->interactable = false;
    if (auto* anim = obj->GetComponent<engine::Animation>()) anim->SetEnabled(false);
    // The reset comes after the animation is switched off, so that a running hint does not move
    // the panel off its row again.
    obj->rect.anchoredPosition.y = 0;
}

void GameScreen::CompleteClaim(Targets targetName, const std::string& playerId) {
    CompleteClaim(targetName, playerId, ClaimFeel::Vibrate);
}

void GameScreen::CompleteClaim(Targets targetName, const std::string& playerId, ClaimFeel feel) {
    Target* panel = TargetOf(targetName);
    if (!engine::Wired(panel, "GameScreen's target panel of the claimed kind")) return;
    GameUser* user = UserRow(playerId);
    ClosePanel(panel);
    bool& closed = ClaimFlag(panel->target);
    if (!closed) {
        closed = true;
        // The round keeps who closed it, for the payout; a claimer not seated here is -1.
        round_.Close(panel->target, round_.SeatOf(playerId), RoundTime());
        if (user) user->claim(user->claim() + 1);
        ShowClosedBy(panel, playerId);
        ShowClaimUser(playerId);
        if (playerId == LocalId(context.profile())) {
            panel->isClaimed = true;
            if (GameObject* particle = panel->gameObject()->Find("Particle")) particle->SetActive(true);
        }
    }
    if (feel == ClaimFeel::Vibrate) Vibration::VibratePop();
    SetHand({}, false);
    if (user)
        SetClaimWinner(user, TargetName(panel->target));
    else  // a claimer this device never listed: the id is all it knows of them
        ShowClaimPopup(nullptr, playerId, TargetName(panel->target), playerId == LocalId(context.profile()));
}

void GameScreen::PlayerLeft(const std::string& playerId) {
    round_.Leave(round_.SeatOf(playerId));
    GameUser* row = UserRow(playerId);
    if (GameObject* left = row ? row->gameObject()->Find("Left") : nullptr) left->SetActive(true);
}

void GameScreen::ShowClaimUser(const std::string& playerId) {
    if (claimCounter() > 0) claimCounter(claimCounter() - 1);
    IsAllClaimDone();
    PlaySound(playerId == LocalId(context.profile()) ? SoundEffect::CoinsPaid : SoundEffect::OthersClaim);
}

void GameScreen::IsAllClaimDone() {
    if (isTrailOrSet && isPureSequence && isSequence && isColor && isPair && isHighCard) {
        StartCoroutine(ShowWinGame(float(Round::kEndAfterSixth)));
        isGameover = true;
    }
}

// ---- Claim-winner popup ----

void GameScreen::SetClaimWinner(GameUser* user, const std::string& claimName) {
    if (!user) return;
    ShowClaimPopup(user->PlayerImage ? user->PlayerImage->sprite : nullptr, user->playerName(), claimName,
                   user->playerId() == LocalId(context.profile()));
}

void GameScreen::ShowClaimPopup(engine::SpriteRef picture, const std::string& name,
                                const std::string& claimName, bool local) {
    if (!engine::Wired(claimWinner, "GameScreen.claimWinner")) return;
    claimWinner->gameObject()->SetActive(true);
    if (claimWinner->PlayerImage) claimWinner->PlayerImage->sprite = std::move(picture);
    if (claimWinner->PlayerName) claimWinner->PlayerName->text = name;
    if (claimWinner->Claim) claimWinner->Claim->text = claimName;
    if (claimWinner->Star) claimWinner->Star->SetActive(local);
    // A newer claim replaces the popup's content and gives it its full three seconds again.
    CancelInvoke("CloseClaimWinner");
    // With claims at 0 s and 2 s the popup stays until 5 s; the first timer, left running, would
    // hide it at 3 s.
    Invoke(
        "CloseClaimWinner", [this] { CloseClaimWinner(); }, 3.0);
}

void GameScreen::CloseClaimWinner() {
    if (claimWinner) claimWinner->gameObject()->SetActive(false);
}

}  // namespace Morvane
