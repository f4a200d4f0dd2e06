/*
 * Reads the clock as local or UTC wall time, loads stored date texts and counts the days between
 * two moments. All clock readings go through Now, which prefers the engine's device service and
 * falls back to the device clock when there is none.
 */
#include "profile/stored_date.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/device.h"
#include "platform/storage/pref_store.h"
#include "profile/date_text.h"

namespace Morvane {

namespace {
engine::LocalTime Now(const engine::Engine& engine) {
    if (auto* device = engine.GetService<engine::Device>()) return device->NowLocal();
    return engine::DeviceClock{}.NowLocal();
}
}  // namespace

std::chrono::local_time<std::chrono::system_clock::duration> NowLocalWall(const engine::Engine& engine) {
    return Now(engine).Wall();
}

std::chrono::local_time<std::chrono::system_clock::duration> NowUtcWall(const engine::Engine& engine) {
    return engine::LocalTime{Now(engine).utc, 0}.Wall();
}

std::string NowUtcDateText(const engine::Engine& engine) {
    return DateText(engine::LocalTime{Now(engine).utc, 0}.Fields());
}

std::optional<WallSeconds> ReadStoredDate(engine::PrefStore& store, const std::string& key) {
    if (!store.HasKey(key)) return std::nullopt;
    const std::string text = store.GetString(key);
    if (auto parsed = ParseDateText(text))
        if (auto wall = parsed->ToWall()) return *wall;
    // Kept aside rather than dropped, and moved off the key so it is reported once, not at every look.
    store.SetString(key + ".damaged", text);
    // The copy is written before the key goes, and the single Save below commits both changes.
    store.DeleteKey(key);
    store.Save();
    engine::Log::Error("Stored \"" + key + "\" is not a date (\"" + text + "\"); kept as \"" + key +
                       ".damaged\", treated as absent");
    return std::nullopt;
}

// Both moments must be of the same kind, local or UTC, since the type does not tell them apart. A
// gap of 47 h 59 min is 172740 s and gives 1.
int WholeDays(WallSeconds from, std::chrono::local_time<std::chrono::system_clock::duration> now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - from).count();
    return int(seconds / 86400);
}

}  // namespace Morvane
