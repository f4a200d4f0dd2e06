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

    // Opens or creates the file (and its folder). A file that cannot be opened or is damaged is renamed to
    // "<path>.damaged-<UTC time>", kept, logged, and a fresh store takes its place. If no file can be had
    // at all, the store still works in memory but every Save() fails.
    explicit SqlitePrefStore(std::string path);
    ~SqlitePrefStore() override;
    SqlitePrefStore(const SqlitePrefStore&) = delete;
    SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

    // The committed values of the file, opened read-only: nothing is created, moved or changed. An absent
    // file reads as empty; nullopt (and a log line) when the file cannot be read.
    static std::optional<std::map<std::string, Value>> ReadAll(const std::string& path);

protected:
    bool Persist(const Changes& changes) override;

private:
    // The reason when the transaction could not be committed.
    std::optional<std::string> Write(const Changes& changes);

    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace engine
