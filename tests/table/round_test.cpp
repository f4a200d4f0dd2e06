/*
 * Checks a card round from the deal to the payout without a real clock or real chance. A Dealer
 * turns draws from a RoundRandom into Hands, which a Round seats before it is given a draw order
 * and started. Times are plain seconds passed in by the test: Advance carries out what has fallen
 * due and queues events, and TakeEvents empties that queue. A round driven as Local draws and
 * decides claims itself, while a Mirror waits for Draw, Close and Finish. The Table tests cover
 * the room's member list, where a leaver keeps his place just as he does in a Round.
 */
#include "table/round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>

#include "cards/hand_rules.h"
#include "table/bots.h"
#include "table/dealer.h"
#include "table/seeded_random.h"
#include "table/table.h"

namespace Morvane {
namespace {

// Hands out the listed numbers; a draw past them, or one outside the asked range, fails the test.
class ScriptedRandom final : public RoundRandom {
public:
    // With no list given, the first draw fails the test, which is how a test shows that code takes
    // no chance at all.
    explicit ScriptedRandom(const std::vector<int>& ranges = {}) : ranges_(ranges.begin(), ranges.end()) {}
    int Range(int lo, int hi) override {
        if (ranges_.empty()) {
            ADD_FAILURE() << "an unscripted Range(" << lo << ", " << hi << ")";
            // ADD_FAILURE does not stop the test, so a value must still be returned. The lower
            // bound is inside the asked range, and the code under test can run on to a readable
            // failure.
            return lo;
        }
        const int v = ranges_.front();
        ranges_.pop_front();
        // The upper bound is excluded: for Range(0, 4) the script may hold 0 to 3. A number
        // outside is reported but still handed out.
        EXPECT_TRUE(v >= lo && v < hi) << v << " outside [" << lo << ", " << hi << ")";
        return v;
    }
    float Value() override {
        ADD_FAILURE() << "an unscripted Value()";
        return 0;
    }
    // Lets a test check that the script was used up, because numbers left over mean that fewer
    // draws were made than expected.
    size_t left() const { return ranges_.size(); }

private:
    std::deque<int> ranges_;
};

int C(const char* code) {
    return DeckIndex(code);
}
Hand H(const char* a, const char* b, const char* c) {
    return {C(a), C(b), C(c)};
}
// The way back from H: the dealer works with deck indexes while IsHand judges card codes.
std::array<std::string, 3> Codes(const Hand& hand) {
    return {Deck()[size_t(hand[0])], Deck()[size_t(hand[1])], Deck()[size_t(hand[2])]};
}

// A case's name as a test name: its words joined by underscores.
struct {
    // A template because the same object names the cases of two suites whose parameter types
    // differ; each only needs a name member.
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    }
} CaseName;

// ---- The deal ----

TEST(Dealer, EveryDealtHandIsAHandOfItsKind) {
    // Many seeds, so every distribution's corners come up: runs from the ace and to it, the pair on
    // either side of its odd card, the ranks drawn again.
    for (uint64_t seed = 1; seed <= 3000; ++seed) {
        // A new generator for each seed means that a failing hand can be dealt again from the seed
        // in the message alone.
        SeededRandom random(seed);
        const Hands hands = Dealer(random).DealAll();
        for (Targets kind : kAllTargets) {
            const Hand& hand = hands[size_t(kind)];
            ASSERT_TRUE(IsHand(kind, Codes(hand)))
                << "seed " << seed << " " << TargetName(kind) << ": " << Codes(hand)[0] << " "
                << Codes(hand)[1] << " " << Codes(hand)[2];
            // A set holds a card once, so a count of three proves that no card was dealt twice
            // into the hand.
            ASSERT_EQ(HandSet(hand).Count(), 3);
        }
    }
}

// One scripted deal. In the trail case the draws 3, 2, 1 pick Club from four suits, Diamond from
// the three left and Spade from the two left, and 13 is their common rank.
struct DealCase {
    const char* name;
    Targets kind;
    std::vector<int> draws;  // pick(n) is Range(0, n), a rank Range(1, 14)
    Hand hand;
};
void PrintTo(const DealCase& c, std::ostream* os) {
    *os << c.name;
}

// The draws depend on the dealer's order of questions. For the sequence, 4 picks the second Heart
// of eight suits, but the first Heart is removed, so 3 finds a Heart again and 0 a Spade. With the
// start at 7 this gives Heart_7, Heart_8 and Spade_9. A dealer that removed the suit at the picked
// place would give another hand.
class DealerScripted : public ::testing::TestWithParam<DealCase> {};

TEST_P(DealerScripted, TheDrawsGiveTheNamedHand) {
    const DealCase& c = GetParam();
    // In the colour case 2 picks Diamond, then 6, 4, 4 pick ranks 7, 5 and 6 from a shrinking
    // pool. That is a run, so the pool is filled again and 6, 0, 0 give 7, 1 and 2.
    ScriptedRandom random(c.draws);
    EXPECT_EQ(Dealer(random).Deal(c.kind), c.hand);
    EXPECT_EQ(random.left(), 0u) << "every scripted draw is used";
    // Tests the expected hand in the table and not the dealer, so a slip in the table cannot pass
    // as a valid deal.
    EXPECT_TRUE(IsHand(c.kind, Codes(c.hand)));
}

// Pools: four suits Heart, Spade, Diamond, Club; eight suits the same twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, DealerScripted,
    ::testing::Values(
        DealCase{"trail", Targets::TrailOrSet, {3, 2, 1, 13}, H("Club_13", "Diamond_13", "Spade_13")},
        DealCase{
            "pure sequence to the ace", Targets::PureSequence, {0, 12}, H("Heart_12", "Heart_13", "Heart_1")},
        DealCase{"pure sequence from 13 starts at the ace",
                 Targets::PureSequence,
                 {1, 13},
                 H("Spade_1", "Spade_2", "Spade_3")},
        DealCase{"sequence, a take removes the first equal suit",
                 Targets::Sequence,
                 {4, 3, 0, 7},
                 H("Heart_7", "Heart_8", "Spade_9")},
        DealCase{"colour, a run is drawn again from a full pool",
                 Targets::Color,
                 {2, 6, 4, 4, 6, 0, 0},
                 H("Diamond_1", "Diamond_2", "Diamond_7")},
        DealCase{"high card, queen king ace",
                 Targets::HighCard,
                 {0, 0, 0, 6, 4, 4, 12, 0, 10},
                 H("Heart_1", "Spade_12", "Diamond_13")},
        DealCase{"pair above the odd card, suits and rank drawn again",
                 Targets::Pair,
                 {0, 3, 5, 1, 0, 0, 9, 9, 4},
                 H("Diamond_4", "Spade_9", "Heart_9")},
        DealCase{
            "pair below the odd card", Targets::Pair, {1, 0, 0, 4, 9}, H("Spade_4", "Heart_4", "Diamond_9")}),
    CaseName);

