/*
 * Runs one room of a card game on the server: seats and reconnections, the shuffled and committed
 * deck, timed draws, checked claims, and the audit record at the end. Attach and Receive bring in
 * members and their messages, timers drive draws and expiries, and Broadcast sends results out.
 * Once the game starts, kept messages form one numbered stream, history_, whose first durable_
 * entries have been released to members; reconnecting and Restore both rest on it. Nothing here
 * locks, so calls and timer callbacks have to come on one thread.
 */
#include "room.h"

#include <sodium.h>

#include <algorithm>

#include "cards/hand_rules.h"
#include "websocket_frame.h"

namespace Morvane::server {

namespace {

// Claims kept for the audit trail of one room; later ones are only counted.
constexpr size_t kMaxClaimRecords = 1000;

std::string Join(const std::vector<std::string>& texts, char separator) {
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) joined.push_back(separator);
        joined.append(text);
    }
    return joined;
}

}  // namespace

// Hashes "salt:card,card,..." into 64 hex digits. Finish reveals the same joined order and the
// salt, so a client can recompute the value it was sent before the first card. Restore recomputes
// it too, so a change of format here would make it refuse stored snapshots.
std::string DeckCommitment(const std::vector<std::string>& order, const std::string& salt) {
    std::string input = salt + ":" + Join(order, ',');
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string hex(sizeof digest * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
    hex.pop_back();
    return hex;
}

const char* Room::StateName(State state) {
    switch (state) {
        case State::Waiting:
            return "waiting";
        case State::Playing:
            return "playing";
        case State::Finished:
            return "finished";
    }
    return "";
}

Room::Room(std::string id, const Account& creator, int maxPlayers, bool visible, TextMap roomData,
           uint64_t order, const RoomSettings& settings, RoomServices services)
    : id_(std::move(id)),
      creatorUserId_(creator.userId),
      maxPlayers_(maxPlayers),
      visible_(visible),
      roomData_(std::move(roomData)),
      order_(order),
      settings_(settings),
      services_(std::move(services)),
      createdAt_(WallMillis()) {
    services_.log.Write(LogLevel::Info, "room_created",
                        {{"room", id_}, {"creator", creator.userId}, {"maxPlayers", maxPlayers_}});
}

Room::~Room() {
    // A game that started and emptied (or was shut down) before its end still leaves its record; the
    // members are not told, their connections may be gone already.
    if (state_ != State::Waiting && !audited_) WriteAudit("abandoned");
    // The callbacks hold `this`, so no timer may outlive the room.
    services_.timers.Cancel(drawTimer_);
    services_.timers.Cancel(emptyTimer_);
    for (auto& [userId, member] : members_) services_.timers.Cancel(member.timer);
    services_.log.Write(LogLevel::Info, "room_removed", {{"room", id_}});
}

// Holds a seat before any connection exists. The checks run in this order so that someone already
// seated gets back in even when the game has started or the room is full. Seats not yet announced
// count against maxPlayers_, and the timer gives them up again if nobody connects.
Room::SeatResult Room::Reserve(const Account& account) {
    if (members_.count(account.userId)) return SeatResult::Seated;
    if (state_ != State::Waiting) return SeatResult::Started;
    if (int(members_.size()) >= maxPlayers_) return SeatResult::Full;
    Member& member = members_[account.userId];
    member.account = account;
    member.seatOrder = nextSeat_++;
    std::string userId = account.userId;
    member.timer = services_.timers.After(settings_.seatTimeout, [this, userId] {
        auto it = members_.find(userId);
        if (it == members_.end()) return;
        it->second.timer = 0;
        if (it->second.link || it->second.announced) return;
        services_.log.Write(LogLevel::Info, "seat_expired", LogFields(&it->second));
        members_.erase(it);
        if (userId == creatorUserId_) PassCreator();
        ScheduleEmptyCheck();
    });
    return SeatResult::Seated;
}

// Gives a seated member its connection and replays what it missed; false means there is no such
// seat. `have`, the client's own count of kept messages, outranks missedFrom, the room's estimate.
// A member not yet announced gets nothing here, as OnJoinPlayer sends it the room.
bool Room::Attach(const std::string& userId, MemberLink* link, std::optional<size_t> have) {
    auto it = members_.find(userId);
    if (it == members_.end()) return false;
    Member& member = it->second;
    services_.timers.Cancel(member.timer);
    member.timer = 0;
    const bool replaced = member.link && member.link != link;
    if (replaced) {
        // The old connection may be half-open: what went into it may never have arrived. Only the
        // client knows how much did; without its count the new connection starts from now.
        member.link->Close(ws::kPolicy, "Replaced by a newer connection");
        member.missedFrom = durable_;
        member.knewAtDrop.reset();
    }
    member.link = link;
    if (member.announced) {
        // Messages not yet stored go out to every member, this one included, once they are.
        size_t from = std::min(have ? *have : member.missedFrom, durable_);
        // Waiting-room changes came before the game's stream, so they are sent before it.
        if (member.knewAtDrop) CatchUpWaiting(member);
        // With durable_ 40 and have 37, messages 37, 38 and 39 go out. A count above durable_ has
        // been capped, and the loop then sends nothing.
        for (size_t i = from; i < durable_; ++i) {
            link->Deliver(history_[i]);
            ++services_.metrics.framesOut;
        }
        auto fields = LogFields(&member);
        fields["missed"] = durable_ - from;
        if (have) fields["have"] = *have;
        if (replaced) fields["replaced"] = true;
        services_.log.Write(LogLevel::Info, "member_resumed", std::move(fields));
    }
    return true;
}

// Sends the difference between the names a member knew when it dropped and those the waiting room
// ended with. If it knew A and B and the room ended with A and C, it hears B leave and C join. The
// list is moved out and reset, so this happens once per drop.
void Room::CatchUpWaiting(Member& member) {
    std::vector<std::string> knew = std::move(*member.knewAtDrop);
    member.knewAtDrop.reset();
    std::vector<Member*> seated = AnnouncedInJoinOrder();
    // What the waiting room ended with: the players now, or those dealt in when the game started (the
    // leaves since then are in the kept stream).
    std::vector<std::string> ended = startedWith_;
    if (state_ == State::Waiting) {
        ended.clear();
        for (Member* other : seated) ended.push_back(other->account.name);
    }
    auto in = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const auto& name : knew)
        if (!in(ended, name)) SendTo(member, RoomMessage{MessageType::kPlayerLeft, {LeaveArgument(name)}});
    for (Member* other : seated)
        if (in(ended, other->account.name) && !in(knew, other->account.name)) SendTo(member, JoinOf(*other));
    // The creator's role may have come to it while it was away.
    if (state_ == State::Waiting && creatorUserId_ == member.account.userId)
        SendTo(member, RoomMessage{MessageType::kRoomCreator, {member.account.name}});
}

