#pragma once
// RecordingPrefStore: the in-memory store that also keeps the keys of every commit, so a test can
// count the transactions one step makes and see what went into each.
#include <set>
#include <string>
#include <vector>

#include "platform/storage/memory_pref_store.h"

namespace Morvane::testing {

class RecordingPrefStore : public engine::MemoryPrefStore {
public:
    using MemoryPrefStore::MemoryPrefStore;

    // The keys written or deleted by each successful commit, oldest first.
    std::vector<std::set<std::string>> commits;

protected:
    bool Persist(const Changes& changes) override {
        if (!MemoryPrefStore::Persist(changes)) return false;
        std::set<std::string> keys;
        for (const auto& [key, value] : changes.entries) keys.insert(key);
        commits.push_back(std::move(keys));
        return true;
    }
};

}  // namespace Morvane::testing
