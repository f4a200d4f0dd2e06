/*
 * Runs one card game from the deal to the payout, keeping drawn cards, marks and hands as card
 * sets, so that winning is a cover test. Draws from a driver or from the round's own schedule meet
 * in Drawn, which updates the seats' finished hands; claims, relayed closures and bot looks meet
 * in Closing, which records the winner of a kind. Both append to one event list that the driver
 * empties. Seats and, for a local draw, the order must be in place before the clock starts. The
 * end time can be set from several places, and the earliest wins until Finish replaces it with the
 * actual end.
 */
#include "table/round.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "table/bots.h"
#include "table/dealer.h"

namespace Morvane {

// The kind's position indexes the premiums, so the table must follow the order of the kinds. At
// level 2 the first kind pays 2000 + 7000 = 9000 and the last just 2000.
int32_t Round::Prize(int32_t level, Targets kind) {
    // The rarer the hand, the larger the premium over the level's thousand.
    static constexpr std::array<int32_t, kTargetCount> kPremium{7000, 6000, 4000, 3000, 1000, 0};
    return level * 1000 + kPremium[size_t(kind)];
}

std::vector<int> Round::WinAlgorithm(RoundRandom& random, bool firstGame, const Hands& own) {
    std::vector<int> order;
    order.reserve(kDeckSize);
    if (!firstGame) {
        // Sorted by key, then by the card's place in the deck, so cards with equal keys keep deck order
        // (a plain sort on the pair does what a stable one would, without its buffer).
        std::vector<std::pair<float, int>> keyed;
        keyed.reserve(kDeckSize);
        // One random number per card, taken in deck order: another count or order would change
        // every later deal from the same seed.
        for (int card = 0; card < kDeckSize; ++card) keyed.emplace_back(random.Value(), card);
        std::sort(keyed.begin(), keyed.end());
        for (const auto& [key, card] : keyed) order.push_back(card);
        return order;
    }
    // A first game deals the player's own cards first, so every target can be won early on.
    CardSet placed;
    for (size_t k = 0; k < 3; ++k)
        for (Targets kind : kAllTargets)
            if (const int card = own[size_t(kind)][k]; placed.AddAt(card)) order.push_back(card);
    for (int card = 0; card < kDeckSize; ++card)
        if (placed.AddAt(card)) order.push_back(card);
    return order;
}

Round::Round(Options options) : options_(options) {
    for (Targets kind : kAllTargets) prizes_[size_t(kind)] = Prize(options_.level, kind);
    // Zero would read as closed by seat 0, so open kinds need their own value.
    closer_.fill(kOpen);
    // A round is short-lived and built every game: room for a single-player table, the whole deck and
    // every event up front, so its lists don't grow card by card.
    seats_.reserve(1 + Bots::kCount);
    drawnInOrder_.reserve(kDeckSize);
    events_.reserve(kDeckSize + kTargetCount + 1);
}

// ---- Seats ----

int Round::Join(Player player, const std::optional<Hands>& hands) {
    Seat& seat = seats_.emplace_back();
    seat.id = std::move(player.id);
    seat.name = std::move(player.name);
    seat.image = std::move(player.image);
    const int at = int(seats_.size() - 1);
    if (hands)
        Redeal(at, *hands);
    else
        seat.complete = CompleteKinds(seat);
    return at;
}

// Works in mid-round too: the finished kinds are worked out afresh from the cards already out,
// since Drawn updates them just for the card it adds.
void Round::Redeal(int at, const Hands& hands) {
    Seat& seat = seats_[size_t(at)];
    seat.hands = hands;
    seat.handCards = {};
    for (Targets kind : kAllTargets) {
        seat.handSets[size_t(kind)] = HandSet(hands[size_t(kind)]);
        for (int card : hands[size_t(kind)]) seat.handCards.AddAt(card);
    }
    seat.dealt = true;
    seat.complete = CompleteKinds(seat);
}

unsigned Round::CompleteKinds(const Seat& seat) const {
    unsigned complete = 0;
    for (Targets kind : kAllTargets)
        if (drawn_.Covers(seat.handSets[size_t(kind)])) complete |= KindBit(kind);
    return complete;
}

int Round::DealIn(RoundRandom& random, Player player) {
    return Join(std::move(player), Dealer(random).DealAll());
}

// Each step takes its random numbers in turn, so swapping two of them gives other bots for the
// same seed.
int Round::DealBot(RoundRandom& random, const std::vector<std::string>* names,
                   std::vector<std::string>& taken, std::vector<std::string>& avatars) {
    Player bot;
    bot.id = Bots::kIdPrefix + Bots::Name(random, names, taken);
    bot.name = Bots::Name(random, names, taken);
    bot.image = Bots::TakeAvatar(random, avatars);
    return JoinBot(std::move(bot), Dealer(random).DealAll());
}

int Round::JoinBot(Player player, const Hands& hands) {
    const int at = Join(std::move(player), hands);
    seats_[size_t(at)].bot = true;
    return at;
}

void Round::Leave(int seat) {
    if (seat >= 0 && size_t(seat) < seats_.size()) seats_[size_t(seat)].present = false;
}

// Seats that left are found as well; with equal ids the earliest seat is returned.
int Round::SeatOf(const std::string& id) const {
    for (size_t i = 0; i < seats_.size(); ++i)
        if (seats_[i].id == id) return int(i);
    return -1;
}

// ---- The draw ----

void Round::FixOrder(RoundRandom& random, bool firstGame, int seat) {
    SetOrder(WinAlgorithm(random, firstGame, seats_[size_t(seat)].hands));
}

void Round::SetOrder(std::vector<int> order) {
    order_ = std::move(order);
    next_ = 0;
}

// Cards already out, for instance through Draw, are passed over, so one call may move several
// places along the order but draws at most one card.
std::optional<int> Round::DrawNext(double t) {
    while (!over_ && openKinds() > 0 && next_ < order_.size()) {
        const int card = order_[next_++];
        if (drawn_.HasAt(card)) continue;
        Drawn(card, t);
        return card;
    }
    return std::nullopt;
}

bool Round::Draw(int card, double t) {
    // The range test comes before the set is asked, as the card may come from outside the round.
    if (over_ || openKinds() == 0 || card < 0 || card >= kDeckSize || drawn_.HasAt(card)) return false;
    Drawn(card, t);
    return true;
}

void Round::Drawn(int card, double t) {
    drawn_.AddAt(card);
    drawnInOrder_.push_back(card);
    // Only a hand with this card can have become complete.
    for (Seat& seat : seats_) {
        if (!seat.handCards.HasAt(card)) continue;
        for (Targets kind : kAllTargets) {
            const CardSet& hand = seat.handSets[size_t(kind)];
            if (hand.HasAt(card) && drawn_.Covers(hand)) seat.complete |= KindBit(kind);
        }
    }
    Emit({Event::Type::CardDrawn, t, card, Targets::TrailOrSet, -1});
    // Each card on the round's own clock earns one bot look. Draws come in time order and the
    // delay is constant, so the front of the queue is the earliest look.
    if (started_ && options_.drive == Drive::Local) botChecks_.push_back(t + Bots::kCheckDelay);
    // With a start at 0 and an interval of 6, the 52nd card falls at 2 + 51 × 6 = 308 and the end
    // at 316.
    if (drawnInOrder_.size() == size_t(kDeckSize)) {
        const double end = t + ClaimWindow(options_.interval);
        if (!endsAt_ || end < *endsAt_) endsAt_ = end;
    }
}

// ---- Marks and claims ----

bool Round::Mark(int seat, int card) {
    // Marks are limited to drawn cards, which lets Claim test the marks alone.
    if (!drawn_.HasAt(card)) return false;
    return seats_[size_t(seat)].marked.AddAt(card);
}

void Round::Unmark(int seat, int card) {
    seats_[size_t(seat)].marked.RemoveAt(card);
}

Round::ClaimResult Round::Claim(int seat, Targets kind, double t) {
    if (over_) return ClaimResult::Over;
    if (closed(kind)) return ClaimResult::AlreadyClosed;
    const Seat& claimer = seats_[size_t(seat)];
    // A seat without known hands is refused before its unfilled sets are consulted.
    if (!claimer.dealt || !claimer.marked.Covers(claimer.handSets[size_t(kind)]))
        return ClaimResult::NotComplete;
    // Nothing changes here; the kind stays open until the room's answer arrives through Close.
    if (options_.drive == Drive::Mirror) return ClaimResult::Pending;
    Closing(kind, seat, t);
    return ClaimResult::Closed;
}

bool Round::Close(Targets kind, int seat, double t) {
    if (over_ || closed(kind)) return false;
    Closing(kind, seat, t);
    return true;
}

// Callers have checked that the kind is open and the round running. A seat of -1 still closes the
// kind but credits nobody.
void Round::Closing(Targets kind, int seat, double t) {
    closer_[size_t(kind)] = seat;
    open_ &= ~KindBit(kind);
    closures_.push_back(kind);
    if (seat >= 0) ++seats_[size_t(seat)].claims;
    Emit({Event::Type::KindClosed, t, -1, kind, seat});
    if (openKinds() == 0) {
        // The sixth closure stops the draw at once; the results follow shortly.
        nextDraw_.reset();
        const double end = t + kEndAfterSixth;
        // Keeps the earlier end. If the last card set 316, a sixth closure at 310 brings it to
        // 312, while one at 315 leaves 316.
        if (!endsAt_ || end < *endsAt_) endsAt_ = end;
    }
}

std::optional<Targets> Round::BotCheck(double t) {
    if (over_) return std::nullopt;
    // Bots are served in the order they came, and one claim ends the look.
    for (size_t i = 0; i < seats_.size(); ++i) {
        const Seat& bot = seats_[i];
        if (!bot.bot || !bot.present) continue;
        if (const unsigned ready = bot.complete & open_) {
            // The lowest set bit is the earliest kind, which has the highest prize: with kinds 3
            // and 5 ready, 3 is closed.
            const auto kind = Targets(std::countr_zero(ready));
            Closing(kind, int(i), t);
            return kind;
        }
    }
    return std::nullopt;
}

int Round::closer(Targets kind) const {
    const int seat = closer_[size_t(kind)];
    // Open kinds and outside claimers both give -1; closed() tells them apart.
    return seat == kOpen ? -1 : seat;
}

int Round::openKinds() const {
    return std::popcount(open_);
}

// ---- The end ----

void Round::Finish(double t) {
    if (over_) return;
    over_ = true;
    endsAt_ = t;
    nextDraw_.reset();
    botChecks_.clear();
    Emit({Event::Type::RoundOver, t, -1, Targets::TrailOrSet, -1});
}

// ---- Its own clock ----

void Round::Start(double t) {
    started_ = true;
    if (options_.drive == Drive::Local) nextDraw_ = t + kFirstCardAfter;
}

std::optional<double> Round::NextDue() const {
    if (over_) return std::nullopt;
    std::optional<double> due = nextDraw_;
    auto earlier = [&due](std::optional<double> t) {
        if (t && (!due || *t < *due)) due = t;
    };
    if (!botChecks_.empty()) earlier(botChecks_.front());
    earlier(endsAt_);
    return due;
}

// Each pass runs one due step and then looks again, because a draw or a closure can move the end
// or cancel the next draw.
void Round::Advance(double t) {
    while (!over_) {
        // At one instant: the draw first, then the bots' look, then the end.
        if (nextDraw_ && *nextDraw_ <= t && (botChecks_.empty() || *nextDraw_ <= botChecks_.front()) &&
            (!endsAt_ || *nextDraw_ <= *endsAt_)) {
            // Steps run at their due time, not at `t`, so one late call gives the same event times
            // as many small ones.
            const double at = *nextDraw_;
            nextDraw_.reset();
            if (DrawNext(at)) {
                if (next_ < order_.size() && openKinds() > 0) {
                    nextDraw_ = at + options_.interval;
                } else if (openKinds() > 0) {
                    // The order is spent: the end comes an interval and 2 s after its last card.
                    const double end = at + ClaimWindow(options_.interval);
                    if (!endsAt_ || end < *endsAt_) endsAt_ = end;
                }
            }
            continue;
        }
        if (!botChecks_.empty() && botChecks_.front() <= t && (!endsAt_ || botChecks_.front() <= *endsAt_)) {
            const double at = botChecks_.front();
            botChecks_.pop_front();
            BotCheck(at);
            continue;
        }
        if (endsAt_ && *endsAt_ <= t) {
            Finish(*endsAt_);
            continue;
        }
        break;
    }
}

std::vector<Round::Event> Round::TakeEvents() {
    return std::exchange(events_, {});
}

// ---- What it pays ----

Round::Payout Round::PayoutOf(int seat, int32_t stakeTaken) const {
    Payout payout;
    for (Targets kind : kAllTargets) {
        // The seat test matters because closer() gives -1 for open kinds: asking for seat -1 would
        // otherwise collect their prizes.
        if (closer(kind) != seat || seat < 0) continue;
        payout.won[size_t(kind)] = true;
        payout.win += prizes_[size_t(kind)];
    }
    // At level 1 the last two kinds pay 2000 + 1000, which just balances a stake of 3000.
    payout.net = payout.win - stakeTaken;
    return payout;
}

Round::CoinMove Round::StakeMove(int32_t stake, bool party) {
    return {-stake, party ? CoinMove::Reason::Party : CoinMove::Reason::Play};
}

Round::CoinMove Round::PayoutMove(int32_t win) {
    return {win, win >= 1 ? std::optional(CoinMove::Reason::GameWin) : std::nullopt};
}

}  // namespace Morvane
