/*
 * Animation tasks replay a table of commands into a block of float channels, one step per tick,
 * and hand the channels to a target task through the UpdateAnimData event. A command writes its
 * value into the channel its code names; the wait channel holds the replay until it counts down,
 * and the cursor channel is the index of the next command, so writing it jumps.
 * AnimQTask_SetIdealTime moves the replay forward step by step or rebuilds it from zeroed
 * channels. Keyframes chain: each task writes its block and passes the advanced cursor on to its
 * target. The module state lives in one global that AnimQTask_OpenTypes fills first,
 * AnimQTask_Open completes and AnimQTask_Close resets.
 */
#include "models/animtask.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "foundation/lstring.h"
#include "foundation/pc_real.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/serializearray.h"
#include "models/rigiddyncubeobj.h"
#include "script/symbol.h"
#include "world/qobj.h"

namespace {

// All module state: the task type, the seven events made on the base type, the AnimData parameter
// type id (-1 until made), both parameter lists and the list of every created animation task.
struct AnimQTaskModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eUpdateAnimData = QTASK_EVENT_NULL;
    QTaskEvent eRedrawAnimData = QTASK_EVENT_NULL;
    QTaskEvent eGetChannelDescription = QTASK_EVENT_NULL;
    QTaskEvent eGetKeyframeSize = QTASK_EVENT_NULL;
    QTaskEvent eSaveKeyframe = QTASK_EVENT_NULL;
    QTaskEvent eRestoreKeyframe = QTASK_EVENT_NULL;
    QTaskEvent eReadChannels = QTASK_EVENT_NULL;
    int32_t eParameterType = -1;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    QTaskList* ptQTaskList = nullptr;
};
AnimQTaskModule AnimQTask_t;

// Bytes of the command table that a keyframe carries after the channels.
constexpr int32_t kKeyframeCommandBytes = ANIMTASK_KEYFRAME_SIZE - ANIMTASK_CHANNELS * 4;

// Reals read from text are narrowed to 32 bits to nearest, as they were written.
float NarrowReal(double value) {
    // The volatile copies force the conversion to happen at run time inside the nearest-rounding
    // scope.
    const Real_NearestRoundingScope nearest;
    volatile double in = value;
    volatile float out = static_cast<float>(in);
    return out;
}

// The cursor as a command index. A cursor that is not finite or truncates
// outside the table ends the replay as a finished table.
int32_t Cursor(AnimTask* a) {
    const float c = a->afChannel[ANIMTASK_CURSOR_CHANNEL];
    // NaN fails both comparisons and lands here; an in-range value truncates toward zero, so -0.5
    // gives 0 and nCommands + 0.5 gives nCommands, the finished state.
    if (!(c > -1.0f && c < static_cast<float>(a->nCommands) + 1.0f)) {
        // Storing the end index makes the finished state stick for later steps.
        a->afChannel[ANIMTASK_CURSOR_CHANNEL] = static_cast<float>(a->nCommands);
        return a->nCommands;
    }
    return static_cast<int32_t>(c);
}

void Advance(AnimTask* a) { a->afChannel[ANIMTASK_CURSOR_CHANNEL] += 1.0f; }

// Wrapping tick arithmetic: a script may write any tick.
int32_t TickPlus(int32_t tick, int32_t n) {
    // Adding as unsigned wraps instead of overflowing: INT32_MAX plus 1 gives INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + static_cast<uint32_t>(n));
}

bool Answers(QTask* task, QTaskEvent event) {
    // True only when the task's type has a context handler linked for the event; a null task
    // answers nothing.
    return task && QTask_GetHandler(event, task->nType).pfContext != nullptr;
}

// Raw 4-byte copies in native byte order, so the byte pointer needs no float alignment.
void PutFloat(uint8_t* out, float v) { std::memcpy(out, &v, 4); }
float GetFloat(const uint8_t* in) {
    float v;
    std::memcpy(&v, in, 4);
    return v;
}

