/*
 * Keeps no storage of its own: when Persist() returns true, the base class's Save() merges the
 * buffer into its committed map.
 */
#include "platform/storage/memory_pref_store.h"

#include <utility>

#include "platform/core/log.h"

namespace engine {

MemoryPrefStore::MemoryPrefStore(std::map<std::string, Value> committed) {
    SetCommitted(std::move(committed));
}

bool MemoryPrefStore::Persist(const Changes&) {
    if (savesFail_) {
        Log::Error("Preferences could not be saved: the in-memory store is set to fail");
        return false;
    }
    return true;
}

}  // namespace engine
