// The base of the sound-definition kinds and what the kinds share.
#include "presentation/sounddefbase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "level/level.h"
#include "presentation/sounddefgraph.h"
#include "presentation/sounddefgroup.h"
#include "presentation/sounddefsound.h"
#include "presentation/sounddeftriggeronce.h"
#include "script/expression.h"
#include "world/dyncubeobj.h"

namespace {

// eType stays undefined until SoundDefBase_Open and again after SoundDefBase_Close.
struct SoundDefBaseModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};

SoundDefBaseModule SoundDefBase_t;

// The four script functions that create definitions; SoundDefBase_SetDefineContext points all of
// them at one parent.
constexpr const char* kDefineNames[] = {"DefineGroup", "DefineSound", "DefineGraph", "DefineTriggerOnce"};

SoundDefBase* AsBase(QTask* task) { return reinterpret_cast<SoundDefBase*>(task); }

// True only for a non-null task whose type derives from type. A kind whose type is undefined
// matches nothing, so the lookups below answer null or do nothing while the modules are closed.
bool IsKind(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// On leaving the world's registered branch, the definition is unregistered from the sound system.
// The flag makes a repeated remove do nothing.
void* SoundDefBase_RemoveHandler(QTask* task, void*) {
    SoundDefBase* b = AsBase(task);
    if (b->isRegistered) {
        SoundSys_RemoveSoundQTask(task);
        b->isRegistered = 0;
    }
    return nullptr;
}

// The counterpart of the remove handler: the sound system gets the task only if it is not already
// flagged as registered.
void* SoundDefBase_RegisterHandler(QTask* task, void*) {
    SoundDefBase* b = AsBase(task);
    if (!b->isRegistered) {
        SoundSys_RegisterSoundQTask(task);
        b->isRegistered = 1;
    }
    return nullptr;
}

}  // namespace

// isRegistered starts at 1, so a register event straight after creation is ignored.
// SoundSys_RegisterSoundQTask is reached only after a remove has cleared the flag.
void* SoundDefBase_CreateHandler(QTask* task, void*) {
    SoundDefBase* b = AsBase(task);
    b->isRegistered = 1;
    b->fFalloffScale = 1.0f;
    b->zReserved = "";
    b->nReserved = 0;
    return nullptr;
}

void* SoundDefBase_DeleteHandler(QTask*) { return nullptr; }

void SoundDefBase_Open() {
    SoundDefBaseModule& m = SoundDefBase_t;
    // The type derives from the base task type with a record of sizeof(SoundDefBase), and gets
    // handlers for create, delete and the dynamic-cube remove and register events.
    m.eType = QTask_NewQTaskType("SoundDefBase", sizeof(SoundDefBase), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, SoundDefBase_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, SoundDefBase_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRemoveQTaskEvent(), SoundDefBase_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRegisterQTaskEvent(), SoundDefBase_RegisterHandler);
}

void SoundDefBase_Close() {
    SoundDefBaseModule& m = SoundDefBase_t;
    // Resetting the module makes eType undefined, so IsKind rejects every task afterwards.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = SoundDefBaseModule{};
}

QTaskType SoundDefBase_GetQTaskType() { return SoundDefBase_t.eType; }

// Each kind keeps zName at its own offset, so the kind must be matched before the name is read.
// The group is tested separately because its record does not start with the base.
const char* SoundDefBase_GetName(const QTask* task) {
    if (IsKind(task, SoundDefSound_GetQTaskType())) return reinterpret_cast<const SoundDefSound*>(task)->zName;
    if (IsKind(task, SoundDefGraph_GetQTaskType())) return reinterpret_cast<const SoundDefGraph*>(task)->zName;
    if (IsKind(task, SoundDefTriggerOnce_GetQTaskType()))
        return reinterpret_cast<const SoundDefTriggerOnce*>(task)->zName;
    if (IsKind(task, SoundDefGroup_GetQTaskType())) return reinterpret_cast<const SoundDefGroup*>(task)->zName;
    return nullptr;
}

SoundRequest* SoundDefBase_GetRequest(QTask* task) {
    // Only tasks derived from the base type carry a request.
    return IsKind(task, SoundDefBase_t.eType) ? &AsBase(task)->tRequest : nullptr;
}

void SoundDefBase_SetFalloffScale(QTask* task, float scale) {
    if (IsKind(task, SoundDefBase_t.eType)) AsBase(task)->fFalloffScale = scale;
}

// ---- Shared by the kinds ----

void SoundDefBase_AskParent(QTask* task, SoundParameterRequest* request) {
    *request = SoundParameterRequest{nullptr, nullptr, nullptr};
    // Cleared first, so a parent that does not answer leaves all three pointers null.
    if (task->ptParent) QTask_TriggerQTaskEvent(task->ptParent, SoundSys_GetUpdateParameterListQTaskEvent(), request);
}

bool SoundDefBase_ChannelValue(const SoundChannelList* channels, int32_t n, float* value) {
    // A channel number outside the owner's list reads nothing.
    if (!channels || n < 0 || n >= channels->nCount) return false;
    *value = channels->atChannel[n].fValue;
    return true;
}

const char* SoundDefBase_ChannelSound(const SoundChannelList* channels, int32_t n) {
    if (!channels || n < 0 || n >= channels->nCount) return nullptr;
    return channels->atChannel[n].zSound;
}

