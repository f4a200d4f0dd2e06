#pragma once
// PrefStore: integers and texts under keys, with writes buffered until Save() commits them.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace engine {

class PrefStore {
public:
    using Value = std::variant<int, std::string>;

    virtual ~PrefStore() = default;

    // Reads see buffered writes. A key holding the other kind reads as the default.
    int GetInt(const std::string& key, int def = 0) const;
    std::string GetString(const std::string& key, std::string def = "") const;
    bool HasKey(const std::string& key) const;
    // The committed values overlaid with the buffered ones.
    std::map<std::string, Value> All() const;

    // A key holds one kind at a time: setting an int replaces a text and the other way round.
    void SetInt(const std::string& key, int value);
    void SetString(const std::string& key, std::string value);
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Commits the buffer. On failure it stays buffered (reads do not change) so a later Save() can retry.
    bool Save();

protected:
    // The buffer as handed to Persist(): wipe everything first when clearAll, then apply each entry
    // (nullopt deletes the key).
    struct Changes {
        bool clearAll = false;
        std::map<std::string, std::optional<Value>> entries;
    };

    // Writes the changes through to the backing storage, all or none; logs the reason when it cannot.
    virtual bool Persist(const Changes& changes) = 0;

    void SetCommitted(std::map<std::string, Value> values) { committed_ = std::move(values); }
    const std::map<std::string, Value>& Committed() const { return committed_; }

private:
    static void Apply(const Changes& changes, std::map<std::string, Value>& values);
    std::optional<Value> Find(const std::string& key) const;

    std::map<std::string, Value> committed_;
    Changes pending_;
};

}  // namespace engine
