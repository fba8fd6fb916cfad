// Counted, growable text buffer. The text is not terminated.
#pragma once
#include <cstdint>

constexpr int32_t QSTRING_GROWABLE = 64;

struct QString {
    int32_t nGrowable;  // 0: fixed capacity
    uint32_t nCapacity;
    char* ptData;
    char* ptOwned;  // ptData when the string allocated it, null when the caller owns the buffer
    uint32_t nLength;
};

void QString_AllocEx(QString* string, uint32_t capacity, int32_t growable, char* buffer);
void QString_Alloc(QString* string);
QString* QString_New();
void QString_Delete(QString* string);
void QString_DeAlloc(QString* string);
void QString_ReAlloc(QString* string, uint32_t needed);
uint32_t QString_GetLength(const QString* string);
void QString_Trim(QString* string, uint32_t n);
uint32_t QString_InsertSubString(QString* dest, uint32_t position, const QString* src, uint32_t start, uint32_t n);
void QString_Copy(QString* dest, const QString* src);
void QString_CopySubString(QString* dest, const QString* src, uint32_t start, uint32_t n);
void QString_Append(QString* dest, const QString* src);
void QString_AppendSubString(QString* dest, const QString* src, uint32_t start, uint32_t n);
void QString_DeleteSubstring(QString* string, uint32_t position, uint32_t n);
void QString_Split(QString* dest, QString* src, uint32_t position);
// Copies the C text's first n bytes, stopping early at its terminator.
void QString_FromCString(QString* string, const char* text, uint32_t n);
uint32_t QString_GetCString(const QString* string, char* buffer, uint32_t n);
int32_t QString_IsCharInQString(const QString* string, char c);
QString* QString_GetToken(QString* dest, const QString* src, uint32_t* position, const char* separators);