TEST(Hands, CardCodesCrossIntoTheRulesOnlyAsThreeDeckCards) {
    EXPECT_EQ(HandOf({"Spade_1", "Club_13", "Diamond_7"}), H("Spade_1", "Club_13", "Diamond_7"));
    EXPECT_EQ(HandCodes(H("Heart_12", "Heart_13", "Heart_1")),
              (std::vector<std::string>{"Heart_12", "Heart_13", "Heart_1"}));
    // No codes, too few, an unknown card among three, and too many: each is refused whole, with no
    // partial hand returned.
    for (const std::vector<std::string>& notAHand :
         std::vector<std::vector<std::string>>{{},
                                               {"Spade_1", "Club_2"},
                                               {"Spade_1", "Club_2", "Joker_5"},
                                               {"Spade_1", "Club_2", "Heart_3", "Heart_4"}})
        EXPECT_FALSE(HandOf(notAHand)) << notAHand.size() << " codes";
    PlayerData player;
    // All six hands get the same three cards, which HandsOf accepts: it does not ask that the
    // hands of a player differ.
    for (Targets kind : kAllTargets) player.Hand(kind) = {"Spade_1", "Club_2", "Heart_3"};
    ASSERT_TRUE(HandsOf(player));
    // One short hand is enough to lose all six, so a caller never gets a set of hands with a gap
    // in it.
    player.Pair = {"Spade_1", "Club_2"};
    EXPECT_FALSE(HandsOf(player)) << "a hand short of a card";
}

