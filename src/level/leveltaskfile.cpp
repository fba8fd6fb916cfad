// Task files: scripts of "Task_DeclareParameters" and "Task_New" calls that
// create a tree of tasks and fill their fields through their parameter lists;
// and the writer that prints a task tree in that form.
#include <cstdio>
#include <cstring>

#include "foundation/callqueue.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "level/level.h"
#include "script/script.h"

namespace {

// Used as the buffer size for declared labels and for the type names read in
// Task_DeclareParameters, so each buffer holds at most 255 characters plus the terminator.
constexpr int32_t LEVEL_TEXT_ARG_SIZE = 256;  // labels and type names: 255 characters
// The type name in Task_New gets a smaller buffer than the type names read in declarations.
constexpr int32_t LEVEL_TYPE_NAME_SIZE = 100;
// Error texts copied by Level_SetErrorString are cut to 255 characters plus the terminator.
constexpr int32_t LEVEL_ERROR_SIZE = 256;
// Both the line buffer and the scratch buffer of a save are this size (256 KiB); a declaration or
// task line that does not fit fails the save.
constexpr int32_t LEVEL_LINE_BUFFER_SIZE = 262144;
// Counted without the indentation: once a rebuilt line reaches this column, the next token starts
// on a new line.
constexpr int32_t LEVEL_WRAP_COLUMN = 255;

// tNode must stay the first member: list nodes are cast straight back to the record in ReadValues
// and freed as the allocation in EmptyDeclared.
struct DeclaredParameter {
    Node tNode;
    // Never negative once in a list, because Level_DeclareTaskParameters drops pairs whose type
    // name is unknown.
    int32_t nType;
    char zLabel[LEVEL_TEXT_ARG_SIZE];
};

// The value of the context of "UpdateInternalData" while a file is read.
int32_t Level_nLoadingContext = 1;

}  // namespace

// One list of DeclaredParameter records per task type, in declaration order; that order is the
// order in which Task_New reads the values that follow the note.
List Level_atQTaskTypeParameterListReference[QTASK_MAX_TYPES];
char Level_zScriptfile[FILE_MAX_PATH] = "";
int32_t Level_nLinenumber = 0;
// Cleared while a task's declared values are read. A Task_New evaluated then, as when a value
// argument is itself a call, is fatal.
uint8_t Level_isLegalTask = 1;
// Only the first task the file creates is inserted as a first child; Level_QTaskNew clears the
// flag at once.
uint8_t Level_isFirstChild = 0;
// The first task created while the file runs. Level_LoadQTask returns it, or null when the file
// creates none.
QTask* Level_ptRootQTask = nullptr;
// Depth of the Task_New calls in progress; when it drops back to zero, the finished task is a
// top-level one.
int32_t Level_nNesting = 0;
// Holds the after-load events of top-level tasks until the whole script has run.
CallQueue Level_tCallQueue;
uint8_t Level_isDisableDefineQTaskIDInScript = 0;
// Null means no error; otherwise it points into Level_zErrorBuffer.
const char* Level_zErrorString = nullptr;
char Level_zErrorBuffer[LEVEL_ERROR_SIZE];

