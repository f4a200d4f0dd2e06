/*
 * Checks that a revealed deck order can be tested against the commitment given for it and the
 * cards a player received. One reversed deck, its salt and its known hash are the honest reveal,
 * and the table varies one part of it at a time. Each row goes through CheckDraw, which must give
 * the row's verdict, a reason exactly when that verdict is unfair, and a line of text either way.
 */
#include "rooms/draw_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cards/cards.h"

namespace Morvane::testing {
namespace {

// The deck backwards, as a room might have shuffled it, with its salt and the SHA-256 of
// salt + ":" + order worked out elsewhere.
std::vector<std::string> Reversed() {
    std::vector<std::string> order = Deck();
    std::reverse(order.begin(), order.end());
    return order;
}
std::string Joined(const std::vector<std::string>& cards) {
    std::string text;
    // The separator goes before each card but the first, so there is no trailing comma to change
    // the hash.
    for (const auto& card : cards) text += (text.empty() ? "" : ",") + card;
    return text;
}
const std::string kSalt = "00112233445566778899aabbccddeeff";
const std::string kCommit = "d415fac9b088221d9d48b540f4f2f6929086924d2064c777fd42cbb91c65615a";

TEST(DrawCheckTest, TheCommitmentIsTheSha256OfSaltColonAndOrder) {
    EXPECT_EQ(DeckCommitment(Joined(Reversed()), kSalt), kCommit);
}

struct DrawCase {
    const char* name;
    std::string commitment, order, salt;
    std::vector<std::string> received;
    DrawCheck::Verdict verdict;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawCheckCases : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawCheckCases, Verdict) {
    const DrawCase& c = GetParam();
    DrawCheck check = CheckDraw(c.commitment, c.order, c.salt, c.received);
    EXPECT_EQ(check.verdict, c.verdict) << check.reason;
    EXPECT_EQ(check.reason.empty(), c.verdict == DrawCheck::Verdict::Fair);
    EXPECT_FALSE(check.Line().empty());
}

std::vector<DrawCase> Cases() {
    const auto order = Reversed();
    const std::string text = Joined(order);
    const std::vector<std::string> firstTen(order.begin(), order.begin() + 10);
    std::vector<std::string> swapped = firstTen;
    // The same ten cards with the fourth and fifth exchanged: the set still matches the deck and
    // only the order is wrong.
    std::swap(swapped[3], swapped[4]);
    std::vector<std::string> forged = order;
    // First and last card change places, so the forged order is still a full deck of 52 and it's
    // the hash that no longer fits.
    std::swap(forged[0], forged[51]);
    std::vector<std::string> doubled = order;
    // Overwriting the second card keeps the count at 52 while one card comes twice and another is
    // missing, so counting alone would not find it.
    doubled[1] = doubled[0];
    std::string upper = kCommit;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    using V = DrawCheck::Verdict;
    return {
        {"all52Received", kCommit, text, kSalt, order, V::Fair},
        {"gameEndedEarly", kCommit, text, kSalt, firstTen, V::Fair},
        {"commitmentInUpperCase", upper, text, kSalt, firstTen, V::Fair},
        {"forgedOrder", kCommit, Joined(forged), kSalt, firstTen, V::Unfair},
        {"forgedSalt", kCommit, text, "ffeeddccbbaa99887766554433221100", firstTen, V::Unfair},
        {"noCommitment", "", text, kSalt, firstTen, V::Unfair},
        {"cardsCameInAnotherOrder", kCommit, text, kSalt, swapped, V::Unfair},
        {"aCardNeverInTheDeck", kCommit, text, kSalt, {order[0], "Heart_14"}, V::Unfair},
        {"moreCardsThanTheDeck", kCommit, text, kSalt,
         [&] {
             // All 52 cards match the order, then a 53rd arrives that has no place in it.
             auto more = order;
             more.push_back(order[0]);
             return more;
         }(),
         V::Unfair},
        // Honestly hashed, yet no deck: a card twice, or one missing.
        {"aCardTwice", DeckCommitment(Joined(doubled), kSalt), Joined(doubled), kSalt, firstTen, V::Unfair},
        {"fiftyOneCards", DeckCommitment(Joined({order.begin(), order.end() - 1}), kSalt),
         Joined({order.begin(), order.end() - 1}), kSalt, firstTen, V::Unfair},
        {"notACard", DeckCommitment(text + ",Joker_1", kSalt), text + ",Joker_1", kSalt, firstTen, V::Unfair},
    };
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reveals, DrawCheckCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Morvane::testing
