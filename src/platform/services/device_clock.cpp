/*
 * Keeps a clock that either follows the system or stands at a set moment, with one accumulated
 * shift added in both cases. Local readings are the UTC instant plus an offset in minutes, split
 * into calendar fields on demand. The ISO reader goes the other way: text becomes checked fields,
 * then a wall reading with an optional offset, and ToUtc turns that into an instant the clock can
 * hold.
 */
#include "platform/services/device_clock.h"

#include <cmath>
#include <ctime>

namespace engine {

namespace {

using std::chrono::system_clock;

// The system time zone's offset at `utc`, daylight saving included.
int SystemOffsetMinutes(system_clock::time_point utc) {
    std::time_t seconds = system_clock::to_time_t(utc);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return 0;
    // tm_gmtoff counts seconds east of UTC, so 19800 gives 330 minutes. A failed conversion above
    // counts as UTC.
    return static_cast<int>(local.tm_gmtoff / 60);
}

// A cursor over the text being parsed; every read either consumes exactly what it asked for or fails.
struct Cursor {
    std::string_view text;
    size_t pos = 0;

    // On failure pos stays where it was, but value may hold part of the number: "2x" read as two
    // digits leaves 2.
    bool Digits(size_t count, int& value) {
        // pos never passes the end, so this unsigned subtraction can't wrap.
        if (text.size() - pos < count) return false;
        value = 0;
        for (size_t i = 0; i < count; ++i) {
            char c = text[pos + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        pos += count;
        return true;
    }
    bool Take(char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    }
    bool AtEnd() const { return pos == text.size(); }
};

// Lets each failure in ParseIsoTime report and return in one statement; the caller may pass no
// error string.
std::optional<IsoTime> Reject(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return std::nullopt;
}

constexpr int kMaxOffsetMinutes = 14 * 60;  // the widest offset any zone uses

}  // namespace

std::optional<std::chrono::local_seconds> CivilTime::ToWall() const {
    using namespace std::chrono;
    // Ranges come before the chrono types, since a negative month or day would turn into a huge
    // unsigned value in the casts below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;  // Feb 29 of a common year, Apr 31, ...
    return local_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

std::chrono::local_time<system_clock::duration> LocalTime::Wall() const {
    // The offset is added to the instant: 23:30 UTC at +60 reads 00:30 on the next day.
    return std::chrono::local_time<system_clock::duration>{
        (utc + std::chrono::minutes{utcOffsetMinutes}).time_since_epoch()};
}

CivilTime LocalTime::Fields() const {
    using namespace std::chrono;
    // floor rounds towards the past, which matters before 1970: half a second before the epoch
    // becomes 23:59:59 on 1969-12-31, where truncation would give midnight of 1970.
    auto wall = floor<seconds>(Wall());
    auto date = floor<days>(wall);
    year_month_day ymd{date};
    hh_mm_ss<seconds> time{wall - date};
    CivilTime civil;
    civil.year = static_cast<int>(ymd.year());
    civil.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    civil.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    civil.hour = static_cast<int>(time.hours().count());
    civil.minute = static_cast<int>(time.minutes().count());
    civil.second = static_cast<int>(time.seconds().count());
    return civil;
}

std::chrono::sys_seconds DeviceClock::Earliest() {
    using namespace std::chrono;
    return sys_days{year{1678} / January / 1};
}

std::chrono::sys_seconds DeviceClock::Latest() {
    using namespace std::chrono;
    return sys_days{year{2261} / December / 31} + hours{23} + minutes{59} + seconds{59};
}

system_clock::time_point DeviceClock::NowUtc() const {
    return fixedUtc_ ? *fixedUtc_ + shift_ : system_clock::now() + shift_;
}

LocalTime DeviceClock::NowLocal() const {
    system_clock::time_point utc = NowUtc();
    // The offset is looked up at the shifted instant, so a shift across a daylight saving change
    // shows the new offset.
    return {utc, fixedUtc_ ? fixedOffsetMinutes_ : SystemOffsetMinutes(utc)};
}

void DeviceClock::Set(system_clock::time_point utc, int utcOffsetMinutes) {
    fixedUtc_ = utc;
    fixedOffsetMinutes_ = utcOffsetMinutes;
    // Earlier shifts are dropped, or the clock would not read exactly the moment just set.
    shift_ = {};
}

bool DeviceClock::Shift(double seconds) {
    using namespace std::chrono;
    // NaN compares false with both bounds below, so the range check alone would let it through.
    if (!std::isfinite(seconds)) return false;
    // Checked in floating point seconds first: converting an out-of-range count to nanoseconds overflows.
    const double now = duration<double>(NowUtc().time_since_epoch()).count();
    const double target = now + seconds;
    if (target < double(Earliest().time_since_epoch().count()) ||
        target > double(Latest().time_since_epoch().count()))
        return false;
    // Shifts add up: 90 and then -30 leave the clock 60 seconds ahead.
    shift_ += duration_cast<system_clock::duration>(duration<double>(seconds));
    return true;
}

std::optional<system_clock::time_point> IsoTime::ToUtc(int fallbackOffsetMinutes) const {
    auto offset = std::chrono::minutes{utcOffsetMinutes.value_or(fallbackOffsetMinutes)};
    // A wall reading of 10:00 at +120 is 08:00 UTC.
    std::chrono::sys_seconds utc{wall.time_since_epoch() - offset};
    // Checked while still in whole seconds: the parser accepts years up to 9999, which would
    // overflow the clock's nanoseconds.
    if (!DeviceClock::Holds(utc)) return std::nullopt;
    return system_clock::time_point{utc};
}

std::optional<IsoTime> ParseIsoTime(std::string_view text, std::string* error) {
    Cursor in{text};
    CivilTime civil;
    // Widths are fixed and the first mismatch ends the chain, so "2026-1-05" fails at the month,
    // where "1-" is not two digits.
    if (!(in.Digits(4, civil.year) && in.Take('-') && in.Digits(2, civil.month) && in.Take('-') &&
          in.Digits(2, civil.day) && in.Take('T') && in.Digits(2, civil.hour) && in.Take(':') &&
          in.Digits(2, civil.minute) && in.Take(':') && in.Digits(2, civil.second))) {
        return Reject(error, "expected YYYY-MM-DDThh:mm:ss with an optional Z or +hh:mm, got \"" +
                                 std::string(text) + "\"");
    }
    std::optional<std::chrono::local_seconds> wall = civil.ToWall();
    if (!wall) return Reject(error, "no such date or time: \"" + std::string(text) + "\"");

    IsoTime result{*wall, std::nullopt};
    if (in.Take('Z')) {
        // Zero is a named zone, unlike an empty offset, which makes ToUtc use its fallback.
        result.utcOffsetMinutes = 0;
    } else if (!in.AtEnd()) {
        int sign = in.Take('+') ? 1 : in.Take('-') ? -1 : 0;
        int hours = 0, minutes = 0;
        if (sign == 0 || !(in.Digits(2, hours) && in.Take(':') && in.Digits(2, minutes))) {
            return Reject(error, "expected Z or +hh:mm after the time in \"" + std::string(text) + "\"");
        }
        int offset = hours * 60 + minutes;
        // The minutes need their own check: "+01:75" adds up to 135, well inside the limit.
        // "+14:00" gives 840 and just passes.
        if (minutes > 59 || offset > kMaxOffsetMinutes) {
            return Reject(error, "UTC offset out of range in \"" + std::string(text) + "\"");
        }
        // The sign applies to the sum, so "-05:30" is -330 and not -270.
        result.utcOffsetMinutes = sign * offset;
    }
    if (!in.AtEnd()) return Reject(error, "unexpected text after the time in \"" + std::string(text) + "\"");
    return result;
}

}  // namespace engine
