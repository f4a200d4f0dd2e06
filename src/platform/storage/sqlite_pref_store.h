#pragma once
// SqlitePrefStore: the PrefStore kept in a SQLite file; each Save() is one durable transaction.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/storage/pref_store.h"

struct sqlite3;

namespace engine {

class SqlitePrefStore : public PrefStore {
public:
    // The file's name inside the data folder.
    static constexpr std::string_view kFileName = "prefs.sqlite3";

    // Opens or creates the file (and its folder). A file that SQLite finds is not a database or corrupt is
    // renamed to "<path>.damaged-<UTC time>", kept, logged, and a fresh store takes its place. Any other
    // failure (no permission, an I/O error, not a regular file) leaves the file where it is: the store
    // then works in memory and every Save() fails, logged once while it lasts.
    explicit SqlitePrefStore(std::string path);
    ~SqlitePrefStore() override;
    SqlitePrefStore(const SqlitePrefStore&) = delete;
    SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

    // The committed values of the file; nothing is created, moved or changed. An absent file reads as
    // empty; nullopt (and a log line) when the file cannot be read. A store left with a journal (a run
    // killed mid-save) is read through a private copy of the file and its journal, in which SQLite rolls
    // the unfinished save back, so it shows the last committed state.
    static std::optional<std::map<std::string, Value>> ReadAll(const std::string& path);

    // The data folder.
    std::string Where() const override;

protected:
    bool Persist(const Changes& changes) override;

private:
    bool ChangesNothing(const Changes& changes) const;
    // The reason when the transaction could not be committed.
    std::optional<std::string> Write(const Changes& changes);

    std::string path_;
    sqlite3* db_ = nullptr;
    bool troubleLogged_ = false;  // a failure to save was logged and nothing has been saved since
    bool needsTable_ = false;     // a new file: the first save creates the table
};

}  // namespace engine
