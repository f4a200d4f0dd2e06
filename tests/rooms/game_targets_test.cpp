/*
 * Checks the dealing of the six kinds of target hand in two ways. Scripted random draws pin down
 * which cards a given series of draws yields, including the redraws after a rejected hand. Then
 * thousands of seeded deals per kind check the rules that each hand must keep and how often suits,
 * ranks and shapes turn up. All of it shares the global random source, so the fixture clears the
 * script and reseeds before each test.
 */
#include "rooms/game_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>

#include "platform/core/random.h"

namespace Morvane {
namespace {

using Hand = std::vector<std::string>;
using engine::Random;

class GameTargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Random::ClearScript();
        // The fixed seed makes the sampled shares the same on every run, so the tolerances below
        // can't fail by chance now and then.
        Random::Seed(2026);
    }
    void TearDown() override { Random::ClearScript(); }
};

// ---- Scripted draws: pick(n) is Range(0, n), a rank is Range(1, 14) ----
// Pools: four suits Heart, Spade, Diamond, Club; eight suits the same twice.

struct Scripted {
    const char* what;
    std::function<Hand()> deal;
    // Used up in this order, so a case depends on the sequence of draws inside the dealing
    // function and not only on its result.
    std::vector<int> draws;
    Hand hand;
};

// Redraws, traced. Color 6, 4, 4 picks 7 from thirteen ranks, 5 from the twelve left and 6 from
// the eleven left, a run, so 12, 0, 10 follow from a full pool: 13, 1, 12. In the first pair case
// 0, 3, 5 gives Heart, Heart, Club; the equal pair suits reject all three, and 1, 0, 0 gives
// Spade, Heart, Diamond. Then 9 is the pair's rank, the second 9 is refused as the odd rank, and 4
// is taken.
TEST_F(GameTargetsTest, ScriptedDrawsGiveTheNamedHands) {
    // Suit draws index a pool that shrinks with each take. In the trail case 3 takes Club out of
    // four, 2 takes Diamond out of the three left and 1 takes Spade out of the two left; 13 is
    // then the shared rank.
    const Scripted cases[] = {
        {"trail: three different suits of one rank",
         GameTargets::GetTrailOrSet,
         {3, 2, 1, 13},
         {"Club_13", "Diamond_13", "Spade_13"}},
        {"pure sequence from 12 runs on to the ace",
         GameTargets::GetPureSequence,
         {0, 12},
         {"Heart_12", "Heart_13", "Heart_1"}},
        {"pure sequence from 13 starts at the ace",
         GameTargets::GetPureSequence,
         {1, 13},
         {"Spade_1", "Spade_2", "Spade_3"}},
        {"pure sequence from 11", GameTargets::GetPureSequence, {3, 11}, {"Club_11", "Club_12", "Club_13"}},
        {"sequence with two cards of one suit",
         GameTargets::GetSequence,
         {0, 3, 2, 4},
         {"Heart_4", "Heart_5", "Club_6"}},
        // Taking the second Heart removes the first one, so a third Heart is impossible.
        {"sequence: a take removes the first equal suit",
         GameTargets::GetSequence,
         {4, 3, 0, 7},
         {"Heart_7", "Heart_8", "Spade_9"}},
        {"sequence from 13", GameTargets::GetSequence, {1, 1, 1, 13}, {"Spade_1", "Diamond_2", "Club_3"}},
        {"color: 7, 5, 6 is drawn again; 13, 1, 12 comes out ascending",
         GameTargets::GetColor,
         {1, 6, 4, 4, 12, 0, 10},
         {"Spade_1", "Spade_12", "Spade_13"}},
        {"color: a redraw starts from a full pool",
         GameTargets::GetColor,
         {2, 6, 4, 4, 6, 0, 0},
         {"Diamond_1", "Diamond_2", "Diamond_7"}},
        {"high card: 7, 5, 6 drawn again, then 13, 1, 12",
         GameTargets::GetHighCard,
         {0, 0, 0, 6, 4, 4, 12, 0, 10},
         {"Heart_1", "Spade_12", "Diamond_13"}},
        {"pair above the odd card; equal pair suits drawn again; odd rank drawn again",
         GameTargets::GetPair,
         {0, 3, 5, 1, 0, 0, 9, 9, 4},
         {"Diamond_4", "Spade_9", "Heart_9"}},
        {"pair below the odd card",
         GameTargets::GetPair,
         {1, 0, 0, 4, 9},
         {"Spade_4", "Heart_4", "Diamond_9"}},
        {"pair: the odd card may share a pair suit",
         GameTargets::GetPair,
         {0, 0, 3, 9, 4},
         {"Spade_4", "Heart_9", "Spade_9"}},
    };
    for (const Scripted& c : cases) {
        // Draws left by a failed case would otherwise shift every draw of the next one.
        Random::ClearScript();
        for (int v : c.draws) Random::Script({v});
        EXPECT_EQ(c.deal(), c.hand) << c.what;
        // A matching hand isn't enough: leftover draws mean that an expected redraw did not
        // happen.
        EXPECT_EQ(Random::ScriptedLeft(), 0u) << c.what << ": draws left over";
    }
}

