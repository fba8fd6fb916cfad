/*
 * Adds the wheel's block to physics types. WheelType_Open links two handlers to the wheel task
 * type: one reports the block's size when a physics type is sized, and the other fills the block
 * from the script arguments when a type is parsed.
 */
#include "vehicles/wheeltype.h"

#include "physics/physicsobjtype.h"
#include "vehicles/wheel.h"
#include "script/symbol.h"

void* WheelType_GetGetPhysicsObjTypeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(WheelTypeBlock));
    return nullptr;
}

void* WheelType_ParsePhysicsObjTypeHandler(QTask*, void* context) {
    auto* rq = static_cast<PhysicsObjTypeParseRequest*>(context);
    auto* block = static_cast<WheelTypeBlock*>(rq->pExtension);
    // Reads three arguments in turn and advances the shared nNextArg, so later parsers continue
    // after them. The last byte is forced to 0 so an overlong name still ends within its buffer.
    Script_EvalArgString(rq->ptArgs, rq->nNextArg++, block->zDamageModel, WHEEL_DAMAGE_MODEL_SIZE);
    block->zDamageModel[WHEEL_DAMAGE_MODEL_SIZE - 1] = 0;
    // Radius and sink depth are scaled by 4096, so 0.5 becomes 2048 units.
    block->fRadius = static_cast<float>(Script_EvalArgFloat(rq->ptArgs, rq->nNextArg++)) * 4096.0f;
    block->fSinkDepth = static_cast<float>(Script_EvalArgFloat(rq->ptArgs, rq->nNextArg++)) * 4096.0f;
    return nullptr;
}

void WheelType_Open() {
    const QTaskType type = Wheel_GetQTaskType();
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetParsePhysicsObjTypeEvent(),
                                  WheelType_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(),
                                  WheelType_GetGetPhysicsObjTypeSizeHandler);
}

void WheelType_Close() {}
