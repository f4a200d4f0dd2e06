#pragma once
// Round: one game's rules, from the deal to the payout, on card sets and small numbers (cards are
// deck positions 0..51): the seats and their hands, the draw order, the drawn cards, each seat's
// marks, the claims in the order they come, the first claim of a kind closing it, the prizes, the
// end (after the sixth closed kind, or a window after the 52nd card) and what the round pays.
//
// Two ways to drive it, with the same rules:
// - On its own clock (the room server, the rules-only simulator, the tests): Start(t0), then
//   Advance(t) to each moment of interest; everything due by then happens in time order (at one
//   instant: a draw, then the bots' look, then the end), and TakeEvents() says what did. The
//   player's intents come after the Advance to their moment: Mark(seat, card, t), Claim(seat, kind,
//   t), Leave(seat). NextDue() is the next moment something is scheduled, so a driver steps
//   `t = min(NextDue(), next intent)` until over(). A single-player round:
//       Round round({interval, level, Round::Drive::Local});
//       const int me = round.DealIn(random, {id, name, image});
//       round.DealBot(random, names, taken, avatars);       // the first bot comes with the screen's start,
//       round.FixOrder(random, firstGame, me);              // then the draw order (WinAlgorithm),
//       for (3 more) round.DealBot(random, names, taken, avatars);  // then a bot a frame
//       round.Start(0);
//       while (!round.over()) { round.Advance(t); ...intents at t...; t = next; }
//       round.PayoutOf(me, stake);
// - Step by step from a screen's own timers (the game screen): Draw(card, t) (or DrawNext(t)) at each
//   card of its draw timer, BotCheck(t) at each bot look, Claim/Close as they come, Finish(t) when
//   the results show. The clock then is the screen's; Start and Advance are not used.
// A Mirror round (a party game on a device) draws no cards itself: the room's cards come in through
// Draw(card, t) and its closures through Close(kind, seat, t); Claim only says whether the seat's
// hand is complete, the room decides.
// Deterministic: the random numbers are taken only in DealIn, DealBot and FixOrder; called in the
// order above (the game's), a seed plays the same round on every driver. At one instant the game's
// timers may run a press before the round's own step (a timer set earlier goes first): a driver that
// must match it byte for byte orders its intents so.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "table/hand.h"
#include "table/round_random.h"

namespace Morvane {

class Round {
public:
    static constexpr int kDeckSize = 52;
    // Seconds from the start to the first card.
    static constexpr double kFirstCardAfter = 2.0;
    // Seconds from the sixth closed kind to the end.
    static constexpr double kEndAfterSixth = 2.0;
    // Seconds from the 52nd card to the end: one more interval, and the same 2 s; claims made within
    // it still count.
    static double ClaimWindow(double interval) { return interval + 2.0; }
    // The prize of a kind and the stake of a game at a level.
    static int32_t Prize(int32_t level, Targets kind);
    static int32_t Stake(int32_t level) { return level * 3000; }
    // The single-player draw order: shuffled, or in a first game the player's own hands' cards first
    // (the first card of each kind in kind order, then the second, then the third, each once) and the
    // rest in deck order. Only the shuffle takes random numbers: 52 of them.
    static std::vector<int> WinAlgorithm(RoundRandom& random, bool firstGame, const Hands& own);

    enum class Drive { Local, Mirror };
    struct Options {
        double interval = 6;  // seconds between two cards
        int32_t level = 1;    // the prizes' level
        Drive drive = Drive::Local;
    };

    struct Seat {
        std::string id;
        std::string name;
        std::string image;  // picture reference
        Hands hands{};
        std::array<CardSet, kTargetCount> handSets{};
        bool dealt = false;  // hands known (a party's other members' hands are not)
        bool bot = false;
        bool present = true;
        int claims = 0;  // kinds this seat closed
        CardSet marked;
        // Every card of its hands, and the kinds (a bit each) whose hand is all drawn: kept as the
        // cards come, so a bots' look is a mask test.
        CardSet handCards;
        unsigned complete = 0;
    };
    struct Player {
        std::string id;
        std::string name;
        std::string image;
    };

    struct Event {
        enum class Type { CardDrawn, KindClosed, RoundOver };
        Type type = Type::CardDrawn;
        double time = 0;
        int card = -1;                       // CardDrawn
        Targets kind = Targets::TrailOrSet;  // KindClosed
        int seat = -1;                       // KindClosed: the closer, -1 for one not seated here
    };

    explicit Round(Options options);

    const Options& options() const { return options_; }
    int32_t prize(Targets kind) const { return prizes_[size_t(kind)]; }