// Sorted by joinOrder, in which clients heard the joins and in which the round is seated. The
// pointers lead into members_, so no listed member may be erased while they are in use.
std::vector<Room::Member*> Room::AnnouncedInJoinOrder() {
    std::vector<Member*> seated;
    for (auto& [userId, other] : members_)
        if (other.announced) seated.push_back(&other);
    std::sort(seated.begin(), seated.end(), [](Member* a, Member* b) { return a->joinOrder < b->joinOrder; });
    return seated;
}

RoomMessage Room::JoinOf(const Member& member) {
    return RoomMessage{MessageType::kJoinPlayer,
                       {member.account.name, member.playerName, member.playerImage}};
}

// Hands a message to its handler by type. A claim's type is the name of its kind, which
// TargetFromName recognises. Messages from someone without a seat or a connection are dropped, and
// only those that sent frames out count in the relay time.
void Room::Receive(const std::string& userId, const RoomMessage& message, Clock::time_point receivedAt) {
    auto it = members_.find(userId);
    if (it == members_.end() || !it->second.link) return;
    Member& member = it->second;
    uint64_t framesBefore = services_.metrics.framesOut;

    if (message.type == MessageType::kJoinPlayer) {
        OnJoinPlayer(member, message);
    } else if (message.type == MessageType::kStartParty) {
        OnStartParty(member, message);
    } else if (int kind = TargetFromName(message.type); kind >= 0) {
        OnClaim(member, Targets(kind), message);
    } else if (message.type == MessageType::kChat) {
        OnChat(member, message);
    } else if (message.type == MessageType::kDisconectPlayer) {
        // `member` is gone after this.
        Remove(userId, MessageType::kDisconectPlayer);
    } else if (services_.log.Enabled(LogLevel::Debug)) {
        // "Winner", "Timer" and anything else: no client acts on them from another member.
        auto fields = LogFields(&member);
        fields["type"] = message.type;
        services_.log.Write(LogLevel::Debug, "frame_ignored", std::move(fields));
    }
    if (services_.metrics.framesOut != framesBefore)
        services_.metrics.ObserveRelay(services_.timers.Now() - receivedAt);
}

