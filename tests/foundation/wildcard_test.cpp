/*
 * Tests the wildcard engine. Wildcard_CreateNFA compiles a pattern into node and class tables held
 * in a WildcardNFA, and Wildcard_MatchNFA runs them from the start of a text; Wildcard_Match and
 * Wildcard_Search compile and run in one call, and the Simple variants take file-style wildcards.
 * A match reports how many characters it took and how many tags ("{...}") it holds. The tag
 * positions of the last match are kept, and Wildcard_GetMatchedTaggedExpression and
 * Wildcard_SubstituteString read them against a text passed again. Limits on classes, nodes, tags,
 * saved states and search steps make oversized or runaway patterns fail with 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/wildcard.h"

namespace {

struct MatchCase {
    const char* pattern;
    const char* text;
    int32_t ignoreCase;
    int32_t result;
    int32_t end;
};

// In these patterns "/" quotes the next character, "[~" negates a class, "*", "+" and "?" follow
// what they repeat, "()" groups, "{}" tags and "^$" anchor. A match is tied to the text's start
// but not its end, and end is the number of characters taken, or -1 on failure.
const MatchCase kMatchCases[] = {
    {"a*b", "aaab", 0, 1, 4},
    {"a*b", "b", 0, 1, 1},
    {"a*b", "aaa", 0, 0, -1},
    {"a*b", "aaabx", 0, 1, 4},  // no implicit end anchor
    {"[0-9]+", "123x", 0, 1, 3},
    {"[0-9]+", "x1", 0, 0, -1},
    {"[~0-9]", "a", 0, 1, 1},
    {"[~0-9]", "5", 0, 0, -1},
    {"[a-c]", "B", 1, 0, -1},  // classes are not case-folded
    {"b", "B", 1, 1, 1},
    {"b", "B", 0, 0, -1},
    {"(a*)b", "b", 0, 0, -1},  // an empty pass through a plain group fails
    {"(a)*b", "b", 0, 1, 1},
    {"(a)*b", "aab", 0, 1, 3},
    {"(ab*)b", "abb", 0, 0, -1},
    {"(ab*)c", "abbc", 0, 1, 4},
    {"(ab)?c", "c", 0, 1, 1},
    {"(ab)?c", "abc", 0, 1, 3},
    {"(ab)+", "ababc", 0, 1, 4},
    {"((a)b)*c", "ababc", 0, 1, 5},
    {"colou?r", "color", 0, 1, 5},
    {"colou?r", "colour", 0, 1, 6},
    {"a.b", "a-b", 0, 1, 3},
    {"a/.b", "a.b", 0, 1, 3},
    {"a/.b", "a-b", 0, 0, -1},
    {"//", "/", 0, 1, 1},
    {"\\", "\\", 0, 1, 1},  // a backslash outside a class is ordinary
    {"^ab$", "ab", 0, 1, 2},
    {"ab$", "abc", 0, 0, -1},
    {"a$", "", 0, 0, -1},
    {"", "abc", 0, 1, 0},
    {".*", "", 0, 1, 0},
    {"a+", "aaab", 0, 1, 3},
    {"[ \\t\\n\\r]+", "\t\n\r x", 0, 1, 4},
    {"[\\T]", "\t", 0, 1, 1},
    {"[\\q]", "q", 0, 1, 1},
    {"[/]]", "]", 0, 1, 1},
    {"[/-]", "-", 0, 1, 1},
    {"[a-]", "-", 0, 1, 1},
    {"[~]", "z", 0, 1, 1},
    {"-?[0-9]+/.[0-9]+", "-12.5;", 0, 1, 5},
    {"0x[0-9a-fA-F]+", "0x1Fg", 0, 1, 4},
    {"[a-zA-Z][a-zA-Z0-9_]*:", "loop_1: nop", 0, 1, 7},
    {"\"([~\\\\\"]*\\.)*[~\\\\\"]*\"", "\"a\\\"b\" x", 0, 1, 6},  // string literal with escapes
    {"\xe9+", "\xe9\xe9!", 0, 1, 2},
};

TEST(Wildcard, MatchTable) {
    for (const MatchCase& c : kMatchCases) {
        // The 99s show that both outputs are written on every call, success or not.
        int32_t end = 99, tags = 99;
        EXPECT_EQ(Wildcard_Match(&end, &tags, c.pattern, c.text, c.ignoreCase), c.result)
            << "pattern '" << c.pattern << "' text '" << c.text << "'";
        EXPECT_EQ(end, c.end) << "pattern '" << c.pattern << "' text '" << c.text << "'";
        // No braces, so no tags.
        EXPECT_EQ(tags, 0);
    }
}

TEST(Wildcard, SyntaxErrorsDoNotCompile) {
    const char* const bad[] = {
        ")", "*a", "a**", "[abc", "[z-a]", "[a-a]", "{a{b}}", "(a{b)}", "{(a}b)", "(a", "{a", "a}",
        "+a", "a?*", "a*+", "[a\\", "[a/", "a/", "(?a)", "^*", "$+", "{?}", "(*)",
    };
    WildcardNFA nfa;
    for (const char* pattern : bad) {
        EXPECT_EQ(Wildcard_CreateNFA(nfa.atNode, nfa.atClass, pattern), 0) << pattern;
        // A program that failed to compile never matches.
        EXPECT_EQ(Wildcard_MatchNFA(nullptr, nullptr, "a", nfa.atNode, nfa.atClass, 0), 0) << pattern;
        int32_t end = 5;
        EXPECT_EQ(Wildcard_Match(&end, nullptr, pattern, "a", 0), 0) << pattern;
        // A failed compile also sets end to -1.
        EXPECT_EQ(end, -1);
    }
    // A null pattern fails as well.
    EXPECT_EQ(Wildcard_Match(nullptr, nullptr, nullptr, "a", 0), 0);
}

TEST(Wildcard, ClassAndNodeLimits) {
    WildcardNFA nfa;
    // Class 0 is always the every-character class, leaving room for 31 more.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
    std::string classes;
    for (char c : letters) classes += std::string("[") + c + "]";
    // Each class "[X]" is 3 characters, so this keeps the first 31.
    const std::string upTo31 = classes.substr(0, 31 * 3);
    EXPECT_EQ(Wildcard_CreateNFA(nfa.atNode, nfa.atClass, upTo31.c_str()), 1);
    EXPECT_EQ(Wildcard_CreateNFA(nfa.atNode, nfa.atClass, classes.c_str()), 0);
    // Equal classes share one entry, and "." uses class 0.
    std::string shared = upTo31;
    // "[AA]" equals the existing "[A]", so 20 repeats add no entries.
    for (int i = 0; i < 20; ++i) shared += "[AA].[~]";
    EXPECT_EQ(Wildcard_CreateNFA(nfa.atNode, nfa.atClass, shared.c_str()), 1);

    // 511 character nodes plus the end node fill the program exactly.
    const std::string fits(511, 'a');
    EXPECT_EQ(Wildcard_CreateNFA(nfa.atNode, nfa.atClass, fits.c_str()), 1);
    // 512 character nodes plus the end node do not fit.
    EXPECT_EQ(Wildcard_CreateNFA(nfa.atNode, nfa.atClass, (fits + "a").c_str()), 0);
    EXPECT_EQ(Wildcard_CreateNFA(nfa.atNode, nfa.atClass, std::string(5000, 'a').c_str()), 0);
    // A "+" rewrite that outgrows the conversion buffer is refused, not truncated.
    std::string grows = "(" + std::string(200, 'a') + ")+";
    EXPECT_EQ(Wildcard_CreateNFA(nfa.atNode, nfa.atClass, (grows + grows).c_str()), 0);
}

TEST(Wildcard, CompiledProgramIsReusable) {
    WildcardNFA names, numbers;
    ASSERT_EQ(Wildcard_CreateNFA(names.atNode, names.atClass, "[a-zA-Z][a-zA-Z0-9_.]*"), 1);
    ASSERT_EQ(Wildcard_CreateNFA(numbers.atNode, numbers.atClass, "-?[0-9]+"), 1);
    const std::string line = "push -42";
    int32_t end = 0;
    // The name stops at the space, after "push".
    EXPECT_EQ(Wildcard_MatchNFA(&end, nullptr, line.c_str(), names.atNode, names.atClass, 0), 1);
    EXPECT_EQ(end, 4);
    // "-42" is matched from offset 5.
    EXPECT_EQ(Wildcard_MatchNFA(&end, nullptr, line.c_str() + 5, numbers.atNode, numbers.atClass, 0), 1);
    EXPECT_EQ(end, 3);
    // A name cannot start with "-", so this fails and end becomes -1.
    EXPECT_EQ(Wildcard_MatchNFA(&end, nullptr, line.c_str() + 5, names.atNode, names.atClass, 0), 0);
    EXPECT_EQ(end, -1);
}

struct SearchCase {
    const char* pattern;
    const char* text;
    int32_t result;
    int32_t start;
    int32_t length;
};

TEST(Wildcard, SearchTable) {
    const SearchCase cases[] = {
        {"[0-9]+", "ab12c", 1, 2, 2},
        {"[0-9]+", "abc", 0, -1, -1},
        {".*", "", 0, -1, -1},   // an empty text is never searched
        {"^b", "ab", 1, 1, 1},   // "^" holds at every attempt's start
        {"c$", "abc", 1, 2, 1},
        {"x*", "abc", 1, 0, 0},
    };
    for (const SearchCase& c : cases) {
        int32_t start = 99, length = 99;
        EXPECT_EQ(Wildcard_Search(&start, &length, nullptr, c.pattern, c.text, 0), c.result) << c.pattern;
        EXPECT_EQ(start, c.start) << c.pattern;
        EXPECT_EQ(length, c.length) << c.pattern;
    }
}

TEST(Wildcard, SimpleWildcards) {
    // Simple wildcards: "*" takes any run and "?" one character, the whole text must match, "/"
    // quotes, while "." and "()$^" are literal; classes and "+" still work, as "[0-9]+.txt" shows.
    const struct {
        const char* wildcard;
        const char* text;
        int32_t ignoreCase;
        int32_t result;
    } cases[] = {
        {"*.qsc", "level.qsc", 0, 1},
        {"*.qsc", "level.qsc.bak", 0, 0},
        {"*.QSC", "level.qsc", 1, 1},
        {"*.QSC", "level.qsc", 0, 0},
        {"lev?l", "level", 0, 1},
        {"lev?l", "levl", 0, 0},
        {"lev?l", "leveel", 0, 0},
        {"a.b", "a.b", 0, 1},
        {"a.b", "axb", 0, 0},
        {"f(1)$^", "f(1)$^", 0, 1},
        {"a/*", "a*", 0, 1},  // "/" quotes the next character
        {"a/*", "ab", 0, 0},
        {"dir/", "dir/", 0, 1},
        {"*", "", 0, 1},
        {"[0-9]+.txt", "12.txt", 0, 1},
    };
    for (const auto& c : cases) {
        int32_t end = 0;
        EXPECT_EQ(Wildcard_MatchSimple(&end, nullptr, c.wildcard, c.text, c.ignoreCase), c.result)
            << c.wildcard << " / " << c.text;
        if (c.result) {
            EXPECT_EQ(end, static_cast<int32_t>(std::string(c.text).size()));
        }
    }

    int32_t start = 0, length = 0;
    // "b?" first matches at 1 and takes "bc".
    EXPECT_EQ(Wildcard_SearchSimple(&start, &length, nullptr, "b?", "abc", 0), 1);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 2);

    // 258 characters is the longest wildcard that always fits its translation.
    EXPECT_EQ(Wildcard_MatchSimple(nullptr, nullptr, std::string(258, '*').c_str(), "abc", 0), 1);
    EXPECT_EQ(Wildcard_MatchSimple(nullptr, nullptr, std::string(300, '.').c_str(), "abc", 0), 0);
}

TEST(Wildcard, TagsAndSubstitution) {
    int32_t end = 0, tags = 0;
    char out[64];
    ASSERT_EQ(Wildcard_Match(&end, &tags, "{[a-z]*}=", "key=value", 0), 1);
    EXPECT_EQ(tags, 1);
    // Tag 0 from the match just made covers "key"; end was 4, just past "=".
    EXPECT_EQ(Wildcard_GetMatchedTaggedExpression(out, sizeof out, "key=value", 0), 1);
    EXPECT_STREQ(out, "key");
    Wildcard_SubstituteString(out, sizeof out, "/0!", "key=value");
    EXPECT_STREQ(out, "key!");
    Wildcard_SubstituteString(out, sizeof out, "<//0/1/", "key=value");  // "//" is a slash, no tag 1, last "/" dropped
    EXPECT_STREQ(out, "</0");
    EXPECT_EQ(Wildcard_GetMatchedTaggedExpression(out, sizeof out, "key=value", 1), 0);
    EXPECT_STREQ(out, "");

    const char* path = "LOCAL:scripts/qvm/test.qas";
    // Greedy repetition lets the tag run to the last "/".
    ASSERT_EQ(Wildcard_Match(nullptr, &tags, "{.*:(.*//)*}.*", path, 0), 1);
    ASSERT_EQ(Wildcard_GetMatchedTaggedExpression(out, sizeof out, path, 0), 1);
    EXPECT_STREQ(out, "LOCAL:scripts/qvm/");
    Wildcard_SubstituteString(out, sizeof out, "/0qvmbin.tmp", path);
    EXPECT_STREQ(out, "LOCAL:scripts/qvm/qvmbin.tmp");

    // Zero passes through the group leave tag 0 empty, so only the literal suffix remains.
    ASSERT_EQ(Wildcard_Match(nullptr, &tags, "{(.*//)*}.*", "test.qas", 0), 1);
    Wildcard_SubstituteString(out, sizeof out, "/0qvmbin.tmp", "test.qas");
    EXPECT_STREQ(out, "qvmbin.tmp");

    // Search tags count from the start of the matching attempt.
    int32_t start = 0;
    const char* line = "ab123c";
    ASSERT_EQ(Wildcard_Search(&start, nullptr, &tags, "{[0-9]+}", line, 0), 1);
    // Tag offsets count from the attempt's start, 2, hence line + start.
    EXPECT_EQ(Wildcard_GetMatchedTaggedExpression(out, sizeof out, line + start, 0), 1);
    EXPECT_STREQ(out, "123");

    // A failed attempt clears the published tags.
    EXPECT_EQ(Wildcard_Match(nullptr, &tags, "{a}b", "ac", 0), 0);
    EXPECT_EQ(tags, 0);
    EXPECT_EQ(Wildcard_GetMatchedTaggedExpression(out, sizeof out, "ac", 0), 0);
}