namespace {

// Frees every declaration of the type; the type then has no declared values.
void EmptyDeclared(QTaskType type) {
    while (Node* n = List_RemHead(&Level_atQTaskTypeParameterListReference[type])) Mem_DeAlloc(n);
}

// The GetParameterList handler fills the pointer; if no handler does, it stays null and callers
// treat the type as having no parameters.
ParameterList* ListOfType(QTaskType type) {
    ParameterList* list = nullptr;
    QTask_QTaskTypeTriggerQTaskEvent(type, ParameterList_GetGetParameterListQTaskEvent(), &list);
    return list;
}

// Same as ListOfType, but asked of one task rather than of its type.
ParameterList* ListOfTask(QTask* task) {
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(task, ParameterList_GetGetParameterListQTaskEvent(), &list);
    return list;
}

// These four AllowSave handlers write fixed flags, linked to types by the Level_SetQTaskType*
// functions. SaveOne starts from all zeros, so a type with no handler is skipped just as
// AllowNotSaved makes it.
void* AllowSaved(QTask*, void* context) {
    *static_cast<AllowSaveInfo*>(context) = AllowSaveInfo{1, 1, 1};
    return nullptr;
}
void* AllowSavedNoChildren(QTask*, void* context) {
    *static_cast<AllowSaveInfo*>(context) = AllowSaveInfo{1, 1, 0};
    return nullptr;
}
void* AllowNotSaved(QTask*, void* context) {
    *static_cast<AllowSaveInfo*>(context) = AllowSaveInfo{0, 0, 0};
    return nullptr;
}
void* AllowNotSavedCreateable(QTask*, void* context) {
    *static_cast<AllowSaveInfo*>(context) = AllowSaveInfo{1, 0, 0};
    return nullptr;
}

// The type a declared value is read with: a fixed text is read by the field's
// own type, so a longer declared text never writes past the field.
int32_t ParseTypeFor(int32_t declared, const ParameterListItem* item) {
    // Both the declared type and the field's type must derive from this fixed-text family. Then
    // the field's own type is used; otherwise the declared type is.
    const int32_t fixed = ParameterList_GetParentParameterType(Level_GetParameterTypeString16());
    if (ParameterList_IsParameterTypeDerived(declared, fixed) && ParameterList_IsParameterTypeDerived(item->nType, fixed))
        return item->nType;
    return declared;
}

// Asks the type's NumberOfArguments handler how many script arguments one value takes. nCount
// starts at 1, so a type whose handler does not change it skips one argument; a negative answer
// skips none.
int32_t ArgumentsOf(int32_t type, ScriptArgs* args, int32_t argument, const ParameterListItem* item) {
    ParameterCountContext count{1, argument, args, Level_zScriptfile, Level_nLinenumber, item};
    ParameterList_TriggerParameterEvent(nullptr, type, ParameterList_GetNumberOfArgumentsParameterEvent(), &count);
    return count.nCount < 0 ? 0 : count.nCount;
}

// Reads the declared values of a task from its arguments, from `argument` on;
// the index after them.
int32_t ReadValues(QTask* task, ParameterList* list, ScriptArgs* args, int32_t argument) {
    // The value is parsed only when the field exists under the label, its type is of the declared
    // type's family and that type has a parse handler. The handler writes into the field and moves
    // nArgument past what it used.
    const int32_t parse = ParameterList_GetParseParameterEvent();
    for (Node* n = List_First(&Level_atQTaskTypeParameterListReference[task->nType]); n; n = Node_Next(n)) {
        const auto* declared = reinterpret_cast<const DeclaredParameter*>(n);
        const ParameterListItem* item = ParameterList_GetParameterListItem(list, declared->zLabel);
        if (item && ParameterList_IsParameterTypeFamily(item->nType, declared->nType)) {
            const int32_t type = ParseTypeFor(declared->nType, item);
            if (ParameterList_ParameterEventHandlerExists(type, parse)) {
                ParameterParseContext context{argument, args, Level_zScriptfile, Level_nLinenumber, nullptr};
                ParameterList_TriggerParameterEvent(ParameterList_GetValue(task, item), type, parse, &context);
                argument = context.nArgument;
                continue;
            }
        }
        // A value that cannot be read is still stepped over, keeping later values aligned. With
        // declarations "a","int","b","int" and no field "a", a's one argument is skipped and b is
        // read from index 4.
        argument += ArgumentsOf(declared->nType, args, argument, item);
    }
    return argument;
}

}  // namespace

// ---- Reading ----

void Level_ClearDeclaredParameters() {
    // Runs over every type, so declarations from an earlier file never reach the next one.
    for (int32_t type = 0; type < QTASK_MAX_TYPES; ++type) EmptyDeclared(static_cast<QTaskType>(type));
}

// A null file name is stored as an empty string. The root and the nesting depth are reset, so the
// next Task_New becomes the new root.
void Level_SetLoadContext(const char* file, int32_t isLegal, int32_t line, int32_t isFirstChild) {
    std::snprintf(Level_zScriptfile, sizeof Level_zScriptfile, "%s", file ? file : "");
    Level_isLegalTask = isLegal ? 1 : 0;
    Level_nLinenumber = line;
    Level_isFirstChild = isFirstChild ? 1 : 0;
    Level_ptRootQTask = nullptr;
    Level_nNesting = 0;
}

// A nonzero argument enables ids, storing 0 in the disable flag.
void Level_EnableDefineQTaskIDInScript(int32_t isEnabled) { Level_isDisableDefineQTaskIDInScript = isEnabled ? 0 : 1; }

