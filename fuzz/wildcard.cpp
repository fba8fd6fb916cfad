// Pattern and subject from one input: the pattern runs up to the first NUL
// byte, the subject is the rest.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(bytes, 0, size);
    // Example: the bytes "a*" NUL "abc" give the pattern "a*" and the subject "abc". With no NUL,
    // the whole input is the pattern and the subject is empty.
    const size_t patternSize = split ? static_cast<size_t>(static_cast<const char*>(split) - bytes) : size;
    const std::string pattern(bytes, patternSize);
    // Only the first NUL splits the input. Later NULs stay in text, but c_str() cuts the subject
    // there.
    const std::string text = patternSize < size ? std::string(bytes + patternSize + 1, size - patternSize - 1) : "";
    // The parity of the input size chooses case-insensitive matching.
    const int32_t ignoreCase = static_cast<int32_t>(size & 1);

    // The static NFA is reused across inputs and rebuilt by each create call.
    static WildcardNFA nfa;
    int32_t end = 0, tags = 0, start = 0, length = 0;
    char out[64];
    if (Wildcard_CreateNFA(nfa.atNode, nfa.atClass, pattern.c_str())) {
        if (Wildcard_MatchNFA(&end, &tags, text.c_str(), nfa.atNode, nfa.atClass, ignoreCase)) {
            // Each tagged expression, from 0 through tags, is copied into the 64-byte buffer.
            for (int32_t i = 0; i <= tags; ++i) Wildcard_GetMatchedTaggedExpression(out, sizeof out, text.c_str(), i);
            Wildcard_SubstituteString(out, sizeof out, pattern.c_str(), text.c_str());
        }
        Wildcard_SearchNFA(&start, &length, &tags, text.c_str(), nfa.atNode, nfa.atClass, ignoreCase);
    }
    // The simple matchers run even when the pattern did not compile to an NFA.
    Wildcard_MatchSimple(&end, &tags, pattern.c_str(), text.c_str(), ignoreCase);
    Wildcard_SearchSimple(&start, &length, &tags, pattern.c_str(), text.c_str(), ignoreCase);
    Wildcard_SubstituteString(out, sizeof out, pattern.c_str(), text.c_str());
    return 0;
}