    // ---- Seats (in the order they came; a seat that leaves stays, absent) ----
    // Deals the six hands of a player (six hands in kind order from the random numbers).
    int DealIn(RoundRandom& random, Player player);
    // Seats a player with hands dealt elsewhere, or none (a party's other members).
    int Join(Player player, const std::optional<Hands>& hands = std::nullopt);
    // A bot with hands dealt elsewhere.
    int JoinBot(Player player, const Hands& hands);
    // A bot: its id name, its shown name, its avatar, then its hands. `taken` holds the names given
    // out in this game, `avatars` the avatars still free (Bots::Avatars).
    int DealBot(RoundRandom& random, const std::vector<std::string>* names, std::vector<std::string>& taken,
                std::vector<std::string>& avatars);
    // A seat's hands replaced by ones dealt elsewhere (a rigged or replayed deal).
    void Redeal(int seat, const Hands& hands);
    // A seat that left keeps its place and its closures; a bot that left looks no more.
    void Leave(int seat);
    int SeatOf(const std::string& id) const;
    const Seat& seat(int index) const { return seats_[size_t(index)]; }
    size_t seatCount() const { return seats_.size(); }

    // ---- The draw ----
    // Local: fixes the order the cards come in (WinAlgorithm with `seat`'s hands).
    void FixOrder(RoundRandom& random, bool firstGame, int seat);
    void SetOrder(std::vector<int> order);
    // The cards still to come, next first.
    std::vector<int> toCome() const { return {order_.begin() + std::ptrdiff_t(next_), order_.end()}; }
    // Local: the next card of the order, drawn at `t`; none when the order is spent or the round over.
    std::optional<int> DrawNext(double t);
    // A card drawn at `t` (a room's card); false when it was already out or the round is over.
    bool Draw(int card, double t);
    const CardSet& drawn() const { return drawn_; }
    const std::vector<int>& drawnInOrder() const { return drawnInOrder_; }

    // ---- Marks and claims ----
    // False when the card is not out yet or already marked.
    bool Mark(int seat, int card);
    void Unmark(int seat, int card);
    enum class ClaimResult { Closed, Pending, NotComplete, AlreadyClosed, Over };
    // Local: closes the kind for the seat when its hand is all marked and the kind open.
    // Mirror: Pending when the claim may go to the room (the room's Close decides).
    ClaimResult Claim(int seat, Targets kind, double t);
    // The kind closed by `seat` (-1: a claimer not seated here) at `t`, as the room relays it; false
    // when it was already closed (a later claim of the kind counts nothing).
    bool Close(Targets kind, int seat, double t);
    // Local: the bots' look at `t`: the first bot (in seat order) with a hand of an open kind all drawn
    // closes it; one closure a look. The kind closed, or none.
    std::optional<Targets> BotCheck(double t);
    bool closed(Targets kind) const { return !(open_ & KindBit(kind)); }
    // The seat that closed the kind; -1 for a claimer not seated here or a kind still open.
    int closer(Targets kind) const;
    int openKinds() const;
    // The kinds in the order they closed.
    const std::vector<Targets>& closures() const { return closures_; }

    // ---- The end ----
    // The moment the round ends, once known (after the 52nd card or the sixth closure).
    std::optional<double> endsAt() const { return endsAt_; }
    // Ends the round at `t` (the results shown).
    void Finish(double t);
    bool over() const { return over_; }

    // ---- Its own clock ----
    void Start(double t);
    // Runs everything due by `t`.
    void Advance(double t);
    // The next moment something is scheduled; none once over.
    std::optional<double> NextDue() const;
    std::vector<Event> TakeEvents();

    // ---- What it pays ----
    struct Payout {
        int32_t win = 0;  // the prizes of the kinds the seat closed
        std::array<bool, kTargetCount> won{};
        int32_t net = 0;  // win less the stake
    };
    Payout PayoutOf(int seat, int32_t stakeTaken) const;
    // A coin movement a round makes: the stake taken at the start, the prizes credited at the end (a
    // credit of nothing is no entry in the ledger and counts no win).
    struct CoinMove {
        enum class Reason { Play, Party, GameWin };
        int32_t delta = 0;
        std::optional<Reason> entry;  // the ledger entry it writes, if any
    };
    static CoinMove StakeMove(int32_t stake, bool party);
    static CoinMove PayoutMove(int32_t win);

private:
    static constexpr int kOpen = -2;
    static constexpr unsigned KindBit(Targets kind) { return 1u << unsigned(kind); }
    static constexpr unsigned kAllKinds = (1u << kTargetCount) - 1;
    // The kinds whose hand in `seat` the drawn cards cover.
    unsigned CompleteKinds(const Seat& seat) const;
    void Closing(Targets kind, int seat, double t);
    void Drawn(int card, double t);
    void Emit(Event event) { events_.push_back(event); }

    Options options_;
    std::array<int32_t, kTargetCount> prizes_{};
    std::vector<Seat> seats_;
    std::vector<int> order_;
    size_t next_ = 0;
    CardSet drawn_;
    std::vector<int> drawnInOrder_;
    std::array<int, kTargetCount> closer_;
    unsigned open_ = kAllKinds;  // the kinds still open, a bit each
    std::vector<Targets> closures_;
    bool over_ = false;
    std::optional<double> endsAt_;
    // Its own clock's schedule.
    bool started_ = false;
    std::optional<double> nextDraw_;
    std::deque<double> botChecks_;
    std::vector<Event> events_;
};

}  // namespace Morvane
