#include "game/autoplay_player.h"

#include <algorithm>
#include <utility>

#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/result_dialog.h"
#include "game/target.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/services/advert_view.h"
#include "platform/storage/pref_store.h"
#include "platform/ui/event_system.h"
#include "profile/coin_history.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"
#include "rooms/static_data.h"

namespace Morvane {

namespace {

// Far more virtual time than any game or scene change takes: past it the run is stuck.
constexpr double kStartLimit = 120;
constexpr double kGameSlack = 120;

}  // namespace

AutoplayPlayer::AutoplayPlayer(int games, uint64_t seed, double markDelay, bool detailed,
                               std::function<void(const AutoplayRecord&)> onGame)
    : games_(games), seed_(seed), markDelay_(markDelay), detailed_(detailed), onGame_(std::move(onGame)) {}

void AutoplayPlayer::SetRefill(int32_t coins, std::function<void(const AutoplayRefill&)> onRefill) {
    refillCoins_ = coins;
    onRefill_ = std::move(onRefill);
}

void AutoplayPlayer::Awake() {
    events_ = engine::EventSystem::Get(gameObject()->engine());
    // Its look each frame is cheap and wants no frames of its own: the clock may run on to the next deadline.
    SetUpdateIdle(true);
    phaseSince_ = Now();
}

double AutoplayPlayer::Now() const {
    return gameObject()->engine().time;
}

void AutoplayPlayer::LateUpdate() {
    if (outcome_ != Outcome::Running) return;
    // An advert covers everything: the player closes it, and goes on once it is gone.
    if (engine::AdvertView::Showing(gameObject()->engine())) {
        if (!Press(gameObject()->engine().FindPath(std::string(engine::AdvertView::kObjectName) + "/Close")))
            Stop(Outcome::Stuck, "an advert can't be closed");
        return;
    }
    switch (phase_) {
        case Phase::WaitingForGame:
            WatchForGame();
            break;
        case Phase::Playing:
            WatchGame();
            break;
        case Phase::Results:
            if (dialog_->paid()) FinishGame();
            break;
    }
}

void AutoplayPlayer::Stop(Outcome outcome, std::string reason) {
    outcome_ = outcome;
    reason_ = std::move(reason);
    stoppedAt_ = Now();
    CancelInvoke();
}

bool AutoplayPlayer::Press(engine::GameObject* target) {
    std::string why;
    if (events_ && events_->Click(target, &why)) return true;
    engine::Log::Warning("Autoplay: can't press " + (target ? target->path() : std::string("nothing")) +
                         ": " + why);
    return false;
}

// ---- Between games ----

void AutoplayPlayer::WatchForGame() {
    ServerCode* server = ServerCode::Instance;
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!server || !profile) return;
    // The screen deals the local player in at its start, so a listed player means a started game.
    if (server->gameScreen && !server->joinedPlayer.empty()) {
        BeginGame();
        return;
    }
    // The lobby's balance check refuses with the message box.
    DoNotDestroy* holder = DoNotDestroy::Instance;
    if (holder && holder->messageBox && holder->messageBox->activeInHierarchy()) {
        std::string refusal = holder->message ? holder->message->text : "the balance check refused";
        if (!Refill()) {
            if (refilled_) refusal += " (even after the refill to " + std::to_string(refillCoins_) + ")";
            Stop(Outcome::OutOfCoins, std::move(refusal));
        }
        return;
    }
    coinsBefore_ = profile->coins();
    levelBefore_ = profile->GetLevel();
    if (Now() - phaseSince_ > kStartLimit) {
        Stop(Outcome::Stuck, "the next game did not start");
        return;
    }
    EnterGame();
}

