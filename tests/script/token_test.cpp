/*
 * Tests the script tokenizer by feeding whole texts through a ScriptSource and checking each
 * token's kind, operator code, text, numeric value and line number. Each test opens the script
 * system, clears g_errors and installs CollectError, so tokenizer error messages can be checked
 * per test. Tokens reads until the input is exhausted and keeps a Read snapshot of each token,
 * because context.tToken is reused by every read. The cases cover symbols, numbers, escaped texts,
 * comments, skipped input, line counting, overlong lines, source encodings, push-back and the
 * stored current line.
 */
#include "script/token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script.h"
#include "script_source.h"

namespace {

// Shared by every test; SetUp empties it, so a test sees only messages raised while it ran.
std::vector<std::string> g_errors;
// Stores its own copy of each message text; the user pointer is ignored.
void CollectError(const char* text, void*) { g_errors.emplace_back(text); }

// Copied out right after each read, because the next Token_GetToken overwrites the same
// context.tToken.
struct Read {
    int32_t nType;
    int32_t nOperator;
    std::string zText;
    int32_t nLine;
};

// Tokenizes a whole text; a 0 from Token_GetToken is recorded as a TOKEN_NONE
// entry when more input follows it.
class TokenTest : public testing::Test {
protected:
    void SetUp() override {
        Script_Open();
        // Cleared before the callback is installed, so nothing left from an earlier test is
        // counted.
        g_errors.clear();
        Script_SetErrorCallback(CollectError, nullptr);
    }
    void TearDown() override { Script_Close(); }

    std::vector<Read> Tokens(const std::string& text, std::vector<Token>* raw = nullptr) {
        vaq2test::ScriptSource source(text);
        ParseContext& context = source.context;
        const InputStream& stream = source.stream;
        std::vector<Read> out;
        // The cap keeps a tokenizer that returns 0 without advancing from hanging the test; normal
        // runs leave through the break.
        for (int guard = 0; guard < 100000; ++guard) {
            Token& t = context.tToken;
            if (!Token_GetToken(&context, &t)) {
                // A 0 means end of input only when the position has reached the length and the
                // cursor sits on the terminator. Otherwise it marks a skipped spot: "a % b" reads
                // as a, TOKEN_NONE, b.
                if (stream.nPosition >= stream.nLength && !*stream.zCursor) break;
                out.push_back({TOKEN_NONE, 0, "", ParseContext_GetLineNumber(&context)});
                continue;
            }
            out.push_back({t.nType, t.nOperator, t.zText, ParseContext_GetLineNumber(&context)});
            // Full Token copies keep nValue and fValue, which Read does not hold.
            if (raw) raw->push_back(t);
        }
        return out;
    }
};

TEST_F(TokenTest, EverySymbolHasItsKindAndCode) {
    struct Case {
        const char* zText;
        int32_t nType;
        int32_t nOperator;
    };
    const Case cases[] = {
        {"+", 1, 1},   {"-", 1, 2},   {"*", 1, 5},   {"/", 1, 6},   {"|", 1, 8},   {"^", 1, 9},   {"&", 1, 10},
        {"<<", 1, 11}, {">>", 1, 12}, {"~", 2, 13},  {"==", 1, 14}, {"!=", 1, 15}, {"<", 1, 16},  {">", 1, 17},
        {"<=", 1, 18}, {">=", 1, 19}, {"!", 2, 20},  {"(", 1, 21},  {")", 0, 22},  {";", 0, 23},  {",", 1, 24},
        {"=", 1, 25},  {"||", 1, 27}, {"&&", 1, 28}, {"?", 3, 29},  {":", 3, 30},  {"{", 0, 31},  {"}", 0, 32},
    };
    std::string all;
    // A blank after each symbol makes each one read alone, so token i matches case i, and the
    // trailing blank adds no token.
    for (const Case& c : cases) all += std::string(c.zText) + " ";
    std::vector<Read> tokens = Tokens(all);
    ASSERT_EQ(tokens.size(), std::size(cases));
    for (size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(cases[i].zText);
        EXPECT_EQ(tokens[i].nType, cases[i].nType);
        EXPECT_EQ(tokens[i].nOperator, cases[i].nOperator);
        EXPECT_EQ(tokens[i].zText, cases[i].zText);
    }
}

TEST_F(TokenTest, LongestSymbolWins) {
    // Joined, "<=" reads as one operator (a, <=, b). With a blank, "< =" becomes two (a, <, =, b).
    std::vector<Read> joined = Tokens("a<=b");
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[1].nOperator, OP_LE);
    std::vector<Read> apart = Tokens("a< =b");
    ASSERT_EQ(apart.size(), 4u);
    EXPECT_EQ(apart[1].nOperator, OP_LT);
    EXPECT_EQ(apart[2].nOperator, OP_ASSIGN);
}