// Top-level Task_New calls get parent as their context, so they become its children. Returns null
// when the script cannot be created, before the queue or load context is touched.
QTask* Level_LoadQTask(QTask* parent, const char* path, int32_t isFirstChild) {
    Level_ClearDeclaredParameters();
    Script_SetSymbolContext("Task_New", reinterpret_cast<ScriptContext>(parent));
    Script* script = Script_New(path);
    if (!script) return nullptr;
    CallQueue_Empty(&Level_tCallQueue);
    Level_SetLoadContext(path, 1, 0, isFirstChild);
    Script_Execute(script);
    Script_Delete(script);
    // A script stopped by an error inside a call leaves the context as it was.
    Level_isLegalTask = 1;
    // The flags are reset whatever the script did. Only then are the queued after-load events run,
    // after every task of the file exists.
    Level_nNesting = 0;
    CallQueue_CallHandlersRecursively(&Level_tCallQueue);
    return Level_ptRootQTask;
}

namespace {

// The destination takes over the chain. An empty source leaves pptLast pointing at the
// destination's own ptFirst. The source is then reset, so the two queues never share entries.
void MoveQueue(CallQueue* destination, CallQueue* source) {
    destination->ptFirst = source->ptFirst;
    destination->pptLast = source->ptFirst ? source->pptLast : &destination->ptFirst;
    CallQueue_Init(source);
}

// What the reading of one task file keeps in module state, set aside while a
// nested file is read.
struct SavedLoad {
    List atDeclared[QTASK_MAX_TYPES];
    char zScriptfile[FILE_MAX_PATH];
    int32_t nLinenumber;
    uint8_t isLegalTask;
    uint8_t isFirstChild;
    QTask* ptRootQTask;
    int32_t nNesting;
    CallQueue tCallQueue;
    // Restored afterwards, so the outer file's later Task_New calls attach to its own parent
    // again.
    ScriptContext nTaskNewContext;
};

}  // namespace

// Runs a task file inside another one being read. The outer file's declarations, load context,
// queue and Task_New context are moved aside, the script runs under parent, and all of them are
// put back.
void Level_RunNestedTaskFile(Script* script, QTask* parent) {
    if (!script) return;
    auto* saved = static_cast<SavedLoad*>(Mem_Alloc(sizeof(SavedLoad)));
    // The lists are moved, not copied, so the nested file starts with no declarations.
    for (int32_t type = 0; type < QTASK_MAX_TYPES; ++type) {
        List_Init(&saved->atDeclared[type]);
        List_AddTailList(&saved->atDeclared[type], &Level_atQTaskTypeParameterListReference[type]);
    }
    std::memcpy(saved->zScriptfile, Level_zScriptfile, sizeof Level_zScriptfile);
    saved->nLinenumber = Level_nLinenumber;
    saved->isLegalTask = Level_isLegalTask;
    saved->isFirstChild = Level_isFirstChild;
    saved->ptRootQTask = Level_ptRootQTask;
    saved->nNesting = Level_nNesting;
    MoveQueue(&saved->tCallQueue, &Level_tCallQueue);
    Symbol* taskNew = nullptr;
    // Zero is kept when no Task_New symbol is found.
    saved->nTaskNewContext = Symbol_Find("Task_New", &taskNew) && taskNew ? taskNew->nContext : 0;

    Script_SetSymbolContext("Task_New", reinterpret_cast<ScriptContext>(parent));
    // The nested file starts at nesting 0, so its own top-level tasks are queued in the now empty
    // queue.
    Level_SetLoadContext(script->zName, 1, 0, 0);
    Script_Execute(script);
    Level_isLegalTask = 1;
    Level_nNesting = 0;
    // Inside an outer file the nested tasks get "UpdateInternalDataAfterLoad"
    // with the outer file's top-level task that holds them; on their own, now.
    if (saved->nNesting > 0) CallQueue_Empty(&Level_tCallQueue);
    else CallQueue_CallHandlersRecursively(&Level_tCallQueue);

    // The nested file's declarations are freed before the outer ones are moved back.
    Level_ClearDeclaredParameters();
    for (int32_t type = 0; type < QTASK_MAX_TYPES; ++type)
        List_AddTailList(&Level_atQTaskTypeParameterListReference[type], &saved->atDeclared[type]);
    std::memcpy(Level_zScriptfile, saved->zScriptfile, sizeof Level_zScriptfile);
    Level_nLinenumber = saved->nLinenumber;
    Level_isLegalTask = saved->isLegalTask;
    Level_isFirstChild = saved->isFirstChild;
    Level_ptRootQTask = saved->ptRootQTask;
    Level_nNesting = saved->nNesting;
    MoveQueue(&Level_tCallQueue, &saved->tCallQueue);
    Script_SetSymbolContext("Task_New", saved->nTaskNewContext);
    Mem_DeAlloc(saved);
}

