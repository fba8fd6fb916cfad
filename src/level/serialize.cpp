/*
 * Saves task trees as script lines and loads them back by running that script. On save, the
 * Serialize event goes down from a root. Each task with a save parameter list writes one
 * DefineTaskState line: a path from an anchor task with a level id, then its values from the
 * parameter print event. On load, each DefineTaskState call checks the whole line, finds or
 * creates the task, and sends it DeSerialize, which parses values through the parse event. After
 * the script ends, DeSerializeDone reaches every task under the root.
 */
#include "level/serialize.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/debugconsole.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "level/level.h"

namespace {

// A line never grows past this; a task whose values need more is not saved.
constexpr int32_t SERIALIZE_LINE_MAX = 64 * 1024 * 1024;

// All task event ids are QTASK_EVENT_NULL until Serialize_Open. isOpen lets Serialize_Close run
// only once per Open.
struct SerializeModule {
    QTaskEvent eGetSerializeParameterList = QTASK_EVENT_NULL;
    QTaskEvent eSerialize = QTASK_EVENT_NULL;
    QTaskEvent eDeSerialize = QTASK_EVENT_NULL;
    QTaskEvent eDeSerializeDone = QTASK_EVENT_NULL;
    QTaskEvent eSerializeInfo = QTASK_EVENT_NULL;
    bool isOpen = false;
};
SerializeModule Serialize_t;

}  // namespace

// Indexed by task type. A nonzero entry lets tasks of that type be saved under an anchored
// ancestor when they lack a level id of their own.
uint8_t Serialize_aisSaveWithParent[QTASK_MAX_TYPES];
// When nonzero, any task without a level id that has a save list is written under its anchor.
int32_t Serialize_isForceSerializeChildren = 0;

