/*
 * Converts between local calendar fields and a fixed 12-hour date text. Reading works by consuming
 * the text from the front, piece by piece, and each step runs only if the one before it succeeded.
 * The current time comes from the installed device, or from the system clock without one.
 */
#include "profile/date_text.h"

#include <cstdio>

#include "platform/core/engine.h"
#include "platform/services/device.h"

namespace Morvane {

std::string DateText(const engine::CivilTime& t) {
    // Midnight and noon both show as 12: hour 0 gives "12 AM", 12 gives "12 PM" and 13 gives "1
    // PM".
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d/%d/%04d %d:%02d:%02d %s", t.month, t.day, t.year, hour12, t.minute,
                  t.second, t.hour < 12 ? "AM" : "PM");
    return buf;
}

namespace {
// Reads 1 to `maxDigits` digits (exactly `maxDigits` when `exact`).
bool Number(std::string_view& in, int maxDigits, bool exact, int& out) {
    int n = 0, digits = 0;
    // Digits beyond `maxDigits` stay in the text, so a three-digit month fails at the "/" that
    // must follow.
    while (digits < maxDigits && !in.empty() && in.front() >= '0' && in.front() <= '9') {
        n = n * 10 + (in.front() - '0');
        in.remove_prefix(1);
        ++digits;
    }
    out = n;
    return exact ? digits == maxDigits : digits > 0;
}

bool Take(std::string_view& in, std::string_view what) {
    if (!in.starts_with(what)) return false;
    in.remove_prefix(what.size());
    return true;
}
}  // namespace

std::optional<engine::CivilTime> ParseDateText(std::string_view in) {
    engine::CivilTime t;
    int hour12 = 0;
    if (!(Number(in, 2, false, t.month) && Take(in, "/") && Number(in, 2, false, t.day) && Take(in, "/") &&
          Number(in, 4, true, t.year) && Take(in, " ") && Number(in, 2, false, hour12) && Take(in, ":") &&
          Number(in, 2, true, t.minute) && Take(in, ":") && Number(in, 2, true, t.second) && Take(in, " "))) {
        return std::nullopt;
    }
    bool pm = Take(in, "PM");
    if (!pm && !Take(in, "AM")) return std::nullopt;
    if (!in.empty() || hour12 < 1 || hour12 > 12) return std::nullopt;
    // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 AM gives 0, 12 PM gives
    // 12, 3 PM gives 15.
    t.hour = hour12 % 12 + (pm ? 12 : 0);
    // The checks so far cover layout and hour only; a date that can't be converted to wall time is
    // refused here.
    if (!t.ToWall()) return std::nullopt;
    return t;
}

std::string NowDateText(const engine::Engine& engine) {
    if (auto* device = engine.GetService<engine::Device>()) return DateText(device->NowLocal().Fields());
    return DateText(engine::DeviceClock{}.NowLocal().Fields());
}

}  // namespace Morvane