TEST_F(TokenTest, NumbersAndWords) {
    struct Case {
        const char* zText;
        int32_t nType;
        int32_t nValue;
        double fValue;
    };
    // Hex with "$" or "0x" keeps the low 32 bits, so $FFFFFFFF is -1 and $123456789 is 0x23456789.
    // Decimal clamps at 2147483647. "1.5.2" stays one real token valued 1.5. A leading dot or a
    // dotted name makes a word.
    const Case cases[] = {
        {"$ff", TOKEN_INTEGER, 255, 0},
        {"0xFF", TOKEN_INTEGER, 255, 0},
        {"0XfF", TOKEN_INTEGER, 255, 0},
        {"007", TOKEN_INTEGER, 7, 0},
        {"$FFFFFFFF", TOKEN_INTEGER, -1, 0},
        {"$123456789", TOKEN_INTEGER, 0x23456789, 0},  // no overflow check
        {"2147483647", TOKEN_INTEGER, 2147483647, 0},
        {"99999999999999999999", TOKEN_INTEGER, 2147483647, 0},  // saturates
        {"1e3", TOKEN_REAL, 0, 1000.0},
        {"1.5", TOKEN_REAL, 0, 1.5},
        {"1.5.2", TOKEN_REAL, 0, 1.5},
        {"2E-1", TOKEN_REAL, 0, 0.2},
        {"Door12.isOpen", TOKEN_WORD, 0, 0},
        {".5", TOKEN_WORD, 0, 0},
        {"_a1", TOKEN_WORD, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zText);
        std::vector<Token> raw;
        std::vector<Read> tokens = Tokens(c.zText, &raw);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].nType, c.nType);
        // zText keeps the source spelling, not the converted value.
        EXPECT_EQ(tokens[0].zText, c.zText);
        if (c.nType == TOKEN_INTEGER) {
            EXPECT_EQ(raw[0].nValue, c.nValue);
        } else if (c.nType == TOKEN_REAL) {
            EXPECT_DOUBLE_EQ(raw[0].fValue, c.fValue);
        }
    }
}

TEST_F(TokenTest, TextsDecodeEscapes) {
    std::vector<Read> tokens = Tokens(R"("a\x41\t\"\\\n" "")");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].nType, TOKEN_TEXT);
    EXPECT_EQ(tokens[0].zText, "aA\t\"\\\n");
    EXPECT_EQ(tokens[1].nType, TOKEN_TEXT);
    EXPECT_EQ(tokens[1].zText, "");
}

TEST_F(TokenTest, CommentsEndTheLineOutsideTexts) {
    std::vector<Read> tokens = Tokens("x = 1; // note\n\"a//b\" // c \"d\n y");
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[3].nOperator, OP_SEMICOLON);
    EXPECT_EQ(tokens[4].zText, "a//b");
    EXPECT_EQ(tokens[5].zText, "y");
    EXPECT_EQ(tokens[5].nLine, 2);
}

// What cannot start a token gives 0 once and is skipped: stray characters,
// texts that the line ends first, malformed hexadecimal words.
TEST_F(TokenTest, UnreadableInputIsSkipped) {
    struct Case {
        const char* zText;
        std::vector<std::string> expected;  // "" stands for a 0 from the tokenizer
    };
    // Each stray character gives one 0, and "[" and "]" give one each. A text that the line ends
    // gives a 0 before "abc". A lone "$" and the whole of "0xg1" each give a single 0.
    const Case cases[] = {
        {"a % b", {"a", "", "b"}},
        {"a # [b] c", {"a", "", "", "b", "", "c"}},
        {"\"abc\nd", {"", "abc", "d"}},
        {"$ x", {"", "x"}},
        {"0xg1 y", {"", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zText);
        std::vector<Read> tokens = Tokens(c.zText);
        std::vector<std::string> texts;
        // TOKEN_NONE maps to "" so a whole case compares as one vector.
        for (const Read& r : tokens) texts.push_back(r.nType == TOKEN_NONE ? "" : r.zText);
        EXPECT_EQ(texts, c.expected);
    }
}

TEST_F(TokenTest, LineNumbersCountFromZeroOverEmptyLines) {
    std::vector<Read> tokens = Tokens("a\n\n  b\r\nc\r\n\r\n\n");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].nLine, 0);
    EXPECT_EQ(tokens[1].nLine, 2);
    EXPECT_EQ(tokens[2].nLine, 3);
}

