#pragma once
// Moments stored as date text under a preference key, and the clock readings they are compared with.
// A stored text that can't be read back (a changed culture, a damaged value) is moved aside to
// "<key>.damaged", logged once, and from then on the key is absent.
#include <chrono>
#include <optional>
#include <string>

namespace engine {
class Engine;
class PrefStore;
}  // namespace engine

namespace Morvane {

using WallSeconds = std::chrono::local_seconds;

// The device's clock now as wall readings: local time, and UTC read as a wall clock of offset 0.
std::chrono::local_time<std::chrono::system_clock::duration> NowLocalWall(const engine::Engine& engine);
std::chrono::local_time<std::chrono::system_clock::duration> NowUtcWall(const engine::Engine& engine);
// Date text of the UTC time now (the device's local time has NowDateText).
std::string NowUtcDateText(const engine::Engine& engine);

// The moment stored under `key`; nullopt when the key is absent or could not be read.
std::optional<WallSeconds> ReadStoredDate(engine::PrefStore& store, const std::string& key);

// Whole 24-hour periods from `from` to `now`, the fraction dropped toward zero (-30 h gives -1).
int WholeDays(WallSeconds from, std::chrono::local_time<std::chrono::system_clock::duration> now);

}  // namespace Morvane
