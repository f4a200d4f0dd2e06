#pragma once
// WebPrefStore: the SQLite store in the page's data folder, which lives in memory over IndexedDB
// (IDBFS). Nothing reaches IndexedDB until the folder is synced, so each committed save starts a sync:
// what the game was told is saved outlives a closed tab.
#include <string>

#include "platform/storage/sqlite_pref_store.h"

namespace engine {

class WebPrefStore : public SqlitePrefStore {
public:
    using SqlitePrefStore::SqlitePrefStore;

protected:
    bool Persist(const Changes& changes) override;
};

}  // namespace engine