// The link is compared because a replaced connection may report its end after the new one is
// attached, and must not detach that. An announced member keeps its seat for the grace period.
void Room::Detach(const std::string& userId, MemberLink* link) {
    auto it = members_.find(userId);
    if (it == members_.end() || it->second.link != link) return;
    Member& member = it->second;
    member.link = nullptr;
    if (!member.announced) {
        // Nobody heard of it: the seat goes at once.
        members_.erase(it);
        if (userId == creatorUserId_) PassCreator();
        ScheduleEmptyCheck();
        return;
    }
    member.missedFrom = durable_;  // what went into the connection: the stored part of the stream
    // Waiting-room joins and leaves are not in history_, so the names known now are saved for
    // CatchUpWaiting to compare. The dropped member is still announced and is on its own list.
    if (state_ == State::Waiting) {
        member.knewAtDrop.emplace();
        for (Member* other : AnnouncedInJoinOrder()) member.knewAtDrop->push_back(other->account.name);
    }
    services_.log.Write(LogLevel::Info, "member_dropped", LogFields(&member));
    StartGrace(member);
}

// Gives an unconnected member gracePeriod to return; Attach cancels the timer. Restore starts it
// for every member, since a rebuilt room has no connections.
void Room::StartGrace(Member& member) {
    member.timer = services_.timers.After(settings_.gracePeriod, [this, userId = member.account.userId] {
        auto it = members_.find(userId);
        if (it == members_.end() || it->second.link) return;
        it->second.timer = 0;
        services_.log.Write(LogLevel::Info, "grace_expired", LogFields(&it->second));
        Remove(userId, MessageType::kPlayerLeft);
    });
}

// Seats and timers stay as they are. Close must not call Detach from inside this loop, because
// Detach can erase from the map being walked.
void Room::CloseAll(std::string_view reason) {
    for (auto& [userId, member] : members_)
        if (member.link) member.link->Close(ws::kGoingAway, reason);
}

// Makes a seated member known to the others. Argument 0 must be its own account name, so nobody
// can announce someone else; arguments 1 and 2, the shown name and image, may be missing and are
// then empty.
void Room::OnJoinPlayer(Member& member, const RoomMessage& message) {
    const std::string* playerId = message.Text(0);
    if (!playerId || *playerId != member.account.name) {
        services_.log.Write(LogLevel::Warn, "join_spoofed", LogFields(&member));
        return;
    }
    // Taken before the newcomer is marked announced, so it is not on the list and hears itself
    // once, from the broadcast.
    std::vector<Member*> seated = AnnouncedInJoinOrder();

    if (member.announced) {
        // A client that reconnected and lost its list: it alone hears the members again.
        for (Member* other : seated) SendTo(member, JoinOf(*other));
        return;
    }
    if (state_ != State::Waiting) {
        // Seated before the start but announced after it: too late to be dealt in.
        SendTo(member, RoomMessage{MessageType::kNotAllowToJoin, {member.account.userId}});
        services_.log.Write(LogLevel::Info, "join_refused", LogFields(&member));
        // Null as the leave type: the others never heard of this member, so they hear of no leave.
        // `member` is gone afterwards.
        Remove(member.account.userId, nullptr);
        return;
    }
    const std::string* name = message.Text(1);
    const std::string* image = message.Text(2);
    member.playerName = name ? *name : std::string();
    member.playerImage = image ? *image : std::string();
    // The newcomer hears everyone already here in the order they were announced, the order in which
    // the others heard them, so every client lists the room alike; then everyone, the newcomer
    // included, hears the newcomer.
    for (Member* other : seated) SendTo(member, JoinOf(*other));
    // Must precede the broadcast, since Deliver passes over members not announced.
    member.announced = true;
    member.joinOrder = nextJoin_++;
    pastMembers_.push_back({{"playerId", member.account.name},
                            {"userId", member.account.userId},
                            {"name", member.playerName},
                            {"joined", WallMillis()}});
    Broadcast(JoinOf(member), true);
    services_.log.Write(LogLevel::Info, "member_joined", LogFields(&member));
    if (creatorUserId_.empty()) {
        creatorUserId_ = member.account.userId;
        AnnounceCreator();
    }
}