// Arguments: a task type name, then label and type-name pairs. It replaces all earlier
// declarations of that type and always returns 0.
ScriptValue Level_DeclareTaskParameters(ScriptContext, ScriptArgs* args) {
    const int32_t n = Script_GetNumArguments(args);
    if (n < 1) return ScriptValue_Int(0);
    char name[LEVEL_TEXT_ARG_SIZE] = "";
    Script_EvalArgString(args, 0, name, sizeof name);
    const QTaskType type = QTask_GetQTaskTypeSafe(name);
    // A type outside the table leaves any earlier declarations of it in place.
    if (type >= QTASK_MAX_TYPES) return ScriptValue_Int(0);
    EmptyDeclared(type);
    bool failed = false;
    // An odd pair count or an unknown type name marks the call failed, and the type then ends with
    // no declarations. Example: ("Door", "x", "int", "y") has 4 arguments; at i = 3 the pair is
    // incomplete.
    for (int32_t i = 1; i < n; i += 2) {
        if (i + 1 >= n) {
            failed = true;
            break;
        }
        auto* declared = static_cast<DeclaredParameter*>(Mem_Alloc(sizeof(DeclaredParameter)));
        declared->zLabel[0] = 0;
        Script_EvalArgString(args, i, declared->zLabel, sizeof declared->zLabel);
        char typeName[LEVEL_TEXT_ARG_SIZE] = "";
        Script_EvalArgString(args, i + 1, typeName, sizeof typeName);
        declared->nType = ParameterList_GetParameterTypeByName(typeName);
        if (declared->nType < 0) {
            failed = true;
            Mem_DeAlloc(declared);
            continue;
        }
        List_AddTail(&Level_atQTaskTypeParameterListReference[type], &declared->tNode);
    }
    // With no declarations, ReadValues returns 3, so every argument after the note is evaluated
    // like a child call.
    if (failed) EmptyDeclared(type);
    return ScriptValue_Int(0);
}

// Arguments: id, type name, note, the declared values in order, then child Task_New calls. The
// context is the parent set through the Task_New symbol. Returns the argument count.
ScriptValue Level_QTaskNew(ScriptContext context, ScriptArgs* args) {
    if (!Level_isLegalTask)
        LDebug_Fatal("Too few parameters in line %d of file '%s'", Level_nLinenumber, Level_zScriptfile);
    auto* parent = reinterpret_cast<QTask*>(context);
    const int32_t n = Script_GetNumArguments(args);
    // Raised before children are evaluated, so a child's Task_New sees a depth above 1 and is not
    // queued.
    ++Level_nNesting;
    Level_nLinenumber = Script_GetArgLinenumber(args, 0);

    // -1 means no id; ids below -1 or at LEVEL_MAX_QTASK_IDS and above draw a warning and become
    // -1. With ids disabled they are dropped without a warning.
    int32_t id = Script_EvalArgInt(args, 0);
    if (Level_isDisableDefineQTaskIDInScript) id = -1;
    if (id >= LEVEL_MAX_QTASK_IDS || id < -1) {
        LDebug_Warning("Task id %d out of range in line %d of file '%s': the task gets none", id, Level_nLinenumber,
                       Level_zScriptfile);
        id = -1;
    }
    char typeName[LEVEL_TYPE_NAME_SIZE] = "";
    char note[LEVEL_NOTE_TEXT_SIZE] = "";
    Script_EvalArgString(args, 1, typeName, sizeof typeName);
    Script_EvalArgString(args, 2, note, sizeof note);
    const QTaskType type = QTask_GetQTaskType(typeName);
    QTask* task = nullptr;
    if (Level_isFirstChild) {
        Level_isFirstChild = 0;
        task = QTask_NewFirstChildFn(parent, type, nullptr);
    } else {
        task = QTask_NewFn(parent, type, nullptr);
    }
    // Children are created after their parent, so the root is the file's first top-level task.
    if (!Level_ptRootQTask) Level_ptRootQTask = task;
    Level_SetQTaskNote(task, note);

    // Any earlier holder of the id loses it, and this task takes it.
    if (id >= 0) {
        Level_ClearQTaskID(id);
        Level_DefineQTaskID(id, task);
    }
    // Declared values start after the id, type name and note at indexes 0 to 2.
    int32_t argument = 3;
    if (ParameterList* list = ListOfTask(task)) {
        Level_isLegalTask = 0;
        argument = ReadValues(task, list, args, argument);
        Level_isLegalTask = 1;
    }
    // Only a task with an id gets the RegisterLevelScriptSymbols event.
    if (id >= 0) QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &Level_nLoadingContext);

    // The remaining arguments are evaluated with this task as the Task_New context, so calls among
    // them create its children. Their values are discarded, and the caller's context is restored
    // after them.
    Script_SetSymbolContext("Task_New", reinterpret_cast<ScriptContext>(task));
    for (int32_t i = argument; i < n; ++i) Script_EvalArgInt(args, i);
    Script_SetSymbolContext("Task_New", context);

    // Only the outermost task of each top-level call is queued for UpdateInternalDataAfterLoad.
    if (--Level_nNesting == 0)
        CallQueue_QueueEventNoContext(&Level_tCallQueue, task, Level_GetUpdateInternalDataAfterLoadEvent());
    ScriptValue result{n, static_cast<double>(n), ""};
    return result;
}

