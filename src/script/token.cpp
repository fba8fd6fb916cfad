/*
 * Turns a script text into tokens in two stages. InputStream_AllocLine brings the text to UTF-8
 * and sets the stream up. SingleLine_GetInput then copies one source line at a time, or a piece of
 * an overlong one cut at a blank, into the stream's line buffer with its comment removed.
 * Token_GetToken walks a cursor through that buffer and asks for the next line whenever the cursor
 * reaches the buffer's terminator. Tokens pushed back with Token_PutToken are served before any
 * new reading, in the order they were pushed, and InputStream_DeAlloc frees the line buffer and
 * any converted copy.
 */
#include "script/token.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "script/symbol.h"

namespace {

// Smallest line buffer InputStream_Alloc makes, whatever Script_nInputBufferSize says;
// SingleLine_GetInput keeps two bytes of it free, so a 4-byte buffer still takes two characters
// per line.
constexpr int32_t TOKEN_MIN_LINE_SIZE = 4;

// One row of the symbol table: up to two characters plus a terminator, the TokenKind the token
// gets and its OperatorCode.
struct SymbolEntry {
    char zText[3];
    int32_t nType;
    int32_t nOperator;
};

// Two-character symbols first: the longest match wins.
constexpr SymbolEntry Token_atSymbols[] = {
    {"<<", TOKEN_OPERATOR, OP_SHL},     {"<=", TOKEN_OPERATOR, OP_LE},       {">>", TOKEN_OPERATOR, OP_SHR},
    {">=", TOKEN_OPERATOR, OP_GE},      {"==", TOKEN_OPERATOR, OP_EQ},       {"!=", TOKEN_OPERATOR, OP_NE},
    {"&&", TOKEN_OPERATOR, OP_AND},     {"||", TOKEN_OPERATOR, OP_OR},       {"+", TOKEN_OPERATOR, OP_ADD},
    {"-", TOKEN_OPERATOR, OP_SUB},      {"*", TOKEN_OPERATOR, OP_MUL},       {"/", TOKEN_OPERATOR, OP_DIV},
    {"|", TOKEN_OPERATOR, OP_BITOR},    {"^", TOKEN_OPERATOR, OP_BITXOR},    {"&", TOKEN_OPERATOR, OP_BITAND},
    {"~", TOKEN_UNARY, OP_BITNOT},      {"<", TOKEN_OPERATOR, OP_LT},        {">", TOKEN_OPERATOR, OP_GT},
    {"!", TOKEN_UNARY, OP_NOT},         {"(", TOKEN_OPERATOR, OP_LPAREN},    {")", TOKEN_CLOSE, OP_RPAREN},
    {";", TOKEN_CLOSE, OP_SEMICOLON},   {",", TOKEN_OPERATOR, OP_COMMA},     {"=", TOKEN_OPERATOR, OP_ASSIGN},
    {"?", TOKEN_CONDITIONAL, OP_QUESTION}, {":", TOKEN_CONDITIONAL, OP_COLON}, {"{", TOKEN_CLOSE, OP_LBRACE},
    {"}", TOKEN_CLOSE, OP_RBRACE},
};

// A zero byte also counts as a line end: the cursor resting on the line buffer's terminator marks
// the current line as used up, and a zero byte inside the text is skipped like CR and LF without
// counting a line.
bool IsLineEnd(char c) { return c == 0 || c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Characters a name or number may hold; point and dollar are included so that 1.5 and $FF each
// read as one word.
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$';
}

// Assembles four bytes as a little-endian 32-bit value one byte at a time, so the text needs no
// alignment; four bytes must be readable at text.
uint32_t ReadWide(const char* text) {
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Converts a text of 32-bit little-endian characters that starts with a
// signature to UTF-8; the signature is dropped.
void ConvertWide(InputStream* stream, const char* text, uint32_t length, int32_t isSwapped) {
    // Bytes past the last whole group of four are dropped.
    uint32_t count = length / 4;
    auto* wide = static_cast<uint32_t*>(Mem_AllocFn(size_t(count) * sizeof(uint32_t), alignof(uint32_t)));
    for (uint32_t i = 0; i < count; ++i) wide[i] = ReadWide(text + size_t(i) * 4);
    // The first call, with a null output, only measures the UTF-8 size; the second writes into a
    // buffer one byte larger, for the terminator.
    int32_t bytes = Unicode_WCHARtoUTF8(nullptr, wide, int32_t(count), isSwapped);
    stream->zConverted = static_cast<char*>(Mem_Alloc(size_t(bytes) + 1));
    Unicode_WCHARtoUTF8(stream->zConverted, wide, int32_t(count), isSwapped);
    stream->zConverted[bytes] = 0;
    Mem_DeAlloc(wide);
    // The signature character becomes the 3-byte UTF-8 signature.
    int32_t skip = bytes >= 3 ? 3 : bytes;
    // zText starts past the signature while zConverted keeps the start of the allocation, which
    // InputStream_DeAlloc frees.
    stream->zText = stream->zConverted + skip;
    stream->nLength = uint32_t(bytes - skip);
}

bool HasHighBytes(const char* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) > 127) return true;
    return false;
}