// ---- The draw order ----

TEST(RoundOrder, AFirstGameDrawsThePlayersOwnCardsFirstAndTakesNoChance) {
    // Spade_1 is in both the first hand and the fifth, so the eighteen places hold seventeen
    // different cards.
    Hands own{H("Spade_1", "Club_1", "Heart_1"),    H("Heart_2", "Heart_3", "Heart_4"),
              H("Spade_5", "Club_6", "Heart_7"),    H("Club_2", "Club_9", "Club_12"),
              H("Diamond_8", "Spade_8", "Spade_1"), H("Diamond_1", "Spade_11", "Club_13")};
    ScriptedRandom none;
    const std::vector<int> order = Round::WinAlgorithm(none, true, own);
    // The first card of every kind in kind order, then the second, then the third; Spade_1 once.
    const std::vector<int> first{C("Spade_1"),   C("Heart_2"),  C("Spade_5"), C("Club_2"),  C("Diamond_8"),
                                 C("Diamond_1"), C("Club_1"),   C("Heart_3"), C("Club_6"),  C("Club_9"),
                                 C("Spade_8"),   C("Spade_11"), C("Heart_1"), C("Heart_4"), C("Heart_7"),
                                 C("Club_12"),   C("Club_13")};
    ASSERT_EQ(order.size(), 52u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 17), first);
    EXPECT_EQ(order[17], C("Spade_2")) << "the rest in deck order";
    // The order holds deck indexes, so sorted means deck order. Together with the size of 52, the
    // set below proves that each card comes exactly once.
    EXPECT_TRUE(std::is_sorted(order.begin() + 17, order.end()));
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 52u);
}

TEST(RoundOrder, OtherGamesShuffleTheDeckTheSameForTheSameSeed) {
    // Two generators share a seed and the third does not. Each is used for one shuffle only, since
    // drawing from it moves its state on.
    SeededRandom a(7), b(7), c(8);
    const Hands any{};
    const auto order = Round::WinAlgorithm(a, false, any);
    EXPECT_EQ(order, Round::WinAlgorithm(b, false, any));
    EXPECT_NE(order, Round::WinAlgorithm(c, false, any));
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 52u);
}

// ---- Claims, bots and the end on the round's own clock ----

