// Save-game serialisation of task trees: each saved task is one
// "DefineTaskState" line naming the task by its path from the nearest task
// with a level id, followed by the values of the type's save fields.
#pragma once
#include <cstdint>

#include "foundation/file.h"
#include "foundation/qtask.h"
#include "level/parameterlist.h"
#include "script/script.h"

constexpr int32_t SERIALIZE_LINE_SIZE = 16384;  // first size of the line buffer; it grows as needed
constexpr int32_t SERIALIZE_TYPE_NAME_MAX = 31;
// A save line creates no task deeper than this in its tree (the root at depth 1).
constexpr int32_t SERIALIZE_MAX_CREATE_DEPTH = 256;

// Builds one line at a time and writes it to the file.
struct SerializeLineWriter {
    char* pcBuffer;
    int32_t nSize;
    int32_t nUsed;
    File* ptFile;
    int32_t isFailed;  // a write failed
};

// The arguments of one "DefineTaskState" call and the next one to read.
struct SerializeLineReader {
    ScriptArgs* ptArgs;
    int32_t nCursor;
};

// The answer of "SerializeInfo", zeroed by the sender.
struct SerializeInfo {
    int32_t isSaveWithParent;
    int32_t isCreateable;
};

QTaskEvent Serialize_GetSerializeQTaskEvent();
QTaskEvent Serialize_GetDeSerializeQTaskEvent();
QTaskEvent Serialize_GetDeSerializeDoneQTaskEvent();
QTaskEvent Serialize_GetGetSerializeParameterList();
QTaskEvent Serialize_GetGetSerializeInfoQTaskEvent();

void Serialize_LinkGenericHandlersForQTaskType(QTaskType type);
void Serialize_SaveQTaskTypeWithParent(QTaskType type);
void Serialize_ForceSerializeChildren(int32_t isForced);
void* Serialize_SerializeHandler(QTask* task, void* writer);
void* Serialize_DeSerializeHandler(QTask* task, void* reader);
// Writes the line of a task under anchor (a task saving its own records),
// with the path from the anchor's nearest task with a level id; nothing when
// the task has no save list or does not lie under that task.
void Serialize_SerializeChild(QTask* anchor, QTask* child, void* writer);

// Writes the lines of the tree under root; 1 when every write succeeded.
int32_t Serialize_SerializeToFile(File* file, QTask* root);
// The same into a new file; a file that cannot be created is fatal.
void Serialize_Serialize(const char* path, QTask* root);
// Runs a loaded save script, then sends "DeSerializeDone" through the tree
// under root, children first.
void Serialize_DeSerializeScript(Script* script, QTask* root);
void Serialize_DeSerialize(const char* path, QTask* root);
// "DefineTaskState".
ScriptValue Serialize_DeSerializeScriptFunction(ScriptContext context, ScriptArgs* args);

// A task path into buffer (room bytes with the NUL); the characters written,
// or -1 when it does not fit.
int32_t Serialize_PrintQTaskHierarchy(char* buffer, int32_t room, QTask* anchor, QTask* task);
// Reads a task path from the cursor on, creating the last step's task when its
// type allows; the task, or null (the cursor then says nothing).
QTask* Serialize_ParseQTaskHierarchy(ScriptArgs* args, int32_t* cursor);
// Arguments a task path at `at` occupies, or -1 when it is malformed.
int32_t Serialize_CountQTaskHierarchy(ScriptArgs* args, int32_t at);
// The nearest of the task and its ancestors that has a level task id.
QTask* Serialize_GetAnchor(QTask* task);

// All values of a list for one record, each after ", " (the first too when
// isLeadingSeparator): the characters written, or -1 when they do not fit.
int32_t Serialize_PrintValues(void* record, const ParameterList* list, char* buffer, int32_t room,
                              int32_t isLeadingSeparator);
// Arguments the values of a list occupy from `at` on, or -1 when malformed.
int32_t Serialize_CountValues(const ParameterList* list, ScriptArgs* args, int32_t at);
// Arguments a list of records occupies from `at` on (its record count, then
// each record's values), or -1 when malformed: a count the arguments left
// cannot hold is refused before any record is read.
int32_t Serialize_CountRecords(const ParameterList* record, ScriptArgs* args, int32_t at);
void Serialize_WriteParameterList(void* record, SerializeLineWriter* writer, const ParameterList* list);
void Serialize_ParseParameterList(void* record, SerializeLineReader* reader, const ParameterList* list);

void Serialize_Open();
void Serialize_Close();
