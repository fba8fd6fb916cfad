/*
 * Checks the string module: tokenizing with quotes, reading words with escapes and number forms,
 * integer and real parsing, case changes, natural-order comparison, UTF-8 and code-page and
 * wide-character conversions, and the module's own printf. The printf tests cover cutting to the
 * destination, %n counts, odd formats, and reals written to nearest while the process computes in
 * round-toward-zero. Byte results are compared as hex text built by Hex for readable failures.
 */
#include <gtest/gtest.h>

#include <cfenv>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/lstring.h"

namespace {

// Each byte becomes two uppercase hex digits and a space, with the last space removed; three
// characters and a terminator fill b exactly, and n of 0 gives "".
std::string Hex(const char* bytes, int32_t n) {
    std::string s;
    char b[4];
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof(b), "%02X ", static_cast<uint8_t>(bytes[i]));
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// The tokenizer writes into its text, so the string is copied with a terminator into a writable
// buffer; after the first call nullptr continues the same text until null comes back.
std::vector<std::string> TokenizeAll(std::string text, const char* seps) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    std::vector<std::string> out;
    for (char* t = String_Tokenize(buf.data(), seps); t; t = String_Tokenize(nullptr, seps)) out.emplace_back(t);
    return out;
}

TEST(StringTokenize, SplitsOutsideQuotes) {
    using V = std::vector<std::string>;
    // Repeated separators between words give no empty tokens, while a leading separator does, as
    // the fourth check shows.
    EXPECT_EQ(TokenizeAll("a   b", " "), (V{"a", "b"}));
    EXPECT_EQ(TokenizeAll("say \"hello world\" now", " "), (V{"say", "\"hello world\"", "now"}));
    EXPECT_EQ(TokenizeAll("x\t \r\ny", " \r\t\n"), (V{"x", "y"}));
    EXPECT_EQ(TokenizeAll(" lead", " "), (V{"", "lead"}));  // a leading separator gives an empty token
    EXPECT_EQ(TokenizeAll("", " "), V{});
    // An unclosed quote keeps the rest of the text, separators included, in one token.
    EXPECT_EQ(TokenizeAll("\"open quote runs on", " "), (V{"\"open quote runs on"}));
    EXPECT_EQ(String_Tokenize(nullptr, " "), nullptr);
}

// decode 1 removes the quotes and turns escapes into characters; 0 keeps the quoted text as
// written.
struct WordCase {
    const char* source;
    int32_t decode;
    int32_t result;
    const char* word;
    int32_t consumed;  // characters of the source used, -1 when not set
};

// The unknown escape \q decodes to q, and hex digits may be in either case. "$" alone fails after
// one character, and "1e5e3" stops after the first exponent. "12abc" stops at the letters. The
// three leading whitespace characters count toward consumed, 3 + 14 = 17. A word that cannot
// start, like "%x", leaves an empty string and consumes nothing, and a failed quoted word leaves
// end null.
TEST(StringGetWordEx, Table) {
    const WordCase cases[] = {
        {"\"\\x41\\t\"", 1, 1, "A\t", 8},
        {"\"\\x41\\t\"", 0, 1, "\"\\x41\\t\"", 8},
        {"\"a\\\"b\"", 1, 1, "a\"b", 6},
        {"\"a\\\"b\"", 0, 1, "\"a\\\"b\"", 6},
        {"\"\\r\\n\\b\\q\\\\\"", 1, 1, "\r\n\bq\\", 12},
        {"\"\\xfF\"", 1, 1, "\xff", 6},
        {"0x1F ", 0, 1, "0x1F", 4},
        {"$ ", 0, 0, "$", 1},
        {"  $ff,", 0, 1, "$ff", 5},
        {"1.5e-3 ", 0, 1, "1.5e-3", 6},
        {"1.5.2", 0, 1, "1.5.2", 5},
        {"1e5e3", 0, 1, "1e5", 3},
        {"7.", 0, 1, "7.", 2},
        {"12abc", 0, 1, "12", 2},
        {"\r\n\tDoor_12.isOpen+1", 0, 1, "Door_12.isOpen", 17},
        {".5", 0, 1, ".5", 2},
        {"%x", 0, 0, "", 0},
        {"", 0, 0, "", 0},
        {"\"unterminated", 1, 0, nullptr, -1},
        {"\"ends in escape\\", 1, 0, nullptr, -1},
        {"\"\\x4", 1, 0, nullptr, -1},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.source);
        char dest[64];
        // The 'Z' fill makes a missing terminator show up as extra characters in the string
        // comparison.
        std::memset(dest, 'Z', sizeof(dest));
        const char* end = nullptr;
        EXPECT_EQ(String_GetWordEx(c.source, &end, dest, 32, c.decode), c.result);
        if (c.word) {
            EXPECT_STREQ(dest, c.word);
        }
        if (c.consumed >= 0) {
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(end - c.source, c.consumed);
        } else {
            EXPECT_EQ(end, nullptr);
        }
    }
}

