/*
 * Tests the script layer's symbol table and its error reporting. The symbol tests check the
 * built-ins present after Script_Open, variables bound by address and read into all three value
 * members, function contexts, registration order, duplicate names, references that outlive their
 * symbol, pooled reference blocks and a full table. The error tests check the error, warning and
 * message hooks, argument access and the warning-level stack. Fixture tests run inside HeapTest
 * with the script layer opened and closed around each test. Find and Read look a symbol up and
 * call its pfCallable with its context and no arguments to get its current value. The death tests
 * open the script layer inside the child process and expect exit code 1 with a given message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/heap_fixture.h"
#include "foundation/memory.h"
#include "script/script.h"

namespace {

class SymbolTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        Script_Open();
        Script_isError = 0;
    }
    void TearDown() override {
        Script_Close();
        HeapTest::TearDown();
    }
};

// s starts as null, so a lookup that sets nothing returns null.
Symbol* Find(const char* name) {
    Symbol* s = nullptr;
    Symbol_Find(name, &s);
    return s;
}

// A missing name records a test failure and returns ScriptValue_None instead of calling through a
// null pointer.
ScriptValue Read(const char* name) {
    Symbol* s = Find(name);
    EXPECT_NE(s, nullptr) << name;
    return s ? s->pfCallable(s->nContext, nullptr) : ScriptValue_None();
}

TEST_F(SymbolTest, BuiltInsAfterOpen) {
    struct Case {
        const char* name;
        int32_t value;
    };
    // Every built-in constant has kind SYMBOL_CONSTANT and size 4, and reads back the integer
    // listed here.
    const Case constants[] = {{"TRUE", 1},
                              {"ON", 1},
                              {"FALSE", 0},
                              {"OFF", 0},
                              {"SCRIPT_WARNINGLEVEL_NO_WARNINGS", 0},
                              {"SCRIPT_WARNINGLEVEL_NORMAL", 1},
                              {"SCRIPT_WARNINGLEVEL_HIGH", 2},
                              {"QTASK_TYPE_UNDEFINED", 512}};
    for (const Case& k : constants) {
        Symbol* s = Find(k.name);
        ASSERT_NE(s, nullptr) << k.name;
        EXPECT_EQ(s->eKind, SYMBOL_CONSTANT);
        EXPECT_EQ(s->nSize, 4);
        EXPECT_EQ(Read(k.name).nInteger, k.value) << k.name;
    }
    Symbol* setLevel = Find("_Script_SetWarningLevel");
    ASSERT_NE(setLevel, nullptr);
    EXPECT_EQ(setLevel->eKind, SYMBOL_FUNCTION);
    EXPECT_EQ(setLevel->nSize, 1);
    EXPECT_EQ(Script_nWarningLevel, 1);
    EXPECT_EQ(Script_nInputBufferSize, 2048);
    EXPECT_EQ(Script_nMaxFunctionArguments, 8192);
    // Reading BreakScript sets Script_isBreak and returns zero, 0.0 and an empty text.
    Script_isBreak = 0;
    ScriptValue r = Read("BreakScript");
    EXPECT_EQ(Script_isBreak, 1);
    EXPECT_EQ(r.nInteger, 0);
    EXPECT_EQ(r.fReal, 0.0);
    EXPECT_STREQ(r.zText, "");
    // 10 is the eight constants above plus _Script_SetWarningLevel and BreakScript.
    EXPECT_EQ(Symbol_GetCount(), 10u);
    EXPECT_EQ(Find("true"), nullptr);  // names are case-sensitive
}

TEST_F(SymbolTest, VariablesReadAllThreeMembers) {
    int32_t i = -7;
    int16_t s16 = -300;
    int8_t s8 = -5;
    double real = -2.7;
    char text[16] = "hello";
    Script_RegisterInt("v.int", &i);
    Script_RegisterInt16("v.i16", &s16);
    Script_RegisterInt8("v.i8", &s8);
    Script_RegisterFloat("v.real", &real);
    Script_RegisterString("v.text", text, sizeof text);
    struct Case {
        const char* name;
        int32_t integer;
        double real;
        const char* text;
        int32_t type, size;
    };
    // Integer symbols give the matching real and an empty text. The real -2.7 gives the integer
    // -2, and the text symbol gives 0 and 0.0. nSize is the byte width, or the buffer size (16)
    // for text.
    const Case cases[] = {
        {"v.int", -7, -7.0, "", SYMBOL_TYPE_INTEGER, 4},  {"v.i16", -300, -300.0, "", SYMBOL_TYPE_INTEGER, 2},
        {"v.i8", -5, -5.0, "", SYMBOL_TYPE_INTEGER, 1},   {"v.real", -2, -2.7, "", SYMBOL_TYPE_REAL, 8},
        {"v.text", 0, 0.0, "hello", SYMBOL_TYPE_TEXT, 16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Symbol* sym = Find(k.name);
        ASSERT_NE(sym, nullptr);
        EXPECT_EQ(sym->eKind, SYMBOL_VARIABLE);
        EXPECT_EQ(sym->eValueType, k.type);
        EXPECT_EQ(sym->nSize, k.size);
        EXPECT_EQ(sym->isDynamic, 0);
        ScriptValue v = Read(k.name);
        EXPECT_EQ(v.nInteger, k.integer);
        EXPECT_EQ(v.fReal, k.real);
        EXPECT_STREQ(v.zText, k.text);
    }
    i = 42;  // bound to the live variable
    EXPECT_EQ(Read("v.int").nInteger, 42);
    // Removed before the bound locals go out of scope.
    for (const char* n : {"v.int", "v.i16", "v.i8", "v.real", "v.text"}) Script_RemoveSymbol(n);
}

TEST(ScriptValue, RealsTruncateTowardZero) {
    struct Case {
        double real;
        int32_t integer;
    };
    // Conversion truncates toward zero. 3e9, -3e9 and NaN all give INT32_MIN, and -2147483648.9
    // truncates to INT32_MIN itself.
    const Case cases[] = {{-2.7, -2}, {2.7, 2}, {-0.5, 0}, {2147483647.9, 2147483647}, {-2147483648.9, INT32_MIN},
                          {3e9, INT32_MIN}, {-3e9, INT32_MIN}, {NAN, INT32_MIN}};
    for (const Case& k : cases) EXPECT_EQ(ScriptValue_Real(k.real).nInteger, k.integer) << k.real;
    EXPECT_EQ(ScriptValue_Int(-123456789).fReal, -123456789.0);
}

TEST_F(SymbolTest, DynamicSymbolsAndFunctions) {
    int32_t flag = 1;
    double value = 0.5;
    // Dynamic registration sets isDynamic to 1, and these symbols are removed through
    // RemoveDynamicSymbol.
    Script_RegisterDynamicBool("Door12.isOpen", &flag);
    Script_RegisterDynamicFloat("Door12.fValue", &value);
    EXPECT_EQ(Find("Door12.isOpen")->isDynamic, 1);
    EXPECT_EQ(Find("Door12.fValue")->eValueType, SYMBOL_TYPE_REAL);
    Script_RemoveDynamicSymbol("Door12.isOpen");
    Script_RemoveDynamicSymbol("Door12.fValue");
    EXPECT_EQ(Find("Door12.isOpen"), nullptr);

    // fn returns its context as an integer. A read therefore shows 5 from the registration and 9
    // after SetSymbolContext, and FindName(9) finds the symbol by that context.
    auto fn = [](ScriptContext context, ScriptArgs*) { return ScriptValue_Int(static_cast<int32_t>(context)); };
    Script_RegisterIntFunction("AnyArgs", fn, 5, -1);
    Symbol* s = Find("AnyArgs");
    EXPECT_EQ(s->nSize, -1);
    EXPECT_EQ(s->eValueType, SYMBOL_TYPE_INTEGER);
    EXPECT_EQ(Read("AnyArgs").nInteger, 5);
    Script_SetSymbolContext("AnyArgs", 9);  // loaders retarget functions before a run
    EXPECT_EQ(Read("AnyArgs").nInteger, 9);
    EXPECT_STREQ(Symbol_FindFunction(fn), "AnyArgs");
    EXPECT_STREQ(Symbol_FindName(9), "AnyArgs");
    EXPECT_EQ(Symbol_FindName(123456), nullptr);
    EXPECT_EQ(Symbol_FindFunction(nullptr), nullptr);
    Script_RemoveSymbol("AnyArgs");
}

// After b is removed, 12 names remain: the 10 built-ins first, then a and c in registration order.
TEST_F(SymbolTest, EnumerateInRegistrationOrderAndRemoveKeepsOrder) {
    int32_t a = 0, b = 0, c = 0;
    Script_RegisterInt("a", &a);
    Script_RegisterInt("b", &b);
    Script_RegisterInt("c", &c);
    Script_RemoveSymbol("b");
    std::vector<std::string> names;
    int32_t n = Script_EnumerateSymbols(
        [](const char* name, Symbol* sym, void* user) {
            EXPECT_STREQ(name, sym->zName);
            static_cast<std::vector<std::string>*>(user)->push_back(name);
        },
        &names);
    EXPECT_EQ(n, 12);
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[0], "TRUE");
    EXPECT_EQ(names[10], "a");
    EXPECT_EQ(names[11], "c");
}

// The earlier registration is found first. Each removal takes that one out and exposes the next.
TEST_F(SymbolTest, DuplicateNamesAreRemovedOneAtATime) {
    int32_t first = 1, second = 2;
    Script_RegisterInt("dup", &first);
    Script_RegisterInt("dup", &second);
    EXPECT_EQ(Read("dup").nInteger, 1);
    Script_RemoveSymbol("dup");
    EXPECT_EQ(Read("dup").nInteger, 2);
    Script_RemoveSymbol("dup");
    EXPECT_EQ(Find("dup"), nullptr);
}

TEST_F(SymbolTest, ReferenceFollowsRemovalAndNewRegistration) {
    int32_t oldValue = 1, newValue = 2;
    Script_RegisterDynamicInt("A.x", &oldValue);
    // Symbol_nReferencesUsed counts live references and Symbol_nMaxReferencesUsed keeps the peak.
    // Removing the symbol clears ptSymbol without freeing the reference. Registering the name
    // again does not rebind it, so the holder deletes it and asks again.
    SymbolReference* ref = Symbol_NewReference("A.x");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->ptSymbol, Find("A.x"));
    EXPECT_EQ(Symbol_nReferencesUsed, 1);
    EXPECT_EQ(Symbol_NewReference("nobody"), nullptr);
    Script_RemoveSymbol("A.x");
    EXPECT_EQ(ref->ptSymbol, nullptr);  // cleared, still allocated
    Script_RegisterDynamicInt("A.x", &newValue);
    // The holder finds its reference cleared and asks again by name.
    Symbol_DeleteReference(ref);
    ref = Symbol_NewReference("A.x");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->ptSymbol->pfCallable(ref->ptSymbol->nContext, nullptr).nInteger, 2);
    Symbol_DeleteReference(ref);
    EXPECT_EQ(Symbol_nReferencesUsed, 0);
    EXPECT_EQ(Symbol_nMaxReferencesUsed, 1);
    Script_RemoveSymbol("A.x");
}

TEST_F(SymbolTest, ReferencesComeInBlocksOf1024) {
    std::vector<SymbolReference*> refs;
    // 1024 references fit in one block, and the 1025th opens a second block. After all are deleted
    // the peak stays at 1025.
    for (int i = 0; i < 1024; ++i) refs.push_back(Symbol_NewReference("TRUE"));
    EXPECT_EQ(Symbol_GetReferenceBlockCount(), 1u);
    refs.push_back(Symbol_NewReference("TRUE"));
    EXPECT_EQ(Symbol_GetReferenceBlockCount(), 2u);
    EXPECT_EQ(Symbol_nReferencesUsed, 1025);
    for (SymbolReference* r : refs) Symbol_DeleteReference(r);
    EXPECT_EQ(Symbol_nReferencesUsed, 0);
    EXPECT_EQ(Symbol_nMaxReferencesUsed, 1025);
    // Freed nodes are reused before a new block is taken.
    for (int i = 0; i < 2048; ++i) refs[i % refs.size()] = Symbol_NewReference("TRUE");
    EXPECT_EQ(Symbol_GetReferenceBlockCount(), 2u);
}

TEST_F(SymbolTest, ErrorsGoToTheHookUnlessSilenced) {
    struct Seen {
        int calls = 0;
        std::string text;
    } seen;
    Script_SetErrorCallback(
        [](const char* text, void* context) {
            auto* s = static_cast<Seen*>(context);
            ++s->calls;
            s->text = text;
        },
        &seen);
    // The text is formatted printf-style, the error flag is set and the hook receives the context
    // given with it.
    Script_Error("bad %s on line %d", "token", 3);
    EXPECT_EQ(Script_isError, 1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "bad token on line 3");

    Script_isError = 0;
    // Level 0 keeps the hook from being called. Pop returns the level now in effect, the default
    // 1.
    Script_PushWarningLevel(0);
    Script_Error("silenced");
    EXPECT_EQ(Script_isError, 1);  // the script still stops
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(Script_PopWarningLevel(), 1);

    std::string longLine(5000, 'x');
    Script_Error("%s", longLine.c_str());
    // A 5000-character message is cut to SCRIPT_ERROR_BUFFER_SIZE - 1 characters.
    EXPECT_EQ(seen.text.size(), static_cast<size_t>(SCRIPT_ERROR_BUFFER_SIZE - 1));

    // With no hook set, these reports call nothing.
    Script_SetErrorCallback(nullptr, nullptr);
    Script_Error("no hook: nothing printed");
    Script_Warning("no hook");
    Script_Message("no hook");
}

TEST_F(SymbolTest, WarningsAndMessagesIgnoreTheLevel) {
    int calls = 0;
    auto count = [](const char*, void* context) { ++*static_cast<int*>(context); };
    // Both hooks share one counter. Even at level 0 each call reaches its hook, and neither sets
    // the error flag.
    Script_SetWarningCallback(count, &calls);
    Script_SetMessageCallback(count, &calls);
    Script_SetWarningLevel(0);
    Script_Warning("w");
    Script_Message("m");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Script_isError, 0);
}

TEST_F(SymbolTest, ArgumentsOutsideTheBlockAreScriptErrors) {
    // An empty argument block or a null one makes numeric reads return 0 and set the error flag. A
    // string read empties the buffer and returns it, or returns nullptr when the size is 0. A
    // missing argument's line number is 0.
    ScriptArgs none{0, 0, nullptr, nullptr, nullptr};
    EXPECT_EQ(Script_GetNumArguments(&none), 0);
    EXPECT_EQ(Script_IsArgumentValid(&none, 0), 0);
    EXPECT_EQ(Script_IsArgumentValid(nullptr, 0), 0);
    EXPECT_EQ(Script_EvalArgInt(&none, 0), 0);
    EXPECT_EQ(Script_isError, 1);
    Script_isError = 0;
    EXPECT_EQ(Script_EvalArgFloat(nullptr, 2), 0.0);  // named without an argument list
    EXPECT_EQ(Script_isError, 1);
    char buffer[8] = "junk";
    EXPECT_EQ(Script_EvalArgString(&none, 0, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Script_EvalArgString(&none, 0, buffer, 0), nullptr);
    EXPECT_EQ(Script_GetArgLinenumber(&none, 5), 0);
}

TEST_F(SymbolTest, WarningStackHolds256Levels) {
    // Each pop returns the level pushed just below the one removed. With 256 entries the first pop
    // returns 254%3 = 2, and the last pop returns the level in effect before the first push.
    for (int i = 0; i < SCRIPT_WARNING_STACK_SIZE; ++i) Script_PushWarningLevel(i % 3);
    for (int i = SCRIPT_WARNING_STACK_SIZE - 1; i > 0; --i) EXPECT_EQ(Script_PopWarningLevel(), (i - 1) % 3);
    EXPECT_EQ(Script_PopWarningLevel(), 1);  // the level before the first push
}

TEST_F(SymbolTest, FullTableStillAnswersLookups) {
    std::vector<std::string> names;
    // The table is filled up to SYMBOL_MAX_SYMBOLS. "sym4000" is the 4001st constant added, so its
    // value is 4001.
    while (Symbol_GetCount() < SYMBOL_MAX_SYMBOLS) {
        names.push_back("sym" + std::to_string(names.size()));
        Script_RegisterConst(names.back().c_str(), static_cast<int32_t>(names.size()));
    }
    EXPECT_EQ(Find("absent"), nullptr);
    EXPECT_EQ(Read("sym4000").nInteger, 4001);
    EXPECT_EQ(Read("TRUE").nInteger, 1);
    // Churn at the limit, as a long-running server does at every map change.
    for (int round = 0; round < 50; ++round) {
        Script_RemoveSymbol(names[round].c_str());
        names[round] += "_again";
        Script_RegisterConst(names[round].c_str(), -round);
        EXPECT_EQ(Read(names[round].c_str()).nInteger, -round);
    }
}

TEST(SymbolDeathTest, FatalMisuse) {
    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    // Each misuse below ends the process with exit code 1 and the message given for it.
    const Case cases[] = {
        {"remove unknown", [] { Script_RemoveSymbol("ghost"); }, "Undefined symbol: 'ghost'"},
        {"context of unknown", [] { Script_SetSymbolContext("ghost", 1); },
         "Script_SetSymbolContext\\(\\): Symbol not found: ghost"},
        {"push 257th level",
         [] {
             // Pushes one level more than SCRIPT_WARNING_STACK_SIZE holds.
             for (int i = 0; i <= SCRIPT_WARNING_STACK_SIZE; ++i) Script_PushWarningLevel(1);
         },
         "Script: Stack underflow\\."},
        {"pop empty stack", [] { Script_PopWarningLevel(); }, "Script: Stack overflow\\."},
        {"symbol 5000",
         [] {
             while (Symbol_GetCount() < SYMBOL_MAX_SYMBOLS)
                 Script_RegisterConst(("s" + std::to_string(Symbol_GetCount())).c_str(), 1);
             // This registration is one past the SYMBOL_MAX_SYMBOLS already filled.
             Script_RegisterConst("one too many", 1);
         },
         "too many symbols: cannot register 'one too many'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Script_Open runs inside the child process because this test has no fixture to open the
        // table.
        EXPECT_EXIT(
            {
                Script_Open();
                k.run();
            },
            testing::ExitedWithCode(1), k.message);
    }
}

TEST(SymbolDeathTest, RegisteringBeforeOpenIsFatal) {
    int32_t v = 0;
    // Script_Open is never called, so the table is not open when the first registration happens.
    EXPECT_EXIT(Script_RegisterInt("early", &v), testing::ExitedWithCode(1), "symbol table is not open");
}

}  // namespace
