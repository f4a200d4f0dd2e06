#include "platform/storage/sqlite_pref_store.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/log.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// STRICT and the checks let SQLite's integrity check vouch for every row: one kind per key, ints in range.
constexpr std::string_view kSchema =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, int_value INTEGER, text_value TEXT, "
    "CHECK ((int_value IS NULL) <> (text_value IS NULL)), "
    "CHECK (int_value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT ROWID";

// Long enough to ride out a --dump-prefs reader holding the file for a moment.
constexpr int kBusyTimeoutMs = 2000;

struct Failure {
    int code;  // SQLite's primary result code
    std::string what;
};

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Failure SqliteFailure(sqlite3* db, int rc, std::string_view doing) {
    return {rc & 0xff, std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
}

// Only the fixed statements of this file are ever prepared; values always go in as bound parameters.
std::optional<Failure> Prepare(sqlite3* db, std::string_view sql, Statement& statement) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    statement.reset(raw);
    if (rc != SQLITE_OK) return SqliteFailure(db, rc, sql);
    return std::nullopt;
}

template <typename OnRow>
std::optional<Failure> Run(sqlite3* db, sqlite3_stmt* statement, OnRow&& onRow) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) onRow(statement);
    if (rc != SQLITE_DONE) return SqliteFailure(db, rc, sqlite3_sql(statement));
    return std::nullopt;
}

std::optional<Failure> Exec(sqlite3* db, std::string_view sql) {
    Statement statement;
    if (auto failure = Prepare(db, sql, statement)) return failure;
    return Run(db, statement.get(), [](sqlite3_stmt*) {});
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// Passes SQLite's own integrity check and holds nothing but our table. isEmpty: a new file, no table yet.
std::optional<Failure> CheckFile(sqlite3* db, bool& isEmpty) {
    Statement statement;
    std::vector<std::string> problems;
    if (auto failure = Prepare(db, "PRAGMA integrity_check", statement)) return failure;
    if (auto failure =
            Run(db, statement.get(), [&](sqlite3_stmt* row) { problems.push_back(ColumnText(row, 0)); }))
        return failure;
    if (problems != std::vector<std::string>{"ok"}) {
        return Failure{SQLITE_CORRUPT,
                       "integrity check: " + (problems.empty() ? "no answer" : problems.front())};
    }

    int objects = 0;
    bool ours = false;
    if (auto failure = Prepare(db, "SELECT type, name, sql FROM sqlite_schema", statement)) return failure;
    if (auto failure = Run(db, statement.get(), [&](sqlite3_stmt* row) {
            ++objects;
            ours = ColumnText(row, 0) == "table" && ColumnText(row, 1) == "prefs" &&
                   ColumnText(row, 2) == kSchema;
        }))
        return failure;
    if (objects > 1 || (objects == 1 && !ours)) return Failure{SQLITE_CORRUPT, "not a preferences file"};
    isEmpty = objects == 0;
    return std::nullopt;
}

// Each row is checked again here: a read-only connection's integrity check skips the CHECK constraints.
std::optional<Failure> LoadValues(sqlite3* db, std::map<std::string, PrefStore::Value>& values) {
    Statement statement;
    std::optional<std::string> badKey;
    if (auto failure = Prepare(db, "SELECT key, int_value, text_value FROM prefs", statement)) return failure;
    auto failure = Run(db, statement.get(), [&](sqlite3_stmt* row) {
        const int intType = sqlite3_column_type(row, 1);
        const int textType = sqlite3_column_type(row, 2);
        const sqlite3_int64 number = sqlite3_column_int64(row, 1);
        if (intType == SQLITE_INTEGER && textType == SQLITE_NULL && number >= INT_MIN && number <= INT_MAX) {
            values.emplace(ColumnText(row, 0), static_cast<int>(number));
        } else if (intType == SQLITE_NULL && textType == SQLITE_TEXT) {
            values.emplace(ColumnText(row, 0), ColumnText(row, 2));
        } else if (!badKey) {
            badKey = ColumnText(row, 0);
        }
    });
    if (!failure && badKey) failure = Failure{SQLITE_CORRUPT, "bad value under \"" + *badKey + "\""};
    return failure;
}

std::optional<Failure> Configure(sqlite3* db, bool readOnly,
                                 std::map<std::string, PrefStore::Value>& values) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The file comes from disk: its schema gets no say over which functions run.
    if (auto failure = Exec(db, "PRAGMA trusted_schema = OFF")) return failure;
    if (!readOnly) {
        // A rollback journal rather than WAL, so a read-only reader never has to create side files. EXTRA
        // syncs the journal, the file and then the folder, so a Save() that returned survives a kill or a
        // power cut at any moment.
        if (auto failure = Exec(db, "PRAGMA journal_mode = DELETE")) return failure;
        if (auto failure = Exec(db, "PRAGMA synchronous = EXTRA")) return failure;
    }
    bool isEmpty = false;
    if (auto failure = CheckFile(db, isEmpty)) return failure;
    if (isEmpty) return readOnly ? std::nullopt : Exec(db, kSchema);
    return LoadValues(db, values);
}