namespace {

// The task's GetSerializeParameterList handler fills the pointer. Without a handler the task has
// no save list, so it writes and reads no values.
ParameterList* ListOfTask(QTask* task) {
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(task, Serialize_t.eGetSerializeParameterList, &list);
    return list;
}

// The same query made on a type, for a task that doesn't exist yet.
ParameterList* ListOfType(QTaskType type) {
    ParameterList* list = nullptr;
    QTask_QTaskTypeTriggerQTaskEvent(type, Serialize_t.eGetSerializeParameterList, &list);
    return list;
}

SerializeInfo InfoOfType(QTaskType type) {
    // A type without a SerializeInfo handler reads as neither creatable nor saved with its parent.
    SerializeInfo info{0, 0};
    QTask_QTaskTypeTriggerQTaskEvent(type, Serialize_t.eSerializeInfo, &info);
    return info;
}

// Appends formatted text; false when it does not fit.
bool Put(char* buffer, int32_t room, int32_t* used, const char* format, ...) LDEBUG_PRINTF(4, 5);
bool Put(char* buffer, int32_t room, int32_t* used, const char* format, ...) {
    if (*used >= room) return false;
    va_list args;
    va_start(args, format);
    const int32_t n = std::vsnprintf(buffer + *used, static_cast<size_t>(room - *used), format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, so n >= room - used means the text was
    // cut. Example: room 10 and used 6, with ", 12" needing 5 bytes including its NUL but only 4
    // left, so Put fails and used stays 6.
    if (n < 0 || n >= room - *used) return false;
    *used += n;
    return true;
}

// The index of a task among the children of its parent of exactly its type.
int32_t IndexAmongType(const QTask* task) {
    int32_t index = 0;
    // Example: among siblings Light, Door, Light, the second Light gets index 1, since one earlier
    // sibling shares its type.
    for (QTask* s = QTask_GetPrevSibling(task); s; s = QTask_GetPrevSibling(s))
        if (s->nType == task->nType) ++index;
    return index;
}

// Counts the steps from task up to anchor, and gives 0 when task is the anchor. Callers pass task
// itself or one of its ancestors as anchor.
int32_t Depth(const QTask* anchor, const QTask* task) {
    int32_t d = 0;
    for (const QTask* t = task; t && t != anchor; t = t->ptParent) ++d;
    return d;
}

bool PutSteps(char* buffer, int32_t room, int32_t* used, const QTask* anchor, const QTask* task) {
    if (!task || task == anchor) return true;
    // Recursing on the parent first makes the steps come out top-down, from just below the anchor
    // to the task.
    if (!PutSteps(buffer, room, used, anchor, task->ptParent)) return false;
    return Put(buffer, room, used, ", \"%s\", %d", QTask_GetQTaskTypeName(task->nType), IndexAmongType(task));
}

QTask* NthChildOfType(QTask* parent, QTaskType type, int32_t index) {
    for (QTask* c = QTask_GetFirstChild(parent); c; c = QTask_GetNextSibling(c))
        if (c->nType == type && index-- == 0) return c;
    return nullptr;
}

// Reads a text argument of at most 31 characters; false when it is longer.
bool ReadName(ScriptArgs* args, int32_t at, char (&name)[SERIALIZE_TYPE_NAME_MAX + 2]) {
    // The buffer has room for one character past the limit, so a text cut to fit the buffer still
    // fails the length test instead of passing as a shorter name.
    name[0] = 0;
    Script_EvalArgString(args, at, name, sizeof name);
    // Forces a terminator in case the copy filled the buffer without one.
    name[sizeof name - 1] = 0;
    return std::strlen(name) <= static_cast<size_t>(SERIALIZE_TYPE_NAME_MAX);
}

// Where a path leads: an existing task, or the parent and type of a task the
// line may create.
struct PathTarget {
    // Set when the path reaches an existing task; ptParent is then null.
    QTask* ptTask;
    QTask* ptParent;
    QTaskType nType;
    // The level id the line asks for a task to be created. It is -1 for an existing task.
    int32_t nOwnId;
};

// Tasks are walked recursively when saved and after loading: lines of a save
// file may not build a chain deep enough to exhaust the stack.
bool IsTooDeep(const QTask* parent) {
    int32_t depth = 0;
    // Counts parent and each of its ancestors. Refusing at SERIALIZE_MAX_CREATE_DEPTH keeps a
    // created child within that chain length.
    for (const QTask* t = parent; t; t = t->ptParent)
        if (++depth >= SERIALIZE_MAX_CREATE_DEPTH) return true;
    return false;
}

// Follows a well-formed path (see Serialize_CountQTaskHierarchy).
bool FindPath(ScriptArgs* args, int32_t at, PathTarget* out) {
    char name[SERIALIZE_TYPE_NAME_MAX + 2];
    const int32_t anchorId = Script_EvalArgInt(args, at);
    ReadName(args, at + 1, name);
    QTask* anchor = Level_GetQTaskFromLevelQTaskID(anchorId);
    const char* anchorType = anchor ? QTask_GetQTaskTypeName(anchor->nType) : nullptr;
    // The anchor's current type name must equal the saved one, so a level id now held by a task of
    // another type rejects the line.
    if (!anchor || !anchorType || std::strcmp(anchorType, name) != 0) {
        DebugConsole_printf(
            "Failed to de-serialize task (or child of task) id %d (%s), task does not exist or has changed.\n",
            anchorId, name);
        return false;
    }
    const int32_t d = Script_EvalArgInt(args, at + 2);
    QTask* current = anchor;
    for (int32_t step = 0; step < d; ++step) {
        ReadName(args, at + 3 + 2 * step, name);
        const int32_t index = Script_EvalArgInt(args, at + 4 + 2 * step);
        const QTaskType type = QTask_GetQTaskTypeSafe(name);
        // Unknown type names come back as an id at or past QTASK_MAX_TYPES.
        if (type >= QTASK_MAX_TYPES) return false;
        QTask* child = NthChildOfType(current, type, index);
        if (!child) {
            // Only the last step may name a missing task, and only of a creatable type. A gap
            // higher up fails the whole line.
            if (step != d - 1 || !InfoOfType(type).isCreateable) return false;
            if (IsTooDeep(current)) {
                DebugConsole_printf("DefineTaskState: a task deeper than %d levels is not created.\n",
                                    SERIALIZE_MAX_CREATE_DEPTH);
                return false;
            }
            *out = PathTarget{nullptr, current, type, Script_EvalArgInt(args, at + 3 + 2 * d)};
            return true;
        }
        current = child;
    }
    *out = PathTarget{current, nullptr, current->nType, -1};
    return true;
}

QTask* Create(const PathTarget& target) {
    QTask* task = QTask_NewFn(target.ptParent, target.nType, nullptr);
    // A requested id already held by another task is not taken over; the new task then has no
    // level id.
    if (target.nOwnId >= 0 && !Level_GetQTaskFromLevelQTaskID(target.nOwnId))
        Level_DefineQTaskID(target.nOwnId, task);
    // Internal data and script symbols are set up before any value is parsed into the new task.
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    QTask_TriggerQTaskEventNoContext(task, Level_GetUpdateInternalDataAfterLoadEvent());
    QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
    return task;
}

// Builds the whole line; false when the buffer is too small for it.
bool BuildLine(SerializeLineWriter* w, QTask* anchor, QTask* task, const ParameterList* list) {
    // Each attempt restarts from an empty buffer, so a retry after growing needs no copy of the
    // earlier attempt.
    w->nUsed = 0;
    if (!Put(w->pcBuffer, w->nSize, &w->nUsed, "DefineTaskState(")) return false;
    const int32_t n = Serialize_PrintQTaskHierarchy(w->pcBuffer + w->nUsed, w->nSize - w->nUsed, anchor, task);
    if (n < 0) return false;
    w->nUsed += n;
    const int32_t v = Serialize_PrintValues(task, list, w->pcBuffer + w->nUsed, w->nSize - w->nUsed, 1);
    if (v < 0) return false;
    w->nUsed += v;
    return Put(w->pcBuffer, w->nSize, &w->nUsed, ");\n");
}

void WriteLine(SerializeLineWriter* w, QTask* anchor, QTask* task, const ParameterList* list) {
    // Each failed attempt doubles the buffer from its current size and builds the line again.
    while (!BuildLine(w, anchor, task, list)) {
        // Lines grow as needed: a long line cut short would not read back.
        if (w->nSize >= SERIALIZE_LINE_MAX) {
            // Only this task's line is dropped. The walk goes on, and the failure shows in
            // Serialize_SerializeToFile's result.
            w->isFailed = 1;
            w->nUsed = 0;
            return;
        }
        Mem_DeAlloc(w->pcBuffer);
        w->nSize *= 2;
        w->pcBuffer = static_cast<char*>(Mem_Alloc(static_cast<size_t>(w->nSize)));
    }
    // The line is flushed at once, so the buffer holds at most one line.
    if (w->ptFile && File_Write(w->ptFile, w->pcBuffer, w->nUsed) == 0) w->isFailed = 1;
    w->nUsed = 0;
}

// Children get DeSerializeDone before their parent, so a parent sees finished children. The next
// sibling is read before recursing, so a handler that unlinks its own task doesn't end the walk.
void SendDone(QTask* task) {
    QTask* child = QTask_GetFirstChild(task);
    while (child) {
        QTask* next = QTask_GetNextSibling(child);
        SendDone(child);
        child = next;
    }
    QTask_TriggerQTaskEvent(task, Serialize_t.eDeSerializeDone, nullptr);
}

}  // namespace

QTaskEvent Serialize_GetSerializeQTaskEvent() { return Serialize_t.eSerialize; }
QTaskEvent Serialize_GetDeSerializeQTaskEvent() { return Serialize_t.eDeSerialize; }
QTaskEvent Serialize_GetDeSerializeDoneQTaskEvent() { return Serialize_t.eDeSerializeDone; }
QTaskEvent Serialize_GetGetSerializeParameterList() { return Serialize_t.eGetSerializeParameterList; }
QTaskEvent Serialize_GetGetSerializeInfoQTaskEvent() { return Serialize_t.eSerializeInfo; }

// Makes the type save and load its save parameter list through the generic handlers below.
void Serialize_LinkGenericHandlersForQTaskType(QTaskType type) {
    QTask_LinkQTaskEventHandlerFn(type, Serialize_t.eSerialize, Serialize_SerializeHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_t.eDeSerialize, Serialize_DeSerializeHandler);
}

// Types outside the flag table are ignored.
void Serialize_SaveQTaskTypeWithParent(QTaskType type) {
    if (type < QTASK_MAX_TYPES) Serialize_aisSaveWithParent[type] = 1;
}

void Serialize_ForceSerializeChildren(int32_t isForced) { Serialize_isForceSerializeChildren = isForced ? 1 : 0; }

// Returns the task itself when it has a level id, else the nearest ancestor that has one, else
// null.
QTask* Serialize_GetAnchor(QTask* task) {
    for (QTask* t = task; t; t = t->ptParent)
        if (Level_GetLevelQTaskIDFromQTask(t) >= 0) return t;
    return nullptr;
}

// Example: anchor id 7 of type "Room", with the task being the second "Lamp" under the first
// "Shelf" child and having no id, gives: 7, "Room", 2, "Shelf", 0, "Lamp", 1, -1. Returns the
// characters written, or -1 when room is short. anchor must not be null.
int32_t Serialize_PrintQTaskHierarchy(char* buffer, int32_t room, QTask* anchor, QTask* task) {
    int32_t used = 0;
    if (!buffer || room <= 0) return -1;
    if (!Put(buffer, room, &used, "%d, \"%s\", %d", Level_GetLevelQTaskIDFromQTask(anchor),
             QTask_GetQTaskTypeName(anchor->nType), Depth(anchor, task)))
        return -1;
    if (!PutSteps(buffer, room, &used, anchor, task)) return -1;
    if (!Put(buffer, room, &used, ", %d", Level_GetLevelQTaskIDFromQTask(task))) return -1;
    return used;
}

// Checks only the shape and limits of a path, touching no task. Returns the arguments it spans, 4
// + 2d, or -1.
int32_t Serialize_CountQTaskHierarchy(ScriptArgs* args, int32_t at) {
    const int32_t n = Script_GetNumArguments(args);
    // A path needs at least the anchor id, the type name, d and the own id.
    if (at < 0 || at > n - 4) return -1;
    char name[SERIALIZE_TYPE_NAME_MAX + 2];
    if (!ReadName(args, at + 1, name)) return -1;
    const int32_t d = Script_EvalArgInt(args, at + 2);
    // Bounds d by the arguments left, so every step pair and the own id exist. Example: 10
    // arguments from at 0 allow d up to 3, which spans all 10.
    if (d < 0 || d > (n - at - 4) / 2) return -1;
    for (int32_t step = 0; step < d; ++step) {
        if (!ReadName(args, at + 3 + 2 * step, name)) return -1;
        if (Script_EvalArgInt(args, at + 4 + 2 * step) < 0) return -1;
    }
    const int32_t ownId = Script_EvalArgInt(args, at + 3 + 2 * d);
    // The own id is -1 for none, or a valid level id.
    if (ownId < -1 || ownId >= LEVEL_MAX_QTASK_IDS) return -1;
    return 4 + 2 * d;
}

QTask* Serialize_ParseQTaskHierarchy(ScriptArgs* args, int32_t* cursor) {
    const int32_t count = Serialize_CountQTaskHierarchy(args, *cursor);
    if (count < 0) return nullptr;
    PathTarget target{};
    const bool found = FindPath(args, *cursor, &target);
    *cursor += count;
    if (!found) return nullptr;
    // A missing last step is created here, before its values are read.
    return target.ptTask ? target.ptTask : Create(target);
}

int32_t Serialize_PrintValues(void* record, const ParameterList* list, char* buffer, int32_t room,
                              int32_t isLeadingSeparator) {
    if (!buffer || room <= 0) return -1;
    int32_t used = 0;
    buffer[0] = 0;
    const int32_t print = ParameterList_GetPrintParameterEvent();
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        const ParameterListItem& item = list->ptItems[i];
        // Entries are joined with ", "; isLeadingSeparator also puts one before the first, as when
        // values follow a path.
        if ((i > 0 || isLeadingSeparator) && !Put(buffer, room, &used, ", ")) return -1;
        const int32_t left = room - used;
        // The handler's space starts empty, so a type without a print handler leaves an empty
        // value between separators.
        buffer[used] = 0;
        ParameterPrintContext context{&item, 1, buffer + used, left, 0};
        const int32_t r =
            ParameterList_TriggerParameterEvent(ParameterList_GetValue(record, &item), item.nType, print, &context);
        // The length is measured, not taken from the handler's return, and is bounded by the space
        // given. Example: with 8 bytes left, a 7-character value plus its NUL fills the space
        // exactly and still counts as cut, so writers grow the buffer and retry.
        const int32_t n = static_cast<int32_t>(strnlen(buffer + used, static_cast<size_t>(left)));
        if (r < 0 || n + 1 >= left) return -1;  // filled the room: it may have been cut
        used += n;
    }
    return used;
}