// Ends the line at the first // outside a quoted text; inside quotes a backslash skips the next
// character, so an escaped quote does not close the text. In print("a\"//b") // note, only the
// second // cuts.
void StripComment(char* line) {
    bool inText = false;
    for (char* p = line; *p; ++p) {
        if (inText) {
            if (*p == '\\' && p[1]) ++p;
            else if (*p == '"') inText = false;
        } else if (*p == '"') {
            inText = true;
        } else if (p[0] == '/' && p[1] == '/') {
            *p = 0;
            return;
        }
    }
}

// Retypes a word that starts with a digit, $ or 0x/0X; any other word stays TOKEN_WORD. A hex word
// is an integer even when it holds an e (0x1e). A decimal word with a point or exponent letter is
// real, so 12 is an integer, 1.5 and 1e3 are reals, and .5 stays a word because it does not start
// with a digit.
void ClassifyNumber(Token* token) {
    const char* text = token->zText;
    bool isHex = text[0] == '$' || (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
    if (!isHex && !(text[0] >= '0' && text[0] <= '9')) return;
    if (isHex || !std::strpbrk(text, ".eE")) {
        token->nType = TOKEN_INTEGER;
        token->nValue = String_GetInteger(text);
    } else {
        token->nType = TOKEN_REAL;
        token->fValue = String_GetReal(text);
    }
}

}  // namespace

// Takes the text as it is, with no conversion; a null text reads as empty. The line buffer starts
// zeroed, so the cursor sits on a terminator and the first read fetches the first line.
void InputStream_Alloc(InputStream* stream, const char* text, uint32_t length, InputStream_GetLineFn getLine) {
    int32_t size = Script_nInputBufferSize;
    if (size < TOKEN_MIN_LINE_SIZE) size = TOKEN_MIN_LINE_SIZE;
    stream->zLine = static_cast<char*>(Mem_Alloc(size_t(size)));
    std::memset(stream->zLine, 0, size_t(size));
    stream->nLineSize = size;
    stream->zCursor = stream->zLine;
    stream->zConverted = nullptr;
    stream->nLineCounter = 0;
    stream->nCurrentLine = 0;
    stream->nLength = text ? length : 0;
    stream->nPosition = 0;
    stream->pfGetLine = getLine;
    stream->zText = text ? text : "";
}

// The 32-bit signatures are checked first, the UTF-8 one next and the Latin-1 scan last, so a text
// that carries any signature is never scanned byte by byte.
void InputStream_AllocLine(InputStream* stream, const char* text, uint32_t length) {
    InputStream_Alloc(stream, text, length, SingleLine_GetInput);
    text = stream->zText;
    length = stream->nLength;
    // Fewer than four bytes cannot hold a 32-bit signature.
    if (length >= 4) {
        uint32_t first = ReadWide(text);
        int32_t count = int32_t(length / 4);
        if (Unicode_IsUnicodeSignature(&first, count)) {
            ConvertWide(stream, text, length, 0);
            return;
        }
        if (Unicode_IsBigEndianUnicodeSignature(&first, count)) {
            ConvertWide(stream, text, length, 1);
            return;
        }
    }
    if (Unicode_IsUTF8signature(text, int32_t(length > INT32_MAX ? INT32_MAX : length))) {
        // The three signature bytes are skipped in place; nothing is copied and zConverted stays
        // null.
        stream->zText = text + 3;
        stream->nLength = length - 3;
        return;
    }
    // Latin-1 (code page 1252): every byte above 127 is converted, so that the
    // one byte that keeps its length (146, read as an apostrophe) is mapped too.
    if (HasHighBytes(text, length)) {
        int32_t bytes = Unicode_ISO8859_1toUTF8(nullptr, text, int32_t(length));
        stream->zConverted = static_cast<char*>(Mem_Alloc(size_t(bytes) + 1));
        Unicode_ISO8859_1toUTF8(stream->zConverted, text, int32_t(length));
        stream->zConverted[bytes] = 0;
        stream->zText = stream->zConverted;
        stream->nLength = uint32_t(bytes);
    }
}

