/*
 * Checks QString, a counted string with ptData, nLength and nCapacity. Growable strings reallocate
 * in fixed steps. A string made over a caller's buffer keeps its capacity, cuts what does not fit
 * and leaves the buffer alone when deallocated. The tests cover growth, insertion past the end,
 * copying, appending, deleting, splitting and trimming, operations whose source is the
 * destination, conversion to and from C strings, and tokenizing. Text reads by nLength with a null
 * buffer as empty, and Set loads a C string by its strlen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/qstring.h"
#include "heap_fixture.h"

namespace {

using QStringTest = HeapTest;

std::string Text(const QString* s) { return std::string(s->ptData ? s->ptData : "", s->nLength); }

void Set(QString* s, const char* text) { QString_FromCString(s, text, static_cast<uint32_t>(std::strlen(text))); }

TEST_F(QStringTest, GrowthSteps) {
    struct Case {
        uint32_t from, need, want;
    };
    // From nothing the first buffer is 256; then steps of 64 to strictly above the need.
    const Case cases[] = {{0, 1, 256},   {0, 255, 256}, {0, 256, 320}, {0, 320, 384},
                          {256, 200, 256}, {256, 300, 320}, {10, 11, 74}};
    // From a nonzero capacity the steps start there: 10 + 64 = 74 is above 11, and a need of 200
    // leaves 256 since the capacity does not shrink; from 0, 256 is not strictly above a need of
    // 256, so one more step gives 320.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.from) + "->" + std::to_string(k.need));
        QString s;
        QString_AllocEx(&s, k.from, QSTRING_GROWABLE, nullptr);
        // Text is written first so the check below sees it survive the reallocation.
        if (k.from) Set(&s, "keep");
        QString_ReAlloc(&s, k.need);
        EXPECT_EQ(s.nCapacity, k.want);
        EXPECT_EQ(Text(&s), k.from ? "keep" : "");
        QString_DeAlloc(&s);
        // Deallocating a growable string frees the buffer and resets data and capacity.
        EXPECT_EQ(s.ptData, nullptr);
        EXPECT_EQ(s.nCapacity, 0u);
    }
}

TEST_F(QStringTest, FixedStringKeepsItsCapacity) {
    char buffer[4];
    QString s;
    // Flags 0 with a caller's buffer make a fixed string of 4 characters that ReAlloc will not
    // enlarge.
    QString_AllocEx(&s, sizeof buffer, 0, buffer);
    QString_ReAlloc(&s, 100);
    EXPECT_EQ(s.nCapacity, 4u);
    EXPECT_EQ(s.ptData, buffer);
    Set(&s, "abcdefgh");
    // Set cuts to the capacity, keeping the first four characters.
    EXPECT_EQ(Text(&s), "abcd");
    QString src;
    QString_Alloc(&src);
    Set(&src, "XY");
    // Inserting into a full fixed string: what is pushed past the end is lost.
    EXPECT_EQ(QString_InsertSubString(&s, 1, &src, 0, 2), 4u);
    EXPECT_EQ(Text(&s), "aXYb");
    // Inserting at the end of a full fixed string adds nothing.
    EXPECT_EQ(QString_InsertSubString(&s, 9, &src, 0, 2), 4u);
    EXPECT_EQ(Text(&s), "aXYb");
    QString_DeAlloc(&s);  // not owned: stays as it is
    EXPECT_EQ(s.ptData, buffer);
    QString_DeAlloc(&src);
}

TEST_F(QStringTest, InsertPastTheEndFillsWithBlanks) {
    QString* s = QString_New();
    QString* t = QString_New();
    Set(s, "ab");
    Set(t, "xyz");
    // Position 5 is past the length 2, so three blanks fill the gap: 2 + 3 + 3 = 8.
    EXPECT_EQ(QString_InsertSubString(s, 5, t, 0, 3), 8u);
    EXPECT_EQ(Text(s), "ab   xyz");
    EXPECT_EQ(QString_InsertSubString(s, 0, t, 1, 100), 10u);  // n cut to what the source has
    EXPECT_EQ(Text(s), "yzab   xyz");
    // A start past the source's length 3 inserts nothing, so the length stays 10.
    EXPECT_EQ(QString_InsertSubString(s, 0, t, 7, 2), 10u);  // start past the source
    QString_Delete(s);
    QString_Delete(t);
}

TEST_F(QStringTest, CopyAppendDeleteSplit) {
    QString* a = QString_New();
    QString* b = QString_New();
    Set(a, "hello world");
    QString_Copy(b, a);
    EXPECT_EQ(Text(b), "hello world");
    // Asking for 50 characters from position 6 yields the 5 that remain.
    QString_CopySubString(b, a, 6, 50);
    EXPECT_EQ(Text(b), "world");
    QString_Append(b, a);
    EXPECT_EQ(Text(b), "worldhello world");
    // Characters 4 and 5 of the source are 'o' and a blank.
    QString_AppendSubString(b, a, 4, 2);
    EXPECT_EQ(Text(b), "worldhello worldo ");
    // Removes the 11 characters of the appended copy, starting at 5.
    QString_DeleteSubstring(b, 5, 11);
    EXPECT_EQ(Text(b), "worldo ");
    QString_DeleteSubstring(b, 7, 3);  // at the end: nothing
    QString_DeleteSubstring(b, 99, 3);
    EXPECT_EQ(Text(b), "worldo ");
    QString_DeleteSubstring(b, 4, 99);  // n cut to what follows
    EXPECT_EQ(Text(b), "worl");
    // Split moves the text from position 5 of a into b, replacing b's contents, and cuts a there.
    QString_Split(b, a, 5);
    EXPECT_EQ(Text(b), " world");
    EXPECT_EQ(Text(a), "hello");
    QString_Trim(a, 2);
    EXPECT_EQ(QString_GetLength(a), 2u);
    // A trim length above the current length changes nothing.
    QString_Trim(a, 10);
    EXPECT_EQ(Text(a), "he");
    QString_Delete(a);
    QString_Delete(b);
}

TEST_F(QStringTest, OperationsOnItself) {
    QString* a = QString_New();
    Set(a, "abc");
    QString_Append(a, a);
    EXPECT_EQ(Text(a), "abcabc");
    // The source run "ab" at 3 is read before the text shifts, giving a + ab + bcabc.
    QString_InsertSubString(a, 1, a, 3, 2);
    EXPECT_EQ(Text(a), "aabbcabc");
    // Copying from the string itself takes positions 2 to 4 of aabbcabc.
    QString_CopySubString(a, a, 2, 3);
    EXPECT_EQ(Text(a), "bbc");
    QString_Copy(a, a);
    EXPECT_EQ(Text(a), "bbc");
    QString_Delete(a);
}

TEST_F(QStringTest, CStringsInAndOut) {
    QString* s = QString_New();
    QString_FromCString(s, "abcdef", 3);
    EXPECT_EQ(Text(s), "abc");
    QString_FromCString(s, "xy", 10);  // stops at the terminator
    EXPECT_EQ(Text(s), "xy");
    char out[8];
    std::memset(out, '#', sizeof out);
    // The return is the count copied, 2, limited by the buffer size: 1 for a size of 1 and 0 for
    // 0.
    EXPECT_EQ(QString_GetCString(s, out, 8), 2u);
    EXPECT_EQ(std::string(out, 3), "xy#");  // no terminator written
    EXPECT_EQ(QString_GetCString(s, out, 1), 1u);
    EXPECT_EQ(QString_GetCString(s, out, 0), 0u);
    EXPECT_EQ(QString_IsCharInQString(s, 'y'), 1);
    EXPECT_EQ(QString_IsCharInQString(s, 'z'), 0);
    QString_Delete(s);
}

TEST_F(QStringTest, GetTokenWalksTheText) {
    QString* src = QString_New();
    QString* tok = QString_New();
    Set(src, "  alpha beta");
    ASSERT_EQ(QString_GetLength(src), 12u);
    uint32_t pos = 0;
    EXPECT_EQ(QString_GetToken(tok, src, &pos, nullptr), tok);
    EXPECT_EQ(Text(tok), "alpha");
    // Leading blanks are skipped, and pos ends just after the token, on the blank at 7.
    EXPECT_EQ(pos, 7u);
    EXPECT_EQ(QString_GetToken(tok, src, &pos, nullptr), tok);
    EXPECT_EQ(Text(tok), "beta");
    EXPECT_EQ(pos, 12u);
    // At the end no token is found, the result is null and tok keeps its last text.
    EXPECT_EQ(QString_GetToken(tok, src, &pos, nullptr), nullptr);
    EXPECT_EQ(Text(tok), "beta");

    Set(src, "a,,b;c\t");
    pos = 0;
    std::string got;
    while (QString_GetToken(tok, src, &pos, ",;")) got += "[" + Text(tok) + "]";
    // With a separator list, runs of separators give no empty tokens, and the tab counts as text
    // since only comma and semicolon separate.
    EXPECT_EQ(got, "[a][b][c\t]");
    EXPECT_EQ(pos, 7u);
    pos = 100;  // past the end
    EXPECT_EQ(QString_GetToken(tok, src, &pos, nullptr), nullptr);
    QString_Delete(src);
    QString_Delete(tok);
}

}  // namespace