// In a waiting room the role goes to the lowest joinOrder. Once the game has started it is cleared
// and nobody inherits it, as only starting the game needs it.
void Room::PassCreator() {
    creatorUserId_.clear();
    if (state_ != State::Waiting) return;
    const Member* eldest = nullptr;
    for (const auto& [userId, m] : members_)
        if (m.announced && (!eldest || m.joinOrder < eldest->joinOrder)) eldest = &m;
    if (!eldest) return;  // the next member announced takes it
    creatorUserId_ = eldest->account.userId;
    AnnounceCreator();
}

void Room::AnnounceCreator() {
    const Member& creator = members_.at(creatorUserId_);
    Broadcast(RoomMessage{MessageType::kRoomCreator, {creator.account.name}}, true);
    services_.log.Write(LogLevel::Info, "creator_passed", LogFields(&creator));
}

// Checks everything first; the first failing test names the logged reason. Announced members who
// are away within their grace period count as present and are dealt in too.
void Room::OnStartParty(Member& member, const RoomMessage& message) {
    const std::string* playerId = message.Text(0);
    const char* refusal = nullptr;
    int present = int(
        std::count_if(members_.begin(), members_.end(), [](const auto& m) { return m.second.announced; }));
    if (!playerId || *playerId != member.account.name || !member.announced)
        refusal = "spoofed";
    else if (member.account.userId != creatorUserId_)
        refusal = "not_creator";
    else if (state_ != State::Waiting)
        refusal = "already_started";
    else if (present < 2)
        refusal = "too_few_players";
    if (refusal) {
        auto fields = LogFields(&member);
        fields["reason"] = refusal;
        services_.log.Write(LogLevel::Warn, "start_refused", std::move(fields));
        return;
    }

    // A Fisher-Yates shuffle from the last card down: card i swaps with a position drawn evenly
    // from 0 to i. randombytes_uniform excludes its bound, hence i + 1, and has no modulo bias.
    order52_ = Deck();
    for (size_t i = order52_.size() - 1; i > 0; --i)
        std::swap(order52_[i], order52_[randombytes_uniform(uint32_t(i + 1))]);
    salt_ = RandomHex(16);
    commitment_ = DeckCommitment(order52_, salt_);
    // From here on Broadcast keeps messages, so the state has to change before the commitment and
    // the start go out.
    state_ = State::Playing;
    // The cards and closures are the room's own; the players' hands stay on their devices.
    round_.emplace(Round::Options{std::chrono::duration<double>(settings_.drawInterval).count(), 1,
                                  Round::Drive::Mirror});
    // Seats follow the join order, and startedWith_ records it so that Restore can seat the round
    // in the same order.
    for (Member* dealt : AnnouncedInJoinOrder()) {
        startedWith_.push_back(dealt->account.name);
        round_->Join({dealt->account.name, dealt->playerName, dealt->playerImage});
    }
    startedAt_ = services_.timers.Now();
    startedWall_ = WallMillis();

    // Argument 1 is whole seconds, never 0, for clients that read only that; argument 2 is the exact
    // interval in milliseconds, so that 2.5 s is not taken for 3.
    const int64_t millis = std::clamp<int64_t>(settings_.drawInterval.count(), 1, INT32_MAX);
    // Rounds to the nearest second: 2500 ms gives 3, with 2500 beside it, while 400 ms would give
    // 0 and is raised to 1.
    const auto seconds = std::max<int64_t>(1, (millis + 500) / 1000);
    // Comes after the deck, salt and startedWith_ are set, since Snapshot reads them, and before
    // the first kept message, so the journal hears of the game before its stream.
    if (services_.journal) services_.journal->Started(*this);
    // The commitment goes out before any card, which is what lets the reveal prove that the order
    // was fixed beforehand.
    Broadcast(RoomMessage{MessageType::kDeckCommit, {commitment_}}, true);
    Broadcast(RoomMessage{MessageType::kGameStart, {member.account.name, int32_t(seconds), int32_t(millis)}},
              true);
    drawTimer_ = services_.timers.After(settings_.firstCardDelay, [this] { DrawNext(); });
    auto fields = LogFields(&member);
    fields["players"] = present;
    services_.log.Write(LogLevel::Info, "game_started", std::move(fields));
}

