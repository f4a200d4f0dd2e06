#include "room.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "cards/hand_rules.h"
#include "table/round.h"
#include "websocket_frame.h"

namespace Morvane::server {
namespace {

using namespace std::chrono_literals;

// Timers on a clock that only moves when the test says so.
class VirtualTimers final : public Timers {
public:
    // Ids start at 1 and are not reused; the deadline counts from the virtual now.
    Id After(Clock::duration delay, std::function<void()> fn) override {
        Id id = ++lastId_;
        pending_.emplace(id, Entry{now_ + delay, std::move(fn)});
        return id;
    }
    // Cancelling an id that has already run or was never given does nothing.
    void Cancel(Id id) override { pending_.erase(id); }
    Clock::time_point Now() const override { return now_; }

    // Runs every timer due by now + span, in deadline order, each at its own time.
    void Advance(Clock::duration span) {
        // The end is fixed first because now_ moves during the loop. The map is searched afresh
        // each round, as a callback may add or cancel timers: a card timer that sets its successor
        // can fire twice in one span of 12000 ms. Equal deadlines run in the order they were set,
        // since the comparison is strict and the ids rise.
        Clock::time_point end = now_ + span;
        while (true) {
            auto next = pending_.end();
            for (auto it = pending_.begin(); it != pending_.end(); ++it)
                if (it->second.at <= end && (next == pending_.end() || it->second.at < next->second.at))
                    next = it;
            if (next == pending_.end()) break;
            // Set before the call, so a timer started by fn counts from this deadline and not from
            // end.
            now_ = next->second.at;
            // Taken out and erased first: fn may change the map, which must not hit the entry
            // being run.
            auto fn = std::move(next->second.fn);
            pending_.erase(next);
            fn();
        }
        now_ = end;
    }

private:
    struct Entry {
        Clock::time_point at;
        std::function<void()> fn;
    };
    std::map<Id, Entry> pending_;
    Id lastId_ = 0;
    Clock::time_point now_{};
};

// A member's connection that records what the room sends it, with the virtual time of each.
class RecordingLink final : public MemberLink {
public:
    explicit RecordingLink(const Timers& timers) : timers_(timers) {}
    struct Received {
        RoomMessage message;
        Clock::time_point at;
    };
    std::vector<Received> received;
    bool closed = false;

    // A failed ASSERT leaves Deliver early, so a wire that does not hold exactly one decodable
    // frame is not recorded.
    void Deliver(std::string_view wire) override {
        ws::Frame frame;
        size_t consumed = 0;
        uint16_t code = 0;
        std::string error;
        ASSERT_EQ(ws::ParseFrame(wire, false, 1 << 16, frame, consumed, code, error), ws::ParseStatus::Frame);
        ASSERT_EQ(consumed, wire.size());
        // The text limit of 65536 leaves room for the reveal, which names the whole deck in one
        // text.
        auto message = DecodeMessage(frame.payload, FrameLimits{8, 1 << 16, 32}, &error);
        ASSERT_TRUE(message) << error;
        received.push_back({*message, timers_.Now()});
    }
    void Close(uint16_t, std::string_view) override { closed = true; }

    std::vector<RoomMessage> OfType(const std::string& type) const {
        std::vector<RoomMessage> found;
        for (const auto& r : received)
            if (r.message.type == type) found.push_back(r.message);
        return found;
    }
    std::vector<std::string> Cards() const {
        std::vector<std::string> cards;
        for (const auto& m : OfType("Card")) cards.push_back(*m.Text(0));
        return cards;
    }

private:
    const Timers& timers_;
};

class RoomTest : public ::testing::Test {
protected:
    VirtualTimers timers;
    Metrics metrics;
    EventLog log{LogLevel::Off};
    std::filesystem::path auditPath = std::filesystem::temp_directory_path() /
                                      ("velmora-room-audit-" + std::to_string(::getpid()) + ".jsonl");
    AuditLog audit{auditPath.string()};
    std::vector<std::string> emptied;
    // First the card interval of 6 s, then the 3 s wait before the first card; the two 30 s values
    // are the grace period and the seat timeout.
    RoomSettings settings{6000ms, 3000ms, 30000ms, 30000ms};
    std::map<std::string, std::unique_ptr<RecordingLink>> links;
    // Declared last and so destroyed first, while the links, timers and logs handed to it still
    // exist.
    std::unique_ptr<Room> room;

