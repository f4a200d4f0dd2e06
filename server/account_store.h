#pragma once
// Where accounts and sign-in sessions are kept: a SQLite file for one server process, or a PostgreSQL
// database that several server processes share. The server reaches them only through this interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Morvane::server {

struct StoredUser {
    std::string userId;        // the backend id, "u" and 16 hex digits
    std::string name;          // the user name: the device's identifier, also its player id
    std::string passwordHash;  // argon2id, libsodium's string form
    int64_t created = 0;       // seconds since the epoch
};

// What a write came to. `Failed` means nothing was stored (a full or read-only disk, a broken file):
// the caller must not answer as if it had been. `Unavailable` means the database could not be reached
// (a database server down or restarting); nothing was stored either, and a later call may succeed.
enum class StoreResult { Stored, Exists, Failed, Unavailable };

// A finished (or abandoned) game for the operator, as the room_audit table keeps it.
struct RoomAuditRow {
    std::string roomId;
    int64_t started = 0;  // milliseconds since the epoch, as the record has them
    std::string nodeId;
    int64_t epoch = 0;
    int64_t ended = 0;
    std::string endReason;
    std::string commitment;
    std::string record;  // the whole record, JSON
};

// What a read came to: `user` when found; `result` is `Failed` or `Unavailable` when the read itself
// failed, so that an outage is never taken for an unknown name or an ended session.
struct UserLookup {
    std::optional<StoredUser> user;
    StoreResult result = StoreResult::Stored;
    bool Failed() const { return result == StoreResult::Failed || result == StoreResult::Unavailable; }
};

class AccountStore {
public:
    virtual ~AccountStore() = default;

    virtual UserLookup FindUser(const std::string& name) = 0;
    // `Exists` when the name is taken. `Stored` only once the row is on disk.
    virtual StoreResult AddUser(const StoredUser& user) = 0;
    // A new password hash for the user; every session of the user but `keepTokenHash` ends with it.
    virtual StoreResult SetPassword(const std::string& userId, const std::string& passwordHash,
                                    const std::string& keepTokenHash) = 0;

    // Sessions are kept by a hash of their token, never the token itself.
    virtual StoreResult AddSession(const std::string& tokenHash, const std::string& userId,
                                   int64_t expires) = 0;
    // The user of a session that has not expired at `now`.
    virtual UserLookup FindSession(const std::string& tokenHash, int64_t now) = 0;
    virtual StoreResult DropSession(const std::string& tokenHash) = 0;
    virtual void DropExpiredSessions(int64_t now) = 0;
    // The last error of the database, for the log.
    virtual std::string LastError() const = 0;
    // True when the store may be called from worker threads, and should be: each call may wait for a
    // round trip to a database server, which must never stall the network thread.
    virtual bool Remote() const { return false; }
    // A database that keeps the room audit rows; the file store leaves them to the audit log.
    virtual bool KeepsRoomAudit() const { return false; }
    // One row per game; a game written twice (by a node that took it over) keeps its first row.
    virtual StoreResult AddRoomAudit(const RoomAuditRow&) { return StoreResult::Failed; }
};

// A store in a SQLite file, created on first use; null with `error` set when it can't be opened.
std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string& path, std::string& error);
// A store in a PostgreSQL database named by a libpq URL (postgresql://...); its schema is brought up to
// date on opening. Null with `error` set when the database can't be reached or migrated.
std::unique_ptr<AccountStore> OpenPostgresAccountStore(const std::string& url, std::string& error);
// True for a text that names a PostgreSQL database rather than a SQLite file.
bool IsPostgresUrl(const std::string& text);

}  // namespace Morvane::server