// Draws one card and arms the timer for the next, so one draw is pending at a time. drawn_ stays
// within the deck here because the last card arms the end timer instead.
void Room::DrawNext() {
    drawTimer_ = 0;
    if (state_ != State::Playing) return;
    const std::string& card = order52_[drawn_++];
    round_->Draw(DeckIndex(card), RoundTime());
    Broadcast(RoomMessage{MessageType::kCard, {card}}, true);
    if (drawn_ == order52_.size())
        ScheduleEndAfterLastCard();
    else
        drawTimer_ = services_.timers.After(settings_.drawInterval, [this] { DrawNext(); });
}

void Room::ScheduleEndAfterLastCard() {
    // The last card can still complete a hand: a claim made within the round's window counts, and
    // reaches here up to a trip later. Every device shows its results at this end, so each claim taken
    // until then is paid everywhere.
    const double now = RoundTime();
    // With endsAt 105 and now 100 the wait is 5 s plus kClaimTripSeconds. Without an endsAt it is
    // that allowance alone, and an end already past becomes 0.
    const double end = std::max(0.0, round_->endsAt().value_or(now) + kClaimTripSeconds - now);
    drawTimer_ = services_.timers.After(
        std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(end)),
        [this] { Finish("all_cards_drawn"); });
}

// Accepts the first proven claim of each kind; the first test that fails names the reason. The
// state is tested before round_ is touched, because round_ is empty until the game starts. The
// proof is three cards, each already drawn, that satisfy IsHand for the kind.
void Room::OnClaim(Member& member, Targets kind, const RoomMessage& message) {
    const char* name = TargetName(kind);
    const std::string* playerId = message.Text(0);
    std::string claimant = playerId ? *playerId : std::string();
    if (!member.announced || !playerId || *playerId != member.account.name)
        return DropClaim(name, claimant, "spoofed");
    if (state_ != State::Playing || round_->over()) return DropClaim(name, claimant, "not_playing");
    if (round_->closed(kind)) return DropClaim(name, claimant, "repeated");

    std::array<std::string, 3> hand;
    for (size_t i = 0; i < 3; ++i) {
        const std::string* card = message.Text(i + 1);
        if (!card || !round_->drawn().HasAt(DeckIndex(*card))) return DropClaim(name, claimant, "unproven");
        hand[i] = *card;
    }
    if (!IsHand(kind, hand)) return DropClaim(name, claimant, "unproven");

    // Closed before the broadcast, so a second claim of this kind is dropped as repeated even
    // while the first still waits for the journal.
    round_->Close(kind, round_->SeatOf(claimant), RoundTime());
    if (claims_.size() < kMaxClaimRecords) claims_.push_back({name, claimant, SinceStartMillis(), true, ""});
    Broadcast(RoomMessage{name, {claimant, hand[0], hand[1], hand[2]}}, true);
    auto fields = LogFields(&member);
    fields["kind"] = name;
    services_.log.Write(LogLevel::Info, "claim_accepted", std::move(fields));
    if (round_->openKinds() == 0) Finish("all_kinds_closed");
}

// Tells nobody in the room. The player id is recorded as the message gave it, which for "spoofed"
// may not be the sender's.
void Room::DropClaim(const std::string& kind, const std::string& playerId, const char* reason) {
    ++services_.metrics.droppedClaims[reason];
    if (claims_.size() < kMaxClaimRecords)
        claims_.push_back({kind, playerId, SinceStartMillis(), false, reason});
    services_.log.Write(LogLevel::Warn, "claim_dropped",
                        {{"room", id_}, {"player", playerId}, {"kind", kind}, {"reason", reason}});
}

// Sent on as received, to the sender as well, and not kept, so a member who is away misses it for
// good.
void Room::OnChat(Member& member, const RoomMessage& message) {
    const std::string* playerId = message.Text(0);
    if (!member.announced || !playerId || *playerId != member.account.name) {
        services_.log.Write(LogLevel::Debug, "chat_dropped", LogFields(&member));
        return;
    }
    Broadcast(message, false);
}

// Reached from the end timer or when the last open kind closes; in the second case the cancel
// stops the pending draw. The state changes before the reveal, so claims that arrive afterwards
// are dropped as not_playing.
void Room::Finish(const char* why) {
    services_.timers.Cancel(drawTimer_);
    drawTimer_ = 0;
    if (state_ == State::Playing) {
        state_ = State::Finished;
        round_->Finish(RoundTime());
        Broadcast(RoomMessage{MessageType::kDeckReveal, {Join(order52_, ','), salt_}}, true);
    }
    WriteAudit(why);
}

