/*
 * Keeps accounts and their sessions in one SQLite database file. OpenSqliteAccountStore opens the
 * file, creates the tables and hands the connection to a store, which prepares its statements once
 * and reuses them. Each operation binds values, steps the statement and resets it, copying any row
 * out before the reset. The connection and the statements are shared by all methods with no lock
 * here, so calls on one store must not overlap.
 */
#include <sqlite3.h>

#include "account_store.h"

namespace Morvane::server {

namespace {

// A prepared statement, reset after each use.
class Statement {
public:
    // A failed prepare leaves the handle null, which Valid reports. SQLite resolves table names
    // here, so the tables must exist first.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~Statement() { sqlite3_finalize(statement_); }
    // A copy would finalize the same handle a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Valid() const { return statement_ != nullptr; }
    // Parameters count from 1, as in ?1. SQLITE_TRANSIENT makes SQLite copy the text, so the
    // caller's string need not live until Step. Binding is refused on a statement that was stepped
    // and not reset.
    Statement& Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(statement_); }
    // Columns count from 0, unlike parameters. The text is copied because SQLite's pointer dies
    // with the next step or reset; NULL comes back as an empty string.
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  size_t(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }
    int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    // Ends the statement's read or write so it can be bound again. sqlite3_reset alone keeps the
    // bound values, so they are cleared separately.
    void Reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteAccountStore final : public AccountStore {
public:
    // Takes ownership of `db`. The two expiry conditions complement each other: a session with
    // expires 1000 is found at 999, and at 1000 it is no longer found and may be deleted.
    explicit SqliteAccountStore(sqlite3* db)
        : db_(db),
          findUser_(db, "SELECT user_id, name, password_hash, created FROM users WHERE name = ?1"),
          addUser_(
              db,
              "INSERT OR IGNORE INTO users (user_id, name, password_hash, created) VALUES (?1, ?2, ?3, ?4)"),
          addSession_(db,
                      "INSERT OR REPLACE INTO sessions (token_hash, user_id, expires) VALUES (?1, ?2, ?3)"),
          findSession_(db,
                       "SELECT u.user_id, u.name, u.password_hash, u.created FROM sessions s JOIN users u "
                       "ON u.user_id = s.user_id WHERE s.token_hash = ?1 AND s.expires > ?2"),
          dropSessions_(db, "DELETE FROM sessions WHERE expires <= ?1"),
          dropSession_(db, "DELETE FROM sessions WHERE token_hash = ?1"),
          setPassword_(db, "UPDATE users SET password_hash = ?2 WHERE user_id = ?1"),
          dropOtherSessions_(db, "DELETE FROM sessions WHERE user_id = ?1 AND token_hash <> ?2") {}
    ~SqliteAccountStore() override = default;

    // The constructor can't return an error, so this must be checked before the store is used.
    bool Valid() const {
        return findUser_.Valid() && addUser_.Valid() && addSession_.Valid() && findSession_.Valid() &&
               dropSessions_.Valid() && dropSession_.Valid() && setPassword_.Valid() &&
               dropOtherSessions_.Valid();
    }

    UserLookup FindUser(const std::string& name) override { return ReadUser(findUser_.Bind(1, name)); }

    StoreResult AddUser(const StoredUser& user) override {
        addUser_.Bind(1, user.userId).Bind(2, user.name).Bind(3, user.passwordHash).Bind(4, user.created);
        int step = addUser_.Step();
        addUser_.Reset();
        if (step != SQLITE_DONE) return StoreResult::Failed;
        // INSERT OR IGNORE also ends in SQLITE_DONE when the id or name is taken, so the change
        // count tells the cases apart: 1 was inserted, 0 already existed. It must be read before
        // another write on this connection.
        return sqlite3_changes(db_.get()) == 1 ? StoreResult::Stored : StoreResult::Exists;
    }

    StoreResult SetPassword(const std::string& userId, const std::string& passwordHash,
                            const std::string& keepTokenHash) override {
        // One transaction: the new password and the end of the sessions the old one opened.
        if (!Exec("BEGIN IMMEDIATE")) return StoreResult::Failed;
        // The chain stops at the first failure, so COMMIT runs only after both statements
        // succeeded.
        bool done = Run(setPassword_.Bind(1, userId).Bind(2, passwordHash)) &&
                    Run(dropOtherSessions_.Bind(1, userId).Bind(2, keepTokenHash)) && Exec("COMMIT");
        // Also needed when COMMIT itself fails, as that can leave the transaction open and make
        // the next BEGIN fail.
        if (!done) Exec("ROLLBACK");
        return done ? StoreResult::Stored : StoreResult::Failed;
    }

    StoreResult AddSession(const std::string& tokenHash, const std::string& userId,
                           int64_t expires) override {
        // Adding a token hash that is already stored replaces its user and expiry.
        return Run(addSession_.Bind(1, tokenHash).Bind(2, userId).Bind(3, expires)) ? StoreResult::Stored
                                                                                    : StoreResult::Failed;
    }

    StoreResult DropSession(const std::string& tokenHash) override {
        // Deleting a hash that has no session also counts as Stored.
        return Run(dropSession_.Bind(1, tokenHash)) ? StoreResult::Stored : StoreResult::Failed;
    }

    // SQLite keeps only the latest error of the connection, so read it before making another call.
    std::string LastError() const override { return sqlite3_errmsg(db_.get()); }

    UserLookup FindSession(const std::string& tokenHash, int64_t now) override {
        return ReadUser(findSession_.Bind(1, tokenHash).Bind(2, now));
    }

    void DropExpiredSessions(int64_t now) override {
        // The outcome is ignored: expired rows left behind are never matched by FindSession.
        dropSessions_.Bind(1, now).Step();
        dropSessions_.Reset();
    }

private:
    // For statements that return no rows. Resets after a failure too, so the statement is ready
    // for its next use.
    bool Run(Statement& statement) {
        bool done = statement.Step() == SQLITE_DONE;
        statement.Reset();
        return done;
    }

    bool Exec(const char* sql) {
        return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Both SELECTs list their columns in the order read here. One step is enough because name and
    // token_hash are unique. No row leaves `user` unset without marking a failure.
    static UserLookup ReadUser(Statement& statement) {
        UserLookup lookup;
        int step = statement.Step();
        if (step == SQLITE_ROW)
            lookup.user =
                StoredUser{statement.Text(0), statement.Text(1), statement.Text(2), statement.Int(3)};
        else if (step != SQLITE_DONE)
            lookup.result = StoreResult::Failed;
        statement.Reset();
        return lookup;
    }

    struct Closer {
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    // Declared first so that the statements are finalized before the database closes.
    std::unique_ptr<sqlite3, Closer> db_;
    Statement findUser_, addUser_, addSession_, findSession_, dropSessions_, dropSession_, setPassword_,
        dropOtherSessions_;
};

}  // namespace

std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and it holds the message. It
        // must be copied before the close, and the handle closed all the same.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // Safe to repeat on an existing file, as tables are created only if absent. AddUser relies on
    // the UNIQUE name to detect a taken one.
    const char* schema =
        "PRAGMA journal_mode = WAL;"
        // FULL: a WAL commit is synced before it returns, so "registered" and a token are on disk.
        "PRAGMA synchronous = FULL;"
        "CREATE TABLE IF NOT EXISTS users (user_id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
        "password_hash TEXT NOT NULL, created INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, "
        "user_id TEXT NOT NULL REFERENCES users(user_id), expires INTEGER NOT NULL);";
    char* message = nullptr;
    if (sqlite3_exec(db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : "cannot create the tables";
        // SQLite allocated the message, so it is released with sqlite3_free once copied.
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    // From here the store owns the connection, so the failure path below doesn't close it:
    // destroying the store does.
    auto store = std::make_unique<SqliteAccountStore>(db);
    if (!store->Valid()) {
        error = "cannot prepare the statements";
        return nullptr;
    }
    return store;
}

}  // namespace Morvane::server
