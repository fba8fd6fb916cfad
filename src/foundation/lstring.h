// Text utilities: tokenizer, word reader, number parsing, natural-order
// comparison, case conversion, code page 1252 / UTF-8 / 32-bit character
// conversions and the program's own bounded formatted printing.
#pragma once
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "foundation/ldebug.h"

void String_Open();
void String_Close();

// Next token of text (null continues the previous text): the text up to the
// first separator outside double quotes, which is overwritten with a zero; the
// separators that follow are skipped. Quotes stay in the token. Null when
// nothing is left. One tokenizer at a time.
char* String_Tokenize(char* text, const char* separators);

// Reads one word (number, identifier or double-quoted text) after blanks, tabs
// and line ends. dest must hold room + 1 bytes: an unquoted word holds at most
// room - 1 characters, a quoted one at most room. decode: strip the quotes and
// resolve the backslash escapes. Returns 1 when a word was read; *end (when
// given) is set just past it.
int32_t String_GetWordEx(const char* source, const char** end, char* dest, int32_t room, int32_t decode);

// "$ff" and "0xff" are hexadecimal; anything else is decimal, saturated to the
// 32-bit range.
int32_t String_GetInteger(const char* text);
double String_GetReal(const char* text);

// In place; both return a pointer to the terminator.
char* String_ToUpper(char* text);
char* String_ToLower(char* text);
int32_t String_ReplaceChar(char* text, char oldChar, char newChar);

// Natural order: digit runs compare by value ("item9" < "item10"); leading
// zeros only break ties. Negative, 0 or positive.
int32_t String_Compare(const char* left, const char* right, int32_t ignoreCase);
// Compares ignoring the case of a-z.
int32_t stricmp(const char* left, const char* right);

// Byte-order marks.
int32_t Unicode_IsUTF8signature(const char* bytes, int32_t length);
int32_t Unicode_PutUTF8signature(char* buffer);
int32_t Unicode_IsUnicodeSignature(const uint32_t* text, int32_t count);
int32_t Unicode_IsBigEndianUnicodeSignature(const uint32_t* text, int32_t count);
int32_t Unicode_PutUnicodeSignature(uint32_t* slot);
int32_t Unicode_PutBigEndianUnicodeSignature(uint32_t* slot);

// Code page 1252 to UTF-8: per byte, the UTF-8 length then up to three bytes.
extern const std::array<std::array<uint8_t, 4>, 256> Unicode_ISO8859_1toUTF8table;

// Every conversion can be called without an output to learn the size, then
// with a buffer of that size. No terminator is written.
// 8-bit text to UTF-8; returns the output length in bytes.
int32_t Unicode_ISO8859_1toUTF8(char* out, const char* in, int32_t length);
// UTF-8 to 8-bit text; returns the character count. Signature sequences are
// dropped; a character the code page lacks becomes "?". Stops at a byte that
// begins no sequence or at a sequence cut by the end.
int32_t Unicode_UTF8toISO8859_1(char* out, const char* in, int32_t length);
// UTF-8 to 32-bit characters (sequences of 1 to 6 bytes); returns the
// character count. swap: the low two bytes of each value are exchanged.
int32_t Unicode_UTF8toWCHAR(uint32_t* out, const char* in, int32_t length, int32_t swap);
// 32-bit characters to UTF-8 (1 to 4 bytes; values above U+10FFFF become
// U+FFFD); returns the byte count.
int32_t Unicode_WCHARtoUTF8(char* out, const uint32_t* in, int32_t count, int32_t swap);

// The program's formatted printing, bounded by its destination: at most
// size - 1 characters and always a terminator (nothing at all when size is 0);
// an over-long result is cut. Returns the characters written. An unknown
// conversion writes its letter; a "%" ending the format ends the output.
// Copies text into out (size bytes, size > 0), cut and always terminated;
// 1 when the whole text fit.
int32_t String_Copy(char* out, size_t size, const char* text);
int32_t String_vsprintf(char* out, size_t size, const char* format, va_list args) LDEBUG_PRINTF(3, 0);
int32_t String_sprintf(char* out, size_t size, const char* format, ...) LDEBUG_PRINTF(3, 4);