// The 228-byte block: the channels, then the first bytes of the table, each
// command as its code, three zero bytes and its value.
void WriteKeyframe(const AnimTask* a, uint8_t* out) {
    for (int32_t i = 0; i < ANIMTASK_CHANNELS; ++i) PutFloat(out + 4 * i, a->afChannel[i]);
    uint8_t* table = out + ANIMTASK_CHANNELS * 4;
    // The table is walked in 4-byte units: unit at belongs to command at / 8, even units hold its
    // code and odd ones its value, so at = 0, 4, 8 give command 0's code, command 0's value and
    // command 1's code.
    for (int32_t at = 0; at < kKeyframeCommandBytes; at += 4) {
        const AnimCommand& c = a->atCommand[at / 8];
        if (at % 8 == 0) {
            table[at] = static_cast<uint8_t>(c.nChannel);
            table[at + 1] = table[at + 2] = table[at + 3] = 0;
        } else {
            PutFloat(table + at, c.fValue);
        }
    }
}

// Inverse of WriteKeyframe over the same bytes; nCommands, the commands' unused bytes and any
// command past the block keep what they held.
void ReadKeyframe(AnimTask* a, const uint8_t* in) {
    for (int32_t i = 0; i < ANIMTASK_CHANNELS; ++i) a->afChannel[i] = GetFloat(in + 4 * i);
    const uint8_t* table = in + ANIMTASK_CHANNELS * 4;
    for (int32_t at = 0; at < kKeyframeCommandBytes; at += 4) {
        AnimCommand& c = a->atCommand[at / 8];
        // The code byte comes back as a signed 8-bit value, so 200 reads as -56.
        if (at % 8 == 0) c.nChannel = static_cast<int8_t>(table[at]);
        else c.fValue = GetFloat(table + at);
    }
}

// Arguments one AnimData value of the count occupies, bounded to the index range.
int32_t ArgumentsOfCount(int32_t count) {
    // A positive count takes the count argument plus a code and a value per command, so 3 takes 7;
    // zero or a negative count takes the count alone. The 64-bit result is capped at INT32_MAX
    // instead of wrapping.
    const int64_t n = count > 0 ? 2 * int64_t{count} + 1 : 1;
    return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

int32_t AddBounded(int32_t a, int32_t b) {
    // Sums past INT32_MAX are held at INT32_MAX, so a large argument index does not wrap.
    const int64_t n = int64_t{a} + int64_t{b};
    return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(n);
}

// Placeholder until AnimQTask_Open links the real printer.
int32_t PrintNothing(void*, void* context) {
    auto* p = static_cast<ParameterPrintContext*>(context);
    if (p->zBuffer && p->nCapacity > 0) p->zBuffer[0] = 0;
    return 0;
}

}  // namespace

// ---- Replay ----

void AnimQTask_UpdateTarget(QTask* task) {
    AnimTask* a = AnimQTask_Get(task);
    QTask* target = Level_GetQTaskFromLevelQTaskID(a->nTargetID);
    // Nothing is sent when the id names no task or the target does not handle UpdateAnimData.
    if (!Answers(target, AnimQTask_t.eUpdateAnimData)) return;
    // The target gets the live channel array, not a copy, together with the tick this step
    // reports.
    AnimDataUpdate update{a->nTick, a->afChannel};
    QTask_TriggerQTaskEvent(target, AnimQTask_t.eUpdateAnimData, &update);
}

void AnimQTask_RunCommand(QTask* task) {
    AnimTask* a = AnimQTask_Get(task);
    float* c = a->afChannel;
    // Past the end of the table no command runs, but the target still receives the channels below.
    if (Cursor(a) < a->nCommands) {
        // A pending wait counts down one per step; on the step it reaches zero the cursor moves
        // past the wait command and the next commands run in that same step, so a wait of 3 set at
        // step k lets the following commands run at step k + 3.
        if (c[ANIMTASK_WAIT_CHANNEL] != 0.0f) {
            c[ANIMTASK_WAIT_CHANNEL] -= 1.0f;
            if (c[ANIMTASK_WAIT_CHANNEL] == 0.0f) Advance(a);
        }
        // Without a wait between them a jump back would repeat the same
        // commands for ever: a step runs each command at most once on average.
        int32_t budget = a->nCommands;
        int32_t at = 0;
        while (c[ANIMTASK_WAIT_CHANNEL] == 0.0f && (at = Cursor(a)) < a->nCommands && budget-- > 0) {
            const AnimCommand& command = a->atCommand[at];
            const int32_t code = command.nChannel;
            float value = command.fValue;
            // Waits are whole steps: 0.7 truncates to 0 and the command is passed straight over.
            if (code == ANIMTASK_WAIT_CHANNEL) value = std::trunc(value);
            // A code outside the block keeps its place and does nothing.
            if (code >= 0 && code < ANIMTASK_CHANNELS) c[code] = value;
            // A command that wrote the cursor channel is advanced as well, so writing 2 into it
            // goes on at command 3; a nonzero wait stops the loop and leaves the cursor on the
            // wait command.
            if (c[ANIMTASK_WAIT_CHANNEL] == 0.0f) Advance(a);
        }
    }
    // The target is updated once per step whether or not a command ran.
    AnimQTask_UpdateTarget(task);
}