// Walks the entries without a record. Each type's GetNumberOfArguments handler may replace the
// default count of 1, so a type without a handler counts as one argument. Fails when an entry
// would run past the last argument. A null list spans 0.
int32_t Serialize_CountValues(const ParameterList* list, ScriptArgs* args, int32_t at) {
    const int32_t n = Script_GetNumArguments(args);
    const int32_t count = ParameterList_GetNumberOfArgumentsParameterEvent();
    int32_t cursor = at;
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        const ParameterListItem& item = list->ptItems[i];
        // The file name is a placeholder for messages, and the line number is 0.
        ParameterCountContext context{1, cursor, args, "[N/A]", 0, &item};
        ParameterList_TriggerParameterEvent(nullptr, item.nType, count, &context);
        if (context.nCount < 0 || context.nCount > n - cursor) return -1;
        cursor += context.nCount;
    }
    return cursor - at;
}

// Layout: a record count, then that many groups of values for record. Returns the arguments
// spanned, including the count, or -1.
int32_t Serialize_CountRecords(const ParameterList* record, ScriptArgs* args, int32_t at) {
    const int32_t n = Script_GetNumArguments(args);
    if (at < 0 || at >= n) return -1;
    const int32_t records = Script_EvalArgInt(args, at);
    // A count larger than the arguments after it is rejected before any group is read.
    if (records < 0 || records > n - at - 1) return -1;
    int32_t cursor = at + 1;
    for (int32_t r = 0; r < records; ++r) {
        const int32_t c = Serialize_CountValues(record, args, cursor);
        if (c < 0) return -1;
        cursor += c;
    }
    return cursor - at;
}