// strnlen stops at 31, so a 40-character text keeps its first 31 characters and gets the
// terminator at index 31; a null text gives an empty field. The field must hold 32 bytes.
void SoundDefBase_CopyName(char* field, const char* text) {
    const size_t length = text ? strnlen(text, SOUNDDEF_NAME_SIZE - 1) : 0;
    if (length) std::memcpy(field, text, length);
    field[length] = 0;
}

// Appends after the text already in the buffer, found with strnlen up to the capacity. A piece
// that vsnprintf would truncate is cut back off, and the context is marked full. For example, with
// capacity 10 and 6 bytes used, "abcd" writes 4, which is not below the 4 bytes left, so it is
// refused.
bool SoundDefBase_Append(SoundSaveContext* context, const char* format, ...) {
    if (!context || !context->pcBuffer || context->nCapacity <= 0 || context->isFull) {
        if (context) context->isFull = 1;
        return false;
    }
    const size_t capacity = static_cast<size_t>(context->nCapacity);
    const size_t used = strnlen(context->pcBuffer, capacity);
    if (used >= capacity) {
        context->isFull = 1;
        return false;
    }
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(context->pcBuffer + used, capacity - used, format, args);
    va_end(args);
    if (written < 0 || static_cast<size_t>(written) >= capacity - used) {
        context->pcBuffer[used] = 0;  // no half piece
        context->isFull = 1;
        return false;
    }
    return true;
}

void SoundDefBase_AppendIndent(SoundSaveContext* context) {
    // Two spaces a level; once the context is full, each call returns at once.
    for (int32_t d = 0; d < context->nDepth; ++d) SoundDefBase_Append(context, "  ");
}

void SoundDefBase_AppendTerminator(SoundSaveContext* context, const QTask* task) {
    // A child with a next sibling gets a comma and a line break; the last child closes without
    // one, so its parent's own terminator follows directly.
    if (context->nDepth == 0) SoundDefBase_Append(context, ");\r\n");
    else if (!QTask_GetNextSibling(task)) SoundDefBase_Append(context, ")");
    else SoundDefBase_Append(context, "),\r\n");
}

const char* SoundDefBase_Bool(int32_t flag) { return flag ? "TRUE" : "FALSE"; }

// out holds 65 bytes: 31 characters, each escaped to at most two, plus two quotes and the
// terminator.
const char* SoundDefBase_QuoteName(char (&out)[SOUNDDEF_QUOTED_NAME_SIZE], const char* name) {
    char text[SOUNDDEF_NAME_SIZE];
    SoundDefBase_CopyName(text, name);  // a full field may lack its terminator
    ParameterPrintContext print{nullptr, 1, out, SOUNDDEF_QUOTED_NAME_SIZE, 0};
    Level_PrintString(text, &print);
    return out;
}

// ---- Reading "sounds.qsc" ----

QTask* SoundDefBase_GetDefineParent(ScriptContext context) { return reinterpret_cast<QTask*>(context); }

// Walks from parent up through its ancestors to the first definition-file task and answers its
// path; with none, including a null parent, the answer is "".
const char* SoundDefBase_GetDefineFile(QTask* parent) {
    const QTaskType file = SoundSys_GetSoundDefQTaskType();
    for (QTask* t = parent; t; t = t->ptParent)
        if (QTask_IsQTaskTypeDerived(t->nType, file)) return SoundSys_GetSoundDefPath(t);
    return "";
}

// With count 3 and 4 arguments, an exact check warns "3 expected", while isAtLeast accepts. Only
// the first count arguments are type-checked: with names 2, arguments 1 and 2 must be texts and
// argument 3 must not be.
bool SoundDefBase_CheckArgs(ScriptArgs* args, const char* function, QTask* parent, int32_t count, int32_t names,
                            bool isAtLeast) {
    const int32_t n = Script_GetNumArguments(args);
    if (isAtLeast ? n < count : n != count) {
        LDebug_Warning("%s: %s with %d arguments skipped (%s%d expected)", SoundDefBase_GetDefineFile(parent),
                       function, n, isAtLeast ? "at least " : "", count);
        return false;
    }
    // The interpreter's trees show constant texts; compiled calls are taken as they come.
    if (args->isByteCode || !args->aptArgs) return true;
    for (int32_t i = 0; i < count; ++i) {
        // A missing argument tree counts as not text.
        const bool isText = args->aptArgs[i] && args->aptArgs[i]->nType == EXPRESSION_TEXT;
        if (isText != (i < names)) {
            LDebug_Warning("%s: %s skipped: argument %d should be %s", SoundDefBase_GetDefineFile(parent), function,
                           i + 1, i < names ? "a name" : "a number");
            return false;
        }
    }
    return true;
}

void SoundDefBase_ArgName(ScriptArgs* args, int32_t index, char* field) {
    char text[EXPRESSION_TEXT_SIZE];
    // The text is evaluated into a full expression-sized buffer, then cut to 31 characters by
    // SoundDefBase_CopyName.
    Script_EvalArgString(args, index, text, sizeof text);
    SoundDefBase_CopyName(field, text);
}

void SoundDefBase_SetDefineContext(QTask* parent) {
    // The parent is stored as each function's symbol context; SoundDefBase_GetDefineParent casts
    // it back when a call runs.
    for (const char* name : kDefineNames) Script_SetSymbolContext(name, reinterpret_cast<ScriptContext>(parent));
}

ScriptValue SoundDefBase_DefineResult() { return ScriptValue{0, 0.0, ""}; }
