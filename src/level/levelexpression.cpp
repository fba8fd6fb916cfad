/*
 * Turns a level expression's source text into an expression tree, keeps references to the tasks it
 * names, and evaluates it on demand; it also publishes and removes per-task script variables.
 * Level_RunLevelExpression drives the cycle. Level_ValidateLevelExpression drops the compiled text
 * and tree once any referenced task is gone, and a null compiled text makes the next run compile
 * again for the owner. Compiling rewrites the source word by word into a bounded buffer, registers
 * each task id found in a word as a dependency, then parses the result. A LevelExpression must
 * pass through Level_InitLevelExpression before any other call, and Level_DeinitLevelExpression
 * releases everything it holds.
 */
#include "level/levelexpression.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "level/level.h"
#include "script/expression.h"
#include "script/script.h"

namespace {

// Symbols left free for the rest of the program when level objects publish theirs.
constexpr uint32_t LEVEL_SYMBOL_RESERVE = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Deletes every held task reference and zeroes the count, so the next compile refills the array
// from index 0.
void ReleaseDependencies(LevelExpression* e) {
    for (int32_t i = 0; i < e->nDependencies; ++i) {
        QTask_DeleteQTaskRef(e->aptDependency[i]);
        e->aptDependency[i] = nullptr;
    }
    e->nDependencies = 0;
}

void FreeCompiled(LevelExpression* e) {
    if (e->zCompiled) Mem_DeAlloc(e->zCompiled);
    e->zCompiled = nullptr;
}

void DeleteTree(LevelExpression* e) {
    if (e->ptTree) Expression_Delete(e->ptTree);
    e->ptTree = nullptr;
}

// text must be non-null; the copy includes the terminator and is released with Mem_DeAlloc like
// the other owned strings.
char* HeapCopy(const char* text) {
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(Mem_Alloc(n + 1));
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Appends to the compile buffer; false once the text no longer fits.
bool Append(char* buffer, size_t* used, const char* text, size_t n) {
    // The strict comparison keeps one byte for the terminator. With a size of 1024 and 1020 used,
    // 3 more gives 1023 and fits, while 4 more is refused and the buffer is left as it was.
    if (*used + n >= static_cast<size_t>(LEVELEXPRESSION_COMPILE_SIZE)) return false;
    std::memcpy(buffer + *used, text, n);
    *used += n;
    buffer[*used] = 0;
    return true;
}

}  // namespace

// Must run before Deinit, Compile or Run, which all read these pointers and the count.
void Level_InitLevelExpression(LevelExpression* expression) {
    expression->zSource = nullptr;
    expression->zCompiled = nullptr;
    expression->ptTree = nullptr;
    for (QReference*& r : expression->aptDependency) r = nullptr;
    expression->nDependencies = 0;
}

// Each pointer is left null and the count zero, so a second call frees nothing more.
void Level_DeinitLevelExpression(LevelExpression* expression) {
    ReleaseDependencies(expression);
    if (expression->zSource) Mem_DeAlloc(expression->zSource);
    expression->zSource = nullptr;
    FreeCompiled(expression);
    DeleteTree(expression);
}

// Reads the run of digits that ends just before the first dot, or at the end of the word when
// there is no dot. "door12.isOpen" gives 12, while "lamp" and "a.b3" give -1. A run past INT32_MAX
// gives INT32_MAX.
int32_t Level_GetTargetQTaskIDFromSymbol(const char* word) {
    if (!word) return -1;
    const char* dot = std::strchr(word, '.');
    const char* end = dot ? dot : word + std::strlen(word);
    const char* start = end;
    while (start > word && IsDigit(start[-1])) --start;
    if (start == end) return -1;
    int64_t id = 0;
    for (const char* p = start; p < end; ++p) {
        id = id * 10 + (*p - '0');
        // Checking after each digit stops the 64-bit accumulator long before it could overflow.
        if (id > INT32_MAX) return INT32_MAX;  // no task has such an id
    }
    return static_cast<int32_t>(id);
}

// Ignores a null task, a full array of 16, and a task already referenced, so each task is held at
// most once. The owner is not used.
void Level_RegisterScriptDependency(LevelExpression* expression, QTask* task, QTask* /*owner*/) {
    if (!task || expression->nDependencies >= LEVELEXPRESSION_MAX_DEPENDENCIES) return;
    for (int32_t i = 0; i < expression->nDependencies; ++i)
        if (QReference_GetQTask(expression->aptDependency[i]) == task) return;
    expression->aptDependency[expression->nDependencies++] = QTask_NewQTaskRef(task);
}

void Level_CompileLevelExpression(LevelExpression* expression, QTask* owner) {
    // Old references and tree go first, so the dependencies end up being exactly those of the
    // current source.
    ReleaseDependencies(expression);
    DeleteTree(expression);

    char compiled[LEVELEXPRESSION_COMPILE_SIZE];
    compiled[0] = 0;
    size_t used = 0;
    bool fits = true;
    // A null source compiles to the empty text, which leaves no tree.
    const char* p = expression->zSource ? expression->zSource : "";
    // Room for a word whose "this." became a unique name.
    char word[LEVELEXPRESSION_WORD_SIZE + 1];
    char replaced[LEVEL_UNIQUE_NAME_SIZE + LEVELEXPRESSION_WORD_SIZE + 2];
    while (fits) {
        const char* end = nullptr;
        // Each word is copied whole. A digit run ending before its dot names a task by id, which
        // becomes a dependency; words starting with a digit, such as 12.5, are not looked up.
        if (String_GetWordEx(p, &end, word, LEVELEXPRESSION_WORD_SIZE, 0)) {
            p = end;
            const char* out = word;
            const int32_t id = Level_GetTargetQTaskIDFromSymbol(word);
            if (id >= 0 && !IsDigit(word[0]))
                if (QTask* task = Level_GetQTaskFromLevelQTaskID(id))
                    Level_RegisterScriptDependency(expression, task, owner);
            // "this.x" becomes "<owner's unique name>.x", so the same source text refers to the
            // fields of whichever task owns it.
            if (std::strncmp(word, "this.", 5) == 0) {
                char name[LEVEL_UNIQUE_NAME_SIZE];
                Level_GetUniqueQTaskNameFromTask(name, owner);
                std::snprintf(replaced, sizeof replaced, "%s.%s", name, word + 5);
                out = replaced;
            }
            // Any word containing ".isExists" is replaced by the constant 1.
            if (std::strstr(out, ".isExists")) out = "1";
            fits = Append(compiled, &used, out, std::strlen(out));
            continue;
        }
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n' && *p != '\r') ++p;
            continue;
        }
        fits = Append(compiled, &used, p, 1);
        ++p;
    }