TEST(StringGetWordEx, RoomLimits) {
    char dest[8];
    // Unquoted: at most room - 1 characters.
    EXPECT_EQ(String_GetWordEx("abcd", nullptr, dest, 5, 0), 1);
    EXPECT_STREQ(dest, "abcd");
    EXPECT_EQ(String_GetWordEx("abcde", nullptr, dest, 5, 0), 0);
    // Quoted: up to room characters (the destination holds room + 1).
    EXPECT_EQ(String_GetWordEx("\"abcde\"", nullptr, dest, 5, 1), 1);
    EXPECT_STREQ(dest, "abcde");
    EXPECT_EQ(String_GetWordEx("\"abcdef\"", nullptr, dest, 5, 1), 0);
    // Undecoded quoted text counts its quotes against the same room, so "\"abc\"" fits in 5 and
    // "\"abcd\"" does not.
    EXPECT_EQ(String_GetWordEx("\"abc\"", nullptr, dest, 5, 0), 1);
    EXPECT_STREQ(dest, "\"abc\"");
    EXPECT_EQ(String_GetWordEx("\"abcd\"", nullptr, dest, 5, 0), 0);
    EXPECT_EQ(String_GetWordEx("a", nullptr, dest, 0, 0), 0);
}

TEST(StringNumbers, Table) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"$ff", 255},       {"$FF", 255},   {"0xff", 255},         {"0XFF", 255},          {"12abc", 12},
        {"007", 7},         {"-42", -42},   {"$FFFFFFFF", -1},     {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
        {"", 0},            {"0x", 0},      {"  3", 3},
    };
    // $ and 0x mark hex in either case. Leading zeros still read as decimal, $FFFFFFFF wraps to -1
    // and decimal overflow saturates at INT_MAX or INT_MIN. Leading spaces are skipped, and no
    // digits gives 0.
    for (const Case& c : cases) EXPECT_EQ(String_GetInteger(c.text), c.value) << c.text;
    EXPECT_DOUBLE_EQ(String_GetReal("1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(String_GetReal("1.5.2"), 1.5);
    EXPECT_DOUBLE_EQ(String_GetReal("x"), 0.0);
    // Read to nearest while arithmetic rounds toward zero: printed values come back.
    EXPECT_EQ(String_GetReal("0.1"), 0.1);
    // The exact decimal value of the float nearest 0.1 reads back to that same value as a double.
    EXPECT_EQ(String_GetReal("0.10000000149011611938"), static_cast<double>(0.1f));
    EXPECT_EQ(String_GetReal("-0.3"), -0.3);
}

TEST(StringCase, ConvertAndReplace) {
    char text[] = "MiXeD 1_z";
    // ToUpper returns a pointer to the terminator, text + 9 here.
    EXPECT_EQ(String_ToUpper(text), text + 9);
    EXPECT_STREQ(text, "MIXED 1_Z");
    String_ToLower(text);
    EXPECT_STREQ(text, "mixed 1_z");
    char path[] = "a\\b\\c";
    // ReplaceChar returns how many characters were replaced.
    EXPECT_EQ(String_ReplaceChar(path, '\\', '/'), 2);
    EXPECT_STREQ(path, "a/b/c");
}

// Only the sign of a comparison result is specified, so it is reduced to -1, 0 or 1.
int Sign(int32_t v) { return (v > 0) - (v < 0); }

// Digit runs compare by value, so 9 sorts before 10. With equal values more leading zeros sort
// after, as "item007" after "item7". Without ignoreCase lowercase sorts after uppercase, and a
// shorter string sorts first when it is a prefix.
TEST(StringCompare, NaturalOrder) {
    struct Case {
        const char* left;
        const char* right;
        int32_t ignoreCase;
        int sign;
    };
    const Case cases[] = {
        {"item9", "item10", 0, -1},   {"item10", "item9", 0, 1},  {"file2", "file10", 0, -1},
        {"same", "same", 0, 0},       {"item007", "item7", 0, 1}, {"item7", "item007", 0, -1},
        {"a01", "a1", 0, 1},          {"ab", "abc", 0, -1},       {"abc", "ab", 0, 1},
        {"abc", "ABC", 0, 1},         {"abc", "ABC", 1, 0},       {"Item9", "item10", 1, -1},
        {"x12y", "x12z", 0, -1},      {"x123", "x124", 0, -1},    {"", "", 0, 0},
        {"", "a", 0, -1},             {"a", "", 0, 1},            {"\xe9", "a", 0, -1},  // signed bytes
        {"v1.10", "v1.9", 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(String_Compare(c.left, c.right, c.ignoreCase)), c.sign) << c.left << " vs " << c.right;
}

TEST(StringCompare, Stricmp) {
    EXPECT_EQ(stricmp("Hello", "hELLO"), 0);
    EXPECT_LT(stricmp("ab", "abc"), 0);
    EXPECT_GT(stricmp("abd", "ABC"), 0);
    EXPECT_EQ(stricmp("", ""), 0);
}

// The UTF-8 signature needs all three bytes; a null destination still returns the length 3. The
// wide signature takes one unit, and its big-endian form is not taken for the native one.
TEST(Unicode, Signatures) {
    const char bom[] = "\xEF\xBB\xBF" "a";
    EXPECT_EQ(Unicode_IsUTF8signature(bom, 4), 1);
    EXPECT_EQ(Unicode_IsUTF8signature(bom, 2), 0);
    char put[3];
    EXPECT_EQ(Unicode_PutUTF8signature(put), 3);
    EXPECT_EQ(Unicode_PutUTF8signature(nullptr), 3);
    EXPECT_EQ(Hex(put, 3), "EF BB BF");
    uint32_t w = 0;
    EXPECT_EQ(Unicode_PutUnicodeSignature(&w), 1);
    EXPECT_EQ(Unicode_IsUnicodeSignature(&w, 1), 1);
    EXPECT_EQ(Unicode_IsUnicodeSignature(&w, 0), 0);
    EXPECT_EQ(Unicode_PutBigEndianUnicodeSignature(&w), 1);
    EXPECT_EQ(Unicode_IsBigEndianUnicodeSignature(&w, 1), 1);
    EXPECT_EQ(Unicode_IsUnicodeSignature(&w, 1), 0);
}

TEST(Unicode, CodePageToUTF8) {
    struct Case {
        uint8_t byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0x41, "41"},       {0x00, "00"},       {0x7F, "7F"},       {0xE9, "C3 A9"},    {0xA0, "C2 A0"},
        {0xFF, "C3 BF"},    {0x80, "E2 82 AC"}, {0x92, "27"},       {0x91, "E2 80 98"}, {0x93, "E2 80 9C"},
        {0x85, "E2 80 A6"}, {0x99, "E2 84 A2"}, {0x9F, "C5 B8"},    {0x8A, "C5 A0"},    {0x81, "C2 81"},
        {0x8D, "C2 8D"},    {0x8F, "C2 8F"},    {0x90, "C2 90"},    {0x9D, "C2 9D"},
    };
    for (const Case& c : cases) {
        const char in = static_cast<char>(c.byte);
        char out[4];
        // A null destination returns the output length without writing, and the real conversion
        // must return the same count.
        const int32_t n = Unicode_ISO8859_1toUTF8(nullptr, &in, 1);
        EXPECT_EQ(Unicode_ISO8859_1toUTF8(out, &in, 1), n);
        // Bytes below 0x80 and from 0xA0 up become the same code point; 0x92 becomes an
        // apostrophe, and the unassigned 0x81, 0x8D, 0x8F, 0x90 and 0x9D become U+0080 to U+009F.
        EXPECT_EQ(Hex(out, n), c.utf8) << std::hex << int(c.byte);
    }
}

TEST(Unicode, UTF8ToCodePage) {
    struct Case {
        const char* utf8;
        int32_t count;
        const char* bytes;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF" "a", 1, "61"},
        {"caf\xC3\xA9", 4, "63 61 66 E9"},
        {"\xE2\x82\xAC", 1, "80"},
        {"\xE2\x80\x98", 1, "91"},
        {"\xE2\x80\x99", 1, "3F"},  // the right quote has no slot: 0x92 reads as an apostrophe
        {"\xE4\xB8\xAD", 1, "3F"},  // not in the code page
        {"ab\xFF" "cd", 2, "61 62"},  // a byte that begins no sequence ends the text
        {"a\xE2\x82", 1, "61"},       // a sequence cut by the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const auto len = static_cast<int32_t>(std::strlen(c.utf8));
        char out[16];
        // The count is the bytes written: the signature is skipped, a character without a byte
        // becomes 3F, and decoding stops at a bad or cut sequence.
        EXPECT_EQ(Unicode_UTF8toISO8859_1(nullptr, c.utf8, len), c.count);
        ASSERT_EQ(Unicode_UTF8toISO8859_1(out, c.utf8, len), c.count);
        EXPECT_EQ(Hex(out, c.count), c.bytes);
    }
}

TEST(Unicode, CodePageRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        // 0x92 is skipped because its apostrophe converts back to 0x27, not 0x92.
        if (b == 0x92) continue;  // converted as an apostrophe
        const char in = static_cast<char>(b);
        char utf8[4];
        const int32_t n = Unicode_ISO8859_1toUTF8(utf8, &in, 1);
        char back = 0;
        ASSERT_EQ(Unicode_UTF8toISO8859_1(&back, utf8, n), 1);
        EXPECT_EQ(static_cast<uint8_t>(back), b);
    }
}

