// Level tasks and level task ids, the built-in parameter types, and the task
// file reader and writer.
#pragma once
#include <cstdint>

#include "foundation/file.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/parameterlist.h"

struct Script;

// ---- Built-in parameter types ----
// Set by the level origin marker (levelobjects/origo), read by the printing of
// object positions. Origin minus the current position of the last marker that
// was set up: the printing adds it, so objects move with the marker.
extern Int32x3 Origo_tDelta;
// The position field of that marker, which prints unchanged; null while no
// marker was set up.
extern const void* nOrigoAddress;

int32_t Level_GetParameterTypeQuat32();
int32_t Level_GetParameterTypeReal32();
int32_t Level_GetParameterTypeReal32x3();
int32_t Level_GetParameterTypeReal32x9();
int32_t Level_GetParameterTypeReal32x9Exact();
int32_t Level_GetParameterTypeReal64();
int32_t Level_GetParameterTypeReal64x3();
int32_t Level_GetParameterTypeint32();
int32_t Level_GetParameterTypeint16();
int32_t Level_GetParameterTypeVarString();
int32_t Level_GetParameterTypeString16();
int32_t Level_GetParameterTypeString32();
int32_t Level_GetParameterTypeString256();
int32_t Level_GetParameterTypeExpression();
int32_t Level_GetParameterTypeQTaskNote();
int32_t Level_GetParameterTypebool8();
int32_t Level_GetParameterTypeGraph();
int32_t Level_GetParameterTypeGraphEnvelope();
int32_t Level_GetParameterTypeScriptFile();
int32_t Level_GetParameterTypeBitfield();
int32_t Level_GetParameterTypePitchGraph();
int32_t Level_GetParameterTypeRGB();
int32_t Level_GetParameterTypeAngle();
int32_t Level_GetParameterTypeDegrees();
int32_t Level_GetParameterTypeObjectPos();
int32_t Level_GetParameterTypePushButton();
int32_t Level_GetParameterTypeDropDownCombo();

// A text as task files hold it: with isQuoted, between double quotes with tab,
// line feed, carriage return, double quote and backslash escaped, cut into
// pieces of at most 2044 characters (counted from the opening quote) separated
// by blanks; else unchanged. Never more than nCapacity bytes with the NUL;
// returns the characters written.
int32_t Level_PrintString(const char* text, ParameterPrintContext* context);
// Appends the text (at most 255 characters) unquoted after what the buffer holds.
int32_t Level_PrintString256Handler(void* value, void* context);
// The text of a text pointer between double quotes, unescaped.
int32_t Level_DropDownComboParameterPrintHandler(void* value, void* context);

// ---- Level tasks ----
constexpr int32_t LEVEL_MAX_QTASK_IDS = 4096;
constexpr int32_t LEVEL_MAX_RANGES = 16;
// Room a unique task name needs, terminator included.
constexpr int32_t LEVEL_UNIQUE_NAME_SIZE = 128;
constexpr int32_t LEVEL_NOTE_TEXT_SIZE = 64;

// The "Level" task: the level clock.
struct LevelQTask {
    QTask tQTask;
    int32_t nTime;  // milliseconds
    int32_t nTicks;
    int32_t nFrequency;  // ticks per second
    int32_t nMilisecondsPerTick;
};

// Ids first to end - 1 reserved for a task type and the types derived from it.
struct LevelQTaskRange {
    Node tNode;
    QTaskType nType;
    int32_t nFirst;
    int32_t nEnd;
};

// Context of "GetLevelQTaskRange".
struct LevelQTaskRangeArray {
    LevelQTaskRange* aptRange[LEVEL_MAX_RANGES];
    int32_t nCount;
};

// Context of "AllowSaveTask".
struct AllowSaveInfo {
    int32_t isCreateable;
    int32_t isSaved;
    int32_t isSaveChildren;
};

struct LevelQTaskNoteNode {
    Node tNode;
    QReference* ptTask;
    char zText[LEVEL_NOTE_TEXT_SIZE];
};

QTask* Level_New(QTask* parent);
QTask* Level_GetLevelQTask();
QTask* Level_GetStaticQTask();
QTask* Level_GetDynamicQTask();
QTask* Level_GetIdleQTask();
QTask* Level_GetCameraBaseQTask();
QTaskType Level_GetLevelQTaskType();
QTaskType Level_GetStaticQTaskType();
QTaskType Level_GetDynamicQTaskType();
QTaskType Level_GetIdleQTaskType();
QTaskType Level_GetCameraBaseQTaskType();

void Level_LoadObjects(const char* directory, int32_t frequency);
void Level_LoadObjectFile(const char* path, int32_t frequency);
void Level_LoadDynamicObjectFile(const char* path, int32_t frequency);
void Level_FreeObjects();
void Level_FreeDynamicObjects();
int32_t Level_GetTime();
int32_t Level_GetTicks();
int32_t Level_GetMilisecondsPerTick();
void Level_SetDynamicQTaskPauseMode(int32_t isPaused);
int32_t Level_GetDynamicQTaskPauseMode();
void Level_SetDynamicQTaskActivityMode(int32_t isActive);
int32_t Level_DynamicQTaskActive();
// The world's register and remove events, which the Static branch passes on to
// its children: the world's objects set them when they open (and clear them
// when they close); Level_Open links the branch to the ones set then.
void Level_SetStaticBranchEvents(QTaskEvent registerEvent, QTaskEvent removeEvent);
QTask* Level_GetChildQTaskOfType(QTask* task, QTask* after, QTaskType type, int32_t isRecursive);