// ---- Writing ----

const char* Level_GetErrorString() { return Level_zErrorString ? Level_zErrorString : ""; }

// A null text clears the error; any other text is copied into the module buffer and cut to fit.
void Level_SetErrorString(const char* text) {
    if (!text) {
        Level_zErrorString = nullptr;
        return;
    }
    std::snprintf(Level_zErrorBuffer, sizeof Level_zErrorBuffer, "%s", text);
    Level_zErrorString = Level_zErrorBuffer;
}

// Each of these four links one of the fixed AllowSave handlers above to the type's AllowSave
// event.
void Level_SetQTaskTypeSaved(QTaskType type) {
    QTask_LinkQTaskEventHandlerFn(type, Level_GetAllowSaveQTaskEvent(), AllowSaved);
}
void Level_SetQTaskTypeSavedNoChildren(QTaskType type) {
    QTask_LinkQTaskEventHandlerFn(type, Level_GetAllowSaveQTaskEvent(), AllowSavedNoChildren);
}
void Level_SetQTaskTypeNotSaved(QTaskType type) {
    QTask_LinkQTaskEventHandlerFn(type, Level_GetAllowSaveQTaskEvent(), AllowNotSaved);
}
void Level_SetQTaskTypeNotSavedCreateable(QTaskType type) {
    QTask_LinkQTaskEventHandlerFn(type, Level_GetAllowSaveQTaskEvent(), AllowNotSavedCreateable);
}

// Works like strtok, but a separator inside double quotes does not split, and inside quotes a
// backslash keeps the next character, so \" does not end the literal. The quotes stay in the
// token. Its position is kept in a static, so only one text can be walked at a time.
char* levelstrtok(char* text, const char* separators) {
    static char* next = nullptr;
    char* p = text ? text : next;
    if (!p) return nullptr;
    while (*p && std::strchr(separators, *p)) ++p;
    if (!*p) {
        next = nullptr;
        return nullptr;
    }
    char* start = p;
    bool isLiteral = false;
    for (; *p; ++p) {
        if (isLiteral && *p == '\\' && p[1]) {
            ++p;  // an escaped character never ends the literal
            continue;
        }
        if (*p == '"') isLiteral = !isLiteral;
        else if (!isLiteral && std::strchr(separators, *p)) break;
    }
    // The separator after the token becomes the terminator; when the text ends instead, the next
    // call returns null.
    if (*p) {
        *p = 0;
        next = p + 1;
    } else {
        next = nullptr;
    }
    return start;
}