class RoundClock : public ::testing::Test {
protected:
    static constexpr double kInterval = 6;
    // A round whose local player holds `mine`, with the draw order `first` and then the rest of the
    // deck; every other hand of the player waits for the last three cards.
    Round& Make(const std::vector<int>& first, Targets kind, const Hand& mine,
                Round::Drive drive = Round::Drive::Local) {
        // The 2 is the level whose prizes the tests expect. emplace destroys the round held
        // before, so a reference from an earlier Make is no longer valid after this.
        round_.emplace(Round::Options{kInterval, 2, drive});
        order_ = first;
        // Appends the cards not listed in `first` in deck order, which makes a full order of 52
        // without duplicates as long as `first` has none.
        for (int card = 0; card < 52; ++card)
            if (std::find(order_.begin(), order_.end(), card) == order_.end()) order_.push_back(card);
        // The last three places of the order. A hand waiting for them cannot be complete before
        // the 52nd card and so does not disturb a test about the early cards.
        const Hand late{order_[49], order_[50], order_[51]};
        Hands hands;
        hands.fill(late);
        hands[size_t(kind)] = mine;
        me_ = round_->Join({"me", "Me", "1"}, hands);
        // The order is set before the round starts, so the first card due is already known when
        // the clock begins at 0.
        round_->SetOrder(order_);
        round_->Start(0);
        return *round_;
    }
    // A round whose first six cards complete a trail, then a pure sequence; `both` is the player's hands
    // with those two.
    Round& MakeTrailThenPure(Hands& both) {
        const Hand trail = H("Spade_4", "Club_4", "Heart_4");
        const Hand pure = H("Club_7", "Club_8", "Club_9");
        Round& round = Make({trail[0], trail[1], trail[2], pure[0], pure[1], pure[2]}, Targets::Pair, {});
        // The player's hands are copied and only the copy gets the trail and the pure sequence. A
        // bot dealt `both` can then close them while the local player cannot.
        both = round.seat(me_).hands;
        both[size_t(Targets::TrailOrSet)] = trail;
        both[size_t(Targets::PureSequence)] = pure;
        return round;
    }
    // When the nth card comes, counting from 1. With the first at 2 and an interval of 6, the
    // third comes at 14 and the 52nd at 308.
    static double CardTime(int n) { return Round::kFirstCardAfter + kInterval * (n - 1); }
    void MarkAll(Round& round, const Hand& hand) {
        for (int card : hand) EXPECT_TRUE(round.Mark(me_, card));
    }

    // Optional because the options, and with them the drive, are known only when a test calls
    // Make.
    std::optional<Round> round_;
    std::vector<int> order_;
    int me_ = -1;
};

TEST_F(RoundClock, CardsComeTwoSecondsInThenEveryInterval) {
    Round& round = Make({}, Targets::Pair, H("Spade_1", "Club_1", "Spade_2"));
    EXPECT_EQ(round.NextDue(), 2.0);
    round.Advance(1.99);
    EXPECT_TRUE(round.TakeEvents().empty());
    // One long step covers three due times. The events must carry 2, 8 and 14, the moments the
    // cards were due, not the moment Advance was called.
    round.Advance(CardTime(3));
    const auto events = round.TakeEvents();
    ASSERT_EQ(events.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(events[size_t(n - 1)].type, Round::Event::Type::CardDrawn);
        EXPECT_EQ(events[size_t(n - 1)].time, CardTime(n));
        EXPECT_EQ(events[size_t(n - 1)].card, order_[size_t(n - 1)]);
    }
    // Index 3 is the fourth card, due at 20 while the clock stands at 14. A card can be marked
    // only after it has been drawn.
    EXPECT_FALSE(round.Mark(me_, order_[3])) << "not out yet";
}

TEST_F(RoundClock, AClaimIsTakenOnlyWhenTheWholeHandIsMarked) {
    const Hand pair = H("Heart_5", "Club_5", "Spade_9");
    Round& round = Make({pair[0], pair[1], pair[2]}, Targets::Pair, pair);
    round.Advance(CardTime(3));
    EXPECT_TRUE(round.Mark(me_, pair[0]));
    EXPECT_TRUE(round.Mark(me_, pair[1]));
    // An early claim changes nothing: the kind stays open and the same player can claim again once
    // the third card is marked.
    EXPECT_EQ(round.Claim(me_, Targets::Pair, CardTime(3) + 1), Round::ClaimResult::NotComplete);
    EXPECT_TRUE(round.Mark(me_, pair[2]));
    EXPECT_FALSE(round.Mark(me_, pair[2])) << "once";
    EXPECT_EQ(round.Claim(me_, Targets::Pair, CardTime(3) + 1), Round::ClaimResult::Closed);
    // A closed kind answers AlreadyClosed even to the player who closed it, so a double press is
    // not paid twice.
    EXPECT_EQ(round.Claim(me_, Targets::Pair, CardTime(3) + 2), Round::ClaimResult::AlreadyClosed);
    EXPECT_EQ(round.closer(Targets::Pair), me_);
    EXPECT_EQ(round.seat(me_).claims, 1);
    const auto payout = round.PayoutOf(me_, Round::Stake(2));
    EXPECT_EQ(payout.win, Round::Prize(2, Targets::Pair));
    // The net is the prize less the stake: 3000 won on a stake of 6000 leaves the player 3000 down
    // although he won a kind.
    EXPECT_EQ(payout.net, 3000 - 6000);
    EXPECT_TRUE(payout.won[size_t(Targets::Pair)]);
}

