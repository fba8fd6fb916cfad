/*
 * Takes stamps from the local clock, prints them as dash-separated fixed-width fields, parses that
 * kind of text back, and compares or subtracts stamps. Printing goes through one bounded appender
 * that tracks an offset, and parsing goes through a saturating reader that behaves like "%d".
 * Comparison prints both stamps in full and compares the text.
 */
#include "foundation/calendar.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The millisecond difference returns 1073741824, with its sign, when stamps lie more than eleven
// days apart, and it also clamps every other result to this value.
constexpr int32_t QCALENDAR_FAR_APART = 0x40000000;

// Appends formatted text at *offset, never past size - 1; returns what was added.
__attribute__((format(printf, 4, 5))) int32_t Append(char* buffer, size_t size, size_t* offset, const char* format,
                                                     ...) {
    // When there is no room left the buffer is untouched, so callers clear buffer[0] first to
    // leave an empty string.
    if (size == 0 || *offset >= size - 1) return 0;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer + *offset, size - *offset, format, args);
    va_end(args);
    if (written <= 0) return 0;
    // vsnprintf reports the untruncated length, so only what fit is counted: with size 8, offset 5
    // and 4 wanted characters, 2 are added.
    const size_t added = std::min(static_cast<size_t>(written), size - 1 - *offset);
    *offset += added;
    return static_cast<int32_t>(added);
}

// Reads one decimal number the way "%d" does (leading blanks, optional sign),
// saturating instead of overflowing.
bool ReadNumber(const char** cursor, int32_t* value) {
    const char* p = *cursor;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    // The cap one above INT32_MAX lets "-2147483648" negate to INT32_MIN, while a positive value
    // is cut back to INT32_MAX on the next line.
    for (; *p >= '0' && *p <= '9'; ++p) v = std::min<int64_t>(v * 10 + (*p - '0'), int64_t{INT32_MAX} + 1);
    v = negative ? -v : std::min<int64_t>(v, INT32_MAX);
    *value = static_cast<int32_t>(v);
    *cursor = p;
    return true;
}

// Reads up to `count` numbers separated by single dashes from the start of
// the text, as "%d-%d-..." would; returns how many were read.
int32_t ReadDashedNumbers(const char* text, int32_t* fields, int32_t count) {
    const char* p = text;
    int32_t read = 0;
    for (; read < count; ++read) {
        if (read > 0) {
            if (*p != '-') break;
            ++p;
        }
        // ReadNumber skips blanks and accepts a sign, so "1--2" reads 1 and -2.
        if (!ReadNumber(&p, &fields[read])) break;
    }
    return read;
}

int32_t Saturate(int64_t value, int64_t limit) { return static_cast<int32_t>(std::clamp(value, -limit, limit)); }

}  // namespace