// Rebuilds text in place with single blanks between tokens; after a line reaches column 255, the
// next token starts after CR LF and the indentation. Returns -1 when it does not fit, 1 when a
// break was due after the last token, else 0.
int32_t Level_SplitArgumentString(char* text, int32_t indentation, char* scratch, int32_t scratchSize) {
    // Tokens are copied out first: the text is rebuilt in place.
    const size_t length = std::strlen(text);
    // The growth check below measures the text buffer against scratchSize, so text must be able to
    // hold scratchSize bytes.
    if (static_cast<int32_t>(length) >= scratchSize) return -1;
    std::memcpy(scratch, text, length + 1);
    char* out = text;
    size_t used = 0;
    int32_t column = 0;
    bool isBreakDue = false;
    bool isFirst = true;
    for (char* token = levelstrtok(scratch, " "); token; token = levelstrtok(nullptr, " ")) {
        const size_t n = std::strlen(token);
        if (!isFirst) {
            if (isBreakDue) {
                // A break takes the place of one blank and more: the text may grow.
                const size_t extra = 2 + static_cast<size_t>(indentation);
                if (used + extra + n + 1 > static_cast<size_t>(scratchSize)) return -1;
                out[used++] = '\r';
                out[used++] = '\n';
                std::memset(out + used, ' ', static_cast<size_t>(indentation));
                used += static_cast<size_t>(indentation);
                column = 0;
                isBreakDue = false;
            } else {
                out[used++] = ' ';
                ++column;
            }
        }
        isFirst = false;
        std::memmove(out + used, token, n);
        used += n;
        column += static_cast<int32_t>(n);
        // Example: tokens of 200 and 60 characters reach column 261; the next token follows "\r\n"
        // and the indentation, and column restarts at 0.
        if (column >= LEVEL_WRAP_COLUMN) isBreakDue = true;
    }
    out[used] = 0;
    return isBreakDue ? 1 : 0;
}

namespace {

// One save in progress: the open temporary file and the two work buffers.
struct SaveState {
    File* ptFile;
    char* pcLine;
    char* pcScratch;
    // isFailed sticks: once a write fails, every later Write returns false without writing.
    int32_t isAutoAllocateIDs;
    bool isFailed;
};

// A zero-length write is skipped; File_Write returning 0 marks the save as failed.
bool Write(SaveState& s, const char* text, size_t n) {
    if (s.isFailed) return false;
    if (n && File_Write(s.ptFile, text, static_cast<int32_t>(n)) == 0) s.isFailed = true;
    return !s.isFailed;
}
bool Write(SaveState& s, const char* text) { return Write(s, text, std::strlen(text)); }

// Appends formatted text to the line; false when it does not fit.
bool Append(char* line, size_t* used, const char* format, ...) LDEBUG_PRINTF(3, 4);
// On a cut or failed format, used is left unchanged and false is returned. The room is counted
// from LEVEL_LINE_BUFFER_SIZE, so line must be that large.
bool Append(char* line, size_t* used, const char* format, ...) {
    const size_t room = LEVEL_LINE_BUFFER_SIZE - *used;
    va_list args;
    va_start(args, format);
    const int32_t n = std::vsnprintf(line + *used, room, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= room) return false;
    *used += static_cast<size_t>(n);
    return true;
}

bool WriteIndentation(SaveState& s, int32_t indentation) {
    for (int32_t i = 0; i < indentation; ++i)
        if (!Write(s, " ", 1)) return false;
    return true;
}

// Collects the types whose declarations the file needs.
void MarkTypes(QTask* task, bool* present) {
    present[task->nType] = true;
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) MarkTypes(c, present);
}

bool WriteDeclarations(SaveState& s, QTask* task) {
    static bool present[QTASK_MAX_TYPES];
    std::memset(present, 0, sizeof present);
    MarkTypes(task, present);
    for (int32_t type = 0; type < QTASK_MAX_TYPES; ++type) {
        if (!present[type]) continue;
        ParameterList* list = ListOfType(static_cast<QTaskType>(type));
        // A type without a parameter list gets no declaration line.
        if (!list) continue;
        size_t used = 0;
        bool fits = Append(s.pcLine, &used, "Task_DeclareParameters(\"%s\"",
                           QTask_GetQTaskTypeName(static_cast<QTaskType>(type)));
        for (int32_t i = 0; fits && i < list->nCount; ++i) {
            const ParameterListItem& item = list->ptItems[i];
            // Only saved items are declared, matching SaveOne's filter, so declared order and
            // written values line up.
            if (!(item.bFlags & PARAMETERLIST_FLAG_SAVED)) continue;
            const ParameterType* pt = ParameterList_GetParameterType(item.nType);
            fits = Append(s.pcLine, &used, ", \"%s\", \"%s\"", item.zLabel ? item.zLabel : "",
                          pt && pt->zName ? pt->zName : "");
        }
        if (!fits || !Append(s.pcLine, &used, ");\n")) return s.isFailed = true, false;
        // Declarations wrap with 2 blanks of indentation, and end in a bare LF, while task lines
        // end in CR LF.
        if (Level_SplitArgumentString(s.pcLine, 2, s.pcScratch, LEVEL_LINE_BUFFER_SIZE) < 0)
            return s.isFailed = true, false;
        if (!Write(s, s.pcLine)) return false;
    }
    return true;
}

}  // namespace