// After the 52nd card the round waits one more interval and 2 s; a claim within it is paid, one after
// it is not, and nothing in between is lost to the end coming first.
struct WindowCase {
    const char* name;
    double afterLast;  // seconds after the 52nd card
    bool paid;
};
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}
class RoundWindow : public RoundClock, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(RoundWindow, AClaimRacingTheEndAfterTheLastCard) {
    const WindowCase& c = GetParam();
    Round& round = Make({}, Targets::HighCard, {});  // every hand on the last three cards
    const Hand last{order_[49], order_[50], order_[51]};
    // The 52nd card comes at 308 and the window is 6 + 2 seconds, so the round ends at 316.
    const double t52 = CardTime(52);
    round.Advance(t52);
    ASSERT_EQ(round.drawn().Count(), 52);
    ASSERT_EQ(round.endsAt(), t52 + Round::ClaimWindow(kInterval));
    // The cards are marked at once, before the clock moves on, so that only the time of the claim
    // can decide the result.
    MarkAll(round, last);
    const double t = t52 + c.afterLast;
    // The clock is moved before the claim is made. At 316 the round is therefore already over when
    // the claim arrives, while at 315.999 it is still open.
    round.Advance(t);
    const auto result = round.Claim(me_, Targets::Color, t);
    EXPECT_EQ(result, c.paid ? Round::ClaimResult::Closed : Round::ClaimResult::Over);
    round.Advance(t52 + 100);
    ASSERT_TRUE(round.over());
    // With a stake of 0 this looks at the prize alone; a claim refused as Over must leave it at 0.
    EXPECT_EQ(round.PayoutOf(me_, 0).win, c.paid ? Round::Prize(2, Targets::Color) : 0);
    const auto events = round.TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, Round::Event::Type::RoundOver) << "the end is the last word";
    // The end is stamped with the moment it was due, 316, however far the later Advance went.
    EXPECT_EQ(events.back().time, t52 + Round::ClaimWindow(kInterval));
}

// The pair 7.999 and 8 fixes the boundary: the window is open up to its end but not at it.
INSTANTIATE_TEST_SUITE_P(Cases, RoundWindow,
                         ::testing::Values(WindowCase{"at the last card", 0, true},
                                           WindowCase{"an interval later", 6, true},
                                           WindowCase{"a moment before the end", 7.999, true},
                                           WindowCase{"at the end", 8, false},
                                           WindowCase{"after the end", 8.5, false}),
                         CaseName);

TEST_F(RoundClock, AMirroredRoundTakesTheRoomsClosuresInTheirOrderUntilItEnds) {
    const Hand pair = H("Heart_5", "Club_5", "Spade_9");
    Round& round = Make({}, Targets::Pair, pair, Round::Drive::Mirror);
    const int ben = round.Join({"ben", "Ben", "2"});
    // A local round would have drawn seventeen cards by now, the last of them at 98.
    round.Advance(100);
    EXPECT_TRUE(round.TakeEvents().empty()) << "a mirror draws nothing of itself";
    for (int card : pair) EXPECT_TRUE(round.Draw(card, 3));
    EXPECT_FALSE(round.Draw(pair[0], 4)) << "a card comes once";
    MarkAll(round, pair);
    // The hand is fully marked, yet a mirror only answers Pending and leaves the kind open until
    // Close brings the room's decision.
    EXPECT_EQ(round.Claim(me_, Targets::Pair, 5), Round::ClaimResult::Pending) << "the room decides";
    EXPECT_TRUE(round.Close(Targets::Pair, ben, 5.1)) << "Ben's claim reached the room first";
    // The first closure stands. A later one for the same kind is refused and does not change the
    // closer, whatever the local player was hoping for.
    EXPECT_FALSE(round.Close(Targets::Pair, me_, 5.2));
    EXPECT_EQ(round.closer(Targets::Pair), ben);
    EXPECT_EQ(round.PayoutOf(me_, 0).win, 0);
    // -1 stands for a claimer without a seat here. The kind must still close, or this player could
    // go on claiming something already gone in the room.
    EXPECT_TRUE(round.Close(Targets::Color, -1, 6)) << "a claimer not seated here still closes the kind";
    EXPECT_EQ(round.closer(Targets::Color), -1);
    // A mirror is ended from outside by Finish. Close is refused from then on and leaves the kind
    // open.
    round.Finish(7);
    EXPECT_FALSE(round.Close(Targets::Sequence, me_, 7.5)) << "after the end nothing counts";
    EXPECT_FALSE(round.closed(Targets::Sequence));
}