TEST_F(TokenTest, OverlongLineIsSplitAtItsLastBlank) {
    std::string text;
    std::vector<std::string> words;
    for (int i = 0; text.size() < 3000; ++i) {
        words.push_back("word" + std::to_string(i));
        text += words.back() + " ";
    }
    std::vector<Read> tokens = Tokens(text + "\nend");
    ASSERT_EQ(tokens.size(), words.size() + 1);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(tokens[i].zText, words[i]);
    EXPECT_EQ(tokens.back().zText, "end");
    EXPECT_EQ(tokens.back().nLine, 1);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(TokenTest, ASegmentThatFillsTheLineBeforeABlankIsKeptWhole) {
    // Long texts are written as pieces each filling a line with the blank
    // before it: " \"xxx...\"" is exactly 2046 characters.
    const std::string piece = "\"" + std::string(2043, 'x') + "\"";
    // Each piece is 2045 characters, or 2046 with the blank before it. None may be cut, even where
    // a piece fills the line exactly.
    std::vector<Read> tokens = Tokens(piece + " " + piece + " " + piece + "\nend");
    ASSERT_EQ(tokens.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tokens[i].zText, std::string(2043, 'x'));
    EXPECT_EQ(tokens[3].zText, "end");
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(TokenTest, OverlongLineWithoutBlankEndsTheInput) {
    // With no blank to split at, reading stops after "first" and "last" is never read. One error
    // is raised.
    std::string text = "first\n" + std::string(3000, 'x') + "\nlast";
    std::vector<Read> tokens = Tokens(text);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].zText, "first");
    ASSERT_EQ(g_errors.size(), 1u);
    // rfind with position 0 is a starts-with check; the line number in the message is 1.
    EXPECT_EQ(g_errors[0].rfind("Token too big in line 1 'xxxx", 0), 0u);
}

TEST_F(TokenTest, SourceEncodingsReadAsUtf8) {
    struct Case {
        const char* zName;
        std::string source;
        std::string text;  // the one text token expected
    };
    // Writes each code point as four little-endian bytes. Swapped exchanges the two low bytes, so
    // 0x20AC becomes 0xAC20 and the signature 0xFEFF becomes 0xFFFE.
    auto wide = [](const std::u32string& s, bool swapped) {
        std::string out;
        for (char32_t c : s) {
            uint32_t v = c;
            if (swapped) v = (v & 0xFFFF0000u) | ((v & 0xFF) << 8) | ((v >> 8) & 0xFF);
            for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
        }
        return out;
    };
    // Each source must yield one text token in UTF-8. The UTF-8 signature is dropped, Latin-1 E9
    // becomes C3 A9, byte 0x92 becomes an apostrophe, and both UTF-32 byte orders decode the euro
    // sign.
    const Case cases[] = {
        {"utf-8 signature", "\xEF\xBB\xBF\"\xC3\xA9\"", "\xC3\xA9"},
        {"latin-1", "\"caf\xE9\"", "caf\xC3\xA9"},
        {"latin-1 quote only", "\"it\x92s\"", "it's"},
        {"utf-32", wide(U"\uFEFF\"\u20AC\"", false), "\xE2\x82\xAC"},
        {"utf-32 swapped", wide(U"\uFEFF\"\u20AC\"", true), "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zName);
        std::vector<Read> tokens = Tokens(c.source);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].nType, TOKEN_TEXT);
        EXPECT_EQ(tokens[0].zText, c.text);
    }
}

TEST_F(TokenTest, PushedBackTokenComesFirst) {
    vaq2test::ScriptSource source("a b");
    ParseContext& context = source.context;
    ASSERT_TRUE(source.Next());
    // Pushing back the token just read makes the next read return "a" again before "b"; the read
    // after "b" reports the end.
    Token_PutToken(&context.tPushBack, &context.tToken);
    ASSERT_TRUE(source.Next());
    EXPECT_STREQ(context.tToken.zText, "a");
    ASSERT_TRUE(source.Next());
    EXPECT_STREQ(context.tToken.zText, "b");
    EXPECT_FALSE(source.Next());
}

TEST_F(TokenTest, CurrentLineHasCommentRemoved) {
    vaq2test::ScriptSource source("x = \"//\" + 1 // trailing");
    ASSERT_TRUE(source.Next());
    // The stored line loses its trailing comment, but a "//" inside a text and the blank before
    // the comment stay.
    EXPECT_STREQ(ParseContext_GetLine(&source.context), "x = \"//\" + 1 ");
}

}  // namespace