// The cursor is nulled along with the line it pointed into; the stream must be set up again before
// it is read.
void InputStream_DeAlloc(InputStream* stream) {
    Mem_DeAlloc(stream->zLine);
    Mem_DeAlloc(stream->zConverted);
    stream->zLine = nullptr;
    stream->zConverted = nullptr;
    stream->zCursor = nullptr;
}

int32_t InputStream_GetInput(InputStream* stream) { return stream->pfGetLine(stream); }

int32_t SingleLine_GetInput(InputStream* stream) {
    if (!IsLineEnd(*stream->zCursor)) return 1;
    if (stream->nPosition >= stream->nLength) return 0;

    char* line = stream->zLine;
    const char* text = stream->zText;
    const int32_t max = stream->nLineSize - 2;
    int32_t n = 0;
    while (n < max && stream->nPosition < stream->nLength && !IsLineEnd(text[stream->nPosition])) {
        line[n++] = text[stream->nPosition++];
        stream->nCurrentLine = stream->nLineCounter;
    }
    line[n] = 0;

    // With nLineSize 8 (max 6) over "ab cdefgh", the buffer fills with "ab cde" and f follows. The
    // cut search stops at the blank at 2, the line becomes "ab" and the position moves back 4 to
    // that blank, which starts the next piece. The line counter is untouched, so all pieces share
    // one line number.
    if (n == max && stream->nPosition < stream->nLength && !IsLineEnd(text[stream->nPosition]) &&
        !IsBlank(text[stream->nPosition])) {
        // No line end within the buffer: cut at the last blank (a blank at the
        // very start would give the same segment again). A full buffer followed
        // by a blank is whole as it is: long texts are written as pieces that
        // fill a line with the blank before them.
        int32_t cut = n - 1;
        while (cut > 0 && !IsBlank(line[cut])) --cut;
        // In the example above, the next piece " cdefg" is followed by h and its only blank is at
        // 0, so it lands here.
        if (cut == 0) {
            Script_Error("Token too big in line %d '%s'.", stream->nCurrentLine, line);
            // The rest of the text cannot be trusted to tokenise: end the input.
            stream->nPosition = stream->nLength;
            line[0] = 0;
            stream->zCursor = line;
            // Answering 0 makes Token_GetToken report the end of input.
            return 0;
        }
        line[cut] = 0;
        stream->nPosition -= uint32_t(n - cut);
    } else {
        // This branch also runs when a full buffer is followed by a blank or a line end; after a
        // blank nothing is skipped and the next piece starts with that blank.
        while (stream->nPosition < stream->nLength && IsLineEnd(text[stream->nPosition])) {
            if (text[stream->nPosition] == '\n') ++stream->nLineCounter;
            ++stream->nPosition;
        }
    }

    // The comment is removed only after the cut, so the blank search also looks inside comment
    // text.
    StripComment(line);
    stream->zCursor = line;
    return 1;
}

// The token buffer must hold at least two bytes; with no buffer, or a smaller one, the program
// stops with a fatal error.
void ParseContext_Init(ParseContext* context, InputStream* stream, char* textBuffer, int32_t capacity) {
    if (!textBuffer || capacity < 2) LDebug_Fatal("Script: Internal Error: token buffer of %d bytes.", capacity);
    context->ptStream = stream;
    context->tPushBack.nCount = 0;
    context->tPushBack.nFirst = 0;
    context->tToken.nType = TOKEN_NONE;
    context->tToken.nOperator = OP_NONE;
    context->tToken.zText = textBuffer;
    context->tToken.zText[0] = 0;
    context->tToken.fValue = 0.0;
    context->tToken.nValue = 0;
    context->tToken.nTextSize = capacity;
}