// Sets audited_ so that the destructor does not add a second record. The draws are the first
// drawn_ cards of the order, so a drawn_ of 7 lists seven.
void Room::WriteAudit(const char* why) {
    audited_ = true;
    nlohmann::json claims = nlohmann::json::array();
    for (const auto& c : claims_) {
        nlohmann::json record = {
            {"kind", c.kind}, {"player", c.playerId}, {"at", c.atMillis}, {"accepted", c.accepted}};
        if (!c.accepted) record["reason"] = c.reason;
        claims.push_back(std::move(record));
    }
    services_.audit.Append(
        {{"room", id_},
         {"created", createdAt_},
         {"started", startedWall_},
         {"ended", WallMillis()},
         {"end", why},
         {"commitment", commitment_},
         {"salt", salt_},
         {"order", order52_},
         {"draws", std::vector<std::string>(order52_.begin(), order52_.begin() + long(drawn_))},
         {"members", pastMembers_},
         {"claims", std::move(claims)}});
    services_.log.Write(LogLevel::Info, "game_finished", {{"room", id_}, {"end", why}, {"draws", drawn_}});
}

// With a leaveType, `userId` is still read after the erase and so must not be the member's own
// string; OnJoinPlayer passes that one, but with null. The erase comes before the broadcast, so
// the leaver does not hear its own leave.
void Room::Remove(const std::string& userId, const char* leaveType) {
    auto it = members_.find(userId);
    if (it == members_.end()) return;
    services_.timers.Cancel(it->second.timer);
    // `userId` may be the member's own, gone with it below.
    const bool wasCreator = userId == creatorUserId_;
    MemberLink* link = it->second.link;
    bool announced = it->second.announced;
    std::string playerId = it->second.account.name;
    members_.erase(it);
    if (announced && leaveType) {
        Broadcast(RoomMessage{leaveType, {LeaveArgument(playerId)}}, true);
        if (state_ == State::Waiting)
            // Never dealt in: the game's record need not name it, and joining and leaving again and
            // again must not grow it.
            std::erase_if(pastMembers_, [&](const nlohmann::json& record) {
                return record["userId"] == userId && !record.contains("left");
            });
        for (auto& record : pastMembers_)
            if (record["userId"] == userId && !record.contains("left")) record["left"] = WallMillis();
        services_.log.Write(LogLevel::Info, "member_left",
                            {{"room", id_}, {"player", playerId}, {"how", leaveType}});
    }
    if (wasCreator) PassCreator();
    // The member is already erased, so a later Detach for this link finds nothing and starts no
    // grace period.
    if (link) link->Close(ws::kNormal, "Left the room");
    ScheduleEmptyCheck();
}

// Frames the message once for everybody. Kept messages of a started game join history_; with a
// journal they wait there until Durable releases them, without one they go out at once. Others,
// such as chat, go out directly and can overtake kept ones still waiting.
void Room::Broadcast(const RoomMessage& message, bool keep) {
    std::string wire = Frame(message);
    if (keep && state_ != State::Waiting) {
        history_.push_back(wire);
        if (services_.journal) {
            // Out once stored, so that a node carrying the game on never sends a card twice.
            keptTexts_.push_back(EncodeMessage(message));
            services_.journal->Kept(*this, history_.size() - 1, keptTexts_.back());
            return;
        }
        durable_ = history_.size();
    }
    Deliver(wire);
}

void Room::Deliver(const std::string& wire) {
    for (auto& [userId, member] : members_) {
        if (!member.link || !member.announced) continue;
        member.link->Deliver(wire);
        ++services_.metrics.framesOut;
    }
}

// count is how many messages from the stream's start are stored, not an index. With durable_ 5,
// eight kept and count 7, messages 5 and 6 go out. A count that repeats or falls back sends
// nothing, so each message is released once and in order.
void Room::Durable(size_t count) {
    while (durable_ < std::min(count, history_.size())) Deliver(history_[durable_++]);
}

