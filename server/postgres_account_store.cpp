/*
 * Stores users, sessions and room audit rows in PostgreSQL through a small pool of libpq
 * connections. OpenPostgresAccountStore connects once and migrates the schema before it hands the
 * store out, so later calls can rely on the tables. A call then goes through Write or ReadUser to
 * Run, which borrows a connection with Acquire, sends one parameterised statement and gives the
 * connection back with Release. One mutex guards the pool's bookkeeping and the last error text,
 * and it is not held while the database is being waited for.
 */
#include <libpq-fe.h>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "account_store.h"

namespace Morvane::server {

namespace {

// Connections kept open; a call waits for a free one beyond them. The workers that call the store are few.
constexpr size_t kPoolSize = 4;

// Each step brings the schema one version on; a version once shipped is never edited, only followed.
// The version reached is kept in `velmora_schema`.
const std::array<const char*, 1> kMigrations = {
    "CREATE TABLE users (user_id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
    "password_hash TEXT NOT NULL, created BIGINT NOT NULL);"
    "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, "
    "user_id TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE, expires BIGINT NOT NULL);"
    "CREATE INDEX sessions_expires ON sessions (expires);"
    "CREATE INDEX sessions_user ON sessions (user_id);"
    // A row per room played, for the operator: who ran it where, how it ended, its deck commitment.
    "CREATE TABLE room_audit (room_id TEXT NOT NULL, started BIGINT NOT NULL, node_id TEXT NOT NULL, "
    "epoch BIGINT NOT NULL, ended BIGINT, end_reason TEXT, commitment TEXT, record JSONB, "
    "PRIMARY KEY (room_id, started));",
};

// Any number, the same on every node: the lock under which one node at a time migrates.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7306218453)";

// libpq allocates a result for failed statements too, so results are wrapped even where just the
// status is read.
struct ResultCloser {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

// Callers may use the store from several threads at once: each statement has a connection to
// itself while it runs, and the shared fields are touched under mutex_.
class PostgresAccountStore final : public AccountStore {
public:
    // Makes no connection; Open has to succeed before the tables can be counted on.
    explicit PostgresAccountStore(std::string url) : url_(std::move(url)) {}

    // Connects once and brings the schema up to date.
    bool Open(std::string& error) {
        Connection connection = Connect(error);
        if (!connection) return false;
        if (!Migrate(connection.get(), error)) return false;
        {
            // The connection is counted before Release, because Release takes one off open_ if it
            // finds the connection broken. Left uncounted, it would let the pool exceed its limit
            // or wrap the counter below zero.
            std::lock_guard lock(mutex_);
            ++open_;
        }
        Release(std::move(connection));
        return true;
    }

    // An unknown name is not a failure: the lookup comes back without a user. The column order is
    // the one ReadUser reads by position.
    UserLookup FindUser(const std::string& name) override {
        return ReadUser("SELECT user_id, name, password_hash, created FROM users WHERE name = $1", {name});
    }

    // Only a clash on the name gives Exists. A clash on user_id is not covered by the ON CONFLICT
    // clause, so it is an SQL error and comes back as Failed.
    StoreResult AddUser(const StoredUser& user) override {
        // No row inserted: the name is taken.
        return Write(
            "INSERT INTO users (user_id, name, password_hash, created) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (name) DO NOTHING",
            {user.userId, user.name, user.passwordHash, std::to_string(user.created)}, true);
    }

    // PostgreSQL runs the UPDATE inside WITH even though the DELETE never refers to it. The
    // session whose hash is keepTokenHash survives; a hash that matches no session ends all of the
    // user's sessions.
    StoreResult SetPassword(const std::string& userId, const std::string& passwordHash,
                            const std::string& keepTokenHash) override {
        // One statement, so the new password and the end of the old one's sessions come together.
        return Write(
            "WITH changed AS (UPDATE users SET password_hash = $2 WHERE user_id = $1) "
            "DELETE FROM sessions WHERE user_id = $1 AND token_hash <> $3",
            {userId, passwordHash, keepTokenHash});
    }

    // Adding a token hash again moves the row to the given user and expiry instead of failing. The
    // user must exist already, or the foreign key turns the call into Failed.
    StoreResult AddSession(const std::string& tokenHash, const std::string& userId,
                           int64_t expires) override {
        return Write(
            "INSERT INTO sessions (token_hash, user_id, expires) VALUES ($1, $2, $3) "
            "ON CONFLICT (token_hash) DO UPDATE SET user_id = EXCLUDED.user_id, "
            "expires = EXCLUDED.expires",
            {tokenHash, userId, std::to_string(expires)});
    }

    // A session is valid strictly before its expiry: with expires 1000 it is found at now 999 and
    // not at 1000. DropExpiredSessions uses the opposite test, so it cannot delete a session that
    // this would still find at the same time.
    UserLookup FindSession(const std::string& tokenHash, int64_t now) override {
        return ReadUser(
            "SELECT u.user_id, u.name, u.password_hash, u.created FROM sessions s JOIN users u "
            "ON u.user_id = s.user_id WHERE s.token_hash = $1 AND s.expires > $2",
            {tokenHash, std::to_string(now)});
    }