// Draws 0, 0, 0, 5 make the trail of fives. Then 2 picks Diamond, and 13 starts that run at the
// ace.
TEST_F(GameTargetsTest, APlayersSixHandsAreDealtInKindOrder) {
    // One pure-sequence draw scripted in the second slot shows the order: trail first, pure sequence next.
    Random::Script({0, 0, 0, 5, 2, 13});
    PlayerData player;
    GameTargets::DealAll(player);
    EXPECT_EQ(player.TrailOrSet, (Hand{"Heart_5", "Spade_5", "Diamond_5"}));
    EXPECT_EQ(player.PureSequence, (Hand{"Diamond_1", "Diamond_2", "Diamond_3"}));
    // The script has run out by the later hands, which come from the seeded generator, so only
    // their size is checked.
    for (Targets t : kAllTargets) EXPECT_EQ(player.Hand(t).size(), 3u) << TargetName(t);
}

// ---- Distributions over many deals ----

constexpr int kDeals = 52000;

struct Parsed {
    std::array<int, 3> suit, rank;
};
// Expects a hand of at least three cards; the order of the cards is kept, as the tests rely on it.
Parsed Parse(const Hand& hand) {
    Parsed p{};
    for (size_t i = 0; i < 3; ++i) {
        p.suit[i] = SuitIndex(hand[i]);
        p.rank[i] = CardRank(hand[i]);
    }
    return p;
}
// Sorts its own copy. The ace counts only as 1, so 12, 13, 1 becomes 1, 12, 13 and is no run here.
bool ThreeConsecutive(std::array<int, 3> r) {
    std::sort(r.begin(), r.end());
    return r[2] - r[1] == 1 && r[1] - r[0] == 1;
}
// Suits 0, 0, 3 give 2, and three different suits give 1.
int MostOfOneSuit(const std::array<int, 3>& s) {
    int most = 0;
    for (int x : s) most = std::max(most, int(std::count(s.begin(), s.end(), x)));
    return most;
}

TEST_F(GameTargetsTest, ATrailLeavesOutExactlyOneSuitEachEquallyOften) {
    std::array<int, 4> leftOut{};
    for (int i = 0; i < kDeals; ++i) {
        Parsed p = Parse(GameTargets::GetTrailOrSet());
        ASSERT_EQ(std::set<int>(p.suit.begin(), p.suit.end()).size(), 3u);
        ASSERT_TRUE(p.rank[0] == p.rank[1] && p.rank[1] == p.rank[2]);
        // The four suit indices add up to 6, so suits 0, 1 and 3 leave 6 - 4 = 2. This needs three
        // different suits, which the first check has made sure of.
        ++leftOut[size_t(6 - p.suit[0] - p.suit[1] - p.suit[2])];
    }
    // With 52000 deals a share of 0.25 varies by about 0.002, so 0.015 leaves ample room for
    // chance but not for a skewed pick.
    for (int n : leftOut) EXPECT_NEAR(double(n) / kDeals, 0.25, 0.015);
}