// ---- Level task ids ----
void Level_DefineQTaskID(int32_t id, QTask* task);
void Level_ClearQTaskID(int32_t id);
void Level_ClearQTaskIDRecursive(QTask* task);
QTask* Level_GetQTaskFromLevelQTaskID(int32_t id);
int32_t Level_GetLevelQTaskIDFromQTask(const QTask* task);
int32_t Level_GetLevelQTaskIDFromQTaskAllocated(const QTask* task);
int32_t Level_IsLevelQTaskIDAllocated(int32_t id);
int32_t Level_GetUniqueQTaskID();
int32_t Level_AllocQTaskID(QTask* task, int32_t isInRange, int32_t first, int32_t end);
int32_t Level_AutoAllocateQTaskID(QTask* task);
void Level_AllocQTaskRangeForQTaskType(QTaskType type, int32_t first, int32_t end);
int32_t Level_IsQTaskIDFree(int32_t id);
int32_t Level_IsLevelQTaskIDValidForQTask(int32_t id, QTask* task);
void Level_EnableDefineQTaskIDInScript(int32_t isEnabled);
void* Level_GetQTaskRangeHandler(QTask* task, void* context);

// ---- Unique names and notes ----
// buffer holds LEVEL_UNIQUE_NAME_SIZE bytes.
char* Level_GetUniqueQTaskNameFromTask(char* buffer, QTask* task);
QTask* Level_GetQTaskFromUniqueQTaskName(const char* name);
// The note of the task's note entry, else the empty text. Setting and
// deleting a note leave the store unchanged: only note entries give notes.
const char* Level_GetQTaskNote(QTask* task);
void Level_SetQTaskNote(QTask* task, const char* text);
void Level_DeleteQTaskNote(QTask* task);
LevelQTaskNoteNode* Level_NewQTaskNoteNode(QTask* task, const char* text);
LevelQTaskNoteNode* Level_GetQTaskNoteNode(QTask* task);
void Level_DeleteQTaskNoteNode(LevelQTaskNoteNode* node);

// ---- Events ----
QTaskEvent Level_GetPrintQTaskInfoQTaskEvent();
QTaskEvent Level_GetUniqueQTaskNameEvent();
QTaskEvent Level_GetSaveQTaskEvent();
QTaskEvent Level_GetAllowSaveQTaskEvent();
QTaskEvent Level_GetLevelQTaskRangeEvent();
QTaskEvent Level_GetRegisterLevelScriptSymbolsEvent();
QTaskEvent Level_GetRemoveLevelScriptSymbolsEvent();
QTaskEvent Level_GetUpdateInternalDataAfterLoadEvent();

// ---- Task files ----
// Runs a task file under parent; the first task it created, or null when the
// file cannot be loaded.
QTask* Level_LoadQTask(QTask* parent, const char* path, int32_t isFirstChild);
// Runs a task file's script from inside the reading of another one (a
// sub-level): "Task_New" creates children of parent, and the outer file's
// declared parameters, load context and after-load queue are set aside and
// put back afterwards.
void Level_RunNestedTaskFile(Script* script, QTask* parent);
void Level_SetLoadContext(const char* file, int32_t isLegal, int32_t line, int32_t isFirstChild);
// The script functions "Task_DeclareParameters" and "Task_New".
ScriptValue Level_DeclareTaskParameters(ScriptContext context, ScriptArgs* args);
ScriptValue Level_QTaskNew(ScriptContext context, ScriptArgs* args);
// Writes a task file through "temptask.txt" at the root of the target's
// device, renamed over the target once complete. 1 when written; 0 on any
// failure, the old file untouched.
int32_t Level_SaveQTask(const char* path, QTask* task, int32_t isSaveTaskItself, int32_t isAutoAllocateIDs);
const char* Level_GetErrorString();
void Level_SetErrorString(const char* text);
// Wraps a statement in place at blanks outside texts once a line reaches 255
// characters; 1 when a line break is due after its last token, -1 when the
// wrapped text does not fit scratchSize bytes (the text is then unusable).
int32_t Level_SplitArgumentString(char* text, int32_t indentation, char* scratch, int32_t scratchSize);
// Quote-aware tokenizer: like strtok, but never cuts inside a text literal.
char* levelstrtok(char* text, const char* separators);
void Level_SetQTaskTypeSaved(QTaskType type);
void Level_SetQTaskTypeSavedNoChildren(QTaskType type);
void Level_SetQTaskTypeNotSaved(QTaskType type);
void Level_SetQTaskTypeNotSavedCreateable(QTaskType type);
void Level_ClearDeclaredParameters();
// Writes the task statements of task (isTaskItself) or of its children.
int32_t Level_SaveQTaskChildren(File* file, QTask* task, const char* separator, int32_t indentation,
                                int32_t isTaskItself, char* line, char* scratch, int32_t isAutoAllocateIDs);

void Level_OpenParameterTypes();
void Level_CloseParameterTypes();
void Level_OpenTaskFiles();
void Level_CloseTaskFiles();
void Level_Open();
void Level_Close();