bool AutoplayPlayer::Refill() {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (refillCoins_ <= 0 || refilled_ || !profile) return false;
    // The player reads the refusal away, as anyone would, before the lobby is tried again.
    DoNotDestroy* holder = DoNotDestroy::Instance;
    if (!holder || !holder->messageBox || !Press(holder->messageBox->Find("Dialog/Ok"))) return false;
    AutoplayRefill refill;
    refill.beforeGame = played_ + firstGame_;
    refill.coinsBefore = profile->coins();
    profile->coins(refillCoins_);
    refill.coinsAfter = profile->coins();
    refilled_ = true;
    pressedIn_ = nullptr;
    phaseSince_ = Now();
    if (onRefill_) onRefill_(refill);
    return true;
}

// A first start signs in as a guest; every game starts from the home screen's lobby, as a player's does.
void AutoplayPlayer::EnterGame() {
    const engine::Engine& engine = gameObject()->engine();
    engine::GameObject* root = engine.FindPath(engine.sceneName());
    if (!root || pressedIn_ || !root->activeInHierarchy()) return;
    bool pressed = false;
    if (engine.sceneName() == "Login") {
        pressed = Press(root->Find("LoginPanel/LoginAsGuest"));
    } else if (engine.sceneName() == "Home" && stopAtHome_) {
        Stop(Outcome::AtHome, "");
        return;
    } else if (engine.sceneName() == "Home") {
        // After a refill the lobby is still open behind the refusal.
        engine::GameObject* lobby = root->Find("createOrJoin");
        pressed = ((lobby && lobby->activeSelf()) || Press(root->Find("PlayArea/OpenCreateOrJoin"))) &&
                  Press(root->Find("createOrJoin/Dialog/Choose/Play0"));
    } else {
        return;
    }
    if (!pressed) Stop(Outcome::Stuck, "the way into the game can't be pressed in " + engine.sceneName());
    pressedIn_ = root;
}

void AutoplayPlayer::BeginGame() {
    screen_ = GameScreen::Current();
    dialog_ = screen_->winGame ? screen_->winGame->GetComponentInChildren<ResultDialog>(true) : nullptr;
    if (!dialog_) {
        Stop(Outcome::Stuck, "the game has no results dialog");
        return;
    }
    record_.Clear();
    record_.game = played_ + firstGame_;
    record_.seed = GameSeed(seed_, played_ + 1);
    record_.level = levelBefore_;
    record_.stake = ServerCode::Instance ? ServerCode::Instance->bootAmount : 0;
    record_.interval = StaticData::ballTime;
    record_.coinsBefore = coinsBefore_;
    for (Targets kind : kAllTargets)
        if (Target* t = screen_->TargetOf(kind)) record_.prizes[size_t(kind)] = t->winAmount;
    drawsSeen_ = 0;
    refilled_ = false;
    closed_ = {};
    pressed_ = {};
    rowClaims_.clear();
    phase_ = Phase::Playing;
    phaseSince_ = Now();
}

// ---- During a game ----

void AutoplayPlayer::WatchGame() {
    if (!ServerCode::Instance || ServerCode::Instance->gameScreen != screen_) {
        Stop(Outcome::Stuck, "the game screen went away");
        return;
    }
    const double t = Now() - screen_->startTime;
    NoteClaims();
    while (drawsSeen_ < screen_->outedCards.size()) {
        // The call names the draw by its place in the record, which stays until the next game starts
        // (the marks still to come end with this one): small enough to be kept without an allocation.
        const size_t draw = drawsSeen_++;
        record_.draws.push_back({screen_->outedCards[draw], t});
        Invoke(
            "mark", [this, draw] { PressCell(record_.draws[draw].card); }, markDelay_);
    }
    if (screen_->winGame->activeSelf()) {
        record_.resultsT = t;
        CancelInvoke("mark");
        phase_ = Phase::Results;
        return;
    }
    if (t > 52 * StaticData::ballTime + kGameSlack) Stop(Outcome::Stuck, "the game did not end");
}