TEST_F(RoundClock, TheSixthClosureStopsTheDrawAndEndsTheRoundTwoSecondsLater) {
    Round& round = Make({}, Targets::Pair, {});
    round.Advance(CardTime(4));
    // The closures fall at 20.5, between the fourth card at 20 and the fifth due at 26, so the end
    // at 22.5 comes before another card could.
    for (Targets kind : kAllTargets) ASSERT_TRUE(round.Close(kind, me_, CardTime(4) + 0.5));
    // Empties the queue of the four cards and the closures, so the single event counted below can
    // only be something that came later.
    round.TakeEvents();
    EXPECT_EQ(round.endsAt(), CardTime(4) + 2.5);
    round.Advance(CardTime(10));
    const auto events = round.TakeEvents();
    ASSERT_EQ(events.size(), 1u) << "no card after the sixth closure";
    EXPECT_EQ(events[0].type, Round::Event::Type::RoundOver);
    EXPECT_EQ(events[0].time, CardTime(4) + 2.5);
    // 12000 and 21000 make 33000, the six prizes of level 2 together. The stake passed in is not
    // taken off win.
    EXPECT_EQ(round.PayoutOf(me_, 3000).win, 6 * 2000 + 7000 + 6000 + 4000 + 3000 + 1000);
}

TEST_F(RoundClock, TheBotsLookThreeSecondsAfterACardFirstSeatedFirstOneClosureALook) {
    Hands both;
    Round& round = MakeTrailThenPure(both);
    // Both bots get the same hands and are complete at the same look, so only the order of seating
    // can decide between them.
    const int a = round.JoinBot({"bot_A", "A", "2"}, both);
    round.JoinBot({"bot_B", "B", "3"}, both);
    // The third card comes at 14 and the look is due at 17; this stops a hundredth of a second
    // short of it.
    round.Advance(CardTime(3) + 2.99);
    EXPECT_FALSE(round.closed(Targets::TrailOrSet)) << "the third card is out, the look not yet";
    round.Advance(CardTime(3) + 3);
    EXPECT_EQ(round.closer(Targets::TrailOrSet), a) << "the first seated bot";
    round.Advance(CardTime(6) + 3);
    EXPECT_EQ(round.closer(Targets::PureSequence), a);
    std::vector<double> closedAt;
    // The queue has not been emptied since the start and also holds the drawn cards, so the
    // closures are picked out. They must be stamped 17 and 35, the times of the looks.
    for (const auto& e : round.TakeEvents())
        if (e.type == Round::Event::Type::KindClosed) closedAt.push_back(e.time);
    EXPECT_EQ(closedAt, (std::vector<double>{CardTime(3) + 3, CardTime(6) + 3}));
}

