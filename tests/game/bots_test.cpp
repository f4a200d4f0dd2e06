/*
 * Plays whole rounds on a simulated clock to test the four computer players: how they join, which
 * names and avatars they get, and when they claim a kind. Most tests start a game, replace the
 * draw order and the bots' hands before the first card falls, then step the clock to just before
 * or after a check and read the seats, rows and panels. Checks come three seconds after each card,
 * and one check serves at most one bot claim. A kind closes for everybody once somebody has
 * claimed it.
 */
#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "cards/hand_rules.h"
#include "game/claim_winner.h"
#include "game/game_fixture.h"
#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/target.h"
#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "profile/do_not_destroy.h"

namespace Morvane::testing {
namespace {

// Second at which the nth card is drawn, counted from 1: the first at 2, the third at 14, the
// fourth at 20. The bots check three seconds later, so the third card's check falls at 17.
double CardTime(int n) {
    return 2 + 6.0 * (n - 1);
}

// Shared steps for the bot tests. The order matters: StartWithBots first, then Rig while no card
// has been drawn, then moving the clock.
class BotsTest : public GameFixture {
public:
    using Hand = std::tuple<int, Targets, std::vector<std::string>>;  // bot number 1..4, kind, cards

protected:
    // A game whose four bots and five rows are all made.
    GameScreen& StartWithBots() {
        GameScreen& s = StartGame();
        // Bots join over several frames, so some time has to pass before all five seats exist.
        // Half a second is enough and still well before the first card at 2 seconds, so Rig can
        // change the deck and hands unnoticed.
        Advance(0.5);
        EXPECT_EQ(s.round().seatCount(), 5u);
        EXPECT_EQ(s.gameUsers.size(), 5u);
        return s;
    }
    // Seat 0 is the player, 1..4 the bots.
    const Round::Seat& Bot(int n) { return screen->round().seat(n); }
    // Turns card codes into the deck indexes a seat stores. The return type is qualified because
    // this class has its own Hand, the tuple above.
    static Morvane::Hand OfCodes(const std::vector<std::string>& codes) {
        const auto hand = Morvane::HandOf(codes);
        EXPECT_TRUE(hand) << "three deck cards";
        // EXPECT_TRUE reports a bad code but doesn't stop the test, so an arbitrary hand stands in
        // rather than reading an empty optional.
        return hand.value_or(Morvane::Hand{0, 1, 2});
    }

    // Draws `first` in that order, then the rest of the deck in deck order. Every bot hand not named
    // in `hands` gets the last three cards, so it stays open until the very end.
    void Rig(GameScreen& s, const std::vector<std::string>& first, const std::vector<Hand>& hands) {
        std::vector<std::string> order = first;
        for (const auto& card : Deck())
            if (std::find(order.begin(), order.end(), card) == order.end()) order.push_back(card);
        s.finalCardList.assign(order.begin(), order.end());
        // Taken from the finished order, not from the deck, so these are the last cards drawn even
        // when a test moves some of the deck's last cards to the front.
        const Morvane::Hand late = OfCodes({order.end() - 3, order.end()});
        std::array<Hands, 5> dealt;
        for (int n = 1; n <= 4; ++n) dealt[size_t(n)].fill(late);
        for (const auto& [n, kind, cards] : hands) dealt[size_t(n)][size_t(kind)] = OfCodes(cards);
        // Redeal takes all six hands of a seat at once, which is why each bot was filled with the
        // late hand before the named ones were written over it. Seat 0 keeps the hands it was
        // dealt.
        for (int n = 1; n <= 4; ++n) s.round().Redeal(n, dealt[size_t(n)]);
    }