TEST(Wildcard, TagOutputIsBounded) {
    ASSERT_EQ(Wildcard_Match(nullptr, nullptr, "{[a-z]*}", "abcdefgh", 0), 1);
    char small[4] = {'x', 'x', 'x', 'x'};
    // Truncated to the buffer: three characters and the terminator.
    EXPECT_EQ(Wildcard_GetMatchedTaggedExpression(small, sizeof small, "abcdefgh", 0), 1);
    EXPECT_STREQ(small, "abc");
    // A shorter text than the matched one is never read past its end.
    char out[16];
    // The tag spans 8 characters but the text given has 2, and only those are copied.
    EXPECT_EQ(Wildcard_GetMatchedTaggedExpression(out, sizeof out, "ab", 0), 1);
    EXPECT_STREQ(out, "ab");
    // The first "/0" fills the buffer and the second adds nothing.
    Wildcard_SubstituteString(small, sizeof small, "/0/0", "abcdefgh");
    EXPECT_STREQ(small, "abc");
    // A buffer of 1 holds only the terminator.
    Wildcard_SubstituteString(small, 1, "/0", "abcdefgh");
    EXPECT_STREQ(small, "");
    // An empty text makes the tag contribute nothing, so only the literals remain.
    Wildcard_SubstituteString(out, sizeof out, "[/0]", "");
    EXPECT_STREQ(out, "[]");
}

