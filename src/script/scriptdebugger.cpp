/*
 * Serves the script debugger consoles: "ls", "inspect" and "set" compile a wildcard into the
 * shared pattern and walk every registered symbol through VisitSymbol, which matches each name
 * under a step budget and then assigns, shows or lists it. Assignments and value reads go through
 * the script parser as text lines, so they use the same conversions a script line would. The watch
 * list holds owned copies of patterns, and ScriptDebugger_UpdateWatchConsole replays each one as
 * an inspection into the watch console. ScriptDebugger_Open allocates both consoles and the list
 * before any command can run, and ScriptDebugger_Close frees them again.
 */
#include "script/scriptdebugger.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/pc_real.h"
#include "foundation/vector.h"
#include "foundation/wildcard.h"
#include "script/expression.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Both the initial size and the growth step of the watch list vector.
constexpr uint32_t SCRIPTDEBUGGER_WATCH_GROWTH = 32;
// An assignment line that does not fit is not run, rather than run cut.
constexpr int32_t SCRIPTDEBUGGER_LINE_SIZE = 1024;

// Console ids from DebugConsole_Alloc, reset to 0 on close; the watch list stays null while
// closed, which makes the watch commands do nothing.
int32_t ScriptDebugger_nConsole = 0;
int32_t ScriptDebugger_nWatchConsole = 0;
QVector* ScriptDebugger_ptWatchList = nullptr;

// State handed to VisitSymbol through the enumeration's user pointer, built anew for each
// ScriptDebugger_InspectScriptSymbols call.
struct SymbolWalk {
    const WildcardNFA* ptPattern;
    int32_t isInspect;
    int32_t isSet;
    const char* zValue;  // null: nothing to assign
    // Matcher steps left to the whole walk: a pattern of many "*" over
    // thousands of names must not stall the frame.
    int32_t nBudget;
    // Set once the budget runs out, so the remaining symbols are skipped and the error prints only
    // once.
    bool isStopped;
};

// The compiled pattern of the walk in progress (walks do not nest: a set or
// an inspection runs script lines, never console commands).
WildcardNFA ScriptDebugger_tPattern;

// The value word of a "set" line: "set pattern value" or "set pattern = value".
const char* ValueWord(int32_t argc, char** argv) {
    // argv[1] is the pattern: "set x 5" gives argv[2] = "5" and "set x = 5" gives argv[3] = "5";
    // with no value word the walk assigns nothing but still shows the matches.
    if (!argv) return nullptr;
    if (argc > 2 && argv[2][0] != '=') return argv[2];
    if (argc > 3 && argv[2][0] == '=') return argv[3];
    return nullptr;
}

// Reals are shown and written back to their nearest six decimals: in the
// process's round-toward-zero mode 0.3 would print, and be set, as 0.299999.
using NearestRounding = Real_NearestRoundingScope;