// Appends after what the writer already holds, so unlike WriteLine, growing must copy the held
// bytes.
void Serialize_WriteParameterList(void* record, SerializeLineWriter* writer, const ParameterList* list) {
    for (;;) {
        const int32_t n =
            Serialize_PrintValues(record, list, writer->pcBuffer + writer->nUsed, writer->nSize - writer->nUsed, 1);
        if (n >= 0) {
            writer->nUsed += n;
            return;
        }
        // On failure nothing is appended; isFailed marks the writer.
        if (writer->nSize >= SERIALIZE_LINE_MAX) {
            writer->isFailed = 1;
            return;
        }
        auto* bigger = static_cast<char*>(Mem_Alloc(static_cast<size_t>(writer->nSize) * 2));
        std::memcpy(bigger, writer->pcBuffer, static_cast<size_t>(writer->nUsed));
        Mem_DeAlloc(writer->pcBuffer);
        writer->pcBuffer = bigger;
        writer->nSize *= 2;
    }
}

// Expects reader->nCursor at the first value, and leaves it after the last value read.
void Serialize_ParseParameterList(void* record, SerializeLineReader* reader, const ParameterList* list) {
    const int32_t parse = ParameterList_GetParseParameterEvent();
    for (int32_t i = 0; list && i < list->nCount; ++i) {
        const ParameterListItem& item = list->ptItems[i];
        // A type without a parse handler is skipped by its argument count, so later entries stay
        // lined up with their values.
        if (!ParameterList_ParameterEventHandlerExists(item.nType, parse)) {
            ParameterCountContext context{1, reader->nCursor, reader->ptArgs, "[N/A]", 0, &item};
            ParameterList_TriggerParameterEvent(nullptr, item.nType,
                                                ParameterList_GetNumberOfArgumentsParameterEvent(), &context);
            // A negative count skips nothing.
            reader->nCursor += context.nCount > 0 ? context.nCount : 0;
            continue;
        }
        ParameterParseContext context{reader->nCursor, reader->ptArgs, "[N/A]", 0, &item};
        ParameterList_TriggerParameterEvent(ParameterList_GetValue(record, &item), item.nType, parse, &context);
        // The parse handler reports where it stopped through nArgument.
        reader->nCursor = context.nArgument;
    }
}