    void SetUp() override {
        room = std::make_unique<Room>("R1", Account{"uA", "A"}, 45, true, TextMap{}, 0, settings,
                                      RoomServices{timers, metrics, log, audit,
                                                   [this](const std::string& id) { emptied.push_back(id); }});
    }
    void TearDown() override { std::filesystem::remove(auditPath); }

    // Seats, connects and announces a member named `name` with backend id "u" + name.
    RecordingLink& Enter(const std::string& name) {
        Account account{"u" + name, name};
        EXPECT_EQ(room->Reserve(account), Room::SeatResult::Seated);
        // The map owns the link and the room gets a plain pointer, so a name must enter just once:
        // a second time would destroy the link still in use.
        auto& link = links[name];
        link = std::make_unique<RecordingLink>(timers);
        EXPECT_TRUE(room->Attach(account.userId, link.get()));
        Send(name, {"JoinPlayer", {name, name + " name", "1"}});
        return *link;
    }
    void Send(const std::string& name, RoomMessage message) {
        // Skips the wire format: the sender is known by its backend id, whatever id the message
        // claims.
        room->Receive("u" + name, message, timers.Now());
    }
    void StartGame() {
        Enter("A");
        Enter("B");
        Send("A", {"StartParty", {"A"}});
    }
};

TEST_F(RoomTest, CardsComeAfterTheFirstDelayThenOnePerIntervalAndTheRevealOpensTheCommitment) {
    StartGame();
    RecordingLink& b = *links["B"];
    auto start = timers.Now();
    // The clock stops exactly on the 52nd card: 3000 + 51 * 6000 = 309000 ms.
    timers.Advance(3000ms + 51 * 6000ms);

    auto commit = b.OfType("DeckCommit");
    auto gameStart = b.OfType("GameStart");
    ASSERT_EQ(commit.size(), 1u);
    ASSERT_EQ(gameStart.size(), 1u);
    EXPECT_EQ(gameStart[0].Int(1), 6);
    std::vector<Clock::time_point> times;
    for (const auto& r : b.received)
        if (r.message.type == "Card") times.push_back(r.at);
    ASSERT_EQ(times.size(), 52u);
    for (size_t n = 0; n < times.size(); ++n) EXPECT_EQ(times[n] - start, 3000ms + long(n) * 6000ms) << n;
    auto cards = b.Cards();
    EXPECT_EQ(std::set<std::string>(cards.begin(), cards.end()).size(), 52u);

    // The last card may complete a hand: claims stay open while it shows and a moment after.
    EXPECT_TRUE(b.OfType("DeckReveal").empty());
    const std::array<std::string, 3> withTheLast{cards[49], cards[50], cards[51]};
    // The last three cards may form no hand, in which case no claim is tried.
    for (Targets kind : kAllTargets)
        if (IsHand(kind, withTheLast)) {
            Send("B", {TargetName(kind), {"B", withTheLast[0], withTheLast[1], withTheLast[2]}});
            ASSERT_EQ(b.OfType(TargetName(kind)).size(), 1u) << "a claim with the last card";
            break;
        }
    // The reveal is due 9000 ms after the last card, one interval plus 3000 ms; this stops 1 ms
    // short.
    timers.Advance(6000ms + 3000ms - 1ms);
    EXPECT_TRUE(b.OfType("DeckReveal").empty());
    timers.Advance(1ms);

    auto reveal = b.OfType("DeckReveal");
    ASSERT_EQ(reveal.size(), 1u);
    EXPECT_EQ(DeckCommitment(cards, *reveal[0].Text(1)), *commit[0].Text(0));
    EXPECT_EQ(room->GetState(), Room::State::Finished);

    // The finished room leaves one audit line with its draws and members.
    std::ifstream in(auditPath);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    auto record = nlohmann::json::parse(line);
    EXPECT_EQ(record["end"], "all_cards_drawn");
    EXPECT_EQ(record["draws"].get<std::vector<std::string>>(), cards);
    EXPECT_EQ(record["members"].size(), 2u);
}

TEST_F(RoomTest, AClaimAtTheLastMomentOfTheEndWindowIsTakenBeforeTheEndAndOneAfterItIsNot) {
    // The round's window after the last card, and the trip of a claim made at its end.
    const auto end = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(Round::ClaimWindow(6.0) + kClaimTripSeconds));
    EXPECT_EQ(end, 9000ms) << "the room ends when it always did";
    for (const bool inTime : {true, false}) {
        SCOPED_TRACE(inTime ? "in time" : "too late");
        SetUp();
        links.clear();
        metrics.droppedClaims.clear();
        StartGame();
        RecordingLink& a = *links["A"];
        timers.Advance(3000ms + 51 * 6000ms);
        const auto cards = a.Cards();
        ASSERT_EQ(cards.size(), 52u);
        timers.Advance(inTime ? end - 1ms : end);
        EXPECT_EQ(a.OfType("DeckReveal").size(), inTime ? 0u : 1u);
        // All 52 are out: B claims a pair among them.
        std::array<std::string, 3> hand;
        for (size_t i = 0; i < cards.size() && hand[0].empty(); ++i)
            for (size_t j = i + 1; j < cards.size() && hand[0].empty(); ++j)
                if (IsHand(Targets::Pair, {cards[i], cards[j], cards[(j + 1) % cards.size()]}))
                    hand = {cards[i], cards[j], cards[(j + 1) % cards.size()]};
        ASSERT_FALSE(hand[0].empty());
        const Targets kind = Targets::Pair;
        Send("B", {TargetName(kind), {"B", hand[0], hand[1], hand[2]}});
        EXPECT_EQ(a.OfType(TargetName(kind)).size(), inTime ? 1u : 0u);
        EXPECT_EQ(metrics.droppedClaims["not_playing"], inTime ? 0u : 1u);
        timers.Advance(1ms);
        // What the room took is relayed before its end, so every device has it when it shows results.
        ASSERT_EQ(a.OfType("DeckReveal").size(), 1u);
        EXPECT_EQ(a.received.back().message.type, "DeckReveal");
    }
}

TEST_F(RoomTest, OnlyTheCreatorStartsAndOnlyWithTwoMembers) {
    RecordingLink& a = Enter("A");
    Send("A", {"StartParty", {"A"}});
    EXPECT_EQ(room->GetState(), Room::State::Waiting);
    Enter("B");
    Send("B", {"StartParty", {"B"}});
    // B names A in the message, but the room goes by who sent it.
    Send("B", {"StartParty", {"A"}});
    EXPECT_EQ(room->GetState(), Room::State::Waiting);
    Send("A", {"StartParty", {"A"}});
    EXPECT_EQ(room->GetState(), Room::State::Playing);
    EXPECT_EQ(a.OfType("GameStart").size(), 1u);

    Account late{"uL", "L"};
    EXPECT_EQ(room->Reserve(late), Room::SeatResult::Started);
}

TEST_F(RoomTest, TheRoomFillsToItsMaximumAndNoFurther) {
    Room small("R2", Account{"uA", "A"}, 2, true, TextMap{}, 1, settings,
               RoomServices{timers, metrics, log, audit, [](const std::string&) {}});
    EXPECT_EQ(small.Reserve({"uA", "A"}), Room::SeatResult::Seated);
    EXPECT_EQ(small.Reserve({"uB", "B"}), Room::SeatResult::Seated);
    EXPECT_EQ(small.Reserve({"uC", "C"}), Room::SeatResult::Full);
    EXPECT_EQ(small.Reserve({"uA", "A"}), Room::SeatResult::Seated) << "a member keeps its own seat";
    EXPECT_EQ(small.CurrentPlayers(), 2);
}

TEST_F(RoomTest, ClaimsAreRelayedOnceProvenAndTheSixClosedKindsEndTheGame) {
    StartGame();
    RecordingLink& a = *links["A"];
    timers.Advance(3000ms + 29 * 6000ms);  // 30 cards out
    auto drawn = links["B"]->Cards();
    ASSERT_EQ(drawn.size(), 30u);

    // drawn is captured by reference, so the second round of searches sees the longer list
    // assigned later.
    auto find = [&](Targets kind) -> std::optional<std::array<std::string, 3>> {
        for (size_t i = 0; i < drawn.size(); ++i)
            for (size_t j = i + 1; j < drawn.size(); ++j)
                for (size_t k = j + 1; k < drawn.size(); ++k)
                    if (IsHand(kind, {drawn[i], drawn[j], drawn[k]}))
                        return std::array{drawn[i], drawn[j], drawn[k]};
        return std::nullopt;
    };
    auto pair = find(Targets::Pair);
    ASSERT_TRUE(pair);
    auto claim = [&](const std::string& name, const std::string& id, Targets kind,
                     std::array<std::string, 3> hand) {
        Send(name, {TargetName(kind), {id, hand[0], hand[1], hand[2]}});
    };
    claim("B", "A", Targets::Pair, *pair);        // spoofed
    claim("B", "B", Targets::TrailOrSet, *pair);  // unproven
    claim("B", "B", Targets::Pair, *pair);        // accepted
    claim("A", "A", Targets::Pair, *pair);        // repeated
    ASSERT_EQ(a.OfType("Pair").size(), 1u);
    EXPECT_EQ(*a.OfType("Pair")[0].Text(0), "B");
    EXPECT_EQ(metrics.droppedClaims["spoofed"], 1u);
    EXPECT_EQ(metrics.droppedClaims["unproven"], 1u);
    EXPECT_EQ(metrics.droppedClaims["repeated"], 1u);

    // All 52 out: every kind has a hand somewhere; closing the last ends the game at once.
    timers.Advance(22 * 6000ms - 1ms);
    // Card 52 is still 1 ms away, so 21 cards have joined the 30.
    drawn = links["B"]->Cards();
    ASSERT_EQ(drawn.size(), 51u);
    for (Targets kind : kAllTargets) {
        // Pair was closed above; claims for the other kinds close them one by one, and the last
        // ends the game.
        if (kind == Targets::Pair) continue;
        auto hand = find(kind);
        ASSERT_TRUE(hand) << "51 of the 52 cards hold a hand of every kind: " << TargetName(kind);
        claim("A", "A", kind, *hand);
    }
    EXPECT_EQ(room->GetState(), Room::State::Finished);
    EXPECT_EQ(a.OfType("DeckReveal").size(), 1u);
    // This passes the moment card 52 was due, so the count shows that the end stopped the dealing.
    timers.Advance(6000ms);
    EXPECT_EQ(links["B"]->Cards().size(), 51u) << "no card after the end";
}

TEST_F(RoomTest, ADroppedMemberIsAnnouncedOnlyWhenTheGraceRunsOutAndAResumeGetsWhatItMissed) {
    // C takes its seat before the start but announces itself after it: too late to be dealt in.
    Enter("A");
    Enter("B");
    ASSERT_EQ(room->Reserve({"uC", "C"}), Room::SeatResult::Seated);
    Send("A", {"StartParty", {"A"}});
    RecordingLink c(timers);
    ASSERT_TRUE(room->Attach("uC", &c));
    Send("C", {"JoinPlayer", {"C", "C name", "1"}});
    EXPECT_EQ(c.OfType("NotAllowToJoin").size(), 1u);
    EXPECT_EQ(*c.OfType("NotAllowToJoin")[0].Text(0), "uC");
    EXPECT_TRUE(c.closed);

    RecordingLink& a = *links["A"];
    RecordingLink& b = *links["B"];
    timers.Advance(3000ms);  // first card
    room->Detach("uB", &b);
    // The cards fall at 3000, 9000 and 15000 ms: B saw the first, and the other two are dealt
    // while it is away.
    timers.Advance(12000ms);  // two more cards while B is away
    EXPECT_TRUE(a.OfType("PlayerLeft").empty());

    RecordingLink back(timers);
    // A started room still gives a member its own seat back, while a newcomer gets Started.
    EXPECT_EQ(room->Reserve({"uB", "B"}), Room::SeatResult::Seated);
    ASSERT_TRUE(room->Attach("uB", &back));
    auto cardsOfA = a.Cards();
    ASSERT_EQ(cardsOfA.size(), 3u);
    // The new link gets the second and third card and not the first, so what B had already
    // received is not repeated.
    EXPECT_EQ(back.Cards(), std::vector<std::string>(cardsOfA.begin() + 1, cardsOfA.end()));
    // Twice the grace period: attaching must have ended the countdown begun by Detach.
    timers.Advance(60000ms);
    EXPECT_TRUE(a.OfType("PlayerLeft").empty());

    // Gone for good: announced with the prefix once the grace period has passed, not before.
    room->Detach("uB", &back);
    timers.Advance(settings.gracePeriod - 1ms);
    EXPECT_TRUE(a.OfType("PlayerLeft").empty());
    timers.Advance(1ms);
    ASSERT_EQ(a.OfType("PlayerLeft").size(), 1u);
    EXPECT_EQ(*a.OfType("PlayerLeft")[0].Text(0), "PlayerB");
}

// The kept stream a client counts for have=N: everything from "DeckCommit" on but the chat.
std::vector<RoomMessage> KeptOf(const RecordingLink& link) {
    std::vector<RoomMessage> kept;
    for (const auto& r : link.received) {
        if (r.message.type == "DeckCommit")
            kept.clear(), kept.push_back(r.message);
        else if (!kept.empty() && r.message.type != "Chat" && r.message.type != "JoinPlayer")
            kept.push_back(r.message);
    }
    return kept;
}

TEST_F(RoomTest, AResumeThatSaysWhatItHasGetsExactlyTheRestAlsoWhenTheDropWentUnnoticed) {
    StartGame();
    RecordingLink& a = *links["A"];
    RecordingLink& b = *links["B"];
    timers.Advance(3000ms + 6000ms);  // two cards
    // B's host dies silently: its connection stays attached, and what goes into it from here is lost.
    const size_t arrived = KeptOf(b).size();
    ASSERT_EQ(arrived, 4u);  // DeckCommit, GameStart, two cards
    timers.Advance(3 * 6000ms);
    ASSERT_EQ(KeptOf(a).size(), arrived + 3);

    // Back before the server noticed anything, saying how much came through.
    RecordingLink back(timers);
    ASSERT_TRUE(room->Attach("uB", &back, arrived));
    EXPECT_TRUE(b.closed) << "the dead connection is replaced";
    auto expected = KeptOf(a);
    expected.erase(expected.begin(), expected.begin() + long(arrived));
    std::vector<std::string> got, want;
    for (const auto& r : back.received) got.push_back(EncodeMessage(r.message));
    for (const auto& m : expected) want.push_back(EncodeMessage(m));
    EXPECT_EQ(got, want);

    // A count beyond what was kept replays nothing and is no error; have=0 replays the whole game.
    RecordingLink again(timers);
    ASSERT_TRUE(room->Attach("uB", &again, 1000));
    EXPECT_TRUE(again.received.empty());
    RecordingLink whole(timers);
    ASSERT_TRUE(room->Attach("uB", &whole, 0));
    EXPECT_EQ(whole.received.size(), KeptOf(a).size());
}

TEST_F(RoomTest, JoinAndLeaveChurnInTheWaitingRoomKeepsNothingAndAComebackHearsWhoCameAndWent) {
    Enter("A");
    RecordingLink& b = Enter("B");
    Enter("C");
    room->Detach("uB", &b);  // B drops in the waiting room
    for (int i = 0; i < 2000; ++i) {
        Enter("D");
        Send("D", {"DisconectPlayer", {}});
    }
    EXPECT_EQ(room->KeptCount(), 0u) << "joins and leaves before the start are not kept";
    Send("C", {"DisconectPlayer", {}});
    Enter("E");

    // B comes back within its grace: C has gone and E has come, and nothing of D's churn.
    RecordingLink back(timers);
    ASSERT_TRUE(room->Attach("uB", &back));
    ASSERT_EQ(back.received.size(), 2u);
    EXPECT_EQ(back.received[0].message.type, "PlayerLeft");
    EXPECT_EQ(*back.received[0].message.Text(0), "PlayerC");
    EXPECT_EQ(back.received[1].message.type, "JoinPlayer");
    EXPECT_EQ(*back.received[1].message.Text(0), "E");

    // The game's record names the players dealt in, not the 2000 passers-by.
    Send("A", {"StartParty", {"A"}});
    timers.Advance(3000ms + 51 * 6000ms + 9000ms);
    std::ifstream in(auditPath);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(nlohmann::json::parse(line)["members"].size(), 3u);
    EXPECT_LE(room->KeptCount(), 2u + 52u + 1u);
}

TEST_F(RoomTest, ASeatNeverConnectedIsGivenUpAndAnEmptyRoomIsReported) {
    EXPECT_EQ(room->Reserve({"uA", "A"}), Room::SeatResult::Seated);
    // No link was ever attached, so the seat lapses, and losing its last seat makes the room
    // report its id through the callback.
    timers.Advance(settings.seatTimeout);
    EXPECT_TRUE(room->Empty());
    EXPECT_EQ(emptied, std::vector<std::string>{"R1"});
}

// A journal that stores nothing by itself: the test says when each kept message is stored.
class HeldJournal final : public RoomJournal {
public:
    void Started(Room& room) override { snapshot = room.Snapshot(); }
    void Kept(Room&, size_t index, const std::string& text) override {
        EXPECT_EQ(index, texts.size()) << "in order, each once";
        texts.push_back(text);
    }
    std::optional<nlohmann::json> snapshot;
    std::vector<std::string> texts;
};

class JournaledRoomTest : public RoomTest {
protected:
    void SetUp() override {
        room = std::make_unique<Room>(
            "R1", Account{"uA", "A"}, 45, true, TextMap{}, 0, settings,
            RoomServices{timers, metrics, log, audit,
                         [this](const std::string& id) { emptied.push_back(id); }, &journal});
    }
    HeldJournal journal;
};

TEST_F(JournaledRoomTest, AKeptMessageGoesOutOnlyOnceStoredAndAComebackGetsOnlyWhatIsStored) {
    StartGame();
    ASSERT_TRUE(journal.snapshot) << "the snapshot comes before the first kept message";
    EXPECT_EQ(journal.texts.size(), 2u);  // DeckCommit, GameStart
    timers.Advance(3000ms + 4 * 6000ms);
    ASSERT_EQ(journal.texts.size(), 7u);
    EXPECT_TRUE(links["B"]->Cards().empty()) << "nothing stored, nothing sent";

    room->Durable(4);
    EXPECT_EQ(links["B"]->Cards().size(), 2u);
    room->Durable(3);  // late answers change nothing
    EXPECT_EQ(links["B"]->Cards().size(), 2u);

    // B comes back on a new connection holding nothing: it gets the four stored, not the three held.
    RecordingLink again(timers);
    ASSERT_TRUE(room->Attach("uB", &again, size_t(0)));
    EXPECT_EQ(again.received.size(), 4u);
    room->Durable(7);
    EXPECT_EQ(again.Cards().size(), 5u);
    EXPECT_EQ(links["A"]->Cards(), again.Cards());
}

TEST_F(JournaledRoomTest, AGameRebuiltFromItsSnapshotAndStreamDrawsOnFromTheNextCard) {
    StartGame();
    timers.Advance(3000ms + 9 * 6000ms);
    room->Durable(journal.texts.size());
    std::vector<std::string> order = journal.snapshot->at("order").get<std::vector<std::string>>();
    ASSERT_EQ(links["A"]->Cards(), std::vector<std::string>(order.begin(), order.begin() + 10));

    // Another node's copy: no journal, the members' connections not back yet.
    std::string error;
    auto carried = Room::Restore(*journal.snapshot, journal.texts, 7, settings,
                                 RoomServices{timers, metrics, log, audit, [](const std::string&) {}}, error);
    ASSERT_TRUE(carried) << error;
    EXPECT_EQ(carried->GetState(), Room::State::Playing);
    EXPECT_EQ(carried->CurrentPlayers(), 2);
    RecordingLink b(timers);
    ASSERT_TRUE(carried->Attach("uB", &b, journal.texts.size() - 1));
    ASSERT_EQ(b.Cards(), std::vector<std::string>{order[9]}) << "exactly the one it lacked";
    timers.Advance(6000ms);
    EXPECT_EQ(b.Cards(), (std::vector<std::string>{order[9], order[10]})) << "then the deck's next card";
    timers.Advance(42 * 6000ms + 9000ms);
    ASSERT_EQ(b.Cards().size(), 43u);
    EXPECT_EQ(b.OfType("DeckReveal").size(), 1u);

    // A stream that does not follow its own deck is not carried on.
    std::vector<std::string> forged = journal.texts;
    std::swap(forged[2], forged[3]);
    EXPECT_FALSE(Room::Restore(*journal.snapshot, forged, 8, settings,
                               RoomServices{timers, metrics, log, audit, [](const std::string&) {}}, error));
    EXPECT_EQ(error, "a drawn card is not the deck's next");
}

}  // namespace
}  // namespace Morvane::server
