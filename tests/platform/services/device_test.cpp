/*
 * Tests the device services from three sides: HostDevice, which keeps its identifier in a file
 * under a data folder; DeviceClock and ParseIsoTime, which handle instants, UTC offsets and their
 * limits; and FakeDevice, with its fixed identity and settable clock. The HostDevice tests prepare
 * a folder, build a device on it and then compare the returned identifier with the files left
 * behind. Captured log lines show whether a problem was reported.
 */
#include "platform/services/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/services/device_clock.h"
#include "platform/services/fake_device.h"
#include "platform/services/host_device.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// A file that is missing or can't be opened reads as empty text, just like an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The form of a newly made identifier: exactly 32 hexadecimal digits in lower case.
bool LooksLikeIdentifier(const std::string& id) {
    return std::regex_match(id, std::regex("[0-9a-f]{32}"));
}

bool LoggedLineContaining(const std::string& part) {
    auto lines = Log::Captured();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// A fresh data folder per test, removed afterwards.
class HostDeviceTest : public ::testing::Test {
protected:
    HostDeviceTest() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep folders apart, and removing the folder first
        // clears what an interrupted run with the same name may have left.
        root = fs::path(::testing::TempDir()) /
               ("velmora-device-" + std::string(test->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        // Without this, LoggedLineContaining could match a line logged by an earlier test.
        Log::ClearCaptured();
    }
    ~HostDeviceTest() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(HostDeviceTest, IdentifierIsMadeOnceAndReadBackByLaterRuns) {
    // None of these folders exists, so the device has to make the whole chain before it can store
    // anything.
    const fs::path data = root / "not" / "made" / "yet";
    std::string id;
    {
        HostDevice device(data);
        id = device.UniqueIdentifier();
        EXPECT_TRUE(LooksLikeIdentifier(id)) << id;
        EXPECT_EQ(device.UniqueIdentifier(), id);
    }
    EXPECT_EQ(ReadFile(data / "device_id"), id + "\n");
    // A new device on the same folder has only the file to go by, so an equal identifier proves it
    // was read back.
    EXPECT_EQ(HostDevice(data).UniqueIdentifier(), id);

    std::string other = HostDevice(root / "another").UniqueIdentifier();
    EXPECT_TRUE(LooksLikeIdentifier(other));
    EXPECT_NE(other, id);
}

TEST_F(HostDeviceTest, StoredIdentifierIsKeptAsWritten) {
    const std::string stored = "ABCDEF0123456789abcdef0123456789";
    // Capital letters and a Windows line end are both accepted: the line end is dropped, but the
    // letters are not turned into lower case, as that would change the identifier.
    std::ofstream(root / "device_id") << stored << "\r\n";
    EXPECT_EQ(HostDevice(root).UniqueIdentifier(), stored);
}

TEST_F(HostDeviceTest, DamagedIdentifierFilesAreEachKeptAsideAndReplaced) {
    // Wrong characters, nothing at all, one digit too few (31), one too many (33), and a text far
    // longer than any identifier.
    const std::string damagedTexts[] = {"not-an-id", "", "0123456789abcdef0123456789abcde",
                                        "0123456789abcdef0123456789abcdef0", std::string(5000, 'a')};
    int copies = 0;
    for (const std::string& damaged : damagedTexts) {
        SCOPED_TRACE("stored: \"" + damaged.substr(0, 40) + "\"");
        // Overwrites the good identifier that the previous round left, so each round starts from a
        // damaged file.
        std::ofstream(root / "device_id", std::ios::trunc) << damaged;
        Log::ClearCaptured();

        std::string id = HostDevice(root).UniqueIdentifier();
        EXPECT_TRUE(LooksLikeIdentifier(id)) << id;
        EXPECT_EQ(ReadFile(root / "device_id"), id + "\n");
        // A later damaged file never replaces an earlier copy.
        ++copies;
        // The first copy has no number and later ones count from 2, so five damaged files end with
        // "device_id.damaged-5".
        const std::string aside =
            copies == 1 ? "device_id.damaged" : "device_id.damaged-" + std::to_string(copies);
        EXPECT_EQ(ReadFile(root / aside), damaged);
        EXPECT_TRUE(LoggedLineContaining("damaged"));
    }
    // Checked once more after all rounds: the oldest copy still holds the first damaged text.
    EXPECT_EQ(ReadFile(root / "device_id.damaged"), "not-an-id");
}

TEST_F(HostDeviceTest, AFifoAsTheIdentifierFileIsNoIdAndDoesNotHang) {
    // An ordinary open for reading blocks on a FIFO until a writer comes, so the device has to
    // notice the file's kind without waiting on it. The FIFO itself is then moved aside.
    ASSERT_EQ(::mkfifo((root / "device_id").c_str(), 0600), 0);
    std::string id = HostDevice(root).UniqueIdentifier();
    EXPECT_TRUE(LooksLikeIdentifier(id)) << id;
    EXPECT_EQ(ReadFile(root / "device_id"), id + "\n");
    EXPECT_TRUE(fs::is_fifo(root / "device_id.damaged"));
}

TEST_F(HostDeviceTest, TheTemporaryIdFileFollowsNoSymlink) {
    const fs::path victim = root / "victim.txt";
    std::ofstream(victim) << "keep me";
    // The link sits where the temporary file would go. Opening that name in the ordinary way would
    // write the identifier through the link into victim.txt.
    fs::create_symlink(victim, root / "device_id.tmp");
    std::string id = HostDevice(root).UniqueIdentifier();
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_EQ(ReadFile(root / "device_id"), id + "\n");
    // exists follows links, and the victim is still there, so this also fails if the link was left
    // in place.
    EXPECT_FALSE(fs::exists(root / "device_id.tmp"));
}

TEST_F(HostDeviceTest, UnwritableFolderStillGivesOneIdentifierForTheRun) {
    std::ofstream(root / "plain-file") << "x";
    // A regular file stands where a parent folder is needed, so making the folder fails whatever
    // rights the user has.
    HostDevice device(root / "plain-file" / "data");
    std::string id = device.UniqueIdentifier();
    EXPECT_TRUE(LooksLikeIdentifier(id));
    // Nothing could be stored, so the second call can only agree if the device remembers the
    // identifier itself.
    EXPECT_EQ(device.UniqueIdentifier(), id);
    EXPECT_TRUE(LoggedLineContaining("Could not store the device id"));
}

TEST_F(HostDeviceTest, IdentityAndActions) {
    HostDevice device(root);
    EXPECT_EQ(device.PackageIdentifier(), "com.velmora.game");
    EXPECT_EQ(HostDevice(root, "org.example.other").PackageIdentifier(), "org.example.other");
#if defined(__linux__) && !defined(__ANDROID__)
    // Checked on desktop Linux alone, since the expected value depends on the system the test is
    // built for.
    EXPECT_EQ(device.Platform(), PlatformKind::Linux);
    EXPECT_STREQ(PlatformKindName(device.Platform()), "Linux");
#endif

    device.OpenURL("https://play.example/store/apps/details?id=com.velmora.game");
    device.OpenURL("https://privacy.example/");
    EXPECT_EQ(device.OpenedUrls(),
              (std::vector<std::string>{"https://play.example/store/apps/details?id=com.velmora.game",
                                        "https://privacy.example/"}));
    EXPECT_TRUE(LoggedLineContaining("https://privacy.example/"));

    EXPECT_FALSE(device.QuitRequested());
    device.Quit();
    EXPECT_TRUE(device.QuitRequested());
}

// Builds an instant from calendar fields read as UTC; minutes and seconds may be left out for
// whole hours.
system_clock::time_point Utc(int y, unsigned m, unsigned d, int h, int min = 0, int s = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

// Compares field by field, so a failure names the one that differs.
void ExpectFields(const CivilTime& got, const CivilTime& want) {
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_EQ(got.minute, want.minute);
    EXPECT_EQ(got.second, want.second);
}

TEST(DeviceClockTest, FollowsTheSystemClockUntilSet) {
    DeviceClock clock;
    // Reading the system clock on both sides brackets the device's reading, so the test needs no
    // tolerance for the time that passes in between.
    auto before = system_clock::now();
    auto now = clock.NowUtc();
    auto after = system_clock::now();
    EXPECT_FALSE(clock.IsSet());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);

    // Shifted but not set: still running, that far ahead.
    clock.Shift(3600);
    before = system_clock::now();
    now = clock.NowUtc();
    after = system_clock::now();
    // The same bracket moved by the 3600 seconds of the shift: the clock is an hour ahead but
    // keeps running.
    EXPECT_LE(before + hours{1}, now);
    EXPECT_LE(now, after + hours{1});
}

TEST(DeviceClockTest, SetClockStandsStillAndMovesOnlyByShifts) {
    DeviceClock clock;
    clock.Shift(-500);  // forgotten by the set below
    clock.Set(Utc(2026, 12, 22, 10), 60);
    EXPECT_TRUE(clock.IsSet());
    EXPECT_EQ(clock.NowUtc(), Utc(2026, 12, 22, 10));
    // Read twice on purpose: a set clock must not advance between readings.
    EXPECT_EQ(clock.NowUtc(), Utc(2026, 12, 22, 10));

    // One day, one hour, one minute and one second: 22 December 10:00:00 becomes 23 December
    // 11:01:01 UTC, and 12:01:01 local with the 60-minute offset.
    clock.Shift(86400 + 3600 + 61);
    EXPECT_EQ(clock.NowUtc(), Utc(2026, 12, 23, 11, 1, 1));
    ExpectFields(clock.NowLocal().Fields(), {2026, 12, 23, 12, 1, 1});
    EXPECT_EQ(clock.NowLocal().utcOffsetMinutes, 60);

    // A quarter of a second back gives 11:01:00.75, so the instant keeps the fraction while the
    // local fields show second 0.
    clock.Shift(-0.25);
    EXPECT_EQ(clock.NowUtc(), Utc(2026, 12, 23, 11, 1, 1) - milliseconds{250});
    ExpectFields(clock.NowLocal().Fields(), {2026, 12, 23, 12, 1, 0});  // fraction dropped
}

TEST(DeviceClockTest, ShiftsThatWouldLeaveItsRangeAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        system_clock::time_point from;
        double seconds;
        bool accepted;
    };
    const system_clock::time_point lastDay = Utc(2261, 12, 31, 0);
    // 86399 seconds from midnight reach 23:59:59, the last second accepted. The 9.2e9 row would
    // still fit 64-bit nanoseconds as a shift alone, but not once added to a date in 2026, so the
    // range has to be checked before the sum is made. Infinity and not-a-number must be refused as
    // well.
    const Case cases[] = {
        {"a day", Utc(2026, 12, 22, 10), 86400, true},
        {"to the last second", lastDay, 86399, true},
        {"a second past the last", DeviceClock::Latest(), 1, false},
        {"a second before the first", DeviceClock::Earliest(), -1, false},
        {"9.2e9 s, past what nanoseconds hold", Utc(2026, 12, 22, 10), 9.2e9, false},
        {"largest double", lastDay, std::numeric_limits<double>::max(), false},
        {"infinity", lastDay, std::numeric_limits<double>::infinity(), false},
        {"not a number", lastDay, std::nan(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceClock clock;
        clock.Set(c.from, 0);
        EXPECT_EQ(clock.Shift(c.seconds), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(clock.NowUtc(), c.from);
        }
    }
}

TEST(DeviceClockTest, LocalFieldsApplyTheOffset) {
    struct Case {
        system_clock::time_point utc;
        int offset;
        CivilTime local;
    };
    // The offset is in minutes and is added to UTC: 330 turns 10:00 into 15:30, and -300 takes
    // 02:00 on New Year's Day back to 21:00 in the old year. Another row crosses into a leap day,
    // and the last shows that 999 ms do not round up into the next year.
    const Case cases[] = {
        {Utc(2026, 12, 22, 10), 0, {2026, 12, 22, 10, 0, 0}},
        {Utc(2026, 12, 22, 10), 330, {2026, 12, 22, 15, 30, 0}},
        {Utc(2026, 1, 1, 2), -300, {2025, 12, 31, 21, 0, 0}},
        {Utc(2024, 2, 28, 23, 30), 60, {2024, 2, 29, 0, 30, 0}},
        {Utc(2026, 12, 31, 23, 59, 59) + milliseconds{999}, 0, {2026, 12, 31, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        DeviceClock clock;
        clock.Set(c.utc, c.offset);
        ExpectFields(clock.NowLocal().Fields(), c.local);
    }

    // Local elapsed time is wall minus wall, whatever the offset.
    LocalTime a{Utc(2026, 3, 1, 0), 120}, b{Utc(2026, 3, 2, 23), 120};
    // From midnight on 1 March to 23:00 on 2 March is 24 + 23 hours; equal offsets cancel out in
    // the subtraction.
    EXPECT_EQ(floor<hours>(b.Wall() - a.Wall()), hours{47});
}

TEST(IsoTimeTest, ReadsGoodTimes) {
    struct Case {
        const char* text;
        CivilTime wall;
        std::optional<int> offset;
        // The fallback offset counts only when the text has none: with -60, a bare 10:00 becomes
        // 11:00 UTC, while a time ending in Z stays at 10:00.
        system_clock::time_point utcWithFallbackMinus60;
    };
    // UTC is the wall time minus the offset, so 01:30 at +05:30 is 20:00 the day before, and
    // 23:59:59 at -08:00 falls in the next year. A missing offset is kept apart from a written
    // zero: Z and -00:00 both give 0, a bare time gives none.
    const Case cases[] = {
        {"2026-12-22T10:00:00", {2026, 12, 22, 10, 0, 0}, std::nullopt, Utc(2026, 12, 22, 11)},
        {"2026-12-22T10:00:00Z", {2026, 12, 22, 10, 0, 0}, 0, Utc(2026, 12, 22, 10)},
        {"2026-12-22T10:00:00+02:00", {2026, 12, 22, 10, 0, 0}, 120, Utc(2026, 12, 22, 8)},
        {"2026-12-22T01:30:00+05:30", {2026, 12, 22, 1, 30, 0}, 330, Utc(2026, 12, 21, 20)},
        {"2026-12-31T23:59:59-08:00", {2026, 12, 31, 23, 59, 59}, -480, Utc(2027, 1, 1, 7, 59, 59)},
        {"2024-02-29T00:00:00+14:00", {2024, 2, 29, 0, 0, 0}, 840, Utc(2024, 2, 28, 10)},
        {"2000-02-29T12:00:00-00:00", {2000, 2, 29, 12, 0, 0}, 0, Utc(2000, 2, 29, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        std::optional<IsoTime> parsed = ParseIsoTime(c.text, &error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->wall, c.wall.ToWall());
        EXPECT_EQ(parsed->utcOffsetMinutes, c.offset);
        EXPECT_EQ(parsed->ToUtc(-60), c.utcWithFallbackMinus60);
    }
}

TEST(IsoTimeTest, TimesTheClockCantHoldHaveNoInstant) {
    struct Case {
        const char* text;
        bool held;
    };
    // The limit applies to the instant, not to the written date. The last second of 2261 fits, but
    // at -00:01 it means 00:00:59 in 2262 and does not; likewise the start of 1678 at +00:01 falls
    // back into 1677.
    const Case cases[] = {
        {"9999-12-31T23:59:59", false},  {"2262-04-12T00:00:00Z", false},
        {"2261-12-31T23:59:59Z", true},  {"2261-12-31T23:59:59-00:01", false},
        {"1678-01-01T00:00:00Z", true},  {"1678-01-01T00:00:00+00:01", false},
        {"0001-01-01T00:00:00Z", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<IsoTime> parsed = ParseIsoTime(c.text);
        // Such a text is still a well-formed time, so parsing succeeds and only ToUtc comes back
        // empty.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->ToUtc(0).has_value(), c.held);
    }
}

TEST(IsoTimeTest, RejectsBadTimesWithAReason) {
    // First come errors of form: missing parts, wrong separators or letter case, too few digits,
    // stray spaces, fractions and malformed offsets. Offsets beyond 14 hours either way are
    // refused too. Then come values no calendar or clock has, such as year 0, 29 February in 1900
    // (no leap year, as 1900 is not divisible by 400), hour 24 and second 60.
    const char* cases[] = {
        "",
        "2026-12-22",
        "2026-12-22T10:00",
        "2026-12-22 10:00:00",
        "2026-12-22t10:00:00",
        "26-12-22T10:00:00",
        "2026-1-22T10:00:00",
        "+2026-12-22T10:00:00",
        " 2026-12-22T10:00:00",
        "2026-12-22T10:00:00 ",
        "2026-12-22T10:00:00.5",
        "2026-12-22T10:00:00z",
        "2026-12-22T10:00:00ZZ",
        "2026-12-22T10:00:00+5:30",
        "2026-12-22T10:00:00+0530",
        "2026-12-22T10:00:00+05:30:00",
        "2026-12-22T10:00:00+14:01",
        "2026-12-22T10:00:00-15:00",
        "2026-12-22T10:00:00+05:60",
        "0000-01-01T00:00:00",
        "2026-00-10T10:00:00",
        "2026-13-01T00:00:00",
        "2026-02-29T00:00:00",
        "1900-02-29T00:00:00",
        "2026-04-31T00:00:00",
        "2026-12-00T00:00:00",
        "2026-12-22T24:00:00",
        "2026-12-22T10:60:00",
        "2026-12-22T10:00:60",
        "2026-12-22T1a:00:00",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        std::string error;
        // A refusal must also fill in the reason; its wording is left open.
        EXPECT_FALSE(ParseIsoTime(text, &error));
        EXPECT_NE(error, "");
    }
    EXPECT_FALSE(ParseIsoTime("2026-02-30T00:00:00"));  // the reason is optional
}

TEST(FakeDeviceTest, FixedIdentityFixedClockAndRecordedActions) {
    FakeDevice device;
    EXPECT_EQ(device.UniqueIdentifier(), FakeDevice::kDefaultIdentifier);
    EXPECT_EQ(FakeDevice("player-two").UniqueIdentifier(), "player-two");
    EXPECT_EQ(device.PackageIdentifier(), "com.velmora.game");
    EXPECT_EQ(device.Platform(), PlatformKind::Android);
    device.SetPlatform(PlatformKind::IPhone);
    EXPECT_EQ(device.Platform(), PlatformKind::IPhone);

    // A new FakeDevice starts at this fixed instant, so tests that never set the clock still get
    // the same time on every run.
    EXPECT_EQ(device.NowUtc(), Utc(2026, 1, 15, 12));
    device.SetClock(Utc(2026, 12, 22, 10), -60);
    device.ShiftClock(30);
    EXPECT_EQ(device.NowUtc(), Utc(2026, 12, 22, 10, 0, 30));
    // The 30-second shift shows in local time too: 10:00:30 UTC at an offset of -60 minutes is
    // 09:00:30.
    ExpectFields(device.NowLocal().Fields(), {2026, 12, 22, 9, 0, 30});

    device.OpenURL("https://store.example/dev?id=1");
    device.Quit();
    // Quit is called twice because the fake counts the calls, and so can tell a repeated quit from
    // a single one.
    device.Quit();
    EXPECT_EQ(device.OpenedUrls(), std::vector<std::string>{"https://store.example/dev?id=1"});
    EXPECT_EQ(device.QuitCalls(), 2);
    EXPECT_TRUE(device.QuitRequested());
}

}  // namespace
}  // namespace engine