void QCalendar_Init(QCalendar* stamp) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *stamp = QCalendar{local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

int32_t QCalendar_PrintDate(const QCalendar* stamp, char* buffer, size_t size) {
    size_t offset = 0;
    if (size > 0) buffer[0] = 0;
    return Append(buffer, size, &offset, "%04d-%02d-%02d", stamp->nYear, stamp->nMonth, stamp->nDay);
}

int32_t QCalendar_PrintTime(const QCalendar* stamp, char* buffer, size_t size) {
    size_t offset = 0;
    if (size > 0) buffer[0] = 0;
    return Append(buffer, size, &offset, "%02d-%02d-%02d", stamp->nHour, stamp->nMinute, stamp->nSecond);
}

int32_t QCalendar_PrintMilliseconds(const QCalendar* stamp, char* buffer, size_t size) {
    size_t offset = 0;
    if (size > 0) buffer[0] = 0;
    return Append(buffer, size, &offset, "%04d", stamp->nMillisecond);
}

int32_t QCalendar_Print(const QCalendar* stamp, char* buffer, size_t size, int32_t isDate, int32_t isTime,
                        int32_t isMilliseconds) {
    size_t offset = 0;
    if (size > 0) buffer[0] = 0;
    if (isDate) {
        Append(buffer, size, &offset, "%04d-%02d-%02d", stamp->nYear, stamp->nMonth, stamp->nDay);
        if (isTime || isMilliseconds) Append(buffer, size, &offset, "-");
    }
    if (isTime) {
        Append(buffer, size, &offset, "%02d-%02d-%02d", stamp->nHour, stamp->nMinute, stamp->nSecond);
        if (isMilliseconds) Append(buffer, size, &offset, "-");
    }
    // With all three parts, {124,0,5,9,7,3,0} prints as "0124-00-05-09-07-03-0000".
    if (isMilliseconds) Append(buffer, size, &offset, "%04d", stamp->nMillisecond);
    return static_cast<int32_t>(offset);
}

int32_t QCalendar_FromString(QCalendar* stamp, const char* text) {
    // The clock time is taken first, so every failing path leaves the current time in the stamp.
    QCalendar_Init(stamp);
    if (!text || !*text) return 0;
    const auto dashes = std::count(text, text + std::strlen(text), '-');
    int32_t f[7] = {};
    // Five or more dashes mean a full stamp, and at least five fields must read; any missing
    // trailing fields stay 0. Minus signs are counted as dashes too.
    if (dashes >= 5) {
        if (ReadDashedNumbers(text, f, 7) <= 4) return 0;
        *stamp = QCalendar{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
        return 1;
    }
    int32_t first = 0;
    ReadDashedNumbers(text, &first, 1);
    // Otherwise a first number of 2000 or more is read as a date with a zeroed time, and a smaller
    // one starts a time of three or four fields laid over today's date.
    if (first >= 2000) {
        if (ReadDashedNumbers(text, f, 3) != 3) return 0;
        *stamp = QCalendar{f[0], f[1], f[2], 0, 0, 0, 0};
        return 1;
    }
    if (ReadDashedNumbers(text, f, 4) <= 2) return 0;
    stamp->nHour = f[0];
    stamp->nMinute = f[1];
    stamp->nSecond = f[2];
    stamp->nMillisecond = f[3];
    return 1;
}

int32_t QCalendar_Compare(const QCalendar* a, const QCalendar* b) {
    char textA[256], textB[256];
    QCalendar_Print(a, textA, sizeof textA, 1, 1, 1);
    QCalendar_Print(b, textB, sizeof textB, 1, 1, 1);
    // The stamps are ordered by their printed text, which follows field order as long as each
    // field fits its printed width.
    return std::strcmp(textA, textB);
}

int32_t QCalendar_GetDifferenceInDays(const QCalendar* a, const QCalendar* b) {
    // For example, day 31 of month 0 against day 1 of month 1 gives (1 - 31) + 31 = 1.
    const int64_t days = (int64_t{a->nDay} - b->nDay) + 31 * (int64_t{a->nMonth} - b->nMonth) +
                         365 * (int64_t{a->nYear} - b->nYear);
    return Saturate(days, INT32_MAX);
}

int32_t QCalendar_GetDifferenceInMilliseconds(const QCalendar* a, const QCalendar* b) {
    const int32_t days = QCalendar_GetDifferenceInDays(a, b);
    if (days > 11) return QCALENDAR_FAR_APART;
    if (days < -11) return -QCALENDAR_FAR_APART;
    // The day count carries the dates and the times are added to it, so day 5 at 10:00 minus day 4
    // at 23:00 is 86400000 - 46800000 = 39600000.
    const int64_t ms = (int64_t{a->nMillisecond} - b->nMillisecond) + 1000 * (int64_t{a->nSecond} - b->nSecond) +
                       60000 * (int64_t{a->nMinute} - b->nMinute) + 3600000 * (int64_t{a->nHour} - b->nHour) +
                       86400000 * int64_t{days};
    // Only stamps with fields out of their ranges can reach past the limits.
    return Saturate(ms, QCALENDAR_FAR_APART);
}

void QCalendar_Open() {}
void QCalendar_Close() {}