    // One closed kind as the test saw it. Times can be compared exactly: both sides are small
    // whole numbers such as 23, which a double holds without rounding.
    struct Seen {
        Targets kind;
        int player;  // row index: 0 the local player, 1..4 the bots
        double t;
        bool operator==(const Seen&) const = default;
    };
    // Runs to just after each bot check up to `until` and lists the kinds closed at each, with the
    // row that counted them.
    std::vector<Seen> WatchChecks(GameScreen& s, double until) {
        std::vector<Seen> seen;
        std::array<bool, 6> closed{};
        std::vector<int32_t> counts(s.gameUsers.size(), 0);
        // With `until` at 45 this makes seven stops, the last at 41, since the eighth check would
        // fall at 47.
        for (int n = 1; CardTime(n) + 3 <= until; ++n) {
            const double check = CardTime(n) + 3;
            AdvanceTo(check + 0.001);
            for (Targets kind : kAllTargets) {
                // A kind is listed only at the first check that finds it closed. Two kinds closed
                // by one check would both appear with the same time, so a check that served two
                // claims can't go unnoticed.
                if (closed[size_t(kind)] || !s.ClaimFlag(kind)) continue;
                closed[size_t(kind)] = true;
                // The claimer is the row whose count has risen above what was already credited to
                // it. If no row counted the claim, -1 stays in the list and matches no expected
                // bot.
                int who = -1;
                for (size_t i = 0; i < s.gameUsers.size(); ++i)
                    if (s.gameUsers[i]->claim() > counts[i]) who = int(i);
                if (who >= 0) ++counts[size_t(who)];
                seen.push_back({kind, who, check});
            }
        }
        return seen;
    }
};

// Repeated over twelve seeds because names, avatars and hands are drawn at random, and a clash
// might show up only for some of them.
TEST_F(BotsTest, FourBotsJoinAfterThePlayerWithEightDifferentNames) {
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
        SCOPED_TRACE(seed);
        engine::Random::Seed(seed);
        // Empties the room's list left by the previous seed's game, so that exactly one entry, the
        // player's, is expected below.
        Server().joinedPlayer.clear();
        GameScreen& s = StartWithBots();

        EXPECT_EQ(Bot(0).id, Profile().userID());
        EXPECT_FALSE(Bot(0).bot);
        ASSERT_EQ(Server().joinedPlayer.size(), 1u) << "the bots sit in the round, not in the room's list";
        std::vector<std::string> handedOut;
        std::set<std::string> avatars;
        for (int n = 1; n <= 4; ++n) {
            const Round::Seat& bot = Bot(n);
            EXPECT_TRUE(bot.bot);
            ASSERT_TRUE(bot.id.starts_with("bot_")) << bot.id;
            // Each bot uses up two names, one behind the "bot_" prefix of its id and one for
            // display, so four bots need eight.
            const std::string idName = bot.id.substr(4);
            EXPECT_NE(idName, bot.name);
            handedOut.push_back(idName);
            handedOut.push_back(bot.name);
            // Stops the test on any other length, because the next line reads the first character.
            ASSERT_EQ(bot.image.size(), 1u);
            EXPECT_TRUE(bot.image[0] >= '0' && bot.image[0] <= '8') << bot.image;
            EXPECT_NE(bot.image, Profile().userImage()) << "a bot doesn't wear the player's avatar";
            avatars.insert(bot.image);
            EXPECT_TRUE(bot.dealt);
            // A seat holds deck indexes, so they are turned back into card codes before the rules
            // are asked whether the three cards really make that kind.
            for (Targets kind : kAllTargets)
                EXPECT_TRUE(IsHand(kind, {Deck()[size_t(bot.hands[size_t(kind)][0])],
                                          Deck()[size_t(bot.hands[size_t(kind)][1])],
                                          Deck()[size_t(bot.hands[size_t(kind)][2])]}));
        }
        EXPECT_EQ(std::set<std::string>(handedOut.begin(), handedOut.end()).size(), 8u);
        EXPECT_EQ(avatars.size(), 4u) << "the four bots wear different avatars";
        // Order counts here: for each bot in creation order, the id's name and then the shown one.
        EXPECT_EQ(s.botPlayers, handedOut);
        // Names in use have left the profile's list, every copy of them.
        for (const auto& name : handedOut)
            EXPECT_NE(std::find(Profile().playerName->begin(), Profile().playerName->end(), name),
                      Profile().playerName->end());
        // The rows follow the seats: the player first, then the bots in creation order.
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(s.gameUsers[i]->playerId(), Bot(int(i)).id);
            EXPECT_EQ(s.gameUsers[i]->playerName(), Bot(int(i)).name);
        }
    }
}