TEST(Unicode, WideConversions) {
    struct Case {
        uint32_t c;
        const char* utf8;
    };
    const Case cases[] = {
        {0x41, "41"}, {0xE9, "C3 A9"}, {0x7FF, "DF BF"}, {0x20AC, "E2 82 AC"}, {0xFFFF, "EF BF BF"},
        {0x1F600, "F0 9F 98 80"}, {0x110000, "EF BF BD"},
    };
    for (const Case& c : cases) {
        char out[8];
        const int32_t n = Unicode_WCHARtoUTF8(out, &c.c, 1, 0);
        EXPECT_EQ(Unicode_WCHARtoUTF8(nullptr, &c.c, 1, 0), n);
        EXPECT_EQ(Hex(out, n), c.utf8) << std::hex << c.c;
        // 0x110000 is above U+10FFFF and is written as the replacement character EF BF BD, so it
        // cannot read back as itself.
        if (c.c <= 0x10FFFF) {
            uint32_t back = 0;
            ASSERT_EQ(Unicode_UTF8toWCHAR(&back, out, n, 0), 1);
            EXPECT_EQ(back, c.c);
        }
    }
    const uint32_t swapped = 0xAC20;
    char out[4];
    // With the swap flag the two low bytes are exchanged, so 0xAC20 is written as U+20AC, and
    // reading back swaps again.
    ASSERT_EQ(Unicode_WCHARtoUTF8(out, &swapped, 1, 1), 3);
    EXPECT_EQ(Hex(out, 3), "E2 82 AC");
    uint32_t wide[4];
    EXPECT_EQ(Unicode_UTF8toWCHAR(wide, "\xE2\x82\xAC", 3, 1), 1);
    EXPECT_EQ(wide[0], 0xAC20u);
    // Stops at a byte that begins no sequence and at a cut sequence.
    EXPECT_EQ(Unicode_UTF8toWCHAR(wide, "a\x80" "b", 3, 0), 1);
    EXPECT_EQ(Unicode_UTF8toWCHAR(wide, "a\xE2\x82", 3, 0), 1);
    // Six-byte sequences decode to 31 bits.
    EXPECT_EQ(Unicode_UTF8toWCHAR(wide, "\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0), 1);
    EXPECT_EQ(wide[0], 0x7FFFFFFFu);
}

TEST(StringPrintf, ConversionsAndCount) {
    char out[128];
    int count = -1;
    const int32_t n = String_sprintf(out, sizeof(out), "[%5.2f|%-4d|%s|%%|%n]", 3.14159, 7, "txt", &count);
    EXPECT_STREQ(out, "[ 3.14|7   |txt|%|]");
    EXPECT_EQ(n, 19);
    // %n stores the 18 characters written before it, "[ 3.14|7   |txt|%|", and the closing bracket
    // makes the returned 19.
    EXPECT_EQ(count, 18);
}

// The formatted text; fails the test when the returned count disagrees with it.
std::string Fmt(const char* format, ...) LDEBUG_PRINTF(1, 2);
// The declaration's LDEBUG_PRINTF marks argument 1 as the format and 2 as the first value, so
// format mistakes in calls are reported at compile time.
std::string Fmt(const char* format, ...) {
    char out[64];
    va_list args;
    va_start(args, format);
    const int32_t n = String_vsprintf(out, sizeof(out), format, args);
    va_end(args);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(out))) << format;
    return out;
}