// Garbage is caught before SQLite opens it: SQLite would discard side files it cannot make sense of, and
// those belong with the copy kept aside. An empty file is a new store.
std::optional<Failure> CheckHeader(const std::string& path) {
    static constexpr char kMagic[] =
        "SQLite format 3";  // with its NUL, the 16 bytes every database starts with
    char header[sizeof kMagic] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(header, sizeof header);
    if (in.gcount() == 0 || std::memcmp(header, kMagic, sizeof kMagic) == 0) return std::nullopt;
    return Failure{SQLITE_NOTADB, "not a database"};
}

// Opens the file and reads every value; on failure nothing stays open.
std::optional<Failure> OpenFile(const std::string& path, bool readOnly, sqlite3*& db,
                                std::map<std::string, PrefStore::Value>& values) {
    if (auto failure = CheckHeader(path)) return failure;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    std::optional<Failure> failure =
        rc == SQLITE_OK ? Configure(db, readOnly, values) : SqliteFailure(db, rc, "open");
    if (failure) {
        sqlite3_close_v2(db);
        db = nullptr;
        values.clear();
    }
    return failure;
}

// Failures that say nothing about the file itself: moving it aside would lose a healthy store.
bool IsDamage(const Failure& failure) {
    switch (failure.code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_FULL:
            return false;
        default:
            return true;
    }
}

std::string UtcStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// The journal side files move with the file: left behind, SQLite would play their pages into the fresh one.
std::optional<std::string> MoveAside(const std::string& path, std::error_code& error) {
    const std::string stamped = path + ".damaged-" + UtcStamp();
    std::string aside = stamped;
    for (int n = 2; fs::exists(aside, error) || fs::exists(aside + "-journal", error); ++n) {
        aside = stamped + "-" + std::to_string(n);
    }
    fs::rename(path, aside, error);
    if (error) return std::nullopt;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (!fs::exists(path + suffix, error)) continue;
        fs::rename(path + suffix, aside + suffix, error);
        if (error) return std::nullopt;
    }
    return aside;
}

}  // namespace

SqlitePrefStore::SqlitePrefStore(std::string path) : path_(std::move(path)) {
    std::error_code error;
    const fs::path folder = fs::path(path_).parent_path();
    if (!folder.empty()) fs::create_directories(folder, error);  // a failure shows when opening

    std::map<std::string, Value> values;
    std::optional<Failure> failure = OpenFile(path_, false, db_, values);
    if (failure && IsDamage(*failure) && fs::exists(path_, error)) {
        std::optional<std::string> aside = MoveAside(path_, error);
        if (!aside) {
            Log::Error("Preferences file " + path_ + " is damaged (" + failure->what +
                       ") and could not be moved aside (" + error.message() +
                       "); preferences will not be saved");
            return;
        }
        Log::Error("Preferences file " + path_ + " is damaged (" + failure->what + "); kept it as " + *aside +
                   " and started a fresh one");
        failure = OpenFile(path_, false, db_, values);
    }
    if (failure) {
        Log::Error("Preferences file " + path_ + " could not be opened (" + failure->what +
                   "); preferences will not be saved");
        return;
    }
    SetCommitted(std::move(values));
}

SqlitePrefStore::~SqlitePrefStore() {
    sqlite3_close_v2(db_);
}

std::optional<std::map<std::string, PrefStore::Value>> SqlitePrefStore::ReadAll(const std::string& path) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        if (!error) return std::map<std::string, Value>{};
        Log::Error("Preferences file " + path + " could not be read (" + error.message() + ")");
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    std::map<std::string, Value> values;
    if (auto failure = OpenFile(path, true, db, values)) {
        Log::Error("Preferences file " + path + " could not be read (" + failure->what + ")");
        return std::nullopt;
    }
    sqlite3_close_v2(db);
    return values;
}

bool SqlitePrefStore::Persist(const Changes& changes) {
    if (!db_) {
        Log::Error("Preferences could not be saved: " + path_ + " is not open");
        return false;
    }
    std::optional<std::string> failure = Write(changes);
    if (!failure) return true;
    if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
    Log::Error("Preferences could not be saved to " + path_ + " (" + *failure + ")");
    return false;
}

std::optional<std::string> SqlitePrefStore::Write(const Changes& changes) {
    Statement put;
    Statement remove;
    std::optional<Failure> failure = Exec(db_, "BEGIN IMMEDIATE");
    if (!failure && changes.clearAll) failure = Exec(db_, "DELETE FROM prefs");
    if (!failure)
        failure = Prepare(db_, "REPLACE INTO prefs(key, int_value, text_value) VALUES (?1, ?2, ?3)", put);
    if (!failure) failure = Prepare(db_, "DELETE FROM prefs WHERE key = ?1", remove);
    for (auto it = changes.entries.begin(); !failure && it != changes.entries.end(); ++it) {
        const auto& [key, value] = *it;
        sqlite3_stmt* statement = value ? put.get() : remove.get();
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        int rc = sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (rc == SQLITE_OK && value && std::holds_alternative<int>(*value)) {
            rc = sqlite3_bind_int(statement, 2, std::get<int>(*value));
        } else if (rc == SQLITE_OK && value) {
            const std::string& text = std::get<std::string>(*value);
            rc = sqlite3_bind_text64(statement, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
        failure =
            rc == SQLITE_OK ? Run(db_, statement, [](sqlite3_stmt*) {}) : SqliteFailure(db_, rc, "bind");
    }
    if (!failure) failure = Exec(db_, "COMMIT");
    if (failure) return failure->what;
    return std::nullopt;
}

}  // namespace engine
