#pragma once
// One room of type "Brisquel": its seats, the join announcements, the start, the draw of the 52 cards,
// the claims and the leaves. The room decides everything about the game; connections only carry frames
// in and out, and reach it through MemberLink.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts.h"
#include "cards/cards.h"
#include "event_log.h"
#include "member_link.h"
#include "metrics.h"
#include "room_journal.h"
#include "table/protocol.h"
#include "table/round.h"
#include "timers.h"

namespace Morvane::server {

struct RoomSettings {
    std::chrono::milliseconds drawInterval{6000};
    // From GameStart to the first card, so that every client has loaded the game scene.
    std::chrono::milliseconds firstCardDelay{3000};
    // How long a member whose connection dropped keeps its seat.
    std::chrono::milliseconds gracePeriod{30000};
    // How long a seat taken by a room call waits for its connection.
    std::chrono::milliseconds seatTimeout{30000};
};

// Everything a room reports to; owned by the server.
struct RoomServices {
    Timers& timers;
    Metrics& metrics;
    EventLog& log;
    AuditLog& audit;
    // Called (from a timer, never from inside a room call) once the room is empty.
    std::function<void(const std::string& roomId)> onEmpty;
    // Set when the game is written for other nodes (a shared directory); none: kept in memory only.
    RoomJournal* journal = nullptr;
};

class Room {
public:
    enum class State { Waiting, Playing, Finished };
    enum class SeatResult { Seated, Full, Started };

    Room(std::string id, const Account& creator, int maxPlayers, bool visible, TextMap roomData,
         uint64_t order, const RoomSettings& settings, RoomServices services);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    const std::string& Id() const { return id_; }
    State GetState() const { return state_; }
    static const char* StateName(State state);
    int MaxPlayers() const { return maxPlayers_; }
    // Members seated, connected or not.
    int CurrentPlayers() const { return int(members_.size()); }
    bool Visible() const { return visible_; }
    uint64_t Order() const { return order_; }
    // When it was made, in milliseconds since the epoch: the listing's order across nodes.
    int64_t Created() const { return createdAt_; }
    const TextMap& RoomData() const { return roomData_; }
    bool Empty() const { return members_.empty(); }
    bool HasMember(const std::string& userId) const { return members_.count(userId) != 0; }

    // A room call's seat: an existing member keeps its own (a resume); a newcomer gets one while the
    // game has not started and the room is not full. A seat not connected in time is given up.
    SeatResult Reserve(const Account& account);
    // The member's connection opened. False when it holds no seat. A member back within its grace
    // period gets what it missed, in order; a second connection replaces the first. `have` is how many
    // messages of the game's kept stream (from "DeckCommit" on) the client already holds: it then gets
    // exactly the rest, also when the old connection died without the server noticing.
    bool Attach(const std::string& userId, MemberLink* link, std::optional<size_t> have = std::nullopt);
    // The game's kept stream so far: what a member resuming with have=0 is sent.
    size_t KeptCount() const { return history_.size(); }
    // A message from a member's connection, read at `receivedAt`.
    void Receive(const std::string& userId, const RoomMessage& message, Clock::time_point receivedAt);
    // The member's connection closed or dropped (not after "DisconectPlayer"): the seat is kept for the
    // grace period, and the others are told only when it runs out.
    void Detach(const std::string& userId, MemberLink* link);
    // Server shutdown: every connection is closed with `reason`.
    void CloseAll(std::string_view reason);

