// Script source reading: a line reader over a whole text (InputStream) and the
// tokenizer that cuts its lines into tokens (Token_GetToken over a
// ParseContext). The expression and statement parsers pull tokens one at a time
// and may push one back; the assembler reads lines through the same stream.
#pragma once
#include <cstdint>

// Token kinds.
enum TokenKind : int32_t {
    TOKEN_CLOSE = 0,        // ) ; { }
    TOKEN_OPERATOR = 1,     // binary operators, ( and ,
    TOKEN_UNARY = 2,        // ~ !
    TOKEN_CONDITIONAL = 3,  // ? :
    TOKEN_TEXT = 4,         // a quoted text, escapes decoded, quotes dropped
    TOKEN_WORD = 5,         // a name: letters, digits, underscores and points
    TOKEN_REAL = 6,
    TOKEN_INTEGER = 7,
    TOKEN_NONE = 8,         // no token (end of input)
};

// Operator codes, shared by tokens and expression trees. Unary plus and minus
// and the function call have no symbol of their own: the expression parser
// makes them.
enum OperatorCode : int32_t {
    OP_NONE = 0,
    OP_ADD = 1,         // +
    OP_SUB = 2,         // -
    OP_PLUS = 3,        // unary +
    OP_MINUS = 4,       // unary -
    OP_MUL = 5,         // *
    OP_DIV = 6,         // /
    OP_BITOR = 8,       // |
    OP_BITXOR = 9,      // ^
    OP_BITAND = 10,     // &
    OP_SHL = 11,        // <<
    OP_SHR = 12,        // >>
    OP_BITNOT = 13,     // ~
    OP_EQ = 14,         // ==
    OP_NE = 15,         // !=
    OP_LT = 16,         // <
    OP_GT = 17,         // >
    OP_LE = 18,         // <=
    OP_GE = 19,         // >=
    OP_NOT = 20,        // !
    OP_LPAREN = 21,     // (
    OP_RPAREN = 22,     // )
    OP_SEMICOLON = 23,  // ;
    OP_COMMA = 24,      // ,
    OP_ASSIGN = 25,     // =
    OP_CALL = 26,       // function call
    OP_OR = 27,         // ||
    OP_AND = 28,        // &&
    OP_QUESTION = 29,   // ?
    OP_COLON = 30,      // :
    OP_LBRACE = 31,     // {
    OP_RBRACE = 32,     // }
};

constexpr int32_t TOKEN_TEXT_SIZE = 2048;

struct InputStream;
using InputStream_GetLineFn = int32_t (*)(InputStream* stream);

// Reads a text line by line into its own line buffer.
struct InputStream {
    char* zCursor;           // read position inside zLine
    char* zLine;             // nLineSize bytes, zeroed at creation
    char* zConverted;        // UTF-8 copy of the source when it needed converting
    int32_t nLineCounter;    // line feeds consumed so far
    int32_t nCurrentLine;    // nLineCounter when the current line was read
    uint32_t nLength;        // bytes of text
    uint32_t nPosition;      // bytes of text consumed
    InputStream_GetLineFn pfGetLine;
    const char* zText;       // the text being read (zConverted when converted)
    int32_t nLineSize;       // size of zLine
};

// The current token. zText points at a buffer owned by whoever set up the
// parse context.
struct Token {
    int32_t nType;       // TokenKind
    int32_t nOperator;   // OperatorCode for kinds 0 to 3, else 0
    char* zText;         // the token's text
    double fValue;       // TOKEN_REAL
    int32_t nValue;      // TOKEN_INTEGER
    int32_t nTextSize;   // capacity of zText
};

// Tokens pushed back for the next Token_GetToken, first in first out. The
// statement parser needs one token of look-ahead only.
constexpr int32_t TOKEN_PUSHBACK_SIZE = 2;

struct TokenPushBackEntry {
    int32_t nType;
    int32_t nOperator;
    double fValue;
    int32_t nValue;
    char zText[TOKEN_TEXT_SIZE];
};

struct TokenList {
    int32_t nCount;
    int32_t nFirst;
    TokenPushBackEntry atEntries[TOKEN_PUSHBACK_SIZE];
};

struct ParseContext {
    InputStream* ptStream;
    TokenList tPushBack;
    Token tToken;
};

// Sets the stream up over a text, converting it to UTF-8 first when it starts
// with a wide-character signature or holds Latin-1 bytes; a UTF-8 signature is
// skipped. The text must outlive the stream.
void InputStream_AllocLine(InputStream* stream, const char* text, uint32_t length);
void InputStream_Alloc(InputStream* stream, const char* text, uint32_t length, InputStream_GetLineFn getLine);
void InputStream_DeAlloc(InputStream* stream);
// 1 while there is input, 0 at its end.
int32_t InputStream_GetInput(InputStream* stream);
// The line reader of every script stream.
int32_t SingleLine_GetInput(InputStream* stream);

void ParseContext_Init(ParseContext* context, InputStream* stream, char* textBuffer, int32_t capacity);
// Line number of the current line, counted from 0.
int32_t ParseContext_GetLineNumber(const ParseContext* context);
// Text of the current line, comments removed.
const char* ParseContext_GetLine(const ParseContext* context);

// Reads the next token into token: 1 when one was read, 0 at the end of the
// input or at a character that begins no token (which is skipped).
int32_t Token_GetToken(ParseContext* context, Token* token);
// Pushes a copy of token back; the next Token_GetToken returns it.
void Token_PutToken(TokenList* list, const Token* token);
