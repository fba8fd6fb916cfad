// Built-in and enumerated parameter types: the text each prints into a task
// file and how that text reads back, interpreted and compiled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/real.h"
#include "levelobjects/origo.h"
#include "params_fixture.h"

namespace {

// Holds one field per storage shape; several types share a field, as Angle shares fReal32 and
// ObjectPos shares tReal64x3. zVarString sits between the numeric fields and the texts so the
// clears in the round-trip test can skip it.
struct Record {
    Quat32 tQuat;
    float fReal32;
    Real32x3 tReal32x3;
    Real32x9 tMatrix;
    double fReal64;
    Real64x3 tReal64x3;
    int32_t nInt32;
    int16_t nInt16;
    uint8_t isBool;
    char* zVarString;
    char zString16[16];
    char zString32[32];
    char zString256[256];
    float afEnvelope[11];
};

// Where Set() parses its arguments to.
struct Target {
    // Context of the script function Set: the item to parse, the record written into, and how many
    // arguments the parse consumed.
    ParameterListItem* ptItem;
    Record* ptRecord;
    int32_t nConsumed;
};

ScriptValue SetFn(ScriptContext context, ScriptArgs* args) {
    auto* t = reinterpret_cast<Target*>(context);
    ParameterParseContext p{0, args, "test.qsc", 1, t->ptItem};
    ParameterList_TriggerParameterEvent(ParameterList_GetValue(t->ptRecord, t->ptItem), t->ptItem->nType,
                                        ParameterList_GetParseParameterEvent(), &p);
    t->nConsumed = p.nArgument;
    return ScriptValue_None();
}

class ParameterTypeTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        std::memset(&in, 0, sizeof in);
        std::memset(&out, 0, sizeof out);
        // Set receives the address of the fixture's `target`, so every Parse call must fill
        // `target` before running its script.
        Script_RegisterFunction("Set", SetFn, reinterpret_cast<ScriptContext>(&target), -1);
    }
    // Frees texts that paste or parse allocated in either record. It also resets the origin
    // globals that the ObjectPos test changes.
    void TearDown() override {
        for (Record* r : {&in, &out})
            if (r->zVarString) Mem_DeAlloc(r->zVarString);
        Origo_tDelta = {0, 0, 0};
        nOrigoAddress = nullptr;
        ParamsTest::TearDown();
    }

    ParameterListItem Item(int32_t type, size_t offset, void* context = nullptr) {
        // Flags 1 and the label "Field" for every item the tests build.
        return ParameterListItem{static_cast<int32_t>(offset), type, context, 1, "Field"};
    }
    std::string Print(const ParameterListItem& item, Record* record, int32_t capacity = 16384) {
        // One byte past the capacity holds '#' as a sentinel. If it survives the print, no byte
        // was written past the capacity. The returned string ends at the first NUL the print
        // wrote.
        std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '#');
        // The 1 in the second field is the setting the escaped, quoted prints use; the unquoted
        // print in the escape test passes 0 there.
        ParameterPrintContext p{&item, 1, buffer.data(), capacity, 0};
        ParameterList_TriggerParameterEvent(ParameterList_GetValue(record, &item), item.nType,
                                            ParameterList_GetPrintParameterEvent(), &p);
        EXPECT_EQ(buffer[static_cast<size_t>(capacity)], '#') << "wrote past the capacity";
        return buffer.data();
    }
    // Runs Set(<text>) into the record `out`; the arguments it consumed.
    int32_t Parse(ParameterListItem& item, const std::string& text, bool compiled) {
        // The consumed count starts at -1, so a Set that never ran shows as -1.
        target = Target{&item, &out, -1};
        // The value on a line of its own, as task files hold long values.
        EXPECT_TRUE(RunScript("set.qsc", "Set(\n" + text + "\n);\n", compiled));
        return target.nConsumed;
    }
    // Fires the number-of-arguments event; the count lands in c.nCount.
    int32_t Count(const ParameterListItem& item) {
        ParameterCountContext c{1, 0, nullptr, "test.qsc", 1, &item};
        ParameterList_TriggerParameterEvent(nullptr, item.nType, ParameterList_GetNumberOfArgumentsParameterEvent(),
                                            &c);
        return c.nCount;
    }

    // Values are printed from `in` and parsed into `out`, so a read that writes nothing fails the
    // comparison.
    Record in{}, out{};
    Target target{};
};

