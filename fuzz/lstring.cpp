// Text utilities over arbitrary bytes: word reader, tokenizer, numbers,
// natural comparison and the UTF-8 / code page / wide conversions.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/lstring.h"

namespace {

// Feeds the whole string to the word reader. The word buffer holds 128 characters plus a
// terminator.
void Words(const char* text, int32_t decode) {
    char word[129];
    const char* p = text;
    while (*p) {
        const char* end = nullptr;
        String_GetWordEx(p, &end, word, 128, decode);
        // A word moves the reader on; anything else skips one character.
        p = (end && end > p) ? end : p + 1;
    }
}

// Each conversion is called twice. The first call, with a null output, gives the length. The
// second writes into a buffer one larger. If the second call returns a different count, the
// program traps. The wide result is then converted back to UTF-8.
void Conversions(const char* bytes, int32_t n) {
    const int32_t utf8Len = Unicode_ISO8859_1toUTF8(nullptr, bytes, n);
    std::vector<char> utf8(static_cast<size_t>(utf8Len) + 1);
    if (Unicode_ISO8859_1toUTF8(utf8.data(), bytes, n) != utf8Len) __builtin_trap();

    const int32_t narrow = Unicode_UTF8toISO8859_1(nullptr, bytes, n);
    std::vector<char> latin(static_cast<size_t>(narrow) + 1);
    if (Unicode_UTF8toISO8859_1(latin.data(), bytes, n) != narrow) __builtin_trap();

    // The last argument is 0 or 1, following the parity of the input length, so both settings are
    // reached.
    const int32_t chars = Unicode_UTF8toWCHAR(nullptr, bytes, n, n & 1);
    std::vector<uint32_t> wide(static_cast<size_t>(chars) + 1);
    if (Unicode_UTF8toWCHAR(wide.data(), bytes, n, n & 1) != chars) __builtin_trap();

    const int32_t back = Unicode_WCHARtoUTF8(nullptr, wide.data(), chars, 0);
    std::vector<char> again(static_cast<size_t>(back) + 1);
    if (Unicode_WCHARtoUTF8(again.data(), wide.data(), chars, 0) != back) __builtin_trap();

    // Raw bytes read as 32-bit characters.
    const int32_t count = n / 4;
    // The vector has count + 1 elements, so data() is valid even when count is zero. For example,
    // n = 7 gives count 1: 4 bytes are copied and 3 are dropped.
    std::vector<uint32_t> raw(static_cast<size_t>(count) + 1);
    if (count) std::memcpy(raw.data(), bytes, static_cast<size_t>(count) * 4);
    const int32_t rawLen = Unicode_WCHARtoUTF8(nullptr, raw.data(), count, 1);
    std::vector<char> rawOut(static_cast<size_t>(rawLen) + 1);
    if (Unicode_WCHARtoUTF8(rawOut.data(), raw.data(), count, 1) != rawLen) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs over 64 KiB are skipped, so n fits in int32_t.
    if (size > 1 << 16) return 0;
    const auto n = static_cast<int32_t>(size);
    // The terminating zero lets the string functions stop. An embedded zero ends the text earlier.
    std::vector<char> text(data, data + size);
    text.push_back(0);

    String_GetInteger(text.data());
    String_GetReal(text.data());
    Words(text.data(), 0);
    Words(text.data(), 1);

    // The split is at half the length up to the first zero. For "abcde", half is 2, left is "ab"
    // and right is "cde".
    const size_t half = std::strlen(text.data()) / 2;
    std::vector<char> left(text.data(), text.data() + half);
    left.push_back(0);
    const char* right = text.data() + half;
    String_Compare(left.data(), right, 0);
    String_Compare(left.data(), right, 1);
    stricmp(left.data(), right);

    std::vector<char> tokens = text;
    // A copy is tokenized because the tokenizer gets the buffer once and is then called with null
    // to continue. The loop body is empty.
    for (char* t = String_Tokenize(tokens.data(), " \t\r\n"); t; t = String_Tokenize(nullptr, " \t\r\n")) {
    }

    char out[16];
    // out holds only 16 bytes while the formatted text can be much longer, so output past the
    // buffer size is exercised.
    String_sprintf(out, sizeof(out), "<%s|%.3s|%-20s>", text.data(), right, left.data());

    // The conversions use the raw bytes and length n, embedded zeros included, not the text copy.
    Conversions(reinterpret_cast<const char*>(data), n);
    return 0;
}