int32_t Level_SaveQTaskChildren(File* file, QTask* task, const char* separator, int32_t indentation,
                                int32_t isTaskItself, char* line, char* scratch, int32_t isAutoAllocateIDs);

namespace {

// Writes the separator, the indentation and the task's Task_New line, then its children, each
// after ",\r\n" and 2 more blanks, then ")". A root with one child gives Task_New(1, "A", "",
// 5,\r\n  Task_New(2, "B", "")), then ";\r\n".
bool SaveOne(SaveState& s, QTask* task, const char* separator, int32_t indentation) {
    AllowSaveInfo allow{0, 0, 0};
    QTask_TriggerQTaskEvent(task, Level_GetAllowSaveQTaskEvent(), &allow);
    if (!allow.isSaved) return true;
    ParameterList* list = ListOfTask(task);
    // The Save event is sent before any value is printed, so fields are read after the task's
    // handler has run.
    QTask_TriggerQTaskEvent(task, Level_GetSaveQTaskEvent(), nullptr);

    if (!Write(s, separator) || !WriteIndentation(s, indentation)) return false;
    // When automatic ids are asked for, a task without one gets one; otherwise -1 is written,
    // which reading treats as no id.
    if (s.isAutoAllocateIDs && Level_GetLevelQTaskIDFromQTaskAllocated(task) < 0) Level_AutoAllocateQTaskID(task);

    size_t used = 0;
    bool fits = Append(s.pcLine, &used, "Task_New(%d, \"%s\", ", Level_GetLevelQTaskIDFromQTaskAllocated(task),
                       QTask_GetQTaskTypeName(task->nType));
    // The note, its double quotes escaped.
    fits = fits && Append(s.pcLine, &used, "\"");
    for (const char* c = Level_GetQTaskNote(task); fits && *c; ++c)
        fits = *c == '"' ? Append(s.pcLine, &used, "\\\"") : Append(s.pcLine, &used, "%c", *c);
    fits = fits && Append(s.pcLine, &used, "\"");
    const int32_t print = ParameterList_GetPrintParameterEvent();
    for (int32_t i = 0; fits && list && i < list->nCount; ++i) {
        const ParameterListItem& item = list->ptItems[i];
        if (!(item.bFlags & PARAMETERLIST_FLAG_SAVED)) continue;
        fits = Append(s.pcLine, &used, ", ");
        if (!fits) break;
        // Printed straight into the room left; a value that fills it is cut.
        const int32_t room = static_cast<int32_t>(LEVEL_LINE_BUFFER_SIZE - used);
        // A terminator first, so a handler that prints nothing measures as length 0.
        s.pcLine[used] = 0;
        ParameterPrintContext context{&item, 1, s.pcLine + used, room, 0};
        const int32_t r =
            ParameterList_TriggerParameterEvent(ParameterList_GetValue(task, &item), item.nType, print, &context);
        const size_t n = strnlen(s.pcLine + used, static_cast<size_t>(room));
        if (r < 0 || n + 1 >= static_cast<size_t>(room)) fits = false;
        used += n;
    }
    if (!fits) {
        Level_SetErrorString("A task's line is too long to be saved.");
        return s.isFailed = true, false;
    }
    // Continuation lines are indented 2 past the task, like its children.
    const int32_t isBreakDue = Level_SplitArgumentString(s.pcLine, indentation + 2, s.pcScratch,
                                                         LEVEL_LINE_BUFFER_SIZE);
    if (isBreakDue < 0) {
        Level_SetErrorString("A task's line is too long to be saved.");
        return s.isFailed = true, false;
    }
    if (!Write(s, s.pcLine)) return false;
    // A break due after the last token puts the children or the closing parenthesis on a new,
    // indented line.
    if (isBreakDue) {
        if (!Write(s, "\r\n")) return false;
        if (!WriteIndentation(s, indentation + 2)) return false;
    }
    if (allow.isSaveChildren)
        for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c))
            if (!SaveOne(s, c, ",\r\n", indentation + 2)) return false;
    // Only a task at indentation 0 closes its statement with ";" and CR LF; nested calls close
    // with ")" alone.
    return Write(s, indentation ? ")" : ");\r\n");
}

}  // namespace