// One row per type: set a value in `in`, print it, read it back into `out`,
// compare the field's bytes. Values survive the bytecode's 32-bit reals.
struct RoundTrip {
    const char* zName;
    int32_t (*pfType)();
    size_t nOffset;
    // Only this many bytes at nOffset are compared; nArguments is both the expected consumed count
    // and the expected Count.
    size_t nSize;
    int32_t nArguments;
    std::function<void(Record&)> pfSet;
};

TEST_F(ParameterTypeTest, EveryTypeReadsBackWhatItPrintsInterpretedAndCompiled) {
    // Real32x9 prints three angles, so its row uses angles of zero; other angles are checked only
    // within a tolerance further down. Real32x9Exact prints all ten stored numbers. The String16
    // text holds a quote, a tab and a backslash to exercise escapes. The String32 text is 31
    // characters long, filling the field but for its NUL.
    const RoundTrip rows[] = {
        {"Quat32", Level_GetParameterTypeQuat32, offsetof(Record, tQuat), sizeof(Quat32), 5,
         [](Record& r) { r.tQuat = {0.1f, -0.3f, 0.5f, 0.25f, 7}; }},
        {"Real32", Level_GetParameterTypeReal32, offsetof(Record, fReal32), 4, 1, [](Record& r) { r.fReal32 = 0.1f; }},
        {"Real32 negative", Level_GetParameterTypeReal32, offsetof(Record, fReal32), 4, 1,
         [](Record& r) { r.fReal32 = -1234.5f; }},
        {"Angle", Level_GetParameterTypeAngle, offsetof(Record, fReal32), 4, 1, [](Record& r) { r.fReal32 = 0.3f; }},
        {"Real32x3", Level_GetParameterTypeReal32x3, offsetof(Record, tReal32x3), 12, 3,
         [](Record& r) { r.tReal32x3 = {0.1f, 0.2f, 0.3f}; }},
        {"RGB", Level_GetParameterTypeRGB, offsetof(Record, tReal32x3), 12, 3,
         [](Record& r) { r.tReal32x3 = {1.0f, 0.5f, 0.0f}; }},
        {"Real32x9 identity", Level_GetParameterTypeReal32x9, offsetof(Record, tMatrix), 40, 3,
         [](Record& r) { Real32x9_Create(&r.tMatrix, 0.0f, 0.0f, 0.0f); }},
        {"Real32x9Exact", Level_GetParameterTypeReal32x9Exact, offsetof(Record, tMatrix), 40, 10,
         [](Record& r) { r.tMatrix = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 12}; }},
        {"Real64", Level_GetParameterTypeReal64, offsetof(Record, fReal64), 8, 1, [](Record& r) { r.fReal64 = -0.5; }},
        {"Real64x3", Level_GetParameterTypeReal64x3, offsetof(Record, tReal64x3), 24, 3,
         [](Record& r) { r.tReal64x3 = {4096.0, -8192.25, 0.125}; }},
        {"ObjectPos", Level_GetParameterTypeObjectPos, offsetof(Record, tReal64x3), 24, 3,
         [](Record& r) { r.tReal64x3 = {100.5, 0.0, -3.0}; }},
        {"Int32", Level_GetParameterTypeint32, offsetof(Record, nInt32), 4, 1, [](Record& r) { r.nInt32 = -2147483647; }},
        {"Bitfield", Level_GetParameterTypeBitfield, offsetof(Record, nInt32), 4, 1,
         [](Record& r) { r.nInt32 = 0x7fff0001; }},
        {"Int16", Level_GetParameterTypeint16, offsetof(Record, nInt16), 2, 1, [](Record& r) { r.nInt16 = -2; }},
        {"bool8", Level_GetParameterTypebool8, offsetof(Record, isBool), 1, 1, [](Record& r) { r.isBool = 1; }},
        {"PushButton", Level_GetParameterTypePushButton, offsetof(Record, isBool), 1, 1,
         [](Record& r) { r.isBool = 0; }},
        {"String16", Level_GetParameterTypeString16, offsetof(Record, zString16), 16, 1,
         [](Record& r) { std::strcpy(r.zString16, "Door \"A\"\t\\"); }},
        {"String32", Level_GetParameterTypeString32, offsetof(Record, zString32), 32, 1,
         [](Record& r) { std::strcpy(r.zString32, "thirty-one characters of text.."); }},
        {"String256", Level_GetParameterTypeString256, offsetof(Record, zString256), 256, 1,
         [](Record& r) { std::strcpy(r.zString256, "line one\nline two\r\n"); }},
        {"ScriptFile", Level_GetParameterTypeScriptFile, offsetof(Record, zString256), 256, 1,
         [](Record& r) { std::strcpy(r.zString256, "MISSION:scripts/start.qsc"); }},
        {"GraphEnvelope", Level_GetParameterTypeGraphEnvelope, offsetof(Record, afEnvelope), 44, 11,
         [](Record& r) {
             // Eleven values from 0 to 1, in steps of one tenth.
             const float v[11] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
             std::memcpy(r.afEnvelope, v, sizeof v);
         }},
        {"PitchGraph", Level_GetParameterTypePitchGraph, offsetof(Record, afEnvelope), 44, 11,
         [](Record& r) {
             // Eleven values from -2.5 to 7.5, in steps of 1.
             for (int32_t i = 0; i < 11; ++i) r.afEnvelope[i] = -2.5f + static_cast<float>(i);
         }},
    };
    for (const RoundTrip& row : rows) {
        for (bool compiled : {false, true}) {
            SCOPED_TRACE(std::string(row.zName) + (compiled ? " compiled" : " interpreted"));
            // Clears both records except the zVarString pointer, so an allocated text is not lost
            // before TearDown frees it.
            std::memset(&in, 0, offsetof(Record, zVarString));
            std::memset(&out, 0, offsetof(Record, zVarString));
            std::memset(in.zString16, 0, sizeof in - offsetof(Record, zString16));
            std::memset(out.zString16, 0, sizeof out - offsetof(Record, zString16));
            row.pfSet(in);
            ParameterListItem item = Item(row.pfType(), row.nOffset);
            const std::string text = Print(item, &in);
            // Prints `in`, parses the text into `out`, and checks the consumed count, the count
            // event, and the field's bytes.
            EXPECT_EQ(Parse(item, text, compiled), row.nArguments) << text;
            EXPECT_EQ(Count(item), row.nArguments);
            EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&in) + row.nOffset,
                                  reinterpret_cast<char*>(&out) + row.nOffset, row.nSize),
                      0)
                << text;
        }
    }
}