// Clamps strtol's long into int32 range so the %d line carries a value the variable can hold, e.g.
// "3000000000" becomes 2147483647 where long is 64 bits; text that is not a number reads as 0.
int32_t ReadDecimal(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// name = "value" with the value's quotes and backslashes escaped, so the text
// is stored as typed and cannot end the literal. False when it does not fit.
bool FormatTextAssignment(char* line, int32_t size, const char* name, const char* value) {
    // The checks leave room for up to two bytes per character plus the closing quote and
    // terminator: n + 4 < size before a character means n <= size - 3 after it, so the final quote
    // and 0 always fit.
    int32_t n = String_sprintf(line, static_cast<size_t>(size), "%s = \"", name);
    for (const char* p = value; *p; ++p) {
        if (n + 4 >= size) return false;
        if (*p == '"' || *p == '\\') line[n++] = '\\';
        line[n++] = *p;
    }
    if (n + 2 >= size) return false;
    line[n++] = '"';
    line[n] = 0;
    return true;
}

// Builds "name = value" in the variable's own type and runs it as one script line; any other value
// type is left untouched.
void Assign(const char* name, int32_t valueType, const char* value) {
    char line[SCRIPTDEBUGGER_LINE_SIZE];
    int32_t n = 0;
    switch (valueType) {
        case SYMBOL_TYPE_INTEGER:
            n = String_sprintf(line, sizeof line, "%s = %d", name, ReadDecimal(value));
            break;
        case SYMBOL_TYPE_REAL: {
            const double real = String_GetReal(value);
            const NearestRounding nearest;
            n = String_sprintf(line, sizeof line, "%s = %f", name, real);
            break;
        }
        case SYMBOL_TYPE_TEXT:
            if (!FormatTextAssignment(line, sizeof line, name, value)) return;
            break;
        default:
            return;
    }
    // Only the integer and real cases set n; a formatted length of 1023 or more means the line was
    // cut, so nothing is run.
    if (n >= SCRIPTDEBUGGER_LINE_SIZE - 1) return;
    Script_ParseLineInt32(line);
}

void Show(const char* name, int32_t valueType) {
    switch (valueType) {
        case SYMBOL_TYPE_INTEGER:
            // Each value is read by parsing the symbol's name as an expression.
            DebugConsole_printf("%s = %d\n", name, Script_ParseLineInt32(name));
            break;
        case SYMBOL_TYPE_REAL: {
            const double real = Script_ParseLineFloat(name);
            const NearestRounding nearest;
            DebugConsole_printf("%s = %f\n", name, real);
            break;
        }
        case SYMBOL_TYPE_TEXT: {
            char text[SCRIPTDEBUGGER_TEXT_SIZE] = "";
            Script_ParseLineString(text, sizeof text, name);
            // Forces termination whatever Script_ParseLineString wrote into the buffer.
            text[sizeof text - 1] = 0;
            DebugConsole_printf("%s = \"%s\"\n", name, text);
            break;
        }
        default:
            break;
    }
}

// Only variables, functions and constants are matched; other kinds are skipped before any budget
// is spent.
void VisitSymbol(const char* name, Symbol* symbol, void* user) {
    if (!name || !symbol) return;
    const int32_t kind = symbol->eKind;
    if (kind != SYMBOL_VARIABLE && kind != SYMBOL_FUNCTION && kind != SYMBOL_CONSTANT) return;
    auto* walk = static_cast<SymbolWalk*>(user);
    if (walk->isStopped) return;
    // Every match draws on the walk's shared budget; a failed match with steps left is an ordinary
    // mismatch.
    if (!Wildcard_MatchNFABudget(nullptr, nullptr, name, walk->ptPattern->atNode, walk->ptPattern->atClass, 0,
                                 &walk->nBudget)) {
        if (walk->nBudget <= 0) {
            walk->isStopped = true;
            DebugConsole_PrintCString("ERROR: Pattern too complex, listing stopped.\n");
        }
        return;
    }
    // "set" also carries the inspect flag, so a matched variable is assigned first and then shown
    // with its new value; a function or constant gets the error line and is still printed below.
    if (walk->isSet) {
        if (kind != SYMBOL_VARIABLE)
            DebugConsole_PrintCString("ERROR: Can't assign to function or constant.\n");
        else if (walk->zValue)
            Assign(name, symbol->eValueType, walk->zValue);
    }
    // Functions have no value to read, so an inspection lists them by name only, as "ls" does for
    // every symbol.
    if (walk->isInspect && kind != SYMBOL_FUNCTION)
        Show(name, symbol->eValueType);
    else
        DebugConsole_printf("%s\n", name);
}

// No pattern word matches every symbol.
const char* PatternWord(int32_t argc, char** argv) { return argc > 1 ? argv[1] : "*"; }

// "ls", "inspect" and "set": the context holds the walk's flags.
constexpr intptr_t SCRIPTDEBUGGER_INSPECT = 1;
// The flags are registered as each command's context and read back by CommandSymbols.
constexpr intptr_t SCRIPTDEBUGGER_SET = 2;

int32_t CommandSymbols(int32_t argc, char** argv, intptr_t flags) {
    DebugConsole_PrintCString("\n");
    ScriptDebugger_InspectScriptSymbols(PatternWord(argc, argv), (flags & SCRIPTDEBUGGER_INSPECT) != 0,
                                        (flags & SCRIPTDEBUGGER_SET) != 0, argc, argv);
    return 0;
}

// Words are joined without spaces, so "eval 1 + 2" parses "1+2"; a line with no words prints
// nothing more.
int32_t CommandEval(int32_t argc, char** argv, intptr_t) {
    DebugConsole_PrintCString("\n");
    size_t length = 0;
    for (int32_t i = 1; i < argc; ++i) length += std::strlen(argv[i]);
    if (length == 0) return 0;
    // length + 1 leaves room for the terminator written after the copy.
    auto* text = static_cast<char*>(Mem_AllocFn(length + 1, 1));
    char* end = text;
    for (int32_t i = 1; i < argc; ++i) {
        const size_t n = std::strlen(argv[i]);
        std::memcpy(end, argv[i], n);
        end += n;
    }
    *end = 0;
    double result = 0.0;
    if (ScriptDebugger_EvaluateExpression(text, &result)) {
        const NearestRounding nearest;
        DebugConsole_printf("%f\n", result);
    } else
        DebugConsole_PrintCString("ERROR: Can't evaluate expression.\n");
    Mem_DeAllocFn(text);
    return 0;
}

// Exact, case-sensitive comparison of pattern texts; -1 when the pattern is not in the list.
int32_t FindWatch(const char* pattern) {
    for (uint32_t i = 0; i < QVector_GetSize(ScriptDebugger_ptWatchList); ++i)
        if (std::strcmp(static_cast<const char*>(QVector_GetElement(ScriptDebugger_ptWatchList, i)), pattern) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Frees each owned pattern copy first, because emptying the vector only drops the pointers.
void EmptyWatchList() {
    if (!ScriptDebugger_ptWatchList) return;
    for (uint32_t i = 0; i < QVector_GetSize(ScriptDebugger_ptWatchList); ++i)
        Mem_DeAllocFn(QVector_GetElement(ScriptDebugger_ptWatchList, i));
    QVector_Empty(ScriptDebugger_ptWatchList);
}

int32_t CommandWatch(int32_t argc, char** argv, intptr_t) {
    // A repeated pattern is ignored, so each pattern appears once; before Open nothing is stored.
    if (argc < 2 || !ScriptDebugger_ptWatchList || FindWatch(argv[1]) >= 0) return 0;
    const size_t n = std::strlen(argv[1]) + 1;
    // The list keeps its own copy of the word, freed by unwatch, EmptyWatchList or
    // ScriptDebugger_Close.
    auto* copy = static_cast<char*>(Mem_AllocFn(n, 1));
    std::memcpy(copy, argv[1], n);
    QVector_AddElement(ScriptDebugger_ptWatchList, copy);
    return 0;
}

int32_t CommandUnwatch(int32_t argc, char** argv, intptr_t) {
    if (!ScriptDebugger_ptWatchList) return 0;
    // "unwatch" with no pattern clears the whole list.
    if (argc < 2) {
        EmptyWatchList();
        return 0;
    }
    const int32_t at = FindWatch(argv[1]);
    if (at < 0) return 0;
    // The copy is freed while the slot still holds its pointer, then the slot is removed.
    Mem_DeAllocFn(QVector_GetElement(ScriptDebugger_ptWatchList, static_cast<uint32_t>(at)));
    QVector_RemoveElement(ScriptDebugger_ptWatchList, static_cast<uint32_t>(at));
    return 0;
}

constexpr char SCRIPTDEBUGGER_WATCH_USAGE[] = "[pattern]";
constexpr char SCRIPTDEBUGGER_WATCH_HELP[] = "Watch script symbols matching [pattern]. Use * as wildcard.";
constexpr char SCRIPTDEBUGGER_UNWATCH_HELP[] = "Remove [pattern] from watch list. No [pattern] will remove all.";

// Commands go to whichever console is active, so each caller pushes the console it wants first.
void RegisterWatchCommands() {
    DebugConsoleCommand_Register("watch", SCRIPTDEBUGGER_WATCH_USAGE, SCRIPTDEBUGGER_WATCH_HELP, CommandWatch, 0);
    DebugConsoleCommand_Register("unwatch", SCRIPTDEBUGGER_WATCH_USAGE, SCRIPTDEBUGGER_UNWATCH_HELP, CommandUnwatch, 0);
}

void RemoveWatchCommands() {
    DebugConsoleCommand_Remove("watch");
    DebugConsoleCommand_Remove("unwatch");
}

}  // namespace

void ScriptDebugger_Open() {
    ScriptDebugger_nConsole = DebugConsole_Alloc("ScriptDebugger", DEBUGCONSOLE_DEFAULT_LINES);
    ScriptDebugger_nWatchConsole = DebugConsole_Alloc("Watch Window", DEBUGCONSOLE_DEFAULT_LINES);

    // Each group of commands is bracketed by a push and pop of its console so it registers there.
    DebugConsole_PushActiveConsole(ScriptDebugger_nConsole);
    DebugConsoleCommand_Register("ls", "[pattern]",
                                 "Display a list of script symbols matching [pattern]. Use * as wildcard.",
                                 CommandSymbols, 0);
    DebugConsoleCommand_Register("inspect", "[pattern]",
                                 "Inspect script symbols matching [pattern]. Use * as wildcard.", CommandSymbols,
                                 SCRIPTDEBUGGER_INSPECT);
    DebugConsoleCommand_Register("set", "[pattern] = [value]",
                                 "Set script symbols matching [pattern]. Use * as wildcard.", CommandSymbols,
                                 SCRIPTDEBUGGER_INSPECT | SCRIPTDEBUGGER_SET);
    DebugConsoleCommand_Register("eval", "[expression]", "Evaluate expression.", CommandEval, 0);
    RegisterWatchCommands();
    DebugConsole_PopActiveConsole();

    // The watch console gets only watch and unwatch, working on the same list.
    DebugConsole_PushActiveConsole(ScriptDebugger_nWatchConsole);
    RegisterWatchCommands();
    DebugConsole_PopActiveConsole();

    ScriptDebugger_ptWatchList = QVector_New(SCRIPTDEBUGGER_WATCH_GROWTH, SCRIPTDEBUGGER_WATCH_GROWTH, 1);
}

void ScriptDebugger_Close() {
    // Frees the pattern copies before the vector, then removes each console's commands before its
    // id is released.
    EmptyWatchList();
    QVector_Delete(ScriptDebugger_ptWatchList);
    ScriptDebugger_ptWatchList = nullptr;

    DebugConsole_PushActiveConsole(ScriptDebugger_nConsole);
    DebugConsoleCommand_Remove("ls");
    DebugConsoleCommand_Remove("inspect");
    DebugConsoleCommand_Remove("set");
    DebugConsoleCommand_Remove("eval");
    RemoveWatchCommands();
    DebugConsole_PopActiveConsole();

    DebugConsole_PushActiveConsole(ScriptDebugger_nWatchConsole);
    RemoveWatchCommands();
    DebugConsole_PopActiveConsole();

    DebugConsole_DeAlloc(ScriptDebugger_nConsole);
    DebugConsole_DeAlloc(ScriptDebugger_nWatchConsole);
    ScriptDebugger_nConsole = ScriptDebugger_nWatchConsole = 0;
}

int32_t ScriptDebugger_EvaluateExpression(const char* text, double* result) {
    // Level 0 silences Script_Error reports while parsing, and the pop restores the level on both
    // paths before returning.
    if (!text || !result) return 0;
    Script_PushWarningLevel(0);
    Expression* tree = Script_ParseLine(text);
    if (tree) {
        *result = Expression_EvalFloat(tree);
        Expression_Delete(tree);
    }
    Script_PopWarningLevel();
    return tree != nullptr;
}

void ScriptDebugger_UpdateWatchConsole() {
    DebugConsole_PushActiveConsole(ScriptDebugger_nWatchConsole);
    // Cleared on every redraw, so the console shows only the current values.
    DebugConsole_Clear(1);
    if (ScriptDebugger_ptWatchList)
        for (uint32_t i = 0; i < QVector_GetSize(ScriptDebugger_ptWatchList); ++i)
            ScriptDebugger_InspectScriptSymbols(
                static_cast<const char*>(QVector_GetElement(ScriptDebugger_ptWatchList, i)), 1, 0, 0, nullptr);
    DebugConsole_PopActiveConsole();
}

int32_t ScriptDebugger_GetConsoleID() { return ScriptDebugger_nConsole; }

int32_t ScriptDebugger_GetWatchConsoleID() { return ScriptDebugger_nWatchConsole; }

// The pattern buffer is shared module state rebuilt on each call, and each call starts with a
// fresh budget of WILDCARD_MAX_STEPS.
void ScriptDebugger_InspectScriptSymbols(const char* pattern, int32_t isInspect, int32_t isSet, int32_t argc,
                                         char** argv) {
    if (!pattern) return;
    // A pattern that does not translate matches nothing, as before.
    if (!Wildcard_CreateSimpleNFA(ScriptDebugger_tPattern.atNode, ScriptDebugger_tPattern.atClass, pattern)) return;
    SymbolWalk walk{&ScriptDebugger_tPattern, isInspect, isSet, isSet ? ValueWord(argc, argv) : nullptr,
                    WILDCARD_MAX_STEPS, false};
    Script_EnumerateSymbols(VisitSymbol, &walk);
}
