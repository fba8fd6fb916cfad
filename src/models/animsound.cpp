/*
 * Plays a sound when an animation trigger fires; the type carries no data of its own and only
 * answers the three animation-trigger events. Parsing reads a sound name and an attached flag into
 * the trigger's parameter block, the size event reports that block's size, and triggering reads
 * the block back to start the sound. AnimSound_Open links handlers to events the animation-trigger
 * module supplies, and publishes the type to scripts as TASKTYPE_ANIMSOUND, which AnimSound_Close
 * removes again.
 */
#include "models/animsound.h"

#include "level/level.h"
#include "models/animtrigger.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"

namespace {

QTaskType AnimSound_eQTaskType = QTASK_TYPE_UNDEFINED;

void* AnimSound_CreateHandler(QTask*, void*) { return nullptr; }
void* AnimSound_DeleteHandler(QTask*) { return nullptr; }

void* AnimSound_ParseAnimTriggerParametersHandler(QTask*, void* context) {
    auto* request = static_cast<AnimTriggerParseRequest*>(context);
    auto* block = static_cast<AnimSoundParameters*>(request->pParameters);
    Script_EvalArgString(request->ptArgs, request->nFirstArg, block->zSound, ANIMSOUND_NAME_SIZE);
    // Only the low byte of the integer is kept: 1 attaches the sound, while 256 reads as 0 and
    // plays it detached.
    block->isAttached = static_cast<uint8_t>(Script_EvalArgInt(request->ptArgs, request->nFirstArg + 1));
    return nullptr;
}

void* AnimSound_GetAnimTriggerParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(AnimSoundParameters));
    return nullptr;
}

void* AnimSound_TriggerAnimTriggerHandler(QTask*, void* context) {
    auto* request = static_cast<AnimTriggerRequest*>(context);
    const auto* block = static_cast<const AnimSoundParameters*>(request->pParameters);
    if (!block) return nullptr;
    // An attached sound is made on the triggering object and is given no position here.
    if (block->isAttached) {
        SoundSys_NewSoundFn(request->ptObject, block->zSound);
        return nullptr;
    }
    // A detached sound belongs to the level's dynamic task and is placed at the trigger position
    // only when the request carries one.
    QTask* sound = SoundSys_NewSoundFn(Level_GetDynamicQTask(), block->zSound);
    if (sound && request->ptPosition) SoundSys_SetSoundPosition(sound, request->ptPosition);
    return nullptr;
}

}  // namespace

void AnimSound_Open() {
    const QTaskType type = AnimSound_eQTaskType =
        QTask_NewQTaskType("AnimSound", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, AnimSound_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, AnimSound_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimTrigger_GetParseAnimTriggerParametersQTaskEvent(),
                                  AnimSound_ParseAnimTriggerParametersHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimTrigger_GetGetAnimTriggerParameterSizeQTaskEvent(),
                                  AnimSound_GetAnimTriggerParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(),
                                  AnimSound_TriggerAnimTriggerHandler);
    Script_RegisterConst("TASKTYPE_ANIMSOUND", type);
}

void AnimSound_Close() {
    Symbol* symbol = nullptr;
    if (Symbol_Find("TASKTYPE_ANIMSOUND", &symbol)) Script_RemoveSymbol("TASKTYPE_ANIMSOUND");
    QTask_DeleteQTaskType(AnimSound_eQTaskType);
    AnimSound_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType AnimSound_GetQTaskType() { return AnimSound_eQTaskType; }