    StoreResult DropSession(const std::string& tokenHash) override {
        return Write("DELETE FROM sessions WHERE token_hash = $1", {tokenHash});
    }

    // The outcome is not returned; a failure shows in LastError alone, and the expired rows wait
    // for a later call.
    void DropExpiredSessions(int64_t now) override {
        Write("DELETE FROM sessions WHERE expires <= $1", {std::to_string(now)});
    }

    bool KeepsRoomAudit() const override { return true; }

    // The first row for a room and start time wins: repeating the call changes nothing and still
    // returns Stored. The record must be valid JSON, since the cast to jsonb fails the whole
    // insert otherwise.
    StoreResult AddRoomAudit(const RoomAuditRow& row) override {
        return Write(
            "INSERT INTO room_audit (room_id, started, node_id, epoch, ended, end_reason, commitment, "
            "record) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8::jsonb) ON CONFLICT (room_id, started) DO NOTHING",
            {row.roomId, std::to_string(row.started), row.nodeId, std::to_string(row.epoch),
             std::to_string(row.ended), row.endReason, row.commitment, row.record});
    }

    // Returns a copy, as another thread may replace the text once the lock is gone. A later
    // success doesn't clear it, so it tells of the latest failure, not of the latest call.
    std::string LastError() const override {
        std::lock_guard lock(mutex_);
        return lastError_;
    }

    bool Remote() const override { return true; }

private:
    // A connection that failed is dropped and a new one made on the next call, so that the store
    // recovers by itself once the database is back.
    Connection Connect(std::string& error) {
        // Bounded waits: a database that doesn't answer fails the call rather than holding a worker.
        const char* keys[] = {"dbname",  "connect_timeout",  "tcp_user_timeout",
                              "options", "application_name", nullptr};
        // The final argument 1 lets libpq expand the URL given as dbname. Later keys override what
        // the URL says, so these limits hold whatever it contains: 3 seconds to connect, 5000 ms
        // for unacknowledged data and 5000 ms per statement. An `options` setting in the URL is
        // replaced as well, not merged.
        const char* values[] = {url_.c_str(),     "3",    "5000", "-c statement_timeout=5000",
                                "velmora-server", nullptr};
        Connection connection(PQconnectdbParams(keys, values, 1));
        // libpq returns a connection object even when connecting fails, and the reason is read
        // from it; null means that it could not be allocated.
        if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
            error = connection ? PQerrorMessage(connection.get()) : "out of memory";
            while (!error.empty() && error.back() == '\n') error.pop_back();
            return nullptr;
        }
        // The server's notices ("already exists, skipping") are no news for the operator's log.
        PQsetNoticeProcessor(
            connection.get(), [](void*, const char*) {}, nullptr);
        return connection;
    }

    // Runs all outstanding steps in one transaction, so a failure at any of them leaves the schema
    // at the version it had before.
    bool Migrate(PGconn* connection, std::string& error) {
        // Both statuses count as success because the lock is a SELECT and returns a row, while the
        // other statements return none. PQexec is needed here since a migration holds several
        // statements in one string, which PQexecParams refuses.
        auto run = [&](const char* sql) {
            Result result(PQexec(connection, sql));
            auto status = PQresultStatus(result.get());
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
            error = PQerrorMessage(connection);
            return false;
        };
        // The lock comes before the first look at velmora_schema, so a second node starting at the
        // same time waits and then reads the version the first one committed. It is released when
        // the transaction ends either way. The wait counts towards the statement timeout, so a
        // long migration elsewhere can make this call fail.
        if (!run("BEGIN") || !run(kMigrationLock) ||
            !run("CREATE TABLE IF NOT EXISTS velmora_schema (version INTEGER PRIMARY KEY, "
                 "applied TIMESTAMPTZ NOT NULL DEFAULT now())")) {
            run("ROLLBACK");
            return false;
        }
        // An empty table gives 0 through coalesce, so there is a row to read even on a new
        // database.
        Result current(PQexec(connection, "SELECT coalesce(max(version), 0) FROM velmora_schema"));
        if (PQresultStatus(current.get()) != PGRES_TUPLES_OK) {
            error = PQerrorMessage(connection);
            run("ROLLBACK");
            return false;
        }
        size_t version = size_t(std::stoul(PQgetvalue(current.get(), 0, 0)));
        // An older server must not work on tables laid out by a newer one, so it refuses to open
        // the store.
        if (version > kMigrations.size()) {
            error = "the database's schema (version " + std::to_string(version) +
                    ") is newer than this server knows";
            run("ROLLBACK");
            return false;
        }
        // The version is the count of steps done, and so also the index of the next one. With one
        // migration, version 0 runs step 0 and records 1; version 1 skips the loop and just
        // commits.
        for (size_t step = version; step < kMigrations.size(); ++step) {
            std::string record =
                "INSERT INTO velmora_schema (version) VALUES (" + std::to_string(step + 1) + ")";
            if (!run(kMigrations[step]) || !run(record.c_str())) {
                run("ROLLBACK");
                return false;
            }
        }
        return run("COMMIT");
    }

