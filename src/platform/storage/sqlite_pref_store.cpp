#include "platform/storage/sqlite_pref_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/bounded_file.h"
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

// A new file gets its table with the first save, in the same transaction: one durable commit, not two.
std::optional<Failure> Configure(sqlite3* db, bool readOnly, std::map<std::string, PrefStore::Value>& values,
                                 bool& isNew) {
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
    if (auto failure = CheckFile(db, isNew)) return failure;
    if (isNew) return std::nullopt;
    return LoadValues(db, values);
}

// Garbage is caught before SQLite opens it: SQLite would discard side files it cannot make sense of, and
// those belong with the copy kept aside. An empty file is a new store.
// Something that isn't a regular file (a FIFO, a device, a folder) is not opened at all: SQLite would block
// on it or read it without end. It is no damage either: it stays where it is.
std::optional<Failure> CheckHeader(const std::string& path) {
    static constexpr char kMagic[] =
        "SQLite format 3";  // with its NUL, the 16 bytes every database starts with
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;  // a new store
        return Failure{SQLITE_CANTOPEN, std::string("open: ") + std::strerror(errno)};
    }
    struct stat info {};
    char header[sizeof kMagic] = {};
    ssize_t got = -1;
    std::optional<Failure> failure;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure = Failure{SQLITE_CANTOPEN, "not a regular file"};
    } else if ((got = ::pread(fd, header, sizeof header, 0)) < 0) {
        failure = Failure{SQLITE_IOERR, std::string("read: ") + std::strerror(errno)};
    } else if (got > 0 && (size_t(got) < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0)) {
        failure = Failure{SQLITE_NOTADB, "not a database"};
    }
    ::close(fd);
    return failure;
}

// Opens the file and reads every value; on failure nothing stays open. isNew: the file has no table yet.
std::optional<Failure> OpenFile(const std::string& path, bool readOnly, sqlite3*& db,
                                std::map<std::string, PrefStore::Value>& values, bool& isNew) {
    isNew = false;
    if (auto failure = CheckHeader(path)) return failure;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    std::optional<Failure> failure =
        rc == SQLITE_OK ? Configure(db, readOnly, values, isNew) : SqliteFailure(db, rc, "open");
    if (failure) {
        sqlite3_close_v2(db);
        db = nullptr;
        values.clear();
    }
    return failure;
}

// Only what SQLite itself calls not a database or corrupt is damage. Every other failure (no permission,
// an I/O error, a busy or full disk) says nothing against the file, and moving it aside would lose a
// healthy store.
bool IsDamage(const Failure& failure) {
    return failure.code == SQLITE_NOTADB || failure.code == SQLITE_CORRUPT;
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

// A store file and its journal are a few kilobytes; a copy of more than this is refused.
constexpr size_t kMaxCopyBytes = size_t(64) << 20;

// The file's size and change time, to notice a writer that changed it while it was being copied.
std::optional<std::pair<off_t, struct timespec>> Stamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::make_pair(info.st_size, info.st_mtim);
}

bool SameStamp(const std::optional<std::pair<off_t, struct timespec>>& a,
               const std::optional<std::pair<off_t, struct timespec>>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->first == b->first && a->second.tv_sec == b->second.tv_sec &&
           a->second.tv_nsec == b->second.tv_nsec;
}

// Copies `from` into the private folder as a new file (never through a symlink); a missing file is no
// failure when `optional`.
std::optional<Failure> CopyInto(const std::string& from, const std::string& to, bool optional) {
    FileReadError readError;
    std::optional<std::string> bytes = ReadRegularFile(from, kMaxCopyBytes, &readError);
    if (!bytes) {
        if (optional && readError.missing) return std::nullopt;
        return Failure{SQLITE_CANTOPEN, "copy " + from + ": " + readError.why};
    }
    int fd = CreateNewFile(to);
    if (fd < 0) return Failure{SQLITE_CANTOPEN, "copy to " + to + ": " + std::strerror(errno)};
    const bool written = WriteAll(fd, *bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) return Failure{SQLITE_IOERR, "copy to " + to + ": " + std::strerror(errno)};
    return std::nullopt;
}