// Leaves out the number of cards drawn, the closed kinds and the claims, because Restore replays
// them from the kept stream. The undrawn cards and the salt are in it, so it must not reach a
// player before the reveal.
nlohmann::json Room::Snapshot() const {
    nlohmann::json members = nlohmann::json::array();
    for (const auto& [userId, member] : members_)
        if (member.announced)
            members.push_back({{"userId", userId},
                               {"name", member.account.name},
                               {"playerName", member.playerName},
                               {"playerImage", member.playerImage},
                               {"joinOrder", member.joinOrder}});
    return {{"room", id_},
            {"creator", creatorUserId_},
            {"maxPlayers", maxPlayers_},
            {"visible", visible_},
            {"roomData", roomData_},
            {"created", createdAt_},
            {"started", startedWall_},
            {"drawInterval", settings_.drawInterval.count()},
            {"order", order52_},
            {"salt", salt_},
            {"commitment", commitment_},
            {"startedWith", startedWith_},
            {"members", std::move(members)},
            {"pastMembers", pastMembers_}};
}

// Rebuilds a started room in three steps: fields from the snapshot, then the replay of the kept
// stream, then timers. Returns null with `error` set when the JSON lacks or mistypes a value, the
// deck fails its commitment, or the stream does not decode or fit the deck.
std::unique_ptr<Room> Room::Restore(const nlohmann::json& snapshot, const std::vector<std::string>& kept,
                                    uint64_t order, const RoomSettings& settings, RoomServices services,
                                    std::string& error) {
    try {
        RoomSettings carried = settings;
        // The interval the players were told at the start outranks the one in `settings`.
        carried.drawInterval = std::chrono::milliseconds(snapshot.at("drawInterval").get<int64_t>());
        auto room = std::make_unique<Room>(
            snapshot.at("room").get<std::string>(), Account{snapshot.at("creator").get<std::string>(), ""},
            snapshot.at("maxPlayers").get<int>(), snapshot.at("visible").get<bool>(),
            snapshot.at("roomData").get<TextMap>(), order, carried, std::move(services));
        Room& r = *room;
        r.createdAt_ = snapshot.at("created").get<int64_t>();
        r.startedWall_ = snapshot.at("started").get<int64_t>();
        r.order52_ = snapshot.at("order").get<std::vector<std::string>>();
        r.salt_ = snapshot.at("salt").get<std::string>();
        r.commitment_ = snapshot.at("commitment").get<std::string>();
        r.startedWith_ = snapshot.at("startedWith").get<std::vector<std::string>>();
        r.pastMembers_ = snapshot.at("pastMembers").get<std::vector<nlohmann::json>>();
        if (r.order52_.size() != Deck().size() || DeckCommitment(r.order52_, r.salt_) != r.commitment_) {
            error = "the deck does not match its commitment";
            return nullptr;
        }
        for (const auto& entry : snapshot.at("members")) {
            Member& member = r.members_[entry.at("userId").get<std::string>()];
            member.account = {entry.at("userId").get<std::string>(), entry.at("name").get<std::string>()};
            member.playerName = entry.at("playerName").get<std::string>();
            member.playerImage = entry.at("playerImage").get<std::string>();
            member.joinOrder = entry.at("joinOrder").get<uint64_t>();
            member.announced = true;
            member.seatOrder = r.nextSeat_++;
            r.nextJoin_ = std::max(r.nextJoin_, member.joinOrder + 1);
        }
        r.state_ = State::Playing;
        // Places the start on this room's clock by the wall time passed: a start 60 s ago gives a
        // RoundTime of about 60. If the wall clock reads earlier than the start, the difference
        // counts as 0.
        r.startedAt_ = r.services_.timers.Now() -
                       std::chrono::milliseconds(std::max<int64_t>(0, WallMillis() - r.startedWall_));
        // The round as the room plays it, seated as the game started; the kept stream replays into it.
        r.round_.emplace(Round::Options{std::chrono::duration<double>(r.settings_.drawInterval).count(), 1,
                                        Round::Drive::Mirror});
        for (const std::string& id : r.startedWith_) {
            auto found = r.members_.find(id);
            r.round_->Join(found == r.members_.end()
                               ? Round::Player{id, "", ""}
                               : Round::Player{id, found->second.playerName, found->second.playerImage});
        }
        // The stream as it was stored, read back into the game's state: cards drawn, hands closed, leaves.
        const FrameLimits generous{64, 64 * 1024, 64};
        for (const std::string& text : kept) {
            std::string why;
            auto message = DecodeMessage(text, generous, &why);
            if (!message) {
                error = "a kept message does not read: " + why;
                return nullptr;
            }
            // Both lists are filled, so index i names the same message in each and new messages
            // continue the numbering.
            r.history_.push_back(Frame(*message));
            r.keptTexts_.push_back(text);
            const std::string* first = message->Text(0);
            if (message->type == MessageType::kCard) {
                // Each card has to be the next of the committed order, so a gap or a repeat in the
                // stream is caught.
                if (r.drawn_ >= r.order52_.size() || !first || *first != r.order52_[r.drawn_]) {
                    error = "a drawn card is not the deck's next";
                    return nullptr;
                }
                ++r.drawn_;
                r.round_->Draw(DeckIndex(*first), r.RoundTime());
            } else if (int kind = TargetFromName(message->type); kind >= 0) {
                r.round_->Close(Targets(kind), r.round_->SeatOf(first ? *first : ""), r.RoundTime());
                if (r.claims_.size() < kMaxClaimRecords)
                    r.claims_.push_back({message->type, first ? *first : "", 0, true, ""});
            } else if ((message->type == MessageType::kPlayerLeft ||
                        message->type == MessageType::kDisconectPlayer) &&
                       first && first->starts_with(kLeavePrefix)) {
                // The snapshot may still list members who left later, so the replay takes them out
                // by name. No timer has been started for them yet, so none needs cancelling.
                std::string playerId = first->substr(kLeavePrefix.size());
                std::erase_if(r.members_, [&](const auto& m) { return m.second.account.name == playerId; });
            } else if (message->type == MessageType::kDeckReveal) {
                r.state_ = State::Finished;
                r.round_->Finish(r.RoundTime());
                r.audited_ = true;  // the node that finished it wrote its record
            }
        }
        r.durable_ = r.history_.size();
        // Without a count from the client, a returning member is sent only what is kept from now
        // on.
        for (auto& [userId, member] : r.members_) {
            member.missedFrom = r.history_.size();
            r.StartGrace(member);
        }
        // The time of the last draw is not stored, so a full delay starts anew. Capturing r by
        // reference holds, because moving the unique_ptr does not move the room.
        if (r.state_ == State::Playing) {
            if (r.drawn_ == r.order52_.size())
                r.ScheduleEndAfterLastCard();
            else
                r.drawTimer_ = r.services_.timers.After(
                    r.drawn_ == 0 ? r.settings_.firstCardDelay : r.settings_.drawInterval,
                    [&r] { r.DrawNext(); });
        }
        r.ScheduleEmptyCheck();
        return room;
    } catch (const nlohmann::json::exception& e) {
        error = std::string("the snapshot does not read: ") + e.what();
        return nullptr;
    }
}