TEST_F(ParameterTypeTest, RealsPrintTheirExactDecimalValueAndReadBackTheSameBits) {
    ParameterListItem r32 = Item(Level_GetParameterTypeReal32(), offsetof(Record, fReal32));
    ParameterListItem r64 = Item(Level_GetParameterTypeReal64(), offsetof(Record, fReal64));
    struct Case {
        float fValue;
        const char* zText;
    };
    // Each float prints as the exact decimal value of its bits, and parsing that text gives back
    // the same 4 bytes in both modes.
    for (const Case c : {Case{0.5f, "0.5"}, {0.1f, "0.10000000149011611938"}, {0.3f, "0.30000001192092895508"}}) {
        in.fReal32 = c.fValue;
        EXPECT_EQ(Print(r32, &in), c.zText);
        for (bool compiled : {false, true}) {
            out.fReal32 = 0;
            Parse(r32, c.zText, compiled);
            EXPECT_EQ(std::memcmp(&out.fReal32, &c.fValue, 4), 0) << c.zText << " read " << out.fReal32;
        }
    }
    // A 64-bit real keeps its 64 bits where the script keeps them (interpreted).
    in.fReal64 = 0.1;
    // 0.1 as a double prints to 20 decimals. It is read back only interpreted; the existing
    // comment says that is where the script keeps 64 bits.
    EXPECT_EQ(Print(r64, &in), "0.10000000000000000555");
    Parse(r64, "0.10000000000000000555", false);
    EXPECT_EQ(std::memcmp(&out.fReal64, &in.fReal64, 8), 0);
}

