#pragma once
// Date text: a local date and time as the device culture writes it by default, short date then long
// time ("1/15/2026 3:04:05 PM"), and read back the same way. The game runs in the en-US culture.
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/device_clock.h"

namespace engine {
class Engine;
}

namespace Morvane {

// "M/d/yyyy h:mm:ss tt": no leading zeros on month, day and hour; 12-hour clock with AM or PM.
std::string DateText(const engine::CivilTime& time);
// The inverse of DateText; nullopt for any other layout or an impossible date.
std::optional<engine::CivilTime> ParseDateText(std::string_view text);
// The device's local time now as date text (the system clock when no device is installed).
std::string NowDateText(const engine::Engine& engine);

}  // namespace Morvane