TEST_F(GameTargetsTest, RunsFromTheAceComeTwiceAsOftenAndNeverWrapPastTheAce) {
    std::map<int, int> firstRank;
    for (int i = 0; i < kDeals; ++i) {
        Parsed p = Parse(GameTargets::GetPureSequence());
        ASSERT_TRUE(p.suit[0] == p.suit[1] && p.suit[1] == p.suit[2]);
        // The step from king to ace is allowed because 12, 13, 1 is a valid run. It would let 13,
        // 1, 2 through as well, hence the separate count of starts at 13.
        auto next = [](int r) { return r == 13 ? 1 : r + 1; };
        ASSERT_TRUE(p.rank[1] == next(p.rank[0]) && p.rank[2] == next(p.rank[1]));
        ++firstRank[p.rank[0]];
    }
    EXPECT_EQ(firstRank.count(13), 0u) << "13-1-2 never occurs";
    ASSERT_EQ(firstRank.size(), 12u);
    double others = 0;
    for (int r = 2; r <= 12; ++r) others += firstRank[r];
    // A rank draw of 1 and one of 13 both start at the ace. Of 52000 deals about 8000 do so,
    // against about 4000 for each start from 2 to 12.
    EXPECT_NEAR(firstRank[1] / (others / 11), 2.0, 0.15);
}

TEST_F(GameTargetsTest, ASequenceNeverHasThreeCardsOfOneSuit) {
    int twoOfASuit = 0;
    for (int i = 0; i < kDeals; ++i) {
        Parsed p = Parse(GameTargets::GetSequence());
        ASSERT_LE(MostOfOneSuit(p.suit), 2);
        // The wrapping formula on the next line would accept 13, 1, 2, so a start at the king is
        // ruled out first.
        ASSERT_NE(p.rank[0], 13);
        ASSERT_TRUE(p.rank[1] == p.rank[0] % 13 + 1 && p.rank[2] == p.rank[1] % 13 + 1);
        twoOfASuit += MostOfOneSuit(p.suit) == 2;
    }
    // From the pool of eight: 1 - (8/8 * 6/7 * 4/6) of the hands hold two cards of one suit.
    EXPECT_NEAR(double(twoOfASuit) / kDeals, 1 - 6.0 / 7 * 4 / 6, 0.015);
}

TEST_F(GameTargetsTest, ColorAndHighCardRanksAscendDifferAndNeverRun) {
    std::map<int, int> rankSeen;
    for (int i = 0; i < kDeals; ++i) {
        Parsed color = Parse(GameTargets::GetColor());
        ASSERT_TRUE(color.suit[0] == color.suit[1] && color.suit[1] == color.suit[2]);
        Parsed high = Parse(GameTargets::GetHighCard());
        ASSERT_LE(MostOfOneSuit(high.suit), 2);
        for (const Parsed& p : {color, high}) {
            ASSERT_TRUE(p.rank[0] < p.rank[1] && p.rank[1] < p.rank[2]);
            // An ace with queen and king passes, since the ace is low here; the scripted cases
            // expect that hand too.
            ASSERT_FALSE(ThreeConsecutive(p.rank));
            for (int r : p.rank) ++rankSeen[r];
        }
    }
    EXPECT_EQ(rankSeen.size(), 13u) << "every rank from the ace to the king turns up";
}

TEST_F(GameTargetsTest, APairsTwoCardsNeverShareASuit) {
    std::array<int, 4> suitSeen{};
    for (int i = 0; i < kDeals; ++i) {
        Hand hand = GameTargets::GetPair();
        Parsed p = Parse(hand);
        ASSERT_LE(p.rank[0], p.rank[2]);
        // The pair is the two equal ranks; the odd card is first when it is lower, last otherwise.
        size_t a = p.rank[0] == p.rank[1] ? 0 : 1;
        ASSERT_EQ(p.rank[a], p.rank[a + 1]) << hand[0] << hand[1] << hand[2];
        // The odd card sits at index 2 when the pair starts at 0, and at index 0 when it starts at
        // 1.
        ASSERT_NE(p.rank[a == 0 ? 2 : 0], p.rank[a]);
        ASSERT_NE(p.suit[a], p.suit[a + 1]);
        // The odd card may share a suit with the pair, but its rank differs, so all three cards
        // must still be distinct.
        ASSERT_EQ(std::set<std::string>(hand.begin(), hand.end()).size(), 3u);
        for (int s : p.suit) ++suitSeen[size_t(s)];
    }
    // Each deal adds three cards, so the shares are taken of 156000 cards.
    for (int n : suitSeen) EXPECT_NEAR(double(n) / (3.0 * kDeals), 0.25, 0.015);
}

}  // namespace
}  // namespace Morvane