TEST_F(ParameterTypeTest, IntegersAndFlagsPrintAsTheFileWritesThem) {
    ParameterListItem b8 = Item(Level_GetParameterTypebool8(), offsetof(Record, isBool));
    ParameterListItem i16 = Item(Level_GetParameterTypeint16(), offsetof(Record, nInt16));
    // Any nonzero byte, here 2, prints TRUE.
    in.isBool = 2;
    EXPECT_EQ(Print(b8, &in), "TRUE");
    in.isBool = 0;
    EXPECT_EQ(Print(b8, &in), "FALSE");
    out.isBool = 1;
    // Parsing 256 into a bool8 is expected to leave 0.
    Parse(b8, "256", false);
    EXPECT_EQ(out.isBool, 0);
    Parse(b8, "TRUE", true);
    EXPECT_EQ(out.isBool, 1);
    in.nInt16 = -2;
    EXPECT_EQ(Print(i16, &in), "-2");
    Parse(i16, "65537", false);  // the low 16 bits
    EXPECT_EQ(out.nInt16, 1);
}

TEST_F(ParameterTypeTest, MatricesPrintThreeAnglesOrTenExactNumbers) {
    Real32x9_Create(&in.tMatrix, 0.25f, 0.5f, 1.0f);
    ParameterListItem angles = Item(Level_GetParameterTypeReal32x9(), offsetof(Record, tMatrix));
    ParameterListItem exact = Item(Level_GetParameterTypeReal32x9Exact(), offsetof(Record, tMatrix));
    // The number of comma-separated values: commas plus one.
    auto numbers = [](const std::string& s) { return std::count(s.begin(), s.end(), ',') + 1; };
    EXPECT_EQ(numbers(Print(angles, &in)), 3);
    EXPECT_EQ(numbers(Print(exact, &in)), 10);
    // The angles rebuild the same rotation.
    Parse(angles, Print(angles, &in), false);
    // Compares the nine matrix entries as contiguous floats from m00 onward, each within 1e-5.
    const float* a = &in.tMatrix.m00;
    const float* b = &out.tMatrix.m00;
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

TEST_F(ParameterTypeTest, TextsAreEscapedAndReadBackEqual) {
    ParameterListItem vs = Item(Level_GetParameterTypeVarString(), offsetof(Record, zVarString));
    const char* text = "a\"b\\c\td";
    const char* in0 = text;
    char* buffer = const_cast<char*>(in0);
    // The paste event copies the text from the cursor into in.zVarString; TearDown frees it.
    ParameterList_TriggerParameterEvent(&in.zVarString, vs.nType, ParameterList_GetPasteParameterEvent(), &buffer);
    // The quote, the backslash and the tab are each written as a backslash escape inside quotes.
    EXPECT_EQ(Print(vs, &in), "\"a\\\"b\\\\c\\td\"");
    for (bool compiled : {false, true}) {
        Parse(vs, Print(vs, &in), compiled);
        ASSERT_NE(out.zVarString, nullptr);
        EXPECT_STREQ(out.zVarString, text);
    }
    // Unquoted, the text is copied as it is.
    char raw[32];
    // The second field set to 0 prints without quotes or escapes.
    ParameterPrintContext p{&vs, 0, raw, sizeof raw, 0};
    ParameterList_TriggerParameterEvent(&in.zVarString, vs.nType, ParameterList_GetPrintParameterEvent(), &p);
    EXPECT_STREQ(raw, text);
}

TEST_F(ParameterTypeTest, ALongVarStringPrintsInPiecesAndReadsBackItsFirst1023Characters) {
    std::string text(5000, 'x');
    // 5000 characters cycling through the alphabet, so each cut point shows in the expected text.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    ParameterListItem vs = Item(Level_GetParameterTypeVarString(), offsetof(Record, zVarString));
    char* buffer = text.data();
    ParameterList_TriggerParameterEvent(&in.zVarString, vs.nType, ParameterList_GetPasteParameterEvent(), &buffer);
    const std::string printed = Print(vs, &in);
    // Printed as three quoted pieces of 2043, 2043 and 5000 - 4086 = 914 characters, separated by
    // spaces.
    const std::string expected = "\"" + text.substr(0, 2043) + "\" \"" + text.substr(2043, 2043) + "\" \"" +
                                 text.substr(4086) + "\"";
    EXPECT_EQ(printed, expected);
    // Interpreted: the bytecode machine's 2048-byte data stack cannot hold the
    // joined 5000 characters.
    Parse(vs, printed, false);
    // Reports any error the fixture collected, cut to 200 characters.
    for (const std::string& e : errors) ADD_FAILURE() << e.substr(0, 200);
    ASSERT_NE(out.zVarString, nullptr);
    // Only the first 1023 characters are read back.
    EXPECT_EQ(std::string(out.zVarString), text.substr(0, 1023));
    // A small capacity cuts the text but never writes past it, nor half an escape.
    std::strcpy(in.zString16, "ab\"cd");
    ParameterListItem s16 = Item(Level_GetParameterTypeString16(), offsetof(Record, zString16));
    // The capacity counts the closing NUL. At 6, the escaped quote and the closing quote would
    // need 7 bytes with the NUL, so the print stops after "ab and closes the quote. At 7 the
    // escape fits.
    EXPECT_EQ(Print(s16, &in, 6), "\"ab\"");
    EXPECT_EQ(Print(s16, &in, 7), "\"ab\\\"\"");
}

// A null zVarString prints as an empty pair of quotes.
TEST_F(ParameterTypeTest, AnEmptyVarStringPrintsAnEmptyPairAndReadsBackAsNull) {
    ParameterListItem vs = Item(Level_GetParameterTypeVarString(), offsetof(Record, zVarString));
    EXPECT_EQ(Print(vs, &in), "\"\"");
    const char* old = "old";
    char* buffer = const_cast<char*>(old);
    // `out` is pasted with "old" first, so reading "" must clear a text already there, not just
    // leave a null untouched.
    ParameterList_TriggerParameterEvent(&out.zVarString, vs.nType, ParameterList_GetPasteParameterEvent(), &buffer);
    for (bool compiled : {false, true}) {
        Parse(vs, "\"\"", compiled);
        EXPECT_EQ(out.zVarString, nullptr);
    }
    int32_t size = 0;
    ParameterList_TriggerParameterEvent(&in.zVarString, vs.nType, ParameterList_GetGetSizeParameterEvent(), &size);
    // GetSize of a null text is 1, its NUL.
    EXPECT_EQ(size, 1);
}

TEST_F(ParameterTypeTest, FixedTextsAreCutToTheirField) {
    ParameterListItem s16 = Item(Level_GetParameterTypeString16(), offsetof(Record, zString16));
    // zString32 follows zString16 directly; filling it with 'Z' shows whether the parse wrote past
    // 16 bytes.
    std::memset(out.zString32, 'Z', sizeof out.zString32);
    Parse(s16, "\"abcdefghijklmnopqrstuvwxyz\"", false);
    // 26 letters are cut to 15 plus the NUL.
    EXPECT_STREQ(out.zString16, "abcdefghijklmno");
    EXPECT_EQ(out.zString32[0], 'Z');  // the next field is untouched
    // Copy and Paste move the text; GetSize counts its NUL.
    char copy[64];
    char* cursor = copy;
    ParameterList_TriggerParameterEvent(out.zString16, s16.nType, ParameterList_GetCopyParameterEvent(), &cursor);
    EXPECT_STREQ(copy, "abcdefghijklmno");
    int32_t size = 0;
    ParameterList_TriggerParameterEvent(out.zString16, s16.nType, ParameterList_GetGetSizeParameterEvent(), &size);
    EXPECT_EQ(size, 16);
}

// Printing adds Origo_tDelta: 1.5 - 10 = -8.5, 2 + 0 = 2, -3 + 4 = 1. Once nOrigoAddress points at
// the printed value itself, the stored numbers print unchanged.
TEST_F(ParameterTypeTest, ObjectPositionsAddTheOriginOffsetExceptTheMarkersOwn) {
    ParameterListItem pos = Item(Level_GetParameterTypeObjectPos(), offsetof(Record, tReal64x3));
    in.tReal64x3 = {1.5, 2.0, -3.0};
    Origo_tDelta = {-10, 0, 4};
    EXPECT_EQ(Print(pos, &in), "-8.5, 2, 1");
    nOrigoAddress = &in.tReal64x3;
    EXPECT_EQ(Print(pos, &in), "1.5, 2, -3");
}

// ---- Enumerated types ----

TEST_F(ParameterTypeTest, EnumeratedValuesPrintAsTheFirstMatchingConstant) {
    // Three constants share the value 5, but only those matching the list's pattern "TESTKIND_.*"
    // can be printed; DOOR, registered first, is chosen. The only constant with 6 lies outside the
    // pattern, so 6 prints as a number, as does -1. Each printed text reads back to the same
    // value.
    Script_RegisterConst("TESTKIND_DOOR", 5);
    Script_RegisterConst("TESTKIND_GATE", 5);
    Script_RegisterConst("OTHER_FIVE", 5);
    Script_RegisterConst("OTHERKIND_SIX", 6);
    ParameterEnumList list;
    ParameterEnumList_Alloc(&list);
    ParameterEnumList_AddItem(&list, "TESTKIND_.*");
    ParameterListItem e32 = Item(ParameterEnumList_GetParameterTypeEnumListInt32(), offsetof(Record, nInt32), &list);
    struct Case {
        int32_t nValue;
        const char* zText;
    };
    for (const Case c : {Case{5, "TESTKIND_DOOR"}, {6, "6"}, {-1, "-1"}}) {
        in.nInt32 = c.nValue;
        const std::string printed = Print(e32, &in);
        EXPECT_EQ(printed, c.zText);
        for (bool compiled : {false, true}) {
            out.nInt32 = 0;
            Parse(e32, printed, compiled);
            EXPECT_EQ(out.nInt32, c.nValue);
        }
    }

    ParameterListItem r32 = Item(ParameterEnumList_GetParameterTypeEnumListReal32(), offsetof(Record, fReal32), &list);
    in.fReal32 = 0.5f;
    // A Real32 matching no constant prints with six decimals; 5.0 matches TESTKIND_DOOR.
    EXPECT_EQ(Print(r32, &in), "0.500000");
    in.fReal32 = 5.0f;
    EXPECT_EQ(Print(r32, &in), "TESTKIND_DOOR");

    // Without a list the number is printed.
    ParameterListItem bare = Item(ParameterEnumList_GetParameterTypeEnumListInt32(), offsetof(Record, nInt32));
    in.nInt32 = 5;
    EXPECT_EQ(Print(bare, &in), "5");
    ParameterEnumList_DeAlloc(&list);
    // Removes the constants so later tests do not match them.
    for (const char* name : {"TESTKIND_DOOR", "TESTKIND_GATE", "OTHER_FIVE", "OTHERKIND_SIX"})
        Script_RemoveSymbol(name);
}

TEST_F(ParameterTypeTest, EnumeratedTextsAreQuotedWithEscapesAndReadBack) {
    ParameterEnumList list;
    ParameterEnumList_Alloc(&list);
    ParameterEnumList_AddItem(&list, "AIType_.*");
    ParameterListItem s32 =
        Item(ParameterEnumList_GetParameterTypeEnumListString32(), offsetof(Record, zString32), &list);
    // An enumerated text prints quoted with its quotes escaped, and reads back equal in both
    // modes.
    std::strcpy(in.zString32, "AIType_\"Quoted\"");
    const std::string printed = Print(s32, &in);
    EXPECT_EQ(printed, "\"AIType_\\\"Quoted\\\"\"");
    for (bool compiled : {false, true}) {
        Parse(s32, printed, compiled);
        EXPECT_STREQ(out.zString32, in.zString32);
    }
    // Only the string enumerated type answers 1.
    EXPECT_EQ(ParameterEnumList_IsString(s32.nType), 1);
    EXPECT_EQ(ParameterEnumList_IsString(ParameterEnumList_GetParameterTypeEnumListInt32()), 0);
    ParameterEnumList_DeAlloc(&list);
}

}  // namespace
