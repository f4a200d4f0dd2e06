#include "platform/web/web_pref_store.h"

#include <emscripten.h>

namespace engine {
namespace {

// One sync at a time: a save during a sync asks for one more after it, which carries every later save.
// (Plain functions: an EM_JS body passes through the C preprocessor, which breaks arrow functions.)
// clang-format off
EM_JS(void, SyncDataFolder, (), {
    if (Module.velmoraSyncing) {
        Module.velmoraSyncAgain = true;
        return;
    }
    Module.velmoraSyncing = true;
    var run = function() {
        FS.syncfs(false, function(err) {
            if (err) console.error('The profile could not be written to IndexedDB: ' + err);
            if (Module.velmoraSyncAgain) {
                Module.velmoraSyncAgain = false;
                run();
            } else {
                Module.velmoraSyncing = false;
            }
        });
    };
    run();
});
// clang-format on

}  // namespace

bool WebPrefStore::Persist(const Changes& changes) {
    if (!SqlitePrefStore::Persist(changes)) return false;
    SyncDataFolder();
    return true;
}

}  // namespace engine
