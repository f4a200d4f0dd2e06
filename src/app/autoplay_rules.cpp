#include "app/autoplay_rules.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "game/result_dialog.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/services/advert_view.h"
#include "platform/storage/pref_store.h"
#include "profile/ads_manager.h"
#include "profile/coin_history.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "rooms/shared_random.h"
#include "rooms/static_data.h"
#include "table/bots.h"

namespace Morvane {

namespace {

// The game scene's timers that outlive the results by a little: the board's hint a second after a
// mark, the claim popup's close 3 s after a claim, the results' rows a tenth of a second apart.
constexpr double kHintAfterMark = 1.0;
constexpr double kPopupShown = 3.0;
constexpr double kRowsApart = 0.1;

}  // namespace

AutoplayRules::AutoplayRules(engine::Engine& engine, int games, uint64_t seed, double markDelay,
                             bool detailed, std::function<void(const AutoplayRecord&)> onGame)
    : engine_(engine),
      games_(games),
      seed_(seed),
      markDelay_(markDelay),
      detailed_(detailed),
      onGame_(std::move(onGame)) {
    // Never active: its start would look for a game screen; only its coin rules are asked.
    holder_ = engine_.Create("AutoplayRules");
    holder_->SetActive(false);
    engine_.DontDestroyOnLoad(holder_);
    rules_ = holder_->AddComponent<ResultDialog>();
    // Nothing reads the store while the games run but the report and the writes to the data folder,
    // each after CommitBatch.
    if (PlayerInfo::Instance) PlayerInfo::Instance->CommitInBatches(true);
}

AutoplayRules::~AutoplayRules() {
    if (PlayerInfo::Instance) PlayerInfo::Instance->CommitInBatches(false);
    engine_.Destroy(holder_);
}

void AutoplayRules::SetRefill(int32_t coins, std::function<void(const AutoplayRefill&)> onRefill) {
    refillCoins_ = coins;
    onRefill_ = std::move(onRefill);
}

void AutoplayRules::SetClock(double t) {
    engine_.time = t;
    engine_.unscaledTime = t;
}

void AutoplayRules::Play(double homeAt) {
    double start = homeAt + kHomeToGame;
    while (outcome_ == Outcome::Running) {
        if (!Lobby()) break;
        start += kRefillTrip * refills_;
        refills_ = 0;
        const double finish = PlayGame(start);
        if (played_ >= games_) {
            outcome_ = Outcome::Done;
        } else {
            // Each game is dealt from its own seed, as in the scene run.
            engine::Random::Seed(AutoplayPlayer::GameSeed(seed_, played_ + 1));
            start = std::floor(finish) + kResultsToGame;
        }
        // The scene run goes on to the end of the second the last results fall in: what the adverts
        // posted then is heard; at a whole second it is not.
        if (outcome_ != Outcome::Done || finish != std::floor(finish)) engine_.mainThread.Drain();
    }
}

bool AutoplayRules::Lobby() {
    PlayerInfo& profile = *PlayerInfo::Instance;
    for (;;) {
        coinsBefore_ = profile.coins();
        levelBefore_ = rules_->GetLevel();
        stake_ = rules_->GameStake();
        if (rules_->CheckBalance(stake_)) return true;
        DoNotDestroy* holder = DoNotDestroy::Instance;
        std::string refusal =
            holder && holder->message ? holder->message->text : std::string("the balance check refused");
        if (refillCoins_ <= 0 || refills_ > 0) {
            if (refills_ > 0) refusal += " (even after the refill to " + std::to_string(refillCoins_) + ")";
            outcome_ = Outcome::OutOfCoins;
            reason_ = std::move(refusal);
            engine_.mainThread.Drain();
            return false;
        }
        // The player reads the refusal away, and the lobby is tried again on the topped-up balance.
        if (holder && holder->messageBox) holder->messageBox->SetActive(false);
        AutoplayRefill refill;
        refill.beforeGame = played_ + firstGame_;
        refill.coinsBefore = profile.coins();
        profile.coins(refillCoins_);
        refill.coinsAfter = profile.coins();
        ++refills_;
        if (onRefill_) onRefill_(refill);
    }
}

double AutoplayRules::PlayGame(double start) {
    PlayerInfo& profile = *PlayerInfo::Instance;
    RoundRandom& random = SharedRandom::Instance();
    // As the game screen deals: the player, the first bot, the draw order, then a bot a frame.
    Round round({double(StaticData::ballTime), rules_->GetLevel(), Round::Drive::Local});
    const bool firstGame = profile.totalPlayed() == 0;
    me_ = round.DealIn(random, {profile.userID(), profile.userName(), profile.userImage()});
    const std::vector<std::string>* names = profile.playerName ? &*profile.playerName : nullptr;
    taken_.clear();
    avatars_ = Bots::Avatars(profile.userImage());
    round.DealBot(random, names, taken_, avatars_);
    round.FixOrder(random, firstGame, me_);
    for (int i = 1; i < Bots::kCount; ++i) round.DealBot(random, names, taken_, avatars_);

    record_.Clear();
    record_.game = played_ + firstGame_;
    record_.seed = AutoplayPlayer::GameSeed(seed_, played_ + 1);
    record_.level = levelBefore_;
    record_.stake = stake_;
    record_.interval = StaticData::ballTime;
    record_.coinsBefore = coinsBefore_;
    for (Targets kind : kAllTargets) record_.prizes[size_t(kind)] = round.prize(kind);
    rules_->TakeStake(stake_, PlayType::Play);
    pressed_ = {};
    seen_ = {};
    lateDeadlines_.clear();

    // The player's presses; the list is kept from game to game.
    std::vector<Press>& presses = presses_;
    presses.clear();
    size_t nextPress = 0;
    size_t drawsSeen = 0;
    // A press at the same moment as the round's own step goes first when its timer was set earlier
    // than the step's: a bot's look 3 s after a later card, a card two intervals on, the end.
    const double interval = round.options().interval;
    const bool pressFirst = markDelay_ > Bots::kCheckDelay && markDelay_ != interval;
    lastClosure_ = -1;
    start_ = start;
    double lastDraw = start;
    round.Start(start);
    while (!round.over()) {
        const std::optional<double> due = round.NextDue();
        double t = due ? *due : 0;
        if (nextPress < presses.size() && (!due || presses[nextPress].at < t)) t = presses[nextPress].at;
        if (!due && nextPress >= presses.size()) break;  // nothing left to happen
        const bool atEnd = round.endsAt() && *round.endsAt() == t;
        auto pressAll = [&] {
            for (; nextPress < presses.size() && presses[nextPress].at == t; ++nextPress)
                MarkCard(round, presses[nextPress].card, t);
        };
        if (pressFirst || atEnd) {
            round.Advance(std::nextafter(t, -HUGE_VAL));
            NoteClosures(round, t);
            pressAll();
            round.Advance(t);
        } else {
            round.Advance(t);
            pressAll();
        }
        // The end of the frame: the player's look at what was drawn and closed.
        NoteClosures(round, t);
        const auto& drawn = round.drawnInOrder();
        for (; drawsSeen < drawn.size(); ++drawsSeen) {
            record_.draws.push_back({Deck()[size_t(drawn[drawsSeen])], t - start});
            presses.push_back({t + markDelay_, drawn[drawsSeen]});
            lateDeadlines_.push_back(t + Bots::kCheckDelay);
            lastDraw = t;
        }
    }
    const double end = round.endsAt().value_or(start);
    record_.resultsT = end - start;
    // What the game scene still had running as the results showed.
    if (lastClosure_ >= 0) lateDeadlines_.push_back(lastClosure_ + kPopupShown);
    if (round.drawnInOrder().size() == size_t(Round::kDeckSize))
        lateDeadlines_.push_back(lastDraw + Round::ClaimWindow(interval));
    if (round.openKinds() == 0) lateDeadlines_.push_back(lastClosure_ + Round::kEndAfterSixth);

    // The results dialog starts in the next frame: the payout, the achievements, the interstitial.
    const double results = NextFrame(end);
    SetClock(results);
    const Round::Payout payout = round.PayoutOf(me_, stake_);
    {
        PlayerInfo::OneCommit commit(profile);
        rules_->PayOut(payout.win);
        rules_->CheckForAchievement();
    }
    engine_.mainThread.Drain();
    if (AdsManager::Instance) AdsManager::Instance->ShowInterstitial();
    double finish = results;
    if (engine::AdvertView* advert = engine::AdvertView::Current(engine_)) {
        // The player closes it at once; the results are read in the frame after.
        advert->Close();
        engine_.Step(0);
        lateDeadlines_.push_back(results + kRowsApart);
        finish = NextFrame(results);
    }
    SetClock(finish);

    record_.coinsAfter = profile.coins();
    for (Targets kind : kAllTargets) {
        if (!payout.won[size_t(kind)]) continue;
        record_.won.push_back(kind);
        record_.winAmount += round.prize(kind);
    }
    if (detailed_) {
        record_.AddSeats(round);
        profile.CommitBatch();
        if (auto* store = engine_.GetService<engine::PrefStore>())
            record_.ledger = store->GetString("coinhistory");
        record_.ledgerAsWritten = IsCoinHistoryJson(profile.coinHistory, record_.ledger);
        for (const Achievements& a : profile.achievements)
            record_.achievements.emplace_back(a.id, a.fillAmount);
    }
    ++played_;
    if (onGame_) onGame_(record_);
    return finish;
}

void AutoplayRules::MarkCard(Round& round, int card, double t) {
    // Whatever the bots closed at this same moment came first.
    NoteClosures(round, t);
    if (round.Mark(me_, card)) lateDeadlines_.push_back(t + kHintAfterMark);
    const CardSet& marked = round.seat(me_).marked;
    for (Targets kind : kAllTargets) {
        if (pressed_[size_t(kind)] || round.closed(kind)) continue;
        if (!marked.Covers(round.seat(me_).handSets[size_t(kind)])) continue;
        pressed_[size_t(kind)] = true;
        round.Claim(me_, kind, t);
        NoteClosures(round, t);
    }
}

void AutoplayRules::NoteClosures(const Round& round, double t) {
    // Looked at several times a moment, and nearly always nothing closed since.
    if (round.closures().size() == record_.claims.size()) return;
    for (Targets kind : kAllTargets) {
        if (seen_[size_t(kind)] || !round.closed(kind)) continue;
        seen_[size_t(kind)] = true;
        lastClosure_ = t;
        const int closer = round.closer(kind);
        record_.handReady[size_t(kind)] = round.drawn().Covers(round.seat(me_).handSets[size_t(kind)]);
        record_.claims.push_back({kind, closer >= 0 ? round.seat(closer).id : std::string(), t - start_});
    }
}

double AutoplayRules::NextFrame(double after) const {
    double next = std::floor(after) + 1;
    for (double deadline : lateDeadlines_)
        if (deadline > after && deadline < next) next = deadline;
    return next;
}

}  // namespace Morvane