TEST(Wildcard, AtMostNineTags) {
    int32_t tags = 0;
    EXPECT_EQ(Wildcard_Match(nullptr, &tags, "{a}{b}{c}{d}{e}{f}{g}{h}{i}", "abcdefghi", 0), 1);
    EXPECT_EQ(tags, 9);
    char out[4];
    // Nine tags are numbered 0 to 8.
    EXPECT_EQ(Wildcard_GetMatchedTaggedExpression(out, sizeof out, "abcdefghi", 8), 1);
    EXPECT_STREQ(out, "i");
    // A tenth tag makes the whole call fail and clears the count.
    EXPECT_EQ(Wildcard_Match(nullptr, &tags, "{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}", "abcdefghij", 0), 0);
    EXPECT_EQ(tags, 0);
}

TEST(Wildcard, LongRepetitionUsesOneStackEntry) {
    const std::string text = std::string(100000, 'a') + "b";
    int32_t end = 0;
    Wildcard_Open();
    EXPECT_EQ(Wildcard_Match(&end, nullptr, "a*b", text.c_str(), 0), 1);
    EXPECT_EQ(end, 100001);
    // The whole run of 100000 a's is held in a single saved state.
    EXPECT_EQ(Wildcard_GetMaxStackPtr(), 1);
    // Backtracking out of the compressed entry walks it back a position at a time.
    EXPECT_EQ(Wildcard_Match(&end, nullptr, "a*ab", text.c_str(), 0), 1);
    EXPECT_EQ(end, 100001);
}