// Saves task itself or each of its children in turn, stopping at the first failure. Returns 1 on
// success and 0 on failure. Each call starts with isFailed false.
int32_t Level_SaveQTaskChildren(File* file, QTask* task, const char* separator, int32_t indentation,
                                int32_t isTaskItself, char* line, char* scratch, int32_t isAutoAllocateIDs) {
    SaveState s{file, line, scratch, isAutoAllocateIDs, false};
    if (isTaskItself) return SaveOne(s, task, separator, indentation) ? 1 : 0;
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c))
        if (!SaveOne(s, c, separator, indentation)) return 0;
    return 1;
}

// Writes the tree to temptask.txt on path's device, or in the current directory when path has no
// valid device name, then renames it onto path. With a valid device, "data:a.txt" uses
// "data:temptask.txt". Returns 1 on success.
int32_t Level_SaveQTask(const char* path, QTask* task, int32_t isSaveTaskItself, int32_t isAutoAllocateIDs) {
    Level_SetErrorString(nullptr);
    if (!path || !task) return 0;
    char temporary[FILE_MAX_PATH];
    int32_t device = 0;
    const char* colon = std::strchr(path, ':');
    if (File_IsValidDevicename(&device, path) && colon)
        std::snprintf(temporary, sizeof temporary, "%.*stemptask.txt", static_cast<int>(colon - path + 1), path);
    else
        std::snprintf(temporary, sizeof temporary, "temptask.txt");

    char error[LEVEL_ERROR_SIZE];
    File* file = File_New(temporary, "w");
    if (!file) {
        String_sprintf(error, sizeof error, "Failed to write to backup file: '%s'. \nObject file '%s' not saved.",
                      temporary, path);
        Level_SetErrorString(error);
        return 0;
    }
    auto* line = static_cast<char*>(Mem_Alloc(LEVEL_LINE_BUFFER_SIZE));
    auto* scratch = static_cast<char*>(Mem_Alloc(LEVEL_LINE_BUFFER_SIZE));
    SaveState s{file, line, scratch, isAutoAllocateIDs, false};
    // Declarations are written first, so each is read before the Task_New lines that use it.
    bool ok = WriteDeclarations(s, task);
    ok = ok && Level_SaveQTaskChildren(file, task, "", 0, isSaveTaskItself, line, scratch, isAutoAllocateIDs);
    ok = ok && File_Sync(file, FILE_SYNC_FLUSH) == 0 && File_GetError(file) == 0;
    File_Delete(file);
    Mem_DeAlloc(line);
    Mem_DeAlloc(scratch);
    if (!ok) {
        // A more specific message already set, such as a line too long, is kept.
        if (!Level_zErrorString) {
            String_sprintf(error, sizeof error, "Failed to write to backup file: '%s'. \nObject file '%s' not saved.",
                          temporary, path);
            Level_SetErrorString(error);
        }
        File_Remove(temporary);
        return 0;
    }
    // On a failed rename the temporary file is kept, and the error names it.
    if (File_Rename(temporary, path) != 0) {
        String_sprintf(error, sizeof error, "Failed to write to file '%s'\nSaved to backup file: '%s'", path, temporary);
        Level_SetErrorString(error);
        return 0;
    }
    // In QVM-only mode a failed compile returns 0 without setting an error string.
    if (AppContext_IsQVMOnly() && !Script_Compile(path)) return 0;
    return 1;
}

// ---- Module ----

void Level_OpenTaskFiles() {
    // Must run before any file is loaded: it sets up the lists and queue, resets the state and
    // registers both script functions.
    for (List& list : Level_atQTaskTypeParameterListReference) List_Init(&list);
    CallQueue_Init(&Level_tCallQueue);
    Level_SetLoadContext("", 1, 0, 0);
    Level_isDisableDefineQTaskIDInScript = 0;
    Level_SetErrorString(nullptr);
    Script_RegisterFunction("Task_New", Level_QTaskNew, 0, -1);
    Script_RegisterFunction("Task_DeclareParameters", Level_DeclareTaskParameters, 0, -1);
}

// Frees all declarations and queued events, and removes each of the two functions only if its
// symbol is found.
void Level_CloseTaskFiles() {
    Level_ClearDeclaredParameters();
    CallQueue_Empty(&Level_tCallQueue);
    Symbol* symbol = nullptr;
    if (Symbol_Find("Task_New", &symbol)) Script_RemoveSymbol("Task_New");
    if (Symbol_Find("Task_DeclareParameters", &symbol)) Script_RemoveSymbol("Task_DeclareParameters");
}