TEST_F(RoundClock, ABotLookClosesOneKindEvenWhenItHoldsMore) {
    Hands both;
    const Round& round = MakeTrailThenPure(both);
    // Driven from a screen's timers: six cards, then the looks.
    Round stepped({kInterval, 2, Round::Drive::Local});
    stepped.Join({"me", "Me", "1"}, round.seat(me_).hands);
    const int bot = stepped.JoinBot({"bot_A", "A", "2"}, both);
    stepped.SetOrder(order_);
    for (int n = 1; n <= 6; ++n) ASSERT_TRUE(stepped.DrawNext(CardTime(n)));
    // Both hands are complete after six cards, but one look closes one kind, the first in kind
    // order. The other waits for the next look, and a look that finds nothing returns nullopt.
    EXPECT_EQ(stepped.BotCheck(40), Targets::TrailOrSet) << "kind order";
    EXPECT_EQ(stepped.BotCheck(46), Targets::PureSequence);
    EXPECT_EQ(stepped.BotCheck(52), std::nullopt);
    EXPECT_EQ(stepped.seat(bot).claims, 2);
}

TEST_F(RoundClock, ABotSeatedOrRedealtAfterItsCardsCameStillSeesThemAtItsLook) {
    Hands both;
    const Round& round = MakeTrailThenPure(both);
    Round stepped({kInterval, 2, Round::Drive::Local});
    stepped.Join({"me", "Me", "1"}, round.seat(me_).hands);
    // This bot starts with the player's hands, which the first six cards do not complete, so it
    // cannot win the first look although it sits ahead of the late bot.
    const int early = stepped.JoinBot({"bot_A", "A", "2"}, round.seat(me_).hands);
    stepped.SetOrder(order_);
    for (int n = 1; n <= 6; ++n) ASSERT_TRUE(stepped.DrawNext(CardTime(n)));
    const int late = stepped.JoinBot({"bot_B", "B", "3"}, both);
    EXPECT_EQ(stepped.BotCheck(40), Targets::TrailOrSet);
    EXPECT_EQ(stepped.closer(Targets::TrailOrSet), late) << "seated after the cards";
    // Now both bots hold a complete pure sequence. The early one gets it by its seat, which shows
    // that a new deal is checked against the cards already out.
    stepped.Redeal(early, both);
    EXPECT_EQ(stepped.BotCheck(46), Targets::PureSequence);
    EXPECT_EQ(stepped.closer(Targets::PureSequence), early) << "redealt after the cards, seated first";
}

TEST(Bots, NamesAndAvatarsAreAllDifferentAndNumberedOnceTheListRunsOut) {
    SeededRandom random(5);
    const std::vector<std::string> names{"Ann", "", "Bo", "Ann", "Cy"};
    std::vector<std::string> taken;
    std::vector<std::string> avatars = Bots::Avatars("4");
    EXPECT_EQ(avatars.size(), 8u);
    EXPECT_EQ(std::count(avatars.begin(), avatars.end(), "4"), 0);
    // The empty name and the second Ann do not count, which leaves Ann, Bo and Cy.
    EXPECT_EQ(Bots::DistinctNames(&names, Bots::kNamesNeeded), 3u);
    Round round({6, 1, Round::Drive::Local});
    std::set<std::string> images;
    // Each DealBot adds to `taken`, so the same list has to be passed on from bot to bot for the
    // names to stay different.
    for (int i = 0; i < Bots::kCount; ++i)
        images.insert(round.seat(round.DealBot(random, &names, taken, avatars)).image);
    EXPECT_EQ(images.size(), 4u);
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), 8u);
    // Eight names are taken and the list has only three usable ones, so the other five are
    // numbered.
    EXPECT_EQ(std::count_if(taken.begin(), taken.end(),
                            [](const std::string& n) { return n.starts_with("Player "); }),
              5);
    for (size_t i = 0; i < round.seatCount(); ++i) EXPECT_TRUE(round.seat(int(i)).bot);
}

// ---- Leaves ----

