/*
 * Checks the calendar stamp: printing any mix of date, time and milliseconds into a bounded
 * buffer, reading a stamp from the local clock, parsing the printed form back, comparing stamps by
 * their text and measuring differences in days and milliseconds. Fields run year, month, day,
 * hour, minute, second, millisecond; as in the C library's tm, the year counts from 1900 and the
 * month from 0. Printing pads the year and milliseconds to four digits and the rest to two, joined
 * by dashes. Parsing and differences stop at the integer limits instead of overflowing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "foundation/calendar.h"

namespace {

// Year 126, month 11, day 10, 14:05:09, 0 ms.
const QCalendar kStamp{126, 11, 10, 14, 5, 9, 0};

// Besides returning the text, checks that the returned count equals the length actually written.
std::string Printed(const QCalendar& stamp, int32_t date, int32_t time, int32_t ms) {
    char buffer[QCALENDAR_TEXT_SIZE];
    const int32_t count = QCalendar_Print(&stamp, buffer, sizeof buffer, date, time, ms);
    EXPECT_EQ(count, static_cast<int32_t>(std::strlen(buffer)));
    return buffer;
}

bool SameDate(const QCalendar& a, const QCalendar& b) {
    return a.nYear == b.nYear && a.nMonth == b.nMonth && a.nDay == b.nDay;
}

TEST(QCalendar, PrintsSelectedParts) {
    const struct {
        int32_t date, time, ms;
        const char* text;
    } cases[] = {
        {1, 1, 1, "0126-11-10-14-05-09-0000"},
        {0, 1, 0, "14-05-09"},
        {1, 0, 1, "0126-11-10-0000"},
        {1, 0, 0, "0126-11-10"},
        {0, 0, 1, "0000"},
        {0, 1, 1, "14-05-09-0000"},
        {0, 0, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Printed(kStamp, c.date, c.time, c.ms), c.text);

    char buffer[QCALENDAR_TEXT_SIZE];
    EXPECT_EQ(QCalendar_PrintDate(&kStamp, buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "0126-11-10");
    EXPECT_EQ(QCalendar_PrintTime(&kStamp, buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "14-05-09");
    EXPECT_EQ(QCalendar_PrintMilliseconds(&kStamp, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "0000");
}

TEST(QCalendar, PrintNeverOverrunsItsBuffer) {
    // Every field at INT32_MIN prints as 11 characters, so 7 fields and 6 dashes give 83, and
    // QCALENDAR_TEXT_SIZE holds them.
    const QCalendar extreme{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    const std::string full = Printed(extreme, 1, 1, 1);
    EXPECT_EQ(full.size(), 7u * 11u + 6u);
    char small[8];
    // An 8-byte buffer takes 7 characters and the terminator; the count is what was written, not
    // the 24 a full print needs.
    EXPECT_EQ(QCalendar_Print(&kStamp, small, sizeof small, 1, 1, 1), 7);
    EXPECT_STREQ(small, "0126-11");
}

TEST(QCalendar, ClockStampHasItsRanges) {
    QCalendar stamp;
    QCalendar_Init(&stamp);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Init reads local time: the year matches tm_year directly, and the other fields are only
    // range-checked.
    localtime_r(&now, &local);
    EXPECT_EQ(stamp.nYear, local.tm_year);  // years since 1900
    EXPECT_GE(stamp.nMonth, 0);
    EXPECT_LE(stamp.nMonth, 11);
    EXPECT_GE(stamp.nDay, 1);
    EXPECT_EQ(stamp.nMillisecond, 0);
}

TEST(QCalendar, ParsesItsTexts) {
    const struct {
        const char* text;
        int32_t result;
        QCalendar stamp;  // checked on success
    } cases[] = {
        {"0126-11-10-14-05-09-0000", 1, {126, 11, 10, 14, 5, 9, 0}},
        {"126-11-10-14-05-9-250", 1, {126, 11, 10, 14, 5, 9, 250}},
        {"2024-5-17", 1, {2024, 5, 17, 0, 0, 0, 0}},
        {"2024-5-17-8", 1, {2024, 5, 17, 0, 0, 0, 0}},
        {"126-11-10-14-05---", 1, {126, 11, 10, 14, 5, 0, 0}},  // five numbers are enough
        {"126-11-10-14-----", 0, {}},
        {"2024-05", 0, {}},
        {"", 0, {}},
        {"noon", 0, {}},
        {"99999999999-1-1-1-1-1-1", 1, {INT32_MAX, 1, 1, 1, 1, 1, 1}},
    };
    // Three numbers give a date and a fourth is ignored; five give hour and minute with the rest
    // 0. Four numbers followed by dashes fail, as do two numbers, empty text and text with no
    // numbers, while 99999999999 saturates to INT32_MAX.
    for (const auto& c : cases) {
        QCalendar stamp;
        EXPECT_EQ(QCalendar_FromString(&stamp, c.text), c.result) << c.text;
        if (c.result) {
            EXPECT_EQ(std::memcmp(&stamp, &c.stamp, sizeof stamp), 0) << c.text;
        }
    }
    QCalendar stamp;
    EXPECT_EQ(QCalendar_FromString(&stamp, nullptr), 0);
}

TEST(QCalendar, TimeOnlyTextKeepsTheClocksDate) {
    QCalendar before, parsed, after;
    QCalendar_Init(&before);
    // These three numbers read as a time and take the date from the clock. Comparing with stamps
    // taken before and after allows for midnight passing in between.
    ASSERT_EQ(QCalendar_FromString(&parsed, "12-30-00"), 1);
    QCalendar_Init(&after);
    EXPECT_TRUE(SameDate(parsed, before) || SameDate(parsed, after));
    EXPECT_EQ(parsed.nHour, 12);
    EXPECT_EQ(parsed.nMinute, 30);
    EXPECT_EQ(parsed.nSecond, 0);
    EXPECT_EQ(parsed.nMillisecond, 0);

    // A failed parse leaves the clock's time in the stamp.
    EXPECT_EQ(QCalendar_FromString(&parsed, "2024-05"), 0);
    QCalendar_Init(&after);
    EXPECT_TRUE(SameDate(parsed, before) || SameDate(parsed, after));
}

TEST(QCalendar, PrintedStampParsesBack) {
    const QCalendar stamp{2024, 2, 28, 23, 59, 58, 999};
    QCalendar parsed;
    // Printed with every part and parsed again, all seven fields, 999 ms included, come back byte
    // for byte.
    ASSERT_EQ(QCalendar_FromString(&parsed, Printed(stamp, 1, 1, 1).c_str()), 1);
    EXPECT_EQ(std::memcmp(&parsed, &stamp, sizeof stamp), 0);
}

TEST(QCalendar, ComparesByPrintedText) {
    QCalendar later = kStamp;
    later.nSecond += 1;
    EXPECT_EQ(QCalendar_Compare(&kStamp, &kStamp), 0);
    // One second later prints greater. The next year beats it even with month 0, because the year
    // leads the text.
    EXPECT_GT(QCalendar_Compare(&later, &kStamp), 0);
    EXPECT_LT(QCalendar_Compare(&kStamp, &later), 0);
    QCalendar nextYear = kStamp;
    nextYear.nYear += 1;
    nextYear.nMonth = 0;
    EXPECT_GT(QCalendar_Compare(&nextYear, &later), 0);
}

TEST(QCalendar, Differences) {
    const QCalendar endOfMonth{126, 4, 31, 12, 0, 0, 0};
    const QCalendar startOfNext{126, 5, 1, 12, 0, 0, 0};
    // Month 4 day 31 to month 5 day 1 is one day; swapping the arguments gives −1.
    EXPECT_EQ(QCalendar_GetDifferenceInDays(&startOfNext, &endOfMonth), 1);
    EXPECT_EQ(QCalendar_GetDifferenceInDays(&endOfMonth, &startOfNext), -1);
    const QCalendar nextYear{127, 4, 31, 0, 0, 0, 0};
    EXPECT_EQ(QCalendar_GetDifferenceInDays(&nextYear, &endOfMonth), 365);

    EXPECT_EQ(QCalendar_GetDifferenceInMilliseconds(&startOfNext, &endOfMonth), 86400000);
    const QCalendar a{126, 0, 1, 0, 0, 0, 0};
    const QCalendar b{126, 0, 1, 1, 2, 3, 4};
    // 1 h 2 min 3 s 4 ms: 3600000 + 120000 + 3000 + 4 = 3723004.
    EXPECT_EQ(QCalendar_GetDifferenceInMilliseconds(&b, &a), 3600000 + 2 * 60000 + 3000 + 4);

    // Twelve days apart saturates, whatever the time of day.
    const QCalendar twelveLater{126, 0, 13, 0, 0, 0, 0};
    const QCalendar lateOnFirst{126, 0, 1, 23, 59, 59, 999};
    // These stamps are only 950400001 ms apart, but twelve calendar days between the dates give
    // the 2^30 limit in both directions.
    EXPECT_EQ(QCalendar_GetDifferenceInMilliseconds(&twelveLater, &lateOnFirst), 1073741824);
    EXPECT_EQ(QCalendar_GetDifferenceInMilliseconds(&lateOnFirst, &twelveLater), -1073741824);
    const QCalendar elevenLater{126, 0, 12, 0, 0, 0, 0};
    // Exactly eleven days, 950400000 ms, is not clamped.
    EXPECT_EQ(QCalendar_GetDifferenceInMilliseconds(&elevenLater, &a), 11 * 86400000);

    // Fields far out of range stay within the limits instead of overflowing.
    const QCalendar wild{126, 0, 1, INT32_MAX, INT32_MAX, 0, 0};
    // Huge hours and minutes clamp to the same limit.
    EXPECT_EQ(QCalendar_GetDifferenceInMilliseconds(&wild, &a), 1073741824);
    const QCalendar farFuture{INT32_MAX, 0, 0, 0, 0, 0, 0};
    const QCalendar farPast{INT32_MIN, 0, 0, 0, 0, 0, 0};
    // The year gap from INT32_MIN to INT32_MAX stops at INT32_MAX.
    EXPECT_EQ(QCalendar_GetDifferenceInDays(&farFuture, &farPast), INT32_MAX);
}

}  // namespace
