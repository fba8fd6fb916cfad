// Date-and-time stamps from the local clock, printed, parsed and compared.
#pragma once
#include <cstddef>
#include <cstdint>

struct QCalendar {
    int32_t nYear;   // years since 1900 when taken from the clock
    int32_t nMonth;  // 0..11 when taken from the clock
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
    int32_t nMillisecond;
};

// Room for the printed form of any stamp, whatever its field values.
constexpr size_t QCALENDAR_TEXT_SIZE = 96;

void QCalendar_Init(QCalendar* stamp);
// Each print writes at most size - 1 characters, terminated, and returns the
// number written.
int32_t QCalendar_PrintDate(const QCalendar* stamp, char* buffer, size_t size);
int32_t QCalendar_PrintTime(const QCalendar* stamp, char* buffer, size_t size);
int32_t QCalendar_PrintMilliseconds(const QCalendar* stamp, char* buffer, size_t size);
int32_t QCalendar_Print(const QCalendar* stamp, char* buffer, size_t size, int32_t isDate, int32_t isTime,
                        int32_t isMilliseconds);
// 1 when the text holds a stamp; on failure the stamp holds the clock's time.
int32_t QCalendar_FromString(QCalendar* stamp, const char* text);
int32_t QCalendar_Compare(const QCalendar* a, const QCalendar* b);
// Every month counts as 31 days and every year as 365.
int32_t QCalendar_GetDifferenceInDays(const QCalendar* a, const QCalendar* b);
// Saturates at +-1073741824 beyond eleven days.
int32_t QCalendar_GetDifferenceInMilliseconds(const QCalendar* a, const QCalendar* b);

void QCalendar_Open();
void QCalendar_Close();