void AnimQTask_SetIdealTime(QTask* task, int32_t tick) {
    AnimTask* a = AnimQTask_Get(task);
    // Going forward runs one step per tick from nTick up to the tick, each step reporting the tick
    // before it is counted; a tick equal to nTick runs nothing. Tick 0 always takes the rebuild
    // below, even when nTick is already 0, so updating internal data replays the table afresh.
    if (tick != 0 && tick >= a->nTick) {
        while (a->nTick < tick) {
            AnimQTask_RunCommand(task);
            a->nTick = TickPlus(a->nTick, 1);
        }
        return;
    }
    // The rebuild zeroes every channel, cursor and wait included. Either way the channels at nTick
    // = T are the result of T + 1 steps from zero: rebuilding to 7 runs steps 0 to 7, and going
    // from 5 to 7 adds two steps to the six already run. A negative tick below nTick runs no step.
    for (float& v : a->afChannel) v = 0.0f;
    // Each step of the replay of ticks 0 to the tick reports its own tick.
    for (int32_t t = 0; t <= tick; ++t) {
        a->nTick = t;
        AnimQTask_RunCommand(task);
    }
    a->nTick = tick;
}

void AnimQTask_EvaluateRunExpression(QTask* task) {
    AnimTask* a = AnimQTask_Get(task);
    // Without a Run expression isRun keeps its last value, from the Initial run parameter or a
    // script.
    if (!Level_LevelExpressionDefined(&a->tRun)) return;
    double value = Level_RunLevelExpression(&a->tRun, task);
    // A NaN or infinite result counts as 0, which stops the task.
    if (!std::isfinite(value)) value = 0.0;
    // Sixteen bits, of which the low byte is kept: 256 reads as 0.
    const auto low = static_cast<uint8_t>(static_cast<uint16_t>(Level_TruncateToInt16(value)) & 0xFFu);
    // Any nonzero low byte runs the task: 257 keeps the byte 1 and runs.
    a->isRun = static_cast<int8_t>(low);
}

// ---- Handlers of the task ----

void* AnimQTask_CreateHandler(QTask* task, void*) {
    AnimTask* a = AnimQTask_Get(task);
    a->vPosition = Real64x3{0.0, 0.0, 0.0};
    a->tOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    for (float& v : a->afChannel) v = 0.0f;
    // A new task holds one wait-0 command, which replays as a no-op that only moves the cursor to
    // the end.
    a->atCommand[0] = AnimCommand{ANIMTASK_WAIT_CHANNEL, {0, 0, 0}, 0.0f};
    a->nCommands = 1;
    a->isRun = 1;
    a->isSymbolsRegistered = 0;
    a->nTargetID = -1;
    // nTick -1 with zeroed channels is the state before step 0, so the first run event rebuilds
    // tick 0.
    a->nTick = -1;
    a->isCopyPosition = a->isCopyOrientation = 0;
    Level_InitLevelExpression(&a->tRun);
    // Every created animation task joins the module list that AnimQTask_AnimQTaskListSetIdealTime
    // walks; DeleteHandler takes it out again.
    QTaskList_Register(AnimQTask_t.ptQTaskList, task);
    return nullptr;
}