// Reads nCurrentLine, so every piece of a cut line reports that line's number.
int32_t ParseContext_GetLineNumber(const ParseContext* context) { return context->ptStream->nCurrentLine; }

const char* ParseContext_GetLine(const ParseContext* context) { return context->ptStream->zLine; }

// Appends after the last queued entry, wrapping modulo TOKEN_PUSHBACK_SIZE; queuing more unread
// tokens than that is a fatal error. Text longer than TOKEN_TEXT_SIZE - 1 bytes is cut off.
void Token_PutToken(TokenList* list, const Token* token) {
    if (list->nCount >= TOKEN_PUSHBACK_SIZE) LDebug_Fatal("Script: Internal Error: token push-back overflow.");
    TokenPushBackEntry& e = list->atEntries[(list->nFirst + list->nCount) % TOKEN_PUSHBACK_SIZE];
    e.nType = token->nType;
    e.nOperator = token->nOperator;
    e.fValue = token->fValue;
    e.nValue = token->nValue;
    std::strncpy(e.zText, token->zText, sizeof(e.zText) - 1);
    e.zText[sizeof(e.zText) - 1] = 0;
    ++list->nCount;
}

// Pushed-back tokens come first, oldest first, with their text cut to the caller's buffer.
// Otherwise it skips blanks and line breaks, reads a new line whenever the cursor reaches the
// line's end, then tries the symbol table, a quoted text and a word, in that order. A return of 0
// leaves the token TOKEN_NONE with empty text, both at the end of input and after something
// unreadable is skipped.
int32_t Token_GetToken(ParseContext* context, Token* token) {
    TokenList& pushed = context->tPushBack;
    if (pushed.nCount > 0) {
        const TokenPushBackEntry& e = pushed.atEntries[pushed.nFirst];
        pushed.nFirst = (pushed.nFirst + 1) % TOKEN_PUSHBACK_SIZE;
        --pushed.nCount;
        token->nType = e.nType;
        token->nOperator = e.nOperator;
        token->fValue = e.fValue;
        token->nValue = e.nValue;
        std::strncpy(token->zText, e.zText, size_t(token->nTextSize) - 1);
        token->zText[token->nTextSize - 1] = 0;
        return 1;
    }

    InputStream* stream = context->ptStream;
    token->nType = TOKEN_NONE;
    token->nOperator = OP_NONE;
    token->zText[0] = 0;
    for (;;) {
        while (IsBlank(*stream->zCursor) || *stream->zCursor == '\r' || *stream->zCursor == '\n') ++stream->zCursor;
        if (*stream->zCursor) break;
        if (!InputStream_GetInput(stream)) return 0;
    }

    const char* at = stream->zCursor;
    // Linear scan in table order: because the two-character entries come first, "<=" matches OP_LE
    // before "<" is tried.
    for (const SymbolEntry& s : Token_atSymbols) {
        size_t n = s.zText[1] ? 2 : 1;
        if (at[0] == s.zText[0] && (n == 1 || at[1] == s.zText[1])) {
            token->nType = s.nType;
            token->nOperator = s.nOperator;
            std::memcpy(token->zText, s.zText, n);
            token->zText[n] = 0;
            stream->zCursor += n;
            return 1;
        }
    }

    const char* end = nullptr;
    // One byte is kept for the terminator.
    int32_t room = token->nTextSize - 1;
    if (at[0] == '"') {
        // When a quoted text does not read, only the opening quote is skipped, so the next call
        // restarts just after it.
        if (!String_GetWordEx(at, &end, token->zText, room, 1)) {
            token->zText[0] = 0;
            ++stream->zCursor;
            return 0;
        }
        token->nType = TOKEN_TEXT;
        stream->zCursor = const_cast<char*>(end);
        return 1;
    }
    if (!String_GetWordEx(at, &end, token->zText, room, 0)) {
        // Skip what cannot be read: one stray character, or a whole word that
        // is malformed or too long for the token buffer.
        token->zText[0] = 0;
        if (!IsWordChar(*stream->zCursor)) ++stream->zCursor;
        else
            while (IsWordChar(*stream->zCursor)) ++stream->zCursor;
        return 0;
    }
    stream->zCursor = const_cast<char*>(end);
    token->nType = TOKEN_WORD;
    ClassifyNumber(token);
    return 1;
}
