#pragma once
// MemoryPrefStore: the in-memory PrefStore for tests; what Save() committed can be looked at.
#include <map>
#include <string>

#include "platform/storage/pref_store.h"

namespace engine {

class MemoryPrefStore : public PrefStore {
public:
    // Starts with these values committed, as a store reopened on a device that kept them.
    explicit MemoryPrefStore(std::map<std::string, Value> committed = {});

    // What the last successful Save() left committed; buffered writes are not in it.
    using PrefStore::Committed;

    // While set, Save() fails as a full disk would: it returns false, logs and keeps its buffer.
    void SetSavesFail(bool fail) { savesFail_ = fail; }

protected:
    bool Persist(const Changes& changes) override;

private:
    bool savesFail_ = false;
};

}  // namespace engine