void* AnimQTask_RunHandler(QTask* task) {
    // The Run expression is evaluated on every run event, even while stopped, so it can restart
    // the task.
    AnimQTask_EvaluateRunExpression(task);
    AnimTask* a = AnimQTask_Get(task);
    if (a->isRun) AnimQTask_SetIdealTime(task, TickPlus(a->nTick, 1));
    return nullptr;
}

void* AnimQTask_DeleteHandler(QTask* task) {
    // The symbol-removal event goes out only while the task has a level id.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&AnimQTask_Get(task)->tRun);
    QTaskList_Remove(AnimQTask_t.ptQTaskList, task);
    return nullptr;
}

void* AnimQTask_UpdateInternalDataHandler(QTask* task, void* context) {
    // A null context counts as not loading. Outside loading the children rebuild their own data
    // first; then the table is replayed from zero to tick 0 and the Run expression is compiled.
    const bool isLoading = context && *static_cast<const int32_t*>(context) != 0;
    if (!isLoading) QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    AnimQTask_SetIdealTime(task, 0);
    Level_CompileLevelExpression(&AnimQTask_Get(task)->tRun, task);
    return nullptr;
}

void* AnimQTask_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AnimQTask_t.ptParameterList;
    return nullptr;
}

void* AnimQTask_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AnimQTask_t.ptSerializeList;
    return nullptr;
}

void* AnimQTask_RegisterScriptSymbolsHandler(QTask* task) {
    AnimTask* a = AnimQTask_Get(task);
    if (a->isSymbolsRegistered) return nullptr;
    const bool run = Level_RegisterLevelScriptVariable(task, "isRun", LEVEL_VARIABLE_INT8, &a->isRun);
    const bool tick = Level_RegisterLevelScriptVariable(task, "nTick", LEVEL_VARIABLE_INT32, &a->nTick);
    // The flag is set when either variable registered, so if both fail a later event tries again,
    // while a partial success is not retried.
    a->isSymbolsRegistered = run || tick;
    return nullptr;
}

void* AnimQTask_RemoveScriptSymbolsHandler(QTask* task) {
    AnimTask* a = AnimQTask_Get(task);
    if (!a->isSymbolsRegistered) return nullptr;
    // The flag is cleared before removal, so a repeated event does nothing.
    a->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isRun", &a->isRun);
    Level_RemoveLevelScriptVariable(task, "nTick", &a->nTick);
    return nullptr;
}

void* AnimQTask_GetKeyframeSizeHandler(QTask* task, void* context) {
    // The total for the whole chain: this task's block plus whatever the target reports for its
    // own, which starts at 0 so a target writing nothing adds nothing.
    int32_t size = ANIMTASK_KEYFRAME_SIZE;
    QTask* target = AnimQTask_GetTarget(task);
    if (Answers(target, AnimQTask_t.eGetKeyframeSize)) {
        int32_t own = 0;
        QTask_TriggerQTaskEvent(target, AnimQTask_t.eGetKeyframeSize, &own);
        size += own;
    }
    *static_cast<int32_t*>(context) = size;
    return nullptr;
}

void* AnimQTask_SaveKeyframeHandler(QTask* task, void* context) {
    auto* record = static_cast<AnimKeyframeSave*>(context);
    // The layout follows GetKeyframeSize: this task's bytes at the cursor, then the target's bytes
    // right after them.
    WriteKeyframe(AnimQTask_Get(task), record->pCursor);
    QTask* target = AnimQTask_GetTarget(task);
    if (Answers(target, AnimQTask_t.eSaveKeyframe)) {
        // The target gets a copy with the cursor moved past this task's block; the caller's record
        // is left unchanged.
        AnimKeyframeSave next = *record;
        next.pCursor += ANIMTASK_KEYFRAME_SIZE;
        QTask_TriggerQTaskEvent(target, AnimQTask_t.eSaveKeyframe, &next);
    }
    return nullptr;
}

void* AnimQTask_RestoreKeyframeHandler(QTask* task, void* context) {
    const auto* record = static_cast<const AnimKeyframeRestore*>(context);
    AnimTask* a = AnimQTask_Get(task);
    ReadKeyframe(a, record->pCursor);
    // The tick is taken from the record as it stands and no replay runs; the restored channels
    // stand for that tick.
    a->nTick = record->nTick;
    QTask* target = AnimQTask_GetTarget(task);
    if (Answers(target, AnimQTask_t.eRestoreKeyframe)) {
        AnimKeyframeRestore next{record->pCursor + ANIMTASK_KEYFRAME_SIZE, record->nTick};
        QTask_TriggerQTaskEvent(target, AnimQTask_t.eRestoreKeyframe, &next);
    }
    return nullptr;
}