// Visits children first, so their lines come before this task's own line in the file. The next
// sibling is read before each child gets the event.
void* Serialize_SerializeHandler(QTask* task, void* context) {
    auto* writer = static_cast<SerializeLineWriter*>(context);
    QTask* child = QTask_GetFirstChild(task);
    while (child) {
        QTask* next = QTask_GetNextSibling(child);
        QTask_TriggerQTaskEvent(child, Serialize_t.eSerialize, writer);
        child = next;
    }
    const ParameterList* list = ListOfTask(task);
    if (!list) return nullptr;
    const SerializeInfo info = InfoOfType(task->nType);
    QTask* anchor = task;
    // A task with a level id, unless saved with its parent, anchors its own line with d = 0.
    // Otherwise the task is written only when its type is marked, saving is forced or its info
    // asks for it, and then under its nearest anchored ancestor. With no such ancestor it is not
    // written.
    if (Level_GetLevelQTaskIDFromQTask(task) < 0 || info.isSaveWithParent) {
        if (!Serialize_aisSaveWithParent[task->nType] && !Serialize_isForceSerializeChildren && !info.isSaveWithParent)
            return nullptr;
        anchor = Serialize_GetAnchor(task->ptParent);
        if (!anchor) return nullptr;
    }
    WriteLine(writer, anchor, task, list);
    return nullptr;
}

