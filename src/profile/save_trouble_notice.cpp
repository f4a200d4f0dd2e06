/*
 * Waits for the preference store to report failing saves, then shows the player one message box.
 * Awake hooks into the store and also checks its present state; both ways lead to Tell, which
 * reschedules itself until the persistent holder has a message box that no loading panel covers.
 */
#include "profile/save_trouble_notice.h"

#include "platform/core/engine.h"
#include "platform/storage/pref_store.h"
#include "profile/do_not_destroy.h"

namespace Morvane {

namespace {

// Until a scene registers its message box (or while its loading panel covers it), look again this often.
constexpr double kRetrySeconds = 0.5;

}  // namespace

std::string SaveTroubleNotice::Text(const std::string& where) {
    return "Your progress is not being saved: " + (where.empty() ? std::string("the data folder") : where) +
           " can't be written.";
}

void SaveTroubleNotice::Awake() {
    auto* store = gameObject()->engine().GetService<engine::PrefStore>();
    if (!store) return;
    listenerId_ = store->AddSaveTroubleListener([this] {
        if (!told_)
            Invoke(
                "tell", [this] { Tell(); }, 0);
    });
    if (store->SavesFailing())
        Invoke(
            "tell", [this] { Tell(); }, 0);
}

// The listener captures this object, so it has to leave the store before the object goes.
void SaveTroubleNotice::OnDestroy() {
    if (auto* store = gameObject()->engine().GetService<engine::PrefStore>())
        store->RemoveSaveTroubleListener(listenerId_);
}

void SaveTroubleNotice::Tell() {
    auto* store = gameObject()->engine().GetService<engine::PrefStore>();
    DoNotDestroy* holder = DoNotDestroy::Instance;
    if (told_ || !store) return;
    const bool loading = holder && holder->loadingPanel && holder->loadingPanel->activeInHierarchy();
    if (!holder || !holder->messageBox || loading) {
        Invoke(
            "tell", [this] { Tell(); }, kRetrySeconds);
        return;
    }
    // Set only once the box can be shown: while Tell is still waiting for one, a new report may
    // schedule it again.
    told_ = true;
    ShowMessageBox(Text(store->Where()));
}

}  // namespace Morvane