// ---- The "AnimData" parameter type ----

int32_t AnimQTask_ParseHandler(void* value, void* context) {
    AnimTask* a = static_cast<AnimTask*>(value);
    auto* p = static_cast<ParameterParseContext*>(context);
    // The value's first argument is the command count, followed by a code and a value for each
    // command.
    const int32_t count = Script_EvalArgInt(p->ptArgs, p->nArgument);
    // The table keeps the first commands it has room for; every argument of
    // the value is consumed all the same.
    const int32_t kept = count < 0 ? 0 : count > ANIMTASK_MAX_COMMANDS ? ANIMTASK_MAX_COMMANDS : count;
    int32_t at = p->nArgument + 1;
    for (int32_t i = 0; i < kept; ++i, at += 2) {
        AnimCommand& c = a->atCommand[i];
        // Only the low byte of the code is kept: 255 becomes -1, which replay treats as outside
        // the channel block.
        c.nChannel = static_cast<int8_t>(static_cast<uint8_t>(Script_EvalArgInt(p->ptArgs, at) & 0xFF));
        c.abUnused[0] = c.abUnused[1] = c.abUnused[2] = 0;
        const double v = Script_EvalArgFloat(p->ptArgs, at + 1);
        // Values are narrowed to 32 bits at nearest; wait values are also cut to whole steps, as
        // replay would cut them.
        c.fValue = c.nChannel == ANIMTASK_WAIT_CHANNEL ? std::trunc(NarrowReal(v)) : NarrowReal(v);
    }
    // The channels are left alone; only the table and its count change.
    a->nCommands = kept;
    // The argument index moves past every argument of the value even when commands were dropped: a
    // count of 3 moves it by 7, a negative count by 1.
    p->nArgument = AddBounded(p->nArgument, ArgumentsOfCount(count));
    return 1;
}

int32_t AnimQTask_GetNumberOfArgumentsHandler(void*, void* context) {
    auto* p = static_cast<ParameterCountContext*>(context);
    // Same count rule as parsing, so both agree on where the next parameter starts.
    p->nCount = ArgumentsOfCount(Script_EvalArgInt(p->ptArgs, p->nArgument));
    return p->nCount;
}

int32_t AnimQTask_ParameterPrintHandler(void* value, void* context) {
    const AnimTask* a = static_cast<const AnimTask*>(value);
    auto* p = static_cast<ParameterPrintContext*>(context);
    if (!p->zBuffer || p->nCapacity <= 0) return 0;
    const auto capacity = static_cast<size_t>(p->nCapacity);
    // The output has the shape the parser reads: two commands print as "2, 0, 1.0000, 3, 0.5000".
    size_t used = static_cast<size_t>(String_sprintf(p->zBuffer, capacity, "%d", a->nCommands));
    const int32_t n = a->nCommands < 0 ? 0 : a->nCommands > ANIMTASK_MAX_COMMANDS ? ANIMTASK_MAX_COMMANDS
                                                                                  : a->nCommands;
    // Pairs stop once the buffer has no room past the terminator; a count outside the table range
    // is printed as stored, but only pairs in range follow.
    for (int32_t i = 0; i < n && used + 1 < capacity; ++i)
        used += static_cast<size_t>(String_sprintf(p->zBuffer + used, capacity - used, ", %d, %.4f",
                                                   static_cast<int32_t>(a->atCommand[i].nChannel),
                                                   static_cast<double>(a->atCommand[i].fValue)));
    return static_cast<int32_t>(used);
}