    // What another node needs to carry the started game on, with the kept stream (KeptTexts).
    nlohmann::json Snapshot() const;
    const std::vector<std::string>& KeptTexts() const { return keptTexts_; }
    // A game carried on from its snapshot and kept stream (another node's): every member holds its seat
    // for the grace period, and the draw goes on from the next card. Null with `error` when they don't
    // make a game.
    static std::unique_ptr<Room> Restore(const nlohmann::json& snapshot, const std::vector<std::string>& kept,
                                         uint64_t order, const RoomSettings& settings, RoomServices services,
                                         std::string& error);
    // The journal stored the kept stream up to `count`: those messages go out now.
    void Durable(size_t count);
    // The game goes on elsewhere: this copy leaves no record of its own when it goes.
    void Release() { audited_ = true; }

private:
    struct Member {
        Account account;
        std::string playerName;
        std::string playerImage;
        MemberLink* link = nullptr;
        bool announced = false;  // its "JoinPlayer" was relayed
        uint64_t seatOrder = 0;
        uint64_t joinOrder = 0;  // when it was announced: every client lists the room in this order
        Timers::Id timer = 0;    // seat timeout or grace period
        size_t missedFrom = 0;   // history index at the drop
        // Dropped before the start: the players it knew then, so that a comeback hears who came and
        // went meanwhile (the waiting room's joins and leaves are not kept).
        std::optional<std::vector<std::string>> knewAtDrop;
    };
    struct ClaimRecord {
        std::string kind;
        std::string playerId;
        int64_t atMillis;
        bool accepted;
        std::string reason;
    };

    void OnJoinPlayer(Member& member, const RoomMessage& message);
    void OnStartParty(Member& member, const RoomMessage& message);
    void OnClaim(Member& member, Targets kind, const RoomMessage& message);
    void OnChat(Member& member, const RoomMessage& message);
    void DrawNext();
    void ScheduleEndAfterLastCard();
    void Finish(const char* why);
    void WriteAudit(const char* why);
    void Remove(const std::string& userId, const char* leaveType);
    // A dropped member keeps its seat this long.
    void StartGrace(Member& member);
    // The creator is gone before the start: the longest-present member becomes the creator, or the
    // next one announced when nobody is.
    void PassCreator();
    void AnnounceCreator();
    void DropClaim(const std::string& kind, const std::string& playerId, const char* reason);

    void Deliver(const std::string& wire);
    // Frames once, then appends to each connected, announced member; `keep` adds it to the history
    // that a resuming member is sent, once the game has started (before it, joins and leaves are not
    // kept: churn in the waiting room must not grow the room).
    void Broadcast(const RoomMessage& message, bool keep);
    // A member back from a drop before the start: the leaves and joins it missed, from the seats, and
    // the creator's role if it passed to it meanwhile.
    void CatchUpWaiting(Member& member);
    std::vector<Member*> AnnouncedInJoinOrder();
    static RoomMessage JoinOf(const Member& member);
    void SendTo(Member& member, const RoomMessage& message);
    static std::string Frame(const RoomMessage& message);
    void ScheduleEmptyCheck();
    nlohmann::json LogFields(const Member* member = nullptr) const;
    int64_t SinceStartMillis() const;
    double RoundTime() const;

    std::string id_;
    std::string creatorUserId_;
    int maxPlayers_;
    bool visible_;
    TextMap roomData_;
    uint64_t order_;
    RoomSettings settings_;
    RoomServices services_;
    int64_t createdAt_;

    State state_ = State::Waiting;
    std::map<std::string, Member> members_;  // by backend user id
    uint64_t nextSeat_ = 0;
    uint64_t nextJoin_ = 0;
    std::vector<std::string> history_;    // the game's framed kept messages, from "DeckCommit", for resumes
    std::vector<std::string> keptTexts_;  // the same unframed, for the journal
    size_t durable_ = 0;                  // of history_, stored by the journal and sent

    std::vector<std::string> startedWith_;  // the players dealt in, in join order
    std::vector<std::string> order52_;      // the shuffled deck
    std::string salt_;
    std::string commitment_;
    size_t drawn_ = 0;
    // The game's rules as every device plays them: the cards out, the kinds closed and by whom, the
    // end. Its clock is the seconds since the start.
    std::optional<Round> round_;
    Timers::Id drawTimer_ = 0;
    Timers::Id emptyTimer_ = 0;
    Clock::time_point startedAt_{};
    int64_t startedWall_ = 0;
    std::vector<ClaimRecord> claims_;
    std::vector<nlohmann::json> pastMembers_;
    bool audited_ = false;
};

// The commitment sent before the start: hex SHA-256 of the salt, a colon and the order joined by commas.
std::string DeckCommitment(const std::vector<std::string>& order, const std::string& salt);

}  // namespace Morvane::server