void AutoplayPlayer::PressCell(const std::string& card) {
    // The game may have gone between the frame that scheduled this and now.
    if (!ServerCode::Instance || ServerCode::Instance->gameScreen != screen_) return;
    // Whatever a bot check closed at this same moment came first.
    NoteClaims();
    if (engine::GameObject* cell = screen_->cardBoard->Find(card)) Press(cell);
    PressCompleteHands();
}

void AutoplayPlayer::PressCompleteHands() {
    for (Targets kind : kAllTargets) {
        Target* target = screen_->TargetOf(kind);
        if (pressed_[size_t(kind)] || !target || screen_->ClaimFlag(kind)) continue;
        if (!screen_->markedCards().HasAll(target->cards)) continue;
        pressed_[size_t(kind)] = Press(target->gameObject());
        NoteClaims();
    }
}

void AutoplayPlayer::NoteClaims() {
    // Nearly every look finds no kind newly closed: the claimers are worked out only when one is.
    // Looked at every frame: the flags are read in place.
    if (std::none_of(kAllTargets.begin(), kAllTargets.end(), [&](Targets kind) {
            return !closed_[size_t(kind)] && screen_->*GameScreen::kClaimFlags[size_t(kind)];
        }))
        return;
    const double t = Now() - screen_->startTime;
    const std::vector<GameUser*>& rows = screen_->gameUsers;
    rowClaims_.resize(rows.size(), 0);
    // The claimer of a newly closed kind is the row whose count went up; ours is known by the panel.
    auto takeRow = [&](const std::string* id) -> std::string {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i] || rows[i]->claim() <= rowClaims_[i] || (id && rows[i]->playerId() != *id)) continue;
            ++rowClaims_[i];
            return rows[i]->playerId();
        }
        return id ? *id : std::string();
    };
    for (Targets kind : kAllTargets) {
        if (closed_[size_t(kind)] || !screen_->ClaimFlag(kind)) continue;
        closed_[size_t(kind)] = true;
        Target* target = screen_->TargetOf(kind);
        if (target) record_.handReady[size_t(kind)] = screen_->drawnCards().HasAll(target->cards);
        std::string player;
        if (target && target->isClaimed && PlayerInfo::Instance)
            player = takeRow(&PlayerInfo::Instance->userID());
        else
            player = takeRow(nullptr);
        record_.claims.push_back({kind, std::move(player), t});
    }
}

// ---- The results ----

void AutoplayPlayer::FinishGame() {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile) {
        Stop(Outcome::Stuck, "the profile went away");
        return;
    }
    record_.coinsAfter = profile->coins();
    for (Targets kind : kAllTargets) {
        Target* target = screen_->TargetOf(kind);
        if (!target || !target->isClaimed) continue;
        record_.won.push_back(kind);
        record_.winAmount += target->winAmount;
    }
    if (detailed_) {
        record_.AddSeats(screen_->round());
        if (auto* store = gameObject()->engine().GetService<engine::PrefStore>())
            record_.ledger = store->GetString("coinhistory");
        record_.ledgerAsWritten = IsCoinHistoryJson(profile->coinHistory, record_.ledger);
        for (const Achievements& a : profile->achievements)
            record_.achievements.emplace_back(a.id, a.fillAmount);
    }
    ++played_;
    if (record_.winAmount > 0) ++wins_;
    if (onGame_) onGame_(record_);
    if (played_ >= games_) {
        Stop(Outcome::Done, "");
        return;
    }

    // Each game is dealt from its own seed, so its deal doesn't hinge on how much chance earlier games used.
    engine::Random::Seed(GameSeed(seed_, played_ + 1));
    engine::GameObject* home = dialog_->gameObject()->Find("Home");
    screen_ = nullptr;
    dialog_ = nullptr;
    phase_ = Phase::WaitingForGame;
    phaseSince_ = Now();
    coinsBefore_ = profile->coins();
    levelBefore_ = profile->GetLevel();
    if (!Press(home)) Stop(Outcome::Stuck, "the home button can't be pressed");
}

}  // namespace Morvane