int32_t AnimQTask_CopyHandler(void* value, void* context) {
    const AnimTask* a = static_cast<const AnimTask*>(value);
    // The context holds a pointer to the output buffer; the handler writes at it without moving
    // it.
    auto* out = *static_cast<uint8_t**>(context);
    // Unlike a keyframe, the copy block holds the whole table, in use or not: the count, the
    // channels, then 8 bytes per command laid out as in a keyframe.
    std::memcpy(out, &a->nCommands, 4);
    for (int32_t i = 0; i < ANIMTASK_CHANNELS; ++i) PutFloat(out + 4 + 4 * i, a->afChannel[i]);
    uint8_t* table = out + 4 + ANIMTASK_CHANNELS * 4;
    for (int32_t i = 0; i < ANIMTASK_MAX_COMMANDS; ++i) {
        table[8 * i] = static_cast<uint8_t>(a->atCommand[i].nChannel);
        table[8 * i + 1] = table[8 * i + 2] = table[8 * i + 3] = 0;
        PutFloat(table + 8 * i + 4, a->atCommand[i].fValue);
    }
    return ANIMTASK_COPY_SIZE;
}

int32_t AnimQTask_PasteHandler(void* value, void* context) {
    AnimTask* a = static_cast<AnimTask*>(value);
    const auto* in = *static_cast<const uint8_t**>(context);
    int32_t count = 0;
    std::memcpy(&count, in, 4);
    // A pasted count is clamped to the table range, so a negative one gives an empty table; the
    // commands' unused bytes are not written.
    a->nCommands = count < 0 ? 0 : count > ANIMTASK_MAX_COMMANDS ? ANIMTASK_MAX_COMMANDS : count;
    for (int32_t i = 0; i < ANIMTASK_CHANNELS; ++i) a->afChannel[i] = GetFloat(in + 4 + 4 * i);
    const uint8_t* table = in + 4 + ANIMTASK_CHANNELS * 4;
    for (int32_t i = 0; i < ANIMTASK_MAX_COMMANDS; ++i) {
        a->atCommand[i].nChannel = static_cast<int8_t>(table[8 * i]);
        a->atCommand[i].fValue = GetFloat(table + 8 * i + 4);
    }
    return ANIMTASK_COPY_SIZE;
}

int32_t AnimQTask_GetSizeHandler(void*, void* context) {
    *static_cast<int32_t*>(context) = ANIMTASK_COPY_SIZE;
    return ANIMTASK_COPY_SIZE;
}

// ---- Editor operations ----

int32_t AnimQTask_GetCommandTick(QTask* task, int32_t n) {
    const AnimTask* a = AnimQTask_Get(task);
    // n is clamped to the command count; the result sums the waits before command n, the tick at
    // which replay runs command n when waits are positive and nothing jumps. With wait 2, X, wait
    // 3, Y, X runs at 2 and Y, command 3, at 5.
    const int32_t last = n < a->nCommands ? n : a->nCommands;
    int32_t ticks = 0;
    for (int32_t i = 0; i < last; ++i)
        if (a->atCommand[i].nChannel == ANIMTASK_WAIT_CHANNEL)
            ticks = TickPlus(ticks, Level_TruncateToInt32(static_cast<double>(a->atCommand[i].fValue)));
    return ticks;
}

int32_t AnimQTask_GetCommand(QTask* task, int32_t tick) {
    const AnimTask* a = AnimQTask_Get(task);
    // Sums in 64 bits, so a long run of waits cannot wrap.
    int64_t ticks = 0;
    int32_t found = 0;
    // Finds the last command whose start tick is at most the tick: in the same example tick 4
    // gives command 2, the wait 3, and tick 5 gives Y. An empty table or a negative tick gives 0.
    for (int32_t i = 0; i < a->nCommands; ++i) {
        if (ticks > tick) break;
        found = i;
        if (a->atCommand[i].nChannel == ANIMTASK_WAIT_CHANNEL)
            ticks += Level_TruncateToInt32(static_cast<double>(a->atCommand[i].fValue));
    }
    return found;
}

void AnimQTask_AnimQTaskListSetIdealTime(QTask* task, int32_t tick) {
    QTaskList* list = AnimQTask_t.ptQTaskList;
    // Every other animation task in the module list moves to the tick, by SetIdealTime's forward
    // or rebuild path.
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        QTask* other = QTaskList_Get(list, i);
        if (other != task) AnimQTask_SetIdealTime(other, tick);
    }
}

