#pragma once
// Where accounts and sign-in sessions are kept. The server reaches them only through this interface, so
// that a store shared by several server processes can replace the SQLite file later.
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
// the caller must not answer as if it had been.
enum class StoreResult { Stored, Exists, Failed };

class AccountStore {
public:
    virtual ~AccountStore() = default;

    virtual std::optional<StoredUser> FindUser(const std::string& name) = 0;
    // `Exists` when the name is taken. `Stored` only once the row is on disk.
    virtual StoreResult AddUser(const StoredUser& user) = 0;
    // A new password hash for the user; every session of the user but `keepTokenHash` ends with it.
    virtual StoreResult SetPassword(const std::string& userId, const std::string& passwordHash,
                                    const std::string& keepTokenHash) = 0;

    // Sessions are kept by a hash of their token, never the token itself.
    virtual StoreResult AddSession(const std::string& tokenHash, const std::string& userId,
                                   int64_t expires) = 0;
    // The user of a session that has not expired at `now`.
    virtual std::optional<StoredUser> FindSession(const std::string& tokenHash, int64_t now) = 0;
    virtual StoreResult DropSession(const std::string& tokenHash) = 0;
    virtual void DropExpiredSessions(int64_t now) = 0;
    // The last error of the database, for the log.
    virtual std::string LastError() const = 0;
};

// A store in a SQLite file, created on first use; null with `error` set when it can't be opened.
std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string& path, std::string& error);

}  // namespace Morvane::server
