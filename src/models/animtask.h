// Animation tasks: level objects that replay a recorded stream of channel
// commands, one step a logic tick, and hand the 34 channel values to one target
// through UpdateAnimData. Also the events through which targets take part in
// replaying and recording, and the "AnimData" parameter type that carries the
// command stream in task files.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "foundation/tasklist.h"
#include "level/levelexpression.h"

constexpr int32_t ANIMTASK_CHANNELS = 34;
constexpr int32_t ANIMTASK_WAIT_CHANNEL = 32;
constexpr int32_t ANIMTASK_CURSOR_CHANNEL = 33;
constexpr int32_t ANIMTASK_MAX_COMMANDS = 16384;
constexpr int32_t ANIMTASK_MAX_TASKS = 64;
// The task's own part of a keyframe: the channels and the start of the table.
constexpr int32_t ANIMTASK_KEYFRAME_SIZE = 228;
// The copy image of an AnimData value: count, channels, command table.
constexpr int32_t ANIMTASK_COPY_SIZE = 4 + ANIMTASK_CHANNELS * 4 + ANIMTASK_MAX_COMMANDS * 8;

// One command: the channel it sets and the value.
struct AnimCommand {
    int8_t nChannel;
    uint8_t abUnused[3];
    float fValue;
};
static_assert(sizeof(AnimCommand) == 8, "a command is 8 bytes");

struct AnimTask {
    QTask tQTask;  // the editor-object base adds no fields
    Real64x3 vPosition;  // editor placement only
    Real32x9 tOrientation;
    float afChannel[ANIMTASK_CHANNELS];
    AnimCommand atCommand[ANIMTASK_MAX_COMMANDS];
    int8_t isRun;
    uint8_t isSymbolsRegistered;
    LevelExpression tRun;
    int32_t nTargetID;
    int32_t nCommands;
    int32_t nTick;
    uint8_t isCopyPosition;
    uint8_t isCopyOrientation;
};

// UpdateAnimData: the tick and the sender's channels, which the receiver may
// also write.
struct AnimDataUpdate {
    int32_t nTick;
    float* pfChannels;
};

struct AnimChannelDescription {
    const char* zName;
    float fStep;
    float fMinimum;
    float fMaximum;
};

// GetChannelDescription: the receiver sets the description, null when the
// channel has none.
struct AnimChannelQuery {
    int32_t nChannel;
    const AnimChannelDescription* ptDescription;
};

// SaveKeyframe: the receiver writes its block at the cursor and its world
// position through pvPosition; the other words are passed on unchanged.
struct AnimKeyframeSave {
    uint8_t* pCursor;
    void* pUser0;
    Real64x3* pvPosition;
    void* pUser1;
    void* pUser2;
};

// RestoreKeyframe: the receiver reads its block at the cursor.
struct AnimKeyframeRestore {
    const uint8_t* pCursor;
    int32_t nTick;
};

inline AnimTask* AnimQTask_Get(QTask* task) { return reinterpret_cast<AnimTask*>(task); }

// Registers the type "AnimTask" with its events and parameter type; the chain
// calls it before the editor object types that derive from it, and opens the
// rest of the module later with AnimQTask_Open.
void AnimQTask_OpenTypes();
void AnimQTask_Open();
void AnimQTask_Close();

QTaskType AnimQTask_GetQTaskType();
int32_t AnimQTask_GetParameterType();
QTaskList* AnimQTask_GetQTaskList();
QTaskEvent AnimQTask_GetUpdateAnimDataQTaskEvent();
QTaskEvent AnimQTask_GetRedrawAnimDataQTaskEvent();
QTaskEvent AnimQTask_GetGetChannelDescriptionQTaskEvent();
QTaskEvent AnimQTask_GetGetKeyframeSizeQTaskEvent();
QTaskEvent AnimQTask_GetSaveKeyframeQTaskEvent();
QTaskEvent AnimQTask_GetRestoreKeyframeQTaskEvent();
QTaskEvent AnimQTask_GetReadChannelsQTaskEvent();

// Brings the replay to a tick: forward step by step, or back by a restart and
// a replay of ticks 0 to the tick.
void AnimQTask_SetIdealTime(QTask* task, int32_t tick);
// One replay step, reported to the target.
void AnimQTask_RunCommand(QTask* task);
void AnimQTask_UpdateTarget(QTask* task);
// The run expression, when defined, sets the run flag (shared by both
// animation task types).
void AnimQTask_EvaluateRunExpression(QTask* task);

// Handlers, linked by the type and used by the derived scale task.
void* AnimQTask_CreateHandler(QTask* task, void* context);
void* AnimQTask_RunHandler(QTask* task);
void* AnimQTask_DeleteHandler(QTask* task);
void* AnimQTask_UpdateInternalDataHandler(QTask* task, void* context);
void* AnimQTask_GetParameterListHandler(QTask* task, void* context);
void* AnimQTask_GetSerializeParameterListHandler(QTask* task, void* context);
void* AnimQTask_RegisterScriptSymbolsHandler(QTask* task);
void* AnimQTask_RemoveScriptSymbolsHandler(QTask* task);
void* AnimQTask_GetKeyframeSizeHandler(QTask* task, void* context);
void* AnimQTask_SaveKeyframeHandler(QTask* task, void* context);
void* AnimQTask_RestoreKeyframeHandler(QTask* task, void* context);

// The "AnimData" parameter type's handlers; the value is the whole task.
int32_t AnimQTask_ParseHandler(void* value, void* context);
int32_t AnimQTask_GetNumberOfArgumentsHandler(void* value, void* context);
int32_t AnimQTask_ParameterPrintHandler(void* value, void* context);
int32_t AnimQTask_CopyHandler(void* value, void* context);
int32_t AnimQTask_PasteHandler(void* value, void* context);
int32_t AnimQTask_GetSizeHandler(void* value, void* context);

// Editor operations.
int32_t AnimQTask_GetCommandTick(QTask* task, int32_t n);
int32_t AnimQTask_GetCommand(QTask* task, int32_t tick);
void AnimQTask_AnimQTaskListSetIdealTime(QTask* task, int32_t tick);
int32_t AnimQTask_IsTargetValid(QTask* task);
QTask* AnimQTask_GetTarget(QTask* task);
void AnimQTask_GlueToTarget(QTask* task);
void* AnimQTask_EditorRunHandler(QTask* task);