QTask* AnimQTask_GetTarget(QTask* task) { return Level_GetQTaskFromLevelQTaskID(AnimQTask_Get(task)->nTargetID); }

int32_t AnimQTask_IsTargetValid(QTask* task) {
    // Valid means the target can take part in keyframes, that is, it answers GetKeyframeSize.
    return Answers(AnimQTask_GetTarget(task), AnimQTask_t.eGetKeyframeSize) ? 1 : 0;
}

void AnimQTask_GlueToTarget(QTask* task) {
    if (Level_DynamicQTaskActive()) return;
    QTask* target = AnimQTask_GetTarget(task);
    // Without a camera-target handler on the target the pose is left as it was.
    if (!Answers(target, QTASK_EVENT_GET_CAMERA_TARGET)) return;
    CameraTargetInfo info{};
    QTask_TriggerQTaskEvent(target, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    AnimTask* a = AnimQTask_Get(task);
    a->vPosition = info.vPosition;
    // The task sits above the target's camera point by 1.25 times the camera distance: a distance
    // of 4 puts it 5 units higher along z.
    a->vPosition.z += 1.25 * static_cast<double>(info.fDistance);
    a->tOrientation = info.mOrientation;
}

void* AnimQTask_EditorRunHandler(QTask* task) {
    AnimQTask_GlueToTarget(task);
    return nullptr;
}

// ---- Module ----

QTaskType AnimQTask_GetQTaskType() { return AnimQTask_t.eQTaskType; }
// The AnimData parameter type id; -1 before AnimQTask_OpenTypes and after AnimQTask_Close.
int32_t AnimQTask_GetParameterType() { return AnimQTask_t.eParameterType; }
QTaskList* AnimQTask_GetQTaskList() { return AnimQTask_t.ptQTaskList; }
QTaskEvent AnimQTask_GetUpdateAnimDataQTaskEvent() { return AnimQTask_t.eUpdateAnimData; }
QTaskEvent AnimQTask_GetRedrawAnimDataQTaskEvent() { return AnimQTask_t.eRedrawAnimData; }
QTaskEvent AnimQTask_GetGetChannelDescriptionQTaskEvent() { return AnimQTask_t.eGetChannelDescription; }
QTaskEvent AnimQTask_GetGetKeyframeSizeQTaskEvent() { return AnimQTask_t.eGetKeyframeSize; }
QTaskEvent AnimQTask_GetSaveKeyframeQTaskEvent() { return AnimQTask_t.eSaveKeyframe; }
QTaskEvent AnimQTask_GetRestoreKeyframeQTaskEvent() { return AnimQTask_t.eRestoreKeyframe; }
QTaskEvent AnimQTask_GetReadChannelsQTaskEvent() { return AnimQTask_t.eReadChannels; }

// Must run before AnimQTask_Open, which reads the task type, the events and the parameter type
// made here.
void AnimQTask_OpenTypes() {
    AnimQTaskModule& m = AnimQTask_t;
    // The task type derives from the editor rigid object type.
    m.eQTaskType = QTask_NewQTaskType("AnimTask", sizeof(AnimTask), EditorRigidObj_GetQTaskType(), 0);
    const QTaskType base = QTask_GetBaseQTaskType();
    // The events are made on the base type, so any task type, a target included, can link handlers
    // for them.
    m.eUpdateAnimData = QTask_NewQTaskEventFn(base, "UpdateAnimData");
    m.eRedrawAnimData = QTask_NewQTaskEventFn(base, "RedrawAnimData");
    m.eGetChannelDescription = QTask_NewQTaskEventFn(base, "GetChannelDescription");
    m.eGetKeyframeSize = QTask_NewQTaskEventFn(base, "GetKeyframeSize");
    m.eSaveKeyframe = QTask_NewQTaskEventFn(base, "SaveKeyframe");
    m.eRestoreKeyframe = QTask_NewQTaskEventFn(base, "RestoreKeyframe");
    m.eReadChannels = QTask_NewQTaskEventFn(base, "ReadChannels");
    const int32_t type = m.eParameterType = ParameterList_NewParameterType("AnimData", -1);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetParseParameterEvent(), AnimQTask_ParseHandler);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetPrintParameterEvent(), PrintNothing);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetCopyParameterEvent(), AnimQTask_CopyHandler);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetPasteParameterEvent(), AnimQTask_PasteHandler);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetGetSizeParameterEvent(), AnimQTask_GetSizeHandler);
    ParameterList_LinkParameterEventHandler(type, ParameterList_GetNumberOfArgumentsParameterEvent(),
                                            AnimQTask_GetNumberOfArgumentsHandler);
}