TEST(StringPrintf, Conversions) {
    // * takes the width from the arguments: 4 right-aligns 1, and -3 with the minus flag
    // left-aligns 2 in three places.
    EXPECT_EQ(Fmt("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
    EXPECT_EQ(Fmt("%x %X %#o %u", 255u, 255u, 8u, 4000000000u), "ff FF 010 4000000000");
    // Length modifiers pick the argument size, and %hhd prints the char 65 as a number.
    EXPECT_EQ(Fmt("%ld %lld %zu %hhd", -5L, 1LL << 40, sizeof(int), static_cast<char>(65)), "-5 1099511627776 4 65");
    EXPECT_EQ(Fmt("%c%c%hd", 'o', 'k', static_cast<short>(-3)), "ok-3");
    EXPECT_EQ(Fmt("%.3s|%e|%+d|% d", "abcdef", 1.5, 3, 4), "abc|1.500000e+00|+3| 4");
    EXPECT_EQ(Fmt("%08.3f|%-6s|", -2.5, "ab"), "-002.500|ab    |");
    EXPECT_EQ(Fmt("%p", static_cast<void*>(nullptr)).empty(), false);
    EXPECT_EQ(Fmt("no conversions"), "no conversions");
}

// Built at run time, so that the compiler's format check does not object to
// the deliberately odd formats.
// The format is a plain pointer: va_start after a reference is undefined.
int32_t FormatOdd(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = String_vsprintf(out, size, format, args);
    va_end(args);
    return n;
}

// The process computes in round-toward-zero, but decimal text of reals is made
// to nearest so that it reads back as the value it came from.
TEST(StringPrintf, RealsAreWrittenToNearestUnderTowardZeroArithmetic) {
    ASSERT_EQ(std::fegetround(), FE_TOWARDZERO);
    EXPECT_EQ(Fmt("%f|%f|%.2f", 0.3, 2.9999999, 0.125), "0.300000|3.000000|0.12");
    EXPECT_EQ(Fmt("%g|%e", 0.1 + 0.2, -0.3), "0.3|-3.000000e-01");
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
}

TEST(StringPrintf, UnknownConversionsAndTrailingPercent) {
    char out[32];
    // An unknown conversion letter is written without its percent sign, and a trailing "%" or "%5"
    // with no letter writes nothing.
    EXPECT_EQ(FormatOdd(out, sizeof(out), "a%yb", 1), 3);
    EXPECT_STREQ(out, "ayb");
    EXPECT_EQ(FormatOdd(out, sizeof(out), "ab%", 1), 2);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(FormatOdd(out, sizeof(out), "ab%5", 1), 2);
    EXPECT_STREQ(out, "ab");
    // A conversion longer than its buffer loses flags, never memory.
    const std::string longSpec = "%" + std::string(200, '-') + "d";
    // 200 minus flags overflow the conversion buffer; the flags are lost but 42 is still written.
    EXPECT_EQ(FormatOdd(out, sizeof(out), longSpec.c_str(), 42), 2);
    EXPECT_STREQ(out, "42");
}

TEST(StringPrintf, CutToTheDestination) {
    char out[8];
    std::memset(out, 'Z', sizeof(out));
    char guard[8];
    std::memset(guard, 'G', sizeof(guard));
    int count = -1;
    // Output stops at size - 1 characters plus a terminator. The return value and %n both count
    // the 5 characters written, not the 9 formatted, and out[6] stays untouched.
    EXPECT_EQ(String_sprintf(out, 6, "%s%d%n", "abcd", 12345, &count), 5);
    EXPECT_STREQ(out, "abcd1");
    EXPECT_EQ(out[6], 'Z');
    EXPECT_EQ(count, 5);
    EXPECT_EQ(String_sprintf(out, 4, "abcdef"), 3);
    EXPECT_STREQ(out, "abc");
    // A size of 1 holds only the terminator, and a size of 0 writes nothing, so guard[0] stays
    // 'G'.
    EXPECT_EQ(String_sprintf(out, 1, "%s", "x"), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(String_sprintf(guard, 0, "abc"), 0);
    EXPECT_EQ(guard[0], 'G');
    // The precision for %s comes from the argument 3, cutting "abcdef" to "abc".
    EXPECT_EQ(String_sprintf(out, sizeof(out), "%.*s", 3, "abcdef"), 3);
    EXPECT_STREQ(out, "abc");
}

}  // namespace