// A journal left beside the file means a save that never finished. A read-only connection can't roll it
// back, so the file and its journal are copied into a private temporary folder and opened there, where
// SQLite rolls the copy back to the last committed state. The original is never touched. A copy taken
// while another run changed the files is taken again.
std::optional<Failure> ReadThroughCopy(const std::string& path,
                                       std::map<std::string, PrefStore::Value>& values) {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "velmora-prefs-XXXXXX").string();
    if (error) pattern = "/tmp/velmora-prefs-XXXXXX";
    std::optional<Failure> failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!::mkdtemp(pattern.data()))
            return Failure{SQLITE_CANTOPEN, std::string("mkdtemp: ") + std::strerror(errno)};
        const std::string folder = pattern;
        const std::string copy = (fs::path(folder) / fs::path(path).filename()).string();
        const auto fileBefore = Stamp(path), journalBefore = Stamp(path + "-journal");
        failure = CopyInto(path + "-journal", copy + "-journal", true);
        if (!failure) failure = CopyInto(path, copy, false);
        const bool steady =
            SameStamp(fileBefore, Stamp(path)) && SameStamp(journalBefore, Stamp(path + "-journal"));
        if (!failure) {
            sqlite3* db = nullptr;
            bool isNew = false;
            values.clear();
            failure = OpenFile(copy, false, db, values, isNew);
            sqlite3_close_v2(db);
        }
        fs::remove_all(folder, error);
        pattern.replace(pattern.size() - 6, 6, "XXXXXX");
        if (steady) break;
    }
    return failure;
}

}  // namespace

SqlitePrefStore::SqlitePrefStore(std::string path) : path_(std::move(path)) {
    std::error_code error;
    const fs::path folder = fs::path(path_).parent_path();
    if (!folder.empty()) fs::create_directories(folder, error);  // a failure shows when opening

    std::map<std::string, Value> values;
    std::optional<Failure> failure = OpenFile(path_, false, db_, values, needsTable_);
    if (failure && IsDamage(*failure) && fs::exists(path_, error)) {
        std::optional<std::string> aside = MoveAside(path_, error);
        if (!aside) {
            Log::Error("Preferences file " + path_ + " is damaged (" + failure->what +
                       ") and could not be moved aside (" + error.message() +
                       "); progress will not be saved");
            troubleLogged_ = true;
            return;
        }
        Log::Error("Preferences file " + path_ + " is damaged (" + failure->what + "); kept it as " + *aside +
                   " and started a fresh one");
        failure = OpenFile(path_, false, db_, values, needsTable_);
    }
    if (failure) {
        Log::Error("Preferences file " + path_ + " could not be opened (" + failure->what +
                   "); it is left as it is and progress will not be saved");
        troubleLogged_ = true;
        return;
    }
    SetCommitted(std::move(values));
}

std::string SqlitePrefStore::Where() const {
    const fs::path folder = fs::path(path_).parent_path();
    return folder.empty() ? path_ : folder.string();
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
    std::map<std::string, Value> values;
    std::optional<Failure> failure;
    if (fs::exists(path + "-journal", error)) {
        failure = ReadThroughCopy(path, values);
    } else {
        sqlite3* db = nullptr;
        bool isNew = false;
        failure = OpenFile(path, true, db, values, isNew);
        sqlite3_close_v2(db);
    }
    if (failure) {
        Log::Error("Preferences file " + path + " could not be read (" + failure->what + ")");
        return std::nullopt;
    }
    return values;
}

// Writing back what is stored needs no transaction: a start writes every profile value back, and a durable
// commit costs several disk syncs.
bool SqlitePrefStore::ChangesNothing(const Changes& changes) const {
    if (changes.clearAll) return false;
    return std::all_of(changes.entries.begin(), changes.entries.end(), [this](const auto& entry) {
        auto stored = Committed().find(entry.first);
        return entry.second ? stored != Committed().end() && stored->second == *entry.second
                            : stored == Committed().end();
    });
}

bool SqlitePrefStore::Persist(const Changes& changes) {
    std::optional<std::string> failure = !db_                      ? std::string("the file is not open")
                                         : ChangesNothing(changes) ? std::nullopt
                                                                   : Write(changes);
    if (!failure) {
        needsTable_ = false;
        if (troubleLogged_) Log::Info("Preferences are saved to " + path_ + " again");
        troubleLogged_ = false;
        return true;
    }
    if (db_ && !sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
    // Said once while it lasts: every write of a run that can't save would say it again.
    if (!troubleLogged_)
        Log::Error("Preferences could not be saved to " + path_ + " (" + *failure +
                   "); progress is not being saved");
    troubleLogged_ = true;
    return false;
}

std::optional<std::string> SqlitePrefStore::Write(const Changes& changes) {
    Statement put;
    Statement remove;
    std::optional<Failure> failure = Exec(db_, "BEGIN IMMEDIATE");
    if (!failure && needsTable_) failure = Exec(db_, kSchema);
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