TEST(TableSeats, ALeaveWhileTheRowsAreBuiltOneAtATimeSkipsNoOtherMember) {
    Table table;
    for (const char* id : {"ann", "ben", "cem", "dan"})
        ASSERT_EQ(table.Join(id, id, "0"), Table::JoinResult::Joined);
    // The rows are built one a frame, walking the places by number; Ben leaves after the first row.
    std::vector<std::string> rows;
    std::vector<bool> left;
    // The size and the place are read again on each pass, as code working frame by frame would.
    // Leave keeps the place and only clears present, so the numbers behind Ben do not shift and
    // the walk still meets all four.
    for (size_t i = 0; i < table.players().size(); ++i) {
        rows.push_back(table.players()[i].id);
        left.push_back(!table.players()[i].present);
        if (i == 0) {
            EXPECT_TRUE(table.Leave("ben"));
        }
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"ann", "ben", "cem", "dan"}));
    EXPECT_EQ(left, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(table.PresentCount(), 3u);
    EXPECT_FALSE(table.Leave("ben")) << "gone already";
    // Coming back counts as Joined, not AlreadyIn, because it depends on presence and not on the
    // id being known. He gets place 1 again instead of a new one at the end.
    EXPECT_EQ(table.Join("ben", "ben", "0"), Table::JoinResult::Joined) << "back at the same place";
    EXPECT_EQ(table.Find("ben"), 1);
    EXPECT_EQ(table.Join("ben", "ben", "0"), Table::JoinResult::AlreadyIn);
}

TEST(TableSeats, ARoundKeepsALeaversSeatSoLaterSeatsKeepTheirClaims) {
    Round round({6, 1, Round::Drive::Mirror});
    for (const char* id : {"ann", "ben", "cem"}) round.Join({id, id, "0"});
    round.Leave(round.SeatOf("ben"));
    // The seat is looked up after Ben has left and must still be 2. If his seat were removed, the
    // closures and claims stored by number would point at the wrong player.
    EXPECT_TRUE(round.Close(Targets::Pair, round.SeatOf("cem"), 1));
    EXPECT_EQ(round.seatCount(), 3u);
    EXPECT_FALSE(round.seat(1).present);
    EXPECT_EQ(round.seat(2).id, "cem");
    EXPECT_EQ(round.seat(2).claims, 1);
    EXPECT_EQ(round.PayoutOf(2, 0).win, Round::Prize(1, Targets::Pair));
}

TEST(TableSeats, TheTableHoldsNoMoreThanARoom) {
    Table table;
    // The ids have to differ, since an id already present is answered with AlreadyIn. The empty
    // names may repeat.
    for (size_t i = 0; i < Table::kMaxPlayers; ++i)
        ASSERT_EQ(table.Join("p" + std::to_string(i), "", "0"), Table::JoinResult::Joined);
    EXPECT_EQ(table.Join("one more", "", "0"), Table::JoinResult::Full);
}

// ---- What a round pays ----

TEST(RoundPayout, TheStakeAndThePrizesMoveCoinsAndOnlyAWinIsALedgerEntry) {
    // The delta is signed, so a stake is negative. The flag changes only the reason entered, Play
    // or Party, not the amount.
    EXPECT_EQ(Round::StakeMove(3000, false).delta, -3000);
    EXPECT_EQ(Round::StakeMove(3000, false).entry, Round::CoinMove::Reason::Play);
    EXPECT_EQ(Round::StakeMove(6000, true).entry, Round::CoinMove::Reason::Party);
    EXPECT_EQ(Round::PayoutMove(4000).entry, Round::CoinMove::Reason::GameWin);
    EXPECT_EQ(Round::PayoutMove(0).delta, 0);
    EXPECT_FALSE(Round::PayoutMove(0).entry) << "a credit of nothing writes no entry";
    // Listed in the order of Targets, because the kind is used as the index; reordering that enum
    // would break the table.
    const std::array<int32_t, 6> level3{10000, 9000, 7000, 6000, 4000, 3000};
    for (Targets kind : kAllTargets)
        EXPECT_EQ(Round::Prize(3, kind), level3[size_t(kind)]) << TargetName(kind);
    EXPECT_EQ(Round::Stake(3), 9000);
}

}  // namespace
}  // namespace Morvane