void AnimQTask_Open() {
    AnimQTaskModule& m = AnimQTask_t;
    const QTaskType type = m.eQTaskType;
    Level_SetQTaskTypeSaved(type);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, AnimQTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, AnimQTask_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, AnimQTask_RunHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(),
                                  AnimQTask_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  AnimQTask_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, m.eGetKeyframeSize, AnimQTask_GetKeyframeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, m.eSaveKeyframe, AnimQTask_SaveKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, m.eRestoreKeyframe, AnimQTask_RestoreKeyframeHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           AnimQTask_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           AnimQTask_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetGetSerializeParameterList(),
                                  AnimQTask_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeQTaskEvent(), Serialize_DeSerializeHandler);
    ParameterList_LinkParameterEventHandler(m.eParameterType, ParameterList_GetPrintParameterEvent(),
                                            AnimQTask_ParameterPrintHandler);
    // Rigid objects get a RedrawAnimData handler that does nothing, so they accept the event; this
    // is skipped when their type is not open.
    if (RigidDynCubeObj_GetQTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandlerFn(RigidDynCubeObj_GetQTaskType(), m.eRedrawAnimData, QTask_NullHandler);

    // Each add returns the list to use from then on.
    ParameterList* list = ParameterList_New(8);
    list = ParameterList_AddParameter(list, offsetof(AnimTask, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(AnimTask, tOrientation), Level_GetParameterTypeReal32x9(),
                                      "Orientation", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(AnimTask, nTargetID), Level_GetParameterTypeint32(), "TargetID",
                                      7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(AnimTask, tRun), Level_GetParameterTypeVarString(), "Run", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(AnimTask, isRun), Level_GetParameterTypebool8(), "Initial run",
                                      7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(AnimTask, isCopyPosition), Level_GetParameterTypePushButton(),
                                      "Copy current target position", 6, nullptr);
    list = ParameterList_AddParameter(list, offsetof(AnimTask, isCopyOrientation),
                                      Level_GetParameterTypePushButton(), "Copy current target orientation", 6,
                                      nullptr);
    // AnimData sits at offset 0, so its parse, print, copy and paste handlers receive the whole
    // task as their value.
    m.ptParameterList = ParameterList_AddParameter(list, 0, m.eParameterType, "AnimData", 7, nullptr);

    ParameterList* save = ParameterList_New(2);
    // The serialized state is the tick and the channel array, stored as ANIMTASK_CHANNELS elements
    // of 4 bytes each.
    save = ParameterList_AddParameter(save, offsetof(AnimTask, nTick), Level_GetParameterTypeint32(), "nTick", 7,
                                      nullptr);
    m.ptSerializeList = SerializeArray_AddParameter(save, offsetof(AnimTask, afChannel), "avChannel", 7, 4,
                                                    ANIMTASK_CHANNELS);
    m.ptQTaskList = QTaskList_New(ANIMTASK_MAX_TASKS);
}

void AnimQTask_Close() {
    AnimQTaskModule& m = AnimQTask_t;
    if (m.ptQTaskList) QTaskList_Delete(m.ptQTaskList);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    if (m.eParameterType >= 0) ParameterList_DeleteParameterType(m.eParameterType);
    ParameterList_Delete(m.ptParameterList);
    ParameterList_Delete(m.ptSerializeList);
    // Only events that were made are deleted.
    for (QTaskEvent* e : {&m.eUpdateAnimData, &m.eRedrawAnimData, &m.eGetChannelDescription, &m.eGetKeyframeSize,
                          &m.eSaveKeyframe, &m.eRestoreKeyframe, &m.eReadChannels})
        if (*e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(*e);
    // Every member goes back to its default, so the getters report undefined and a later
    // AnimQTask_OpenTypes and AnimQTask_Open start from nothing.
    m = AnimQTaskModule{};
}