// Writes one line for child, anchored at the nearest anchored task from anchor upward. Nothing is
// written when child is that task or is not below it.
void Serialize_SerializeChild(QTask* anchor, QTask* child, void* context) {
    auto* writer = static_cast<SerializeLineWriter*>(context);
    if (!writer || !child) return;
    const ParameterList* list = ListOfTask(child);
    QTask* root = anchor ? Serialize_GetAnchor(anchor) : nullptr;
    if (!list || !root || root == child) return;
    // A path only leads down from its anchor.
    const QTask* t = child->ptParent;
    while (t && t != root) t = t->ptParent;
    if (!t) return;
    WriteLine(writer, root, child, list);
}

void* Serialize_DeSerializeHandler(QTask* task, void* context) {
    Serialize_ParseParameterList(task, static_cast<SerializeLineReader*>(context), ListOfTask(task));
    return nullptr;
}

ScriptValue Serialize_DeSerializeScriptFunction(ScriptContext, ScriptArgs* args) {
    const ScriptValue none{0, 0.0, ""};
    // A save file is outside input: the whole line is checked before any task
    // or field changes.
    const int32_t pathCount = Serialize_CountQTaskHierarchy(args, 0);
    if (pathCount < 0) {
        DebugConsole_printf("DefineTaskState: malformed task path; line skipped.\n");
        return none;
    }
    PathTarget target{};
    if (!FindPath(args, 0, &target)) return none;
    // For a task still to be created, the type's list is used to check the values.
    const ParameterList* list = target.ptTask ? ListOfTask(target.ptTask) : ListOfType(target.nType);
    if (Serialize_CountValues(list, args, pathCount) < 0) {
        DebugConsole_printf("DefineTaskState: the values do not match the save fields of '%s'; line skipped.\n",
                            QTask_GetQTaskTypeName(target.nType));
        return none;
    }
    // A task is created only now, so a rejected line leaves the tree unchanged.
    QTask* task = target.ptTask ? target.ptTask : Create(target);
    // The reader starts just past the path arguments.
    SerializeLineReader reader{args, pathCount};
    QTask_TriggerQTaskEvent(task, Serialize_t.eDeSerialize, &reader);
    return none;
}

