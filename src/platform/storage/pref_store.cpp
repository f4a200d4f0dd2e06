/*
 * Layers a buffer of pending changes over a map of committed values. Setters and deletes touch
 * only the buffer, and reads look there first. Save() hands the buffer to the subclass's Persist()
 * and, once that succeeds, folds it into the committed map with the same Apply() that All() uses
 * on a copy.
 */
#include "platform/storage/pref_store.h"

namespace engine {

int PrefStore::GetInt(const std::string& key, int def) const {
    std::optional<Value> value = Find(key);
    if (value && std::holds_alternative<int>(*value)) return std::get<int>(*value);
    return def;
}

std::string PrefStore::GetString(const std::string& key, std::string def) const {
    std::optional<Value> value = Find(key);
    if (value && std::holds_alternative<std::string>(*value)) return std::get<std::string>(std::move(*value));
    return def;
}

bool PrefStore::HasKey(const std::string& key) const {
    return Find(key).has_value();
}

std::map<std::string, PrefStore::Value> PrefStore::All() const {
    std::map<std::string, Value> values = committed_;
    Apply(pending_, values);
    return values;
}

void PrefStore::SetInt(const std::string& key, int value) {
    pending_.entries[key] = Value(value);
}

void PrefStore::SetString(const std::string& key, std::string value) {
    pending_.entries[key] = Value(std::move(value));
}

void PrefStore::DeleteKey(const std::string& key) {
    pending_.entries[key] = std::nullopt;
}

void PrefStore::DeleteAll() {
    // Entries buffered earlier are dropped, since the wipe would cancel them; entries set later
    // are applied after it.
    pending_ = Changes{.clearAll = true, .entries = {}};
}

bool PrefStore::Save() {
    if (!pending_.clearAll && pending_.entries.empty()) return true;
    if (!Persist(pending_)) {
        // Only the step from working to failing is announced: fail, fail, success, fail calls the
        // listeners twice.
        const bool started = !savesFailing_;
        savesFailing_ = true;
        if (started) {
            // A listener may remove itself while it is told.
            auto listeners = troubleListeners_;
            for (auto& [id, listener] : listeners) listener();
        }
        return false;
    }
    savesFailing_ = false;
    Apply(pending_, committed_);
    pending_ = Changes{};
    return true;
}

int PrefStore::AddSaveTroubleListener(std::function<void()> listener) {
    troubleListeners_.emplace(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void PrefStore::Apply(const Changes& changes, std::map<std::string, Value>& values) {
    if (changes.clearAll) values.clear();
    for (const auto& [key, value] : changes.entries) {
        if (value) {
            values.insert_or_assign(key, *value);
        } else {
            values.erase(key);
        }
    }
}

std::optional<PrefStore::Value> PrefStore::Find(const std::string& key) const {
    // A nullopt entry is a buffered deletion; returning it here keeps the old committed value from
    // showing through.
    if (auto it = pending_.entries.find(key); it != pending_.entries.end()) return it->second;
    // After DeleteAll() and SetInt("a", 1), "a" was found above as 1, while a committed "b" ends
    // here as absent.
    if (pending_.clearAll) return std::nullopt;
    if (auto it = committed_.find(key); it != committed_.end()) return it->second;
    return std::nullopt;
}

}  // namespace engine