    // Takes an idle connection, or makes one while fewer than kPoolSize are open, or blocks until
    // either is possible. The wait for a free place has no time limit of its own; it ends as
    // running calls finish.
    Connection Acquire(std::string& error) {
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !free_.empty() || open_ < kPoolSize; });
            if (!free_.empty()) {
                Connection connection = std::move(free_.back());
                free_.pop_back();
                return connection;
            }
            // The place is reserved before connecting, so the slow connect can run without the
            // lock. With 3 open, one caller takes the count to 4 and a second arriving meanwhile
            // waits rather than opening a fifth.
            ++open_;
        }
        Connection connection = Connect(error);
        if (!connection) {
            // Gives the reserved place back and wakes a waiter, which may now try to connect
            // itself. Without this each failed attempt would shrink the pool for good.
            std::lock_guard lock(mutex_);
            --open_;
            idle_.notify_one();
        }
        return connection;
    }

    // Every connection got from Acquire must come back here. A healthy one becomes idle, while a
    // broken one is closed and its place freed; either way one waiter can go on.
    void Release(Connection connection) {
        std::lock_guard lock(mutex_);
        if (connection && PQstatus(connection.get()) == CONNECTION_OK)
            free_.push_back(std::move(connection));
        else if (connection)
            --open_;
        idle_.notify_one();
    }

    // Runs a statement; null with the error kept, and `unavailable` set when the connection is gone.
    Result Run(const char* sql, const std::vector<std::string>& params, ExecStatusType expected,
               bool& unavailable) {
        // Nothing is retried: a call that meets a dead connection fails, and a later one connects
        // anew.
        std::string error;
        Connection connection = Acquire(error);
        if (!connection) {
            unavailable = true;
            Remember(error);
            return nullptr;
        }
        // The pointers lead into params, which must stay unchanged until PQexecParams returns.
        // Values travel apart from the SQL text, so they need no quoting; the server infers their
        // types and the results come back as text.
        std::vector<const char*> values;
        for (const std::string& param : params) values.push_back(param.c_str());
        Result result(PQexecParams(connection.get(), sql, int(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0));
        bool ok = result && PQresultStatus(result.get()) == expected;
        if (!ok) {
            unavailable = PQstatus(connection.get()) != CONNECTION_OK;
            // The message has to be read before Release, after which another thread may be using
            // the connection.
            std::string message = PQerrorMessage(connection.get());
            while (!message.empty() && message.back() == '\n') message.pop_back();
            Remember(message);
            result.reset();
        }
        // A PGresult doesn't depend on its connection, so the caller can read it after the
        // connection has gone back to the pool.
        Release(std::move(connection));
        return result;
    }

    StoreResult Write(const char* sql, const std::vector<std::string>& params, bool insertOrExists = false) {
        bool unavailable = false;
        Result result = Run(sql, params, PGRES_COMMAND_OK, unavailable);
        if (!result) return unavailable ? StoreResult::Unavailable : StoreResult::Failed;
        // PQcmdTuples gives the affected rows as text. Zero means Exists just for inserts that ask
        // for it; elsewhere, as when deleting a session that is already gone, zero rows still
        // count as Stored.
        if (insertOrExists && std::string(PQcmdTuples(result.get())) == "0") return StoreResult::Exists;
        return StoreResult::Stored;
    }

    // Expects user_id, name, password_hash and created in that order. Finding no row leaves `user`
    // unset without marking a failure, so callers can tell an unknown user from a database that is
    // away.
    UserLookup ReadUser(const char* sql, const std::vector<std::string>& params) {
        UserLookup lookup;
        bool unavailable = false;
        Result result = Run(sql, params, PGRES_TUPLES_OK, unavailable);
        if (!result) {
            lookup.result = unavailable ? StoreResult::Unavailable : StoreResult::Failed;
            return lookup;
        }
        if (PQntuples(result.get()) == 1)
            lookup.user =
                StoredUser{PQgetvalue(result.get(), 0, 0), PQgetvalue(result.get(), 0, 1),
                           PQgetvalue(result.get(), 0, 2), std::stoll(PQgetvalue(result.get(), 0, 3))};
        return lookup;
    }

    void Remember(std::string error) {
        std::lock_guard lock(mutex_);
        lastError_ = std::move(error);
    }

    const std::string url_;
    mutable std::mutex mutex_;  // guards free_, open_ and lastError_
    // Signalled once for each connection returned or place freed, which is as much as one waiter
    // can use.
    std::condition_variable idle_;
    std::vector<Connection> free_;
    size_t open_ = 0;  // connections made and not yet dropped, idle or in use
    std::string lastError_;
};

}  // namespace

// The match is exact and case-sensitive, on the two URL schemes that libpq accepts.
bool IsPostgresUrl(const std::string& text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

// Returns null with the reason in `error` if the one attempt to connect or the migration fails; it
// doesn't wait for a database that is still starting.
std::unique_ptr<AccountStore> OpenPostgresAccountStore(const std::string& url, std::string& error) {
    auto store = std::make_unique<PostgresAccountStore>(url);
    if (!store->Open(error)) return nullptr;
    return store;
}

}  // namespace Morvane::server