TEST_F(BotsTest, BotsArriveOneFrameAfterAnother) {
    GameScreen& s = StartGame();
    const size_t afterStart = s.round().seatCount();
    EXPECT_GE(afterStart, 2u);  // the player and the first bot, during the screen start
    EXPECT_LT(afterStart, 5u);
    size_t last = afterStart;
    // At least two seats are filled by now, so three more frames are the most that should be
    // needed; the others show that the count stops at five. Each frame may add one seat at most.
    for (int frame = 0; frame < 6; ++frame) {
        runner.Frame(0.01);
        const size_t now = s.round().seatCount();
        EXPECT_LE(now, last + 1) << "frame " << frame;
        last = now;
    }
    EXPECT_EQ(last, 5u);
}

struct NameListCase {
    const char* name;
    // No list at all and an empty list are separate cases, though both end in eight made-up names.
    std::optional<std::vector<std::string>> list;
    size_t generated;  // how many of the eight names are made up
    size_t distinct;   // the different names the warning counts, when there is one
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const NameListCase& c, std::ostream* os) {
    *os << c.name;
}

class BotNameListTest : public BotsTest, public ::testing::WithParamInterface<NameListCase> {};

TEST_P(BotNameListTest, ShortListsFallBackToGeneratedNames) {
    const NameListCase& c = GetParam();
    // Has to be set before the game starts, because the first bot is already made during the
    // screen start.
    Profile().playerName = c.list;
    engine::Log::ClearCaptured();
    GameScreen& s = StartWithBots();

    ASSERT_EQ(s.botPlayers.size(), 8u);
    EXPECT_EQ(std::set<std::string>(s.botPlayers.begin(), s.botPlayers.end()).size(), 8u);
    size_t generated = 0;
    for (const auto& name : s.botPlayers) {
        EXPECT_FALSE(name.empty());
        bool listed = c.list && std::find(c.list->begin(), c.list->end(), name) != c.list->end();
        // A name counts as made up when the given list doesn't hold it. For Ann, Ben, Ann, "", Cy,
        // Ben the three different names are used once each and five are generated; the empty text
        // is no name.
        generated += !listed;
    }
    EXPECT_EQ(generated, c.generated);
    auto lines = engine::Log::Captured();
    const std::string warning =
        "Bot names: " + std::to_string(c.distinct) + " different names where 8 are needed";
    // Searches for the bare prefix, so a list with enough names must give no such warning,
    // whatever number it would carry.
    bool warned =
        std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.find("Bot names") != l.npos; });
    EXPECT_EQ(warned, c.generated > 0);
    if (c.generated > 0) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto& l) {
            return l.find(warning) != l.npos;
        })) << warning;
    }
}

