#pragma once
// The device's local and UTC clock, settable for tests and scripted runs, and the ISO-8601 reader the
// scripts set it with.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Calendar fields of a wall-clock reading; month and day count from 1, hour is 0-23.
struct CivilTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // The reading as a local time point; nullopt when a field is out of range (Feb 30, 24:00, ...).
    std::optional<std::chrono::local_seconds> ToWall() const;
};

// A moment as the device shows it: the instant and the UTC offset in force there. Date texts are written
// from Fields() (e.g. "12/22/2026 10:00:00 AM" as M/d/yyyy h:mm:ss tt) and read back into a CivilTime;
// local elapsed time is the difference of two Wall() readings.
struct LocalTime {
    std::chrono::system_clock::time_point utc;
    int utcOffsetMinutes = 0;

    std::chrono::local_time<std::chrono::system_clock::duration> Wall() const;
    CivilTime Fields() const;  // whole seconds, the fraction dropped
};

// The clock behind a Device. It follows the system clock (and the system's time zone) until Set; from then
// on it stands still at the set moment and moves only when shifted, so tests and scripts see exact times.
// Shifting an unset clock keeps it running, that far ahead of (or behind) the system clock. Main thread only.
class DeviceClock {
public:
    // The moments the clock can hold: a time point counts nanoseconds in 64 bits, about 292 years either
    // side of 1970, and readings in any zone must fit as well. Whole years: 1678-01-01T00:00:00Z to
    // 2261-12-31T23:59:59Z.
    static std::chrono::sys_seconds Earliest();
    static std::chrono::sys_seconds Latest();
    static bool Holds(std::chrono::sys_seconds utc) { return utc >= Earliest() && utc <= Latest(); }

    std::chrono::system_clock::time_point NowUtc() const;
    LocalTime NowLocal() const;

    void Set(std::chrono::system_clock::time_point utc, int utcOffsetMinutes);
    // False, and the clock unchanged, when the shift is not finite or would leave the range it holds.
    bool Shift(double seconds);
    bool IsSet() const { return fixedUtc_.has_value(); }

private:
    std::optional<std::chrono::system_clock::time_point> fixedUtc_;
    int fixedOffsetMinutes_ = 0;
    std::chrono::system_clock::duration shift_{};
};

// A parsed "YYYY-MM-DDThh:mm:ss" with an optional zone, "Z" or "+hh:mm"/"-hh:mm".
struct IsoTime {
    std::chrono::local_seconds wall;
    std::optional<int> utcOffsetMinutes;  // present when the text names a zone

    // The instant: the wall reading less its own offset, or less `fallbackOffsetMinutes` when it has none;
    // nullopt when the device clock can't hold it (see DeviceClock::Holds).
    std::optional<std::chrono::system_clock::time_point> ToUtc(int fallbackOffsetMinutes) const;
};

// Reads an IsoTime; anything else (other layouts, impossible dates, offsets beyond ±14:00, trailing text)
// gives nullopt and, when asked, the reason.
std::optional<IsoTime> ParseIsoTime(std::string_view text, std::string* error = nullptr);

}  // namespace engine