    FreeCompiled(expression);
    if (!fits) {
        // Left undefined: an empty compiled text is not compiled again each tick.
        char owned[LEVEL_UNIQUE_NAME_SIZE];
        LDebug_Warning("Level expression of %s is longer than %d characters when compiled; it is ignored.",
                       Level_GetUniqueQTaskNameFromTask(owned, owner), LEVELEXPRESSION_COMPILE_SIZE - 1);
        // References gathered before the overflow are dropped, so Validate has nothing to check
        // for this text.
        ReleaseDependencies(expression);
        expression->zCompiled = HeapCopy("");
        return;
    }
    expression->zCompiled = HeapCopy(compiled);
    // An empty result keeps zCompiled as "" with no tree: Run does not compile it again, and
    // Defined reports 0.
    if (!compiled[0]) return;
    // Parsing runs with a pushed allocation state and warning level 0, and both are popped in
    // reverse order afterwards.
    Mem_PushAllocationState(1);
    Script_PushWarningLevel(0);
    expression->ptTree = Script_ParseLine(compiled);
    Script_PopWarningLevel();
    Mem_PopAllocationState();
}

// Gives 1 only when the source, a non-empty compiled text and the tree all exist. An expression
// that overflowed, compiled empty or was invalidated reports 0.
int32_t Level_LevelExpressionDefined(const LevelExpression* expression) {
    return expression->zSource && expression->zCompiled && expression->zCompiled[0] && expression->ptTree ? 1 : 0;
}

