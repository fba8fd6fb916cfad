/*
 * String helpers over zero-terminated text: an in-place tokenizer whose position is kept in file
 * state between calls, a reader of quoted, numeric and identifier words, number parsing,
 * natural-order comparison, Unicode signatures, conversions between code page 1252 bytes, UTF-8
 * and 32-bit code units, and a bounded printf. The four conversion functions accept a null output
 * to measure first, and none of them terminates its output. String_Open and String_Close reset the
 * tokenizer; String_GetReal and the printf float conversions run under nearest rounding.
 */
#include "foundation/lstring.h"
#include "foundation/pc_real.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <wchar.h>

namespace {

// Tokenizer position and the token it last returned.
char* String_pPos = nullptr;
char* String_pToken = nullptr;

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsIdentChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Folds ASCII a-z only; every other byte, those at or above 0x80 included, is left unchanged.
inline int32_t FoldAZ(int32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// A hexadecimal digit's value as the word reader and integer parser take it:
// anything above '9' counts as its low four bits + 9 (no validity check).
inline uint32_t HexValue(char c) {
    // Example: 'a' (0x61) gives 1 + 9 = 10 and 'F' (0x46) gives 6 + 9 = 15.
    const auto u = static_cast<unsigned char>(c);
    return (u & 0x0Fu) + (u > '9' ? 9u : 0u);
}

}  // namespace

void String_Open() {
    String_pPos = nullptr;
    String_pToken = nullptr;
}

void String_Close() { String_Open(); }

// ---------------------------------------------------------------------------
// Tokens and words

char* String_Tokenize(char* text, const char* separators) {
    // A non-null text starts a new scan and null continues the last one; separators are
    // overwritten with zeros in place, so the text must be writable.
    if (text) String_pPos = text;
    if (!String_pPos || !separators) return nullptr;
    // Separators are not skipped before the first token, so a text beginning with one yields an
    // empty token first.
    char* start = String_pPos;
    String_pToken = start;
    // Separators inside double quotes do not split, and the quote characters stay in the token.
    bool quoted = false;
    for (char* p = start;; ++p) {
        if (!*p) {
            // The text is used up: forget it, so a later continuation reads nothing.
            String_pPos = nullptr;
            return p != start ? start : nullptr;
        }
        if (*p == '"') {
            quoted = !quoted;
        } else if (!quoted && std::strchr(separators, *p)) {
            *p++ = 0;
            while (*p && std::strchr(separators, *p)) ++p;
            // A run of separators counts as one, and a text ending in separators leaves nothing to
            // continue.
            String_pPos = *p ? p : nullptr;
            return start;
        }
    }
}

// Skips blanks, then reads one word chosen by its first character: a double-quoted string, a hex
// number after '$' or '0x', a decimal number, or a run of letters, digits, '_' and '.'. On success
// end points just past the word. A sign starts no word, so "-5" returns 0.
int32_t String_GetWordEx(const char* source, const char** end, char* dest, int32_t room, int32_t decode) {
    if (!source || !dest || room <= 0) return 0;
    const char* p = source;
    while (IsBlank(*p)) ++p;
    int32_t n = 0;

    if (*p == '"') {
        // Quoted: every character written uses one unit of room, up to room.
        auto put = [&](char c) {
            if (n >= room) return false;
            dest[n++] = c;
            return true;
        };
        ++p;
        // Without decode the quotes and escapes are copied as they stand, so the word can be
        // written back unchanged.
        if (!decode && !put('"')) return 0;
        while (*p != '"') {
            if (!*p) return 0;  // not closed
            if (*p != '\\') {
                if (!put(*p++)) return 0;
                continue;
            }
            const char e = p[1];
            if (!e) return 0;
            p += 2;
            if (!decode) {
                if (!put('\\') || !put(e)) return 0;
                continue;
            }
            // Escapes other than r, n, b, t and x give the escaped character itself, so a
            // backslash before a quote yields the quote.
            char c = e;
            switch (e) {
                case 'r': c = '\r'; break;
                case 'n': c = '\n'; break;
                case 'b': c = '\b'; break;
                case 't': c = '\t'; break;
                case 'x':
                case 'X':
                    if (!p[0] || !p[1]) return 0;
                    // The two characters after x form one byte through HexValue: "x41" gives (4 <<
                    // 4) + 1 = 0x41.
                    c = static_cast<char>((HexValue(p[0]) << 4) + HexValue(p[1]));
                    p += 2;
                    break;
                default: break;
            }
            if (!put(c)) return 0;
        }
        ++p;
        if (!decode && !put('"')) return 0;
        // An empty quoted string still returns 1.
        dest[n] = 0;
        if (end) *end = p;
        return 1;
    }

    // Unquoted: at most room - 1 characters.
    auto put = [&](char c) {
        if (n >= room - 1) return false;
        dest[n++] = c;
        return true;
    };
    // Counts only digits and identifier characters, not prefixes, dots or exponent letters, so a
    // bare "$" or "0x" copies the prefix but returns 0.
    int32_t taken = 0;
    if (*p == '$' || (*p == '0' && (p[1] == 'x' || p[1] == 'X'))) {
        const int32_t prefix = *p == '$' ? 1 : 2;
        for (int32_t i = 0; i < prefix; ++i)
            if (!put(*p++)) return 0;
        for (; IsHexDigit(*p); ++p, ++taken)
            if (!put(*p)) return 0;
    } else if (IsDigit(*p)) {
        bool exponent = false;
        while (true) {
            const char c = *p;
            if (IsDigit(c)) {
                if (!put(c)) return 0;
                ++p;
                ++taken;
            } else if (c == '.') {
                // A dot not followed by a digit ends the number with the dot kept: "12.x" reads
                // "12." and leaves end at 'x'.
                if (!put(c)) return 0;
                ++p;
                if (!IsDigit(*p)) break;
            } else if ((c == 'e' || c == 'E') && !exponent) {
                // Only one exponent is read; a second 'e' ends the number, and so does an exponent
                // with no digit after it ("1e+" reads as "1e+").
                exponent = true;
                if (!put(c)) return 0;
                ++p;
                if (*p == '+' || *p == '-') {
                    if (!put(*p)) return 0;
                    ++p;
                }
                if (!IsDigit(*p)) break;
            } else {
                break;
            }
        }
    } else {
        // Identifiers may contain dots, so ".5" and "a.b" each come out of this branch as one
        // word.
        for (; IsIdentChar(*p); ++p, ++taken)
            if (!put(*p)) return 0;
    }
    dest[n] = 0;
    if (end) *end = p;
    return taken ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Numbers and case

int32_t String_GetInteger(const char* text) {
    if (!text) return 0;
    const char* hex = nullptr;
    if (text[0] == '$')
        hex = text + 1;
    else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        hex = text + 2;
    // Hex takes every character to the end through HexValue and wraps at 32 bits: "$FFFFFFFF"
    // gives -1.
    if (hex) {
        uint32_t v = 0;
        for (; *hex; ++hex) v = (v << 4) + HexValue(*hex);
        return static_cast<int32_t>(v);
    }
    // strtol skips leading blanks, takes a sign and ignores trailing text; results outside the
    // int32 range are clamped, so "3000000000" gives INT32_MAX.
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Read to nearest, as reals are written: under the arithmetic's rounding
// toward zero "0.10000000149011611938" would not give back the 0.1 it came from.
double String_GetReal(const char* text) {
    if (!text) return 0.0;
    const Real_NearestRoundingScope nearest;
    // strtod gives 0 when no number starts the text and ignores whatever follows one.
    return std::strtod(text, nullptr);
}

char* String_ToUpper(char* text) {
    // Uses the C library's locale-dependent mapping and returns a pointer to the terminating zero,
    // not to the start.
    for (; *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    return text;
}

char* String_ToLower(char* text) {
    // Like String_ToUpper, returns the end of the text.
    for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
    return text;
}

// Returns the number of replacements; an oldChar of zero never matches, since the terminator ends
// the loop first.
int32_t String_ReplaceChar(char* text, char oldChar, char newChar) {
    int32_t count = 0;
    for (; *text; ++text) {
        if (*text == oldChar) {
            *text = newChar;
            ++count;
        }
    }
    return count;
}

// ---------------------------------------------------------------------------
// Comparison

int32_t String_Compare(const char* left, const char* right, int32_t ignoreCase) {
    // Natural order: digit runs compare as numbers, by length after their leading zeros and then
    // digit by digit, so "file9" sorts before "file10". Leading zeros decide only when all else is
    // equal: the first differing count goes to tieBreak, and "a01" compares above "a1".
    int32_t tieBreak = 0;
    bool tieRecorded = false;
    while (*left) {
        // left still has characters after right ended, so left is greater.
        if (!*right) return 1;
        if (IsDigit(*left) && IsDigit(*right)) {
            int32_t zl = 0, zr = 0;
            for (; *left == '0'; ++left) ++zl;
            for (; *right == '0'; ++right) ++zr;
            if (!tieRecorded && zl != zr) {
                tieBreak = zl - zr;
                tieRecorded = true;
            }
            const char* l0 = left;
            const char* r0 = right;
            while (IsDigit(*left)) ++left;
            while (IsDigit(*right)) ++right;
            const ptrdiff_t nl = left - l0;
            const ptrdiff_t nr = right - r0;
            if (nl != nr) return static_cast<int32_t>(nl - nr);
            for (ptrdiff_t i = 0; i < nl; ++i)
                if (l0[i] != r0[i]) return l0[i] - r0[i];
            continue;
        }
        // Bytes compare as signed char, so bytes at or above 0x80 sort before ASCII.
        int32_t a = static_cast<signed char>(*left);
        int32_t b = static_cast<signed char>(*right);
        if (ignoreCase) {
            a = FoldAZ(a);
            b = FoldAZ(b);
        }
        if (a != b) return a - b;
        ++left;
        ++right;
    }
    // left has ended: equal only if right ended too, and then the leading-zero tie decides.
    return *right ? -1 : tieBreak;
}

int32_t stricmp(const char* left, const char* right) {
    // Unlike String_Compare, bytes compare unsigned, so bytes at or above 0x80 sort after ASCII,
    // and digits compare as characters.
    const auto* l = reinterpret_cast<const unsigned char*>(left);
    const auto* r = reinterpret_cast<const unsigned char*>(right);
    // Runs through the terminator, so a proper prefix is not equal.
    while (true) {
        const int32_t a = FoldAZ(*l++);
        const int32_t b = FoldAZ(*r++);
        if (a != b || !a) return a - b;
    }
}

// ---------------------------------------------------------------------------
// Signatures

int32_t Unicode_IsUTF8signature(const char* bytes, int32_t length) {
    // Needs at least three bytes.
    return bytes && length > 2 && static_cast<uint8_t>(bytes[0]) == 0xEF && static_cast<uint8_t>(bytes[1]) == 0xBB &&
           static_cast<uint8_t>(bytes[2]) == 0xBF;
}

int32_t Unicode_PutUTF8signature(char* buffer) {
    // A null buffer only reports the 3 bytes the signature takes.
    if (buffer) {
        buffer[0] = static_cast<char>(0xEF);
        buffer[1] = static_cast<char>(0xBB);
        buffer[2] = static_cast<char>(0xBF);
    }
    return 3;
}

int32_t Unicode_IsUnicodeSignature(const uint32_t* text, int32_t count) {
    return text && count > 0 && text[0] == 0xFEFF;
}

int32_t Unicode_IsBigEndianUnicodeSignature(const uint32_t* text, int32_t count) {
    // 0xFFFE is how the mark 0xFEFF reads with its two low bytes swapped.
    return text && count > 0 && text[0] == 0xFFFE;
}

int32_t Unicode_PutUnicodeSignature(uint32_t* slot) {
    if (slot) *slot = 0xFEFF;
    return 1;
}

int32_t Unicode_PutBigEndianUnicodeSignature(uint32_t* slot) {
    if (slot) *slot = 0xFFFE;
    return 1;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

// Code page 1252 at 0x80-0x9F; the five bytes it leaves undefined stand for the
// control characters of the same value, and 0x92 is read as an apostrophe.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x0027, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes one code point of the basic plane; returns the byte count.
constexpr int32_t EncodeUTF8(uint32_t c, uint8_t* out) {
    // Example: 0xE9 takes the two-byte form, 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | 0x29 = 0xA9.
    if (c <= 0x7F) {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    if (c <= 0x7FF) {
        out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c <= 0xFFFF) {
        out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 3;
    }
    // Values above 0xFFFF take the four-byte form, which only Unicode_WCHARtoUTF8 reaches.
    out[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 4;
}

// Entry b holds its byte count in element 0 and the UTF-8 bytes after it; bytes 0x80 to 0x9F go
// through kCp1252High and every other byte maps to the code point of the same value. No value
// passes 0xFFFF, so three bytes always hold the sequence.
constexpr std::array<std::array<uint8_t, 4>, 256> BuildCp1252Table() {
    std::array<std::array<uint8_t, 4>, 256> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t c = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
        uint8_t bytes[4] = {};
        t[b][0] = static_cast<uint8_t>(EncodeUTF8(c, bytes));
        for (int32_t i = 0; i < 3; ++i) t[b][i + 1] = bytes[i];
    }
    return t;
}

// Sequence length from a lead byte; 0 for a byte that begins none.
inline int32_t SequenceLength(uint8_t lead) {
    // Continuation bytes 0x80 to 0xBF and the bytes 0xFE and 0xFF give 0; the five- and six-byte
    // lead forms are still accepted.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    if ((lead & 0xFC) == 0xF8) return 5;
    if ((lead & 0xFE) == 0xFC) return 6;
    return 0;
}

// Swaps the two low bytes and drops everything above them: 0xFFFE becomes 0xFEFF.
inline uint32_t SwapLow16(uint32_t c) { return ((c & 0xFF) << 8) | ((c >> 8) & 0xFF); }

}  // namespace

const std::array<std::array<uint8_t, 4>, 256> Unicode_ISO8859_1toUTF8table = BuildCp1252Table();

int32_t Unicode_ISO8859_1toUTF8(char* out, const char* in, int32_t length) {
    if (!in) return 0;
    // Counts UTF-8 bytes: 1 for an ASCII byte, 2 or 3 for bytes 0x80 to 0xFF.
    int32_t n = 0;
    for (int32_t i = 0; i < length; ++i) {
        const auto& e = Unicode_ISO8859_1toUTF8table[static_cast<uint8_t>(in[i])];
        if (out) std::memcpy(out + n, &e[1], e[0]);
        n += e[0];
    }
    return n;
}

int32_t Unicode_UTF8toISO8859_1(char* out, const char* in, int32_t length) {
    if (!in) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(in);
    int32_t count = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t len = SequenceLength(s[i]);
        // Stops at a byte that starts no sequence or at a sequence cut off by the end of the
        // input.
        if (len == 0 || len > length - i) break;
        // A UTF-8 signature is dropped wherever it appears.
        if (len == 3 && s[i] == 0xEF && s[i + 1] == 0xBB && s[i + 2] == 0xBF) {
            i += 3;
            continue;
        }
        uint8_t c = s[i];
        if (len > 1) {
            // A multi-byte sequence becomes the byte whose table entry holds the same bytes, found
            // by searching bytes 128 to 255, else '?': C3 A9 gives 0xE9.
            c = '?';
            for (int32_t b = 128; b < 256; ++b) {
                const auto& e = Unicode_ISO8859_1toUTF8table[b];
                if (e[0] == len && std::memcmp(&e[1], s + i, static_cast<size_t>(len)) == 0) {
                    c = static_cast<uint8_t>(b);
                    break;
                }
            }
        }
        if (out) out[count] = static_cast<char>(c);
        ++count;
        i += len;
    }
    return count;
}

int32_t Unicode_UTF8toWCHAR(uint32_t* out, const char* in, int32_t length, int32_t swap) {
    if (!in) return 0;
    // Lead-byte payload mask by sequence length: 0x1F keeps the five low bits of a two-byte lead.
    static constexpr uint8_t kPayload[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    const auto* s = reinterpret_cast<const uint8_t*>(in);
    int32_t count = 0;
    for (int32_t i = 0; i < length;) {
        const int32_t len = SequenceLength(s[i]);
        if (len == 0 || len > length - i) break;
        uint32_t c = s[i] & kPayload[len];
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        for (int32_t k = 1; k < len; ++k) c = (c << 6) | (s[i + k] & 0x3Fu);
        // The swap keeps only the low 16 bits, so a code point above 0xFFFF loses its high bits
        // here.
        if (swap) c = SwapLow16(c);
        if (out) out[count] = c;
        ++count;
        i += len;
    }
    return count;
}

int32_t Unicode_WCHARtoUTF8(char* out, const uint32_t* in, int32_t count, int32_t swap) {
    if (!in) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = swap ? SwapLow16(in[i]) : in[i];
        // Values beyond the Unicode range become U+FFFD before encoding.
        if (c > 0x10FFFF) c = 0xFFFD;
        uint8_t bytes[4];
        const int32_t len = EncodeUTF8(c, bytes);
        if (out) std::memcpy(out + n, bytes, static_cast<size_t>(len));
        n += len;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Formatted printing

namespace {

constexpr size_t CONV_SIZE = 72;  // "%", flags, conversion and terminator

enum class LengthMod { None, hh, h, l, ll, j, z, t, L };

struct Output {
    char* zOut;
    size_t nSize;
    size_t nLen;

    void Put(char c) {
        // Writes only while a byte stays free for the terminator and terminates after every call,
        // so nLen never exceeds nSize - 1.
        if (nLen + 1 < nSize) zOut[nLen++] = c;
        zOut[nLen] = 0;
    }
    // One piece through the C library, cut to the room left; the length is
    // measured again afterwards.
    template <typename T>
    void Format(const char* conv, T value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(zOut + nLen, nSize - nLen, conv, value);
#pragma GCC diagnostic pop
        // snprintf returns the untruncated length, which would carry nLen past the buffer, so
        // strlen takes what was actually written.
        nLen += std::strlen(zOut + nLen);
    }
};

using ssize_type = std::make_signed_t<size_t>;

void FormatSigned(Output& o, const char* conv, LengthMod m, va_list& ap) {
    switch (m) {
        case LengthMod::l: o.Format(conv, va_arg(ap, long)); break;
        case LengthMod::ll:
        // An L on an integer conversion is read as long long.
        case LengthMod::L: o.Format(conv, va_arg(ap, long long)); break;
        case LengthMod::j: o.Format(conv, va_arg(ap, intmax_t)); break;
        case LengthMod::z: o.Format(conv, va_arg(ap, ssize_type)); break;
        case LengthMod::t: o.Format(conv, va_arg(ap, ptrdiff_t)); break;
        default: o.Format(conv, va_arg(ap, int)); break;
    }
}

void FormatUnsigned(Output& o, const char* conv, LengthMod m, va_list& ap) {
    switch (m) {
        case LengthMod::l: o.Format(conv, va_arg(ap, unsigned long)); break;
        case LengthMod::ll:
        case LengthMod::L: o.Format(conv, va_arg(ap, unsigned long long)); break;
        case LengthMod::j: o.Format(conv, va_arg(ap, uintmax_t)); break;
        case LengthMod::z: o.Format(conv, va_arg(ap, size_t)); break;
        case LengthMod::t: o.Format(conv, va_arg(ap, ptrdiff_t)); break;
        default: o.Format(conv, va_arg(ap, unsigned int)); break;
    }
}

// %n stores the count written so far, after any cutting, not the count a larger buffer would have
// held.
void StoreCount(size_t count, LengthMod m, va_list& ap) {
    switch (m) {
        case LengthMod::hh: *va_arg(ap, signed char*) = static_cast<signed char>(count); break;
        case LengthMod::h: *va_arg(ap, short*) = static_cast<short>(count); break;
        case LengthMod::l: *va_arg(ap, long*) = static_cast<long>(count); break;
        case LengthMod::ll:
        case LengthMod::L: *va_arg(ap, long long*) = static_cast<long long>(count); break;
        case LengthMod::j: *va_arg(ap, intmax_t*) = static_cast<intmax_t>(count); break;
        case LengthMod::z: *va_arg(ap, size_t*) = count; break;
        case LengthMod::t: *va_arg(ap, ptrdiff_t*) = static_cast<ptrdiff_t>(count); break;
        default: *va_arg(ap, int*) = static_cast<int>(count); break;
    }
}

}  // namespace

// Returns the characters written, never the length a larger buffer would have needed; arguments
// are read through a va_copy that is ended on both return paths.
int32_t String_vsprintf(char* out, size_t size, const char* format, va_list args) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!format) return 0;
    Output o{out, size, 0};
    va_list ap;
    va_copy(ap, args);
    for (const char* p = format; *p;) {
        if (*p != '%') {
            o.Put(*p++);
            continue;
        }
        char conv[CONV_SIZE];
        size_t n = 0;
        conv[n++] = *p++;
        // Flags beyond the buffer are dropped; the conversion letter always fits.
        auto add = [&](char c) {
            // n stops at 70, which leaves conv[70] for the conversion letter and conv[71] for the
            // terminator.
            if (n < CONV_SIZE - 2) conv[n++] = c;
        };
        LengthMod mod = LengthMod::None;
        bool done = false;
        while (!done) {
            const char c = *p;
            if (!c) {
                // A "%" ending the format ends the output.
                va_end(ap);
                return static_cast<int32_t>(o.nLen);
            }
            ++p;
            switch (c) {
                case ' ': case '#': case '+': case '-': case '.':
                case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9':
                    add(c);
                    break;
                case 'h':
                    add(c);
                    // A second h or l makes the modifier hh or ll; a third turns it back to h or
                    // l.
                    mod = mod == LengthMod::h ? LengthMod::hh : LengthMod::h;
                    break;
                case 'l':
                    add(c);
                    mod = mod == LengthMod::l ? LengthMod::ll : LengthMod::l;
                    break;
                case 'j': add(c); mod = LengthMod::j; break;
                case 'z': add(c); mod = LengthMod::z; break;
                case 't': add(c); mod = LengthMod::t; break;
                case 'L': add(c); mod = LengthMod::L; break;
                case '*': {
                    char digits[16];
                    // The '*' argument is read here and written into conv as digits, so the C
                    // library never sees '*' and the arguments stay in step: "%*d" with 5 and 42
                    // formats through "%5d".
                    std::snprintf(digits, sizeof(digits), "%d", va_arg(ap, int));
                    for (const char* d = digits; *d; ++d) add(*d);
                    break;
                }
                default: {
                    done = true;
                    conv[n++] = c;
                    conv[n] = 0;
                    switch (c) {
                        case 'd': case 'i':
                            FormatSigned(o, conv, mod, ap);
                            break;
                        case 'o': case 'u': case 'x': case 'X':
                            FormatUnsigned(o, conv, mod, ap);
                            break;
                        case 'c':
                            // %lc reads a wint_t and %ls a wide string, as the C library expects
                            // for those forms.
                            if (mod == LengthMod::l) o.Format(conv, va_arg(ap, wint_t));
                            else o.Format(conv, va_arg(ap, int));
                            break;
                        case 's':
                            if (mod == LengthMod::l) o.Format(conv, va_arg(ap, const wchar_t*));
                            else o.Format(conv, va_arg(ap, const char*));
                            break;
                        case 'p':
                            o.Format(conv, va_arg(ap, void*));
                            break;
                        case 'e': case 'E': case 'f': case 'F':
                        case 'g': case 'G': case 'a': case 'A': {
                            // Floats are printed under nearest rounding while the scope object
                            // lives.
                            const Real_NearestRoundingScope nearest;
                            if (mod == LengthMod::L) o.Format(conv, va_arg(ap, long double));
                            else o.Format(conv, va_arg(ap, double));
                            break;
                        }
                        case 'n':
                            StoreCount(o.nLen, mod, ap);
                            break;
                        // Flags gathered before an unknown letter are dropped: "%5%" prints "%"
                        // and "%y" prints "y".
                        default:
                            // Anything else ("%" included) stands for itself.
                            o.Put(c);
                            break;
                    }
                    break;
                }
            }
        }
    }
    va_end(ap);
    return static_cast<int32_t>(o.nLen);
}

int32_t String_sprintf(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = String_vsprintf(out, size, format, args);
    va_end(args);
    return n;
}

int32_t String_Copy(char* out, size_t size, const char* text) {
    if (!out || size == 0) return 0;
    if (!text) text = "";
    size_t n = 0;
    // Copies at most size - 1 bytes and always terminates; returns 1 only when the whole text fit,
    // so size 4 and "hello" leave "hel" and return 0, while a null text copies as empty and
    // returns 1.
    while (n + 1 < size && text[n]) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
    return text[n] == 0;
}