int32_t Serialize_SerializeToFile(File* file, QTask* root) {
    // The buffer starts at SERIALIZE_LINE_SIZE and lines grow it as needed.
    SerializeLineWriter writer{static_cast<char*>(Mem_Alloc(SERIALIZE_LINE_SIZE)), SERIALIZE_LINE_SIZE, 0, file, 0};
    if (root) QTask_TriggerQTaskEvent(root, Serialize_t.eSerialize, &writer);
    // WriteLine flushes its own lines, so only text appended outside it is still buffered here.
    if (writer.nUsed && File_Write(file, writer.pcBuffer, writer.nUsed) == 0) writer.isFailed = 1;
    Mem_DeAlloc(writer.pcBuffer);
    // Gives 1 only when every line fitted and every write succeeded.
    return writer.isFailed ? 0 : 1;
}

void Serialize_Serialize(const char* path, QTask* root) {
    File* file = File_New(path, "w");
    if (!file) LDebug_Fatal("Serialize_Serialize() : Couldn't save file: '%s'", path ? path : "");
    Serialize_SerializeToFile(file, root);
    File_Delete(file);
}

void Serialize_DeSerializeScript(Script* script, QTask* root) {
    // Each DefineTaskState call in the script loads one line as it runs.
    if (script) Script_Execute(script);
    // DeSerializeDone goes out once, after all lines, over root's whole tree.
    if (root) SendDone(root);
}

void Serialize_DeSerialize(const char* path, QTask* root) {
    Script* script = Script_New(path);
    if (!script) LDebug_Fatal("Serialize_DeSerialize() : File not found: '%s'", path ? path : "");
    Serialize_DeSerializeScript(script, root);
    Script_Delete(script);
}

void Serialize_Open() {
    SerializeModule& t = Serialize_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    t.eGetSerializeParameterList = QTask_NewQTaskEventFn(base, "GetSerializeParameterList");
    t.eSerialize = QTask_NewQTaskEventFn(base, "Serialize");
    t.eDeSerialize = QTask_NewQTaskEventFn(base, "DeSerialize");
    t.eDeSerializeDone = QTask_NewQTaskEventFn(base, "DeSerializeDone");
    t.eSerializeInfo = QTask_NewQTaskEventFn(base, "SerializeInfo");
    // The save-with-parent marks and the force flag start cleared at every Open.
    std::memset(Serialize_aisSaveWithParent, 0, sizeof Serialize_aisSaveWithParent);
    Serialize_isForceSerializeChildren = 0;
    Serialize_LinkGenericHandlersForQTaskType(base);
    // Registers the function that the lines of a save file call.
    Script_RegisterFunction("DefineTaskState", Serialize_DeSerializeScriptFunction, 0, -1);
    t.isOpen = true;
}

void Serialize_Close() {
    SerializeModule& t = Serialize_t;
    if (!t.isOpen) return;
    Symbol* symbol = nullptr;
    // The script function is removed only when its symbol is present.
    if (Symbol_Find("DefineTaskState", &symbol)) Script_RemoveSymbol("DefineTaskState");
    for (QTaskEvent* e : {&t.eGetSerializeParameterList, &t.eSerialize, &t.eDeSerialize, &t.eDeSerializeDone,
                          &t.eSerializeInfo}) {
        QTask_DeleteQTaskEvent(*e);
        *e = QTASK_EVENT_NULL;
    }
    t.isOpen = false;
}