// One missing task is enough to discard the compiled text, the tree and all references. The source
// stays, so the next Run compiles again and registers whatever tasks still exist.
void Level_ValidateLevelExpression(LevelExpression* expression) {
    for (int32_t i = 0; i < expression->nDependencies; ++i) {
        if (QReference_GetQTask(expression->aptDependency[i])) continue;
        ReleaseDependencies(expression);
        FreeCompiled(expression);
        DeleteTree(expression);
        return;
    }
}

// Compiles lazily: a first run, or one after invalidation, finds zCompiled null and compiles for
// the owner. Without a tree the result is 0.0.
double Level_RunLevelExpression(LevelExpression* expression, QTask* owner) {
    if (expression->zCompiled) Level_ValidateLevelExpression(expression);
    if (!expression->zCompiled) Level_CompileLevelExpression(expression, owner);
    return expression->ptTree ? Expression_EvalFloat(expression->ptTree) : 0.0;
}

int32_t Level_TruncateToInt32(double value) { return Script_RealToInt(value); }

int32_t Level_RunLevelExpressionInt32(LevelExpression* expression, QTask* owner) {
    return Level_TruncateToInt32(Level_RunLevelExpression(expression, owner));
}

int16_t Level_TruncateToInt16(double value) {
    if (!(value > -32769.0 && value < 32768.0)) return INT16_MIN;
    return static_cast<int16_t>(std::trunc(value));
}

// The published name is "<unique name>.<field>". A taken name, or a table within 256 of
// SYMBOL_MAX_SYMBOLS, is refused with a warning; otherwise storage is bound through the registrar
// matching type.
bool Level_RegisterLevelScriptVariable(QTask* task, const char* field, LevelVariableType type, void* storage) {
    char unique[LEVEL_UNIQUE_NAME_SIZE];
    char name[LEVEL_UNIQUE_NAME_SIZE + 64];
    std::snprintf(name, sizeof name, "%s.%s", Level_GetUniqueQTaskNameFromTask(unique, task), field);
    Symbol* symbol = nullptr;
    if (Symbol_Find(name, &symbol)) {
        LDebug_Warning("Script variable '%s' already exists; a second one is not published.", name);
        return false;
    }
    if (Symbol_GetCount() + LEVEL_SYMBOL_RESERVE >= SYMBOL_MAX_SYMBOLS) {
        LDebug_Warning("Too many script symbols: '%s' is not published.", name);
        return false;
    }
    switch (type) {
    case LEVEL_VARIABLE_INT8: Script_RegisterDynamicInt8(name, static_cast<int8_t*>(storage)); break;
    case LEVEL_VARIABLE_INT32: Script_RegisterDynamicInt32(name, static_cast<int32_t*>(storage)); break;
    case LEVEL_VARIABLE_REAL: Script_RegisterDynamicFloat(name, static_cast<double*>(storage)); break;
    }
    return true;
}

void Level_RemoveLevelScriptVariable(QTask* task, const char* field, void* storage) {
    char unique[LEVEL_UNIQUE_NAME_SIZE];
    char name[LEVEL_UNIQUE_NAME_SIZE + 64];
    std::snprintf(name, sizeof name, "%s.%s", Level_GetUniqueQTaskNameFromTask(unique, task), field);
    Symbol* symbol = nullptr;
    // Removes the name only when its context is this storage, so a name bound to another storage
    // stays.
    if (Symbol_Find(name, &symbol) && symbol && symbol->nContext == reinterpret_cast<ScriptContext>(storage))
        Script_RemoveDynamicSymbol(name);
}