// Unlike Deliver this reaches members not yet announced, as a newcomer's list and a refusal need.
// Nothing sent here enters history_.
void Room::SendTo(Member& member, const RoomMessage& message) {
    if (!member.link) return;
    member.link->Deliver(Frame(message));
    ++services_.metrics.framesOut;
}

std::string Room::Frame(const RoomMessage& message) {
    std::string wire;
    ws::AppendFrame(wire, ws::Opcode::Text, EncodeMessage(message));
    return wire;
}

// onEmpty may destroy the room, so it runs from a zero-delay timer and not inside the method that
// emptied it. members_ is tested again then, since someone may have taken a seat. A non-zero
// emptyTimer_ means a check is already pending.
void Room::ScheduleEmptyCheck() {
    if (!members_.empty() || emptyTimer_) return;
    emptyTimer_ = services_.timers.After(Clock::duration::zero(), [this] {
        emptyTimer_ = 0;
        // The room may be destroyed by this call; nothing of it is touched afterwards.
        if (members_.empty()) services_.onEmpty(id_);
    });
}

nlohmann::json Room::LogFields(const Member* member) const {
    nlohmann::json fields = {{"room", id_}};
    if (member) {
        fields["user"] = member->account.userId;
        fields["player"] = member->account.name;
    }
    return fields;
}

double Room::RoundTime() const {
    return std::chrono::duration<double>(services_.timers.Now() - startedAt_).count();
}

// The game has no start time while the room waits, so claims dropped then are recorded at 0.
int64_t Room::SinceStartMillis() const {
    if (state_ == State::Waiting) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(services_.timers.Now() - startedAt_).count();
}

}  // namespace Morvane::server