// The last argument makes the case name part of the test name, where GoogleTest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lists, BotNameListTest,
    ::testing::Values(
        NameListCase{"EightNames", std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H"}, 0, 8},
        NameListCase{"EightAmongRepeats",
                     std::vector<std::string>{"A", "A", "", "B", "A", "C", "D", "B", "E", "F", "G", "H", "I"},
                     0, 8},
        NameListCase{"SevenAmongRepeats",
                     std::vector<std::string>{"A", "", "B", "A", "C", "D", "B", "E", "F", "G", "G", "A"}, 1,
                     7},
        NameListCase{"Repeats", std::vector<std::string>{"Ann", "Ben", "Ann", "", "Cy", "Ben"}, 5, 3},
        NameListCase{"Empty", std::vector<std::string>{}, 8, 0}, NameListCase{"NoList", std::nullopt, 8, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A rigged deck with the claims it must lead to. The cards needn't form a real hand of their kind:
// a "Pair" here may be three running spades, as a bot's claim depends on its cards having been
// drawn.
struct CheckCase {
    const char* name;
    std::vector<std::string> first;
    std::vector<BotsTest::Hand> hands;
    std::vector<std::tuple<Targets, int, double>> claims;  // kind, bot, time of the check
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class BotCheckTest : public BotsTest, public ::testing::WithParamInterface<CheckCase> {};

// Compares the full list up to 45 seconds, so an extra claim, a late one or one by the wrong bot
// fails as surely as a missing one.
TEST_P(BotCheckTest, ChecksServeBotsInCreationOrderOneClaimEach) {
    const CheckCase& c = GetParam();
    GameScreen& s = StartWithBots();
    Rig(s, c.first, c.hands);
    std::vector<Seen> expected;
    for (const auto& [kind, bot, t] : c.claims) expected.push_back({kind, bot, t});
    EXPECT_EQ(WatchChecks(s, 45), expected);
}

// In EarlierBotKeepsPriority, Spade_3 is the fourth card, drawn at 20, and completes a hand for
// bots 2 and 3. Bot 2 claims at 23. Spade_5 at 26 completes bot 2's second hand, which takes the
// check at 29, so bot 3 gets its turn only at 35.
INSTANTIATE_TEST_SUITE_P(
    Cases, BotCheckTest,
    ::testing::Values(
        // One card completes bot 2's Pair and bot 3's Color: bot 2 first, bot 3 at the next check.
        CheckCase{"SameCardTwoBots",
                  {"Spade_1", "Spade_2", "Spade_4", "Spade_3", "Club_9"},
                  {{2, Targets::Pair, {"Spade_1", "Spade_2", "Spade_3"}},
                   {3, Targets::Color, {"Spade_1", "Spade_4", "Spade_3"}}},
                  {{Targets::Pair, 2, 23}, {Targets::Color, 3, 29}}},
        // Bot 3 waits as long as an earlier bot has a claim of its own.
        CheckCase{"EarlierBotKeepsPriority",
                  {"Spade_1", "Spade_2", "Spade_4", "Spade_3", "Spade_5", "Club_9"},
                  {{2, Targets::Pair, {"Spade_1", "Spade_2", "Spade_3"}},
                   {3, Targets::Color, {"Spade_1", "Spade_4", "Spade_3"}},
                   {2, Targets::HighCard, {"Spade_1", "Spade_2", "Spade_5"}}},
                  {{Targets::Pair, 2, 23}, {Targets::HighCard, 2, 29}, {Targets::Color, 3, 35}}},
        // One card completes two hands of bot 1: kind order, one per check.
        CheckCase{"TwoHandsOneBot",
                  {"Club_1", "Club_2", "Club_4", "Club_5", "Club_3", "Heart_9"},
                  {{1, Targets::Sequence, {"Club_1", "Club_2", "Club_3"}},
                   {1, Targets::HighCard, {"Club_4", "Club_5", "Club_3"}}},
                  {{Targets::Sequence, 1, 29}, {Targets::HighCard, 1, 35}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BotsTest, ABotClaimClosesTheKindWithoutPayingThePlayer) {
    GameScreen& s = StartWithBots();
    Rig(s, {"Heart_2", "Heart_3", "Heart_4"}, {{1, Targets::Pair, {"Heart_2", "Heart_3", "Heart_4"}}});
    vibrator->calls.clear();
    // The bot's hand is complete at 14, yet the kind must stay open until the check at 17. Sounds
    // are cleared at this point so that the clips read below come from the check itself.
    AdvanceTo(CardTime(3) + 3 - 0.001);
    EXPECT_FALSE(s.isPair);
    audio->played.clear();
    AdvanceTo(CardTime(3) + 3 + 0.001);

    EXPECT_TRUE(s.isPair);
    // The two flags differ: isPair says the kind is closed for the round, while the panel's
    // isClaimed is set by the player's own claim.
    EXPECT_FALSE(s.pair->isClaimed);
    EXPECT_TRUE(s.pair->claimDone->activeSelf());
    EXPECT_FALSE(s.pair->gameObject()->GetComponent<engine::Button>()->IsInteractable());
    EXPECT_EQ(s.pair->gameObject()->rect.anchoredPosition.y, 0);
    EXPECT_EQ(s.gameUsers[1]->claim(), 1);
    EXPECT_EQ(s.gameUsers[0]->claim(), 0);
    // Counts the kinds still open, six less the one just closed; the label pads it to two digits.
    EXPECT_EQ(s.claimCounter(), 5);
    EXPECT_EQ(s.claims->text, "CLAIM 05");
    EXPECT_TRUE(s.claimWinner->gameObject()->activeSelf());
    EXPECT_EQ(s.claimWinner->PlayerName->text, Bot(1).name);
    EXPECT_EQ(s.claimWinner->Claim->text, "Pair");
    EXPECT_FALSE(s.claimWinner->Star->activeSelf());
    EXPECT_TRUE(vibrator->calls.empty());
    auto clips = Clips();
    EXPECT_NE(std::find(clips.begin(), clips.end(), EffectClip(SoundEffect::OthersClaim)), clips.end());
}

// The checks read each bot's hands once a game: a kept game scene, entered again, must ask about the
// bots of the new game, never about what the last game's bots held.
TEST_F(BotsTest, AKeptSceneChecksTheBotsOfEachNewGame) {
    engine.KeepScene("Game");
    const std::vector<std::string> first{"Spade_1", "Spade_2", "Spade_3"};
    const std::vector<std::string> second{"Heart_7", "Heart_8", "Heart_9"};
    for (int game = 0; game < 3; ++game) {
        GameScreen& s = StartWithBots();
        // Every game draws the first hand first; only the first game's bot holds it.
        Rig(s, first, {{1, Targets::Pair, game == 0 ? first : second}});
        // The three spades are out by 14, so at 17 a hand remembered from the first game would
        // close Pair. The hearts held in the later games haven't been drawn yet, so there the kind
        // must stay open.
        AdvanceTo(CardTime(3) + 3 + 0.001);
        EXPECT_EQ(s.isPair, game == 0) << "game " << game;
        EXPECT_EQ(s.gameUsers[1]->claim(), game == 0 ? 1 : 0) << "game " << game;
        s.DisconnectPlayer();
        engine.LoadSceneNow("Home");
        runner.Frame(0);
    }
}

TEST_F(BotsTest, APlayerWhoClaimsWithinThreeSecondsBeatsTheBot) {
    GameScreen& s = StartWithBots();
    const std::vector<std::string> hand{"Heart_5", "Spade_5", "Club_5"};
    Rig(s, hand, {{1, Targets::TrailOrSet, hand}});
    // The player's hand is kept in three places, the panel, the player data and the round's seat,
    // and all must agree on the rigged cards.
    s.trailOrSet->cards = hand;
    s.LocalPlayer()->TrailOrSet = hand;
    // Starts from the seat's current hands because Redeal replaces all six, and only this one
    // should change.
    Hands mine = s.round().seat(s.localSeat()).hands;
    mine[size_t(Targets::TrailOrSet)] = OfCodes(hand);
    s.round().Redeal(s.localSeat(), mine);
    // Each card is clicked one second after it is drawn, at 3, 9 and 15. The panel click then
    // follows at 15, two seconds ahead of the bot's check at 17.
    for (int n = 1; n <= 3; ++n) {
        AdvanceTo(CardTime(n) + 1);
        Click(Cell(hand[size_t(n - 1)]));
    }
    Click(Panel(Targets::TrailOrSet));
    EXPECT_TRUE(s.trailOrSet->isClaimed);

    // The bot holds the same complete hand at this check but finds the kind closed. Its count
    // stays 0, and the counter has dropped only once, from 6 to 5.
    AdvanceTo(CardTime(3) + 3 + 0.001);
    EXPECT_EQ(s.gameUsers[0]->claim(), 1);
    EXPECT_EQ(s.gameUsers[1]->claim(), 0);
    EXPECT_EQ(s.claimCounter(), 5);
    EXPECT_TRUE(s.claimWinner->Star->activeSelf());
}

}  // namespace
}  // namespace Morvane::testing
