/*
 * Checks that DateText and ParseDateText undo each other on the short date with a twelve-hour
 * clock, and that ParseDateText returns nothing for text in another layout or for a date that
 * can't exist.
 */
#include "profile/date_text.h"

#include <gtest/gtest.h>

namespace Morvane {
namespace {

TEST(DateText, WritesTheShortDateAndTwelveHourLongTime) {
    const std::pair<engine::CivilTime, const char*> table[] = {
        {{2026, 1, 15, 12, 0, 0}, "1/15/2026 12:00:00 PM"},
        {{2026, 12, 22, 10, 0, 0}, "12/22/2026 10:00:00 AM"},
        {{2026, 3, 5, 0, 7, 9}, "3/5/2026 12:07:09 AM"},
        {{2026, 7, 4, 23, 59, 59}, "7/4/2026 11:59:59 PM"},
        {{2028, 2, 29, 13, 5, 0}, "2/29/2028 1:05:00 PM"},
    };
    for (const auto& [time, text] : table) {
        EXPECT_EQ(DateText(time), text);
        auto back = ParseDateText(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(DateText(*back), text);
        // Guards the two twelve o'clocks: 12:07:09 AM must come back as hour 0 and 12:00:00 PM as
        // hour 12.
        EXPECT_EQ(back->hour, time.hour) << text;
    }
}

TEST(DateText, OtherLayoutsAndImpossibleDatesAreNotRead) {
    // February 29 fails in 2027 but is read above in 2028, a leap year; a trailing space or a
    // lower-case pm is refused too.
    const char* bad[] = {"",
                         "13/1/2026 1:00:00 AM",
                         "2/30/2026 1:00:00 AM",
                         "2/29/2027 1:00:00 AM",
                         "1/15/2026 13:00:00 PM",
                         "1/15/2026 0:00:00 AM",
                         "1/15/2026 12:00:00",
                         "1/15/2026 12:0:00 PM",
                         "1/15/26 1:00:00 AM",
                         "2026-01-15T12:00:00",
                         "1/15/2026 12:00:00 PM ",
                         "1/15/2026 12:00:00 pm"};
    for (const char* text : bad) EXPECT_FALSE(ParseDateText(text)) << text;
}

}  // namespace
}  // namespace Morvane
