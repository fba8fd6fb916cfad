// Regular-expression and file-name wildcard matcher.
//
// Patterns compile into a small automaton (nodes plus character classes) that a
// backtracking matcher runs with a fixed state stack. Syntax:
//   c        the character itself          .       any character
//   /c       c literally ("//", "/.")      [..]    one of a class, [~..] none of it
//   ^        start of the attempt           $       end of the text
//   (..)     group                          {..}    tag the text matched (at most 9)
//   x*  x?   zero or more / zero or one of a character, class or group
//   x+       one or more (rewritten to "xx*")
// Inside a class: "a-z" ranges, "/c" literal, "\t" "\n" "\r" controls, "\c" literal.
// Outside classes a backslash is an ordinary character.
//
// Matching is bounded: at most WILDCARD_MAX_STATES saved states and
// WILDCARD_MAX_STEPS node visits per call, so hostile patterns or texts fail
// instead of stalling the server.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t WILDCARD_MAX_NODES = 512;
constexpr int32_t WILDCARD_MAX_CLASSES = 32;
constexpr int32_t WILDCARD_MAX_STATES = 512;
constexpr int32_t WILDCARD_MAX_GROUPS = 512;
constexpr int32_t WILDCARD_MAX_TAGS = 9;
// Node visits allowed to one match or search call before it gives up.
constexpr int32_t WILDCARD_MAX_STEPS = 1 << 20;

// Node type words: a character is its own code (0..255); the rest are kinds,
// possibly with the flag bits added.
constexpr int32_t WILDCARD_TYPE_END = 0x100;
constexpr int32_t WILDCARD_TYPE_TAGOPEN = 0x400;
constexpr int32_t WILDCARD_TYPE_TAGCLOSE = 0x800;
constexpr int32_t WILDCARD_TYPE_CLASS = 0x1000;  // plus the class index
constexpr int32_t WILDCARD_TYPE_START = 0x2000;
constexpr int32_t WILDCARD_TYPE_ENDANCHOR = 0x4000;
constexpr int32_t WILDCARD_TYPE_GROUPOPEN = 0x8000;
constexpr int32_t WILDCARD_TYPE_GROUPCLOSE = 0x10000;
constexpr int32_t WILDCARD_FLAG_REPEAT = 0x200;
constexpr int32_t WILDCARD_FLAG_OPTIONAL = 0x40000;
constexpr int32_t WILDCARD_FLAG_GROUPSKIP = 0x20000;  // group open of a starred or optional group

struct WildcardNode {
    int32_t nParentGroup;  // -1 at the top level
    int32_t nGroup;
    int32_t nType;
    int32_t nNext;
    int32_t nAlternative;  // -1 = none
};

// One character class: 1 for every member byte.
using WildcardClass = std::array<uint8_t, 256>;

// Room for one compiled pattern, for users that keep many.
struct WildcardNFA {
    WildcardNode atNode[WILDCARD_MAX_NODES];
    WildcardClass atClass[WILDCARD_MAX_CLASSES];
};

// Compiles a pattern into WILDCARD_MAX_NODES nodes and WILDCARD_MAX_CLASSES
// classes. 1 when compiled, 0 on a syntax error (the nodes then never match).
int32_t Wildcard_CreateNFA(WildcardNode* nodes, WildcardClass* classes, const char* pattern);

// Matches at the start of the text. On success the end (characters matched)
// and the tag count; on failure -1 and 0. Either output may be null.
int32_t Wildcard_MatchNFA(int32_t* end, int32_t* tagCount, const char* text, const WildcardNode* nodes,
                          const WildcardClass* classes, int32_t ignoreCase);

// MatchNFA drawing its node visits from the caller's budget, so that one
// budget can bound many matches; a match that spends it fails and leaves the
// budget at 0 or below.
int32_t Wildcard_MatchNFABudget(int32_t* end, int32_t* tagCount, const char* text, const WildcardNode* nodes,
                                const WildcardClass* classes, int32_t ignoreCase, int32_t* budget);

// Tries start positions 0, 1, ... below the text length; 1 with the first
// start that matches and the match length. Tags count from that start.
int32_t Wildcard_SearchNFA(int32_t* start, int32_t* length, int32_t* tagCount, const char* text,
                           const WildcardNode* nodes, const WildcardClass* classes, int32_t ignoreCase);

// Compile into the module's own buffers, then match or search.
int32_t Wildcard_Match(int32_t* end, int32_t* tagCount, const char* pattern, const char* text, int32_t ignoreCase);
int32_t Wildcard_Search(int32_t* start, int32_t* length, int32_t* tagCount, const char* pattern, const char* text,
                        int32_t ignoreCase);

// File-name wildcards ("*", "?"): MatchSimple matches the whole text,
// SearchSimple the first end part of it that the wildcard matches completely.
int32_t Wildcard_MatchSimple(int32_t* end, int32_t* tagCount, const char* wildcard, const char* text,
                             int32_t ignoreCase);
// Compiles a file-name wildcard as MatchSimple does; 0 when it does not translate.
int32_t Wildcard_CreateSimpleNFA(WildcardNode* nodes, WildcardClass* classes, const char* wildcard);
int32_t Wildcard_SearchSimple(int32_t* start, int32_t* length, int32_t* tagCount, const char* wildcard,
                              const char* text, int32_t ignoreCase);

// Copies tag `index` of the last successful match out of `text` (the text that
// attempt started on). 1 when the tag exists; else 0 and an empty output.
int32_t Wildcard_GetMatchedTaggedExpression(char* output, size_t size, const char* text, int32_t index);

// Expands a template: "/0".."/9" insert tags of the last match taken from
// `text`, "/c" inserts c. The output is always terminated when size > 0.
void Wildcard_SubstituteString(char* output, size_t size, const char* templateText, const char* text);

// Deepest backtracking stack use seen so far.
int32_t Wildcard_GetMaxStackPtr();

void Wildcard_Open();
void Wildcard_Close();
