#pragma once
// PrefStore: integers and texts under keys, with writes buffered until Save() commits them.
#include <functional>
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

    // The value under a key as stored, of whichever kind; nullopt when absent.
    std::optional<Value> Get(const std::string& key) const { return Find(key); }

    // Saving trouble, so the player can be told once: true from a failed Save() until one succeeds again.
    // Listeners are called (on the saving thread, the main thread) each time saving starts failing;
    // adding one returns the id that removes it.
    bool SavesFailing() const { return savesFailing_; }
    int AddSaveTroubleListener(std::function<void()> listener);
    void RemoveSaveTroubleListener(int id) { troubleListeners_.erase(id); }
    // Where the values are kept, for telling the player (a folder); empty for a store in memory.
    virtual std::string Where() const { return {}; }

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
    bool savesFailing_ = false;
    std::map<int, std::function<void()>> troubleListeners_;
    int nextListenerId_ = 1;
};

}  // namespace engine