TEST(Wildcard, StateStackOverflowFails) {
    // Each pass through a starred group of two characters saves its own state.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "ab";
    // 300 passes fit on the state stack.
    EXPECT_EQ(Wildcard_Match(nullptr, nullptr, "(ab)*$", text.c_str(), 0), 1);
    for (int i = 0; i < 300; ++i) text += "ab";
    // At 600 passes the stack overflows and the match fails instead of succeeding.
    EXPECT_EQ(Wildcard_Match(nullptr, nullptr, "(ab)*$", text.c_str(), 0), 0);
    EXPECT_EQ(Wildcard_GetMaxStackPtr(), WILDCARD_MAX_STATES);
}

TEST(Wildcard, PathologicalPatternsGiveUp) {
    // Without a step budget these take far longer than the age of the server.
    const std::string text(400, 'a');
    // No "x" occurs, so each of these fails anyway; the step budget makes them return 0 promptly
    // instead of exploring every split of the text.
    EXPECT_EQ(Wildcard_Match(nullptr, nullptr, ".*.*.*.*.*.*.*.*.*.*.*.*x", text.c_str(), 0), 0);
    EXPECT_EQ(Wildcard_Match(nullptr, nullptr, "((a*)*)*((a*)*)*((a*)*)*x", text.c_str(), 0), 0);
    EXPECT_EQ(Wildcard_Search(nullptr, nullptr, nullptr, ".*.*.*.*.*.*.*.*x", text.c_str(), 0), 0);
    EXPECT_EQ(Wildcard_MatchSimple(nullptr, nullptr, "*a*a*a*a*a*a*a*a*a*a*b", text.c_str(), 0), 0);
}

}  // namespace
