/*
 * Registers the ConveyorBelt task type, an edited rigid object with two belt speeds in metres per
 * second along its own x and y axes. Callers send the "PushObject" event with a body's last ground
 * trace. The belt answers with a push in world units per tick, or zero unless the ground material
 * is the belt's. Speeds come from the editor, from the script function ConveyorBelt_SetSpeed or
 * from a saved game. ConveyorBelt_Open must run before any belt exists; ConveyorBelt_Close undoes
 * each registration it finds made.
 */
#include "objects/conveyorbelt.h"

#include <cstddef>
#include <cstring>

#include "level/level.h"
#include "level/gamematerial.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "script/symbol.h"

namespace {

// Name of the script function; both registration and removal use it.
constexpr char kSetSpeed[] = "ConveyorBelt_SetSpeed";

// Module-wide state. The defaults tell ConveyorBelt_Close what was never made, and it restores
// them when it ends.
struct ConveyorBeltModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent ePushObject = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    bool isScriptRegistered = false;
};
ConveyorBeltModule ConveyorBelt_t;

ConveyorBelt* AsBelt(QTask* task) { return reinterpret_cast<ConveyorBelt*>(task); }

// Limits a speed to plus or minus 20. The first test is written as a negation because every
// comparison with NaN is false. Examples: 25 gives 20, -30 gives -20, NaN gives -20, 3.5 stays
// 3.5.
float Clamp(double v) {
    if (!(v >= -CONVEYORBELT_MAX_SPEED)) return -CONVEYORBELT_MAX_SPEED;  // NaN too
    if (v > CONVEYORBELT_MAX_SPEED) return CONVEYORBELT_MAX_SPEED;
    return static_cast<float>(v);
}

// The EditRigidObj create handler runs first when it has one. A new belt then has both speeds at 0
// and pushes nothing.
void* ConveyorBelt_CreateHandler(QTask* task, void* context) {
    const QTaskHandler base = QTask_GetHandler(QTASK_EVENT_CREATE, EditRigidObj_GetQTaskType());
    if (base.pfContext) base.pfContext(task, context);
    ConveyorBelt* b = AsBelt(task);
    b->vXSpeed = b->vYSpeed = 0.0f;
    return nullptr;
}

// The push is zeroed first, so a body on another material, or with no ground material, gets no
// push.
void* ConveyorBelt_PushObjectHandler(QTask* task, void* context) {
    auto* request = static_cast<ConveyorBeltPushRequest*>(context);
    request->vPush = Real32x3{0, 0, 0};
    const GameMaterial* material = request->tGround.ptFrontMaterial;
    if (!material || std::strcmp(material->zName, CONVEYORBELT_MATERIAL) != 0) return nullptr;
    const ConveyorBelt* b = AsBelt(task);
    // Metres per second times 4096 units per metre, divided by 30 ticks per second, gives units
    // per tick. An X Speed of 1.5 gives 1.5 × 4096 / 30 = 204.8 along the belt's x axis, with
    // nothing along its z.
    const Real32x3 local = {b->vXSpeed * 4096.0f / 30.0f, b->vYSpeed * 4096.0f / 30.0f, 0.0f};
    // The local push is turned by the belt's orientation, so a rotated belt pushes along its own
    // axes in the world.
    Real32x9_MulReal32x3(&request->vPush, &b->tEditRigidObj.tRigid.tModelObj.mOrientation, &local);
    return nullptr;
}

// Writes the shared editor or save list into the pointer the context points to.
void* ConveyorBelt_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ConveyorBelt_t.ptParameterList;
    return nullptr;
}

void* ConveyorBelt_GetSerializeListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ConveyorBelt_t.ptSerializeList;
    return nullptr;
}

// Takes a level task id and two speeds. If any argument is invalid, the id is unknown or the task
// is not derived from ConveyorBelt, nothing changes. Speeds are clamped to the same limits as
// editor values, and the script always gets a zero value back.
ScriptValue ConveyorBelt_SetSpeedScript(ScriptContext, ScriptArgs* args) {
    if (Script_IsArgumentValid(args, 0) && Script_IsArgumentValid(args, 1) && Script_IsArgumentValid(args, 2)) {
        QTask* task = Level_GetQTaskFromLevelQTaskID(Script_EvalArgInt(args, 0));
        if (task && QTask_IsQTaskTypeDerived(task->nType, ConveyorBelt_t.eType)) {
            ConveyorBelt* b = AsBelt(task);
            b->vXSpeed = Clamp(Script_EvalArgFloat(args, 1));
            b->vYSpeed = Clamp(Script_EvalArgFloat(args, 2));
        }
    }
    return ScriptValue{0, 0.0, ""};
}

}  // namespace

// Creates the type and the "PushObject" event, links the handlers and marks the type saved. It
// builds the editor list on EditRigidObj's with limits on both speeds, and a separate save list
// holding only the two speeds.
void ConveyorBelt_Open() {
    ConveyorBeltModule& m = ConveyorBelt_t;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("ConveyorBelt", sizeof(ConveyorBelt), EditRigidObj_GetQTaskType(), 0);
    // The event is made on the base task type, so it can be sent to any task; only belts answer it
    // here.
    m.ePushObject = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "PushObject");
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, ConveyorBelt_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, m.ePushObject, ConveyorBelt_PushObjectHandler);
    Level_SetQTaskTypeSaved(t);
    ParameterList* p = ParameterList_DeriveFromQTaskType(EditRigidObj_GetQTaskType(), 2);
    p = ParameterList_AddParameterMinMax(p, offsetof(ConveyorBelt, vXSpeed), Level_GetParameterTypeReal32(),
                                         "X Speed", 7, -CONVEYORBELT_MAX_SPEED, CONVEYORBELT_MAX_SPEED);
    m.ptParameterList = ParameterList_AddParameterMinMax(p, offsetof(ConveyorBelt, vYSpeed),
                                                         Level_GetParameterTypeReal32(), "Y Speed", 7,
                                                         -CONVEYORBELT_MAX_SPEED, CONVEYORBELT_MAX_SPEED);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  ConveyorBelt_GetParameterListHandler);
    Script_RegisterFunction(kSetSpeed, ConveyorBelt_SetSpeedScript, 0, 3);
    m.isScriptRegistered = true;
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), ConveyorBelt_GetSerializeListHandler);
    // The save list is not derived from a base list, and it uses the labels "XSpeed" and "YSpeed"
    // rather than the editor's.
    ParameterList* s = ParameterList_New(2);
    s = ParameterList_AddParameter(s, offsetof(ConveyorBelt, vXSpeed), Level_GetParameterTypeReal32(), "XSpeed", 7,
                                   nullptr);
    m.ptSerializeList = ParameterList_AddParameter(s, offsetof(ConveyorBelt, vYSpeed), Level_GetParameterTypeReal32(),
                                                   "YSpeed", 7, nullptr);
}

// Each step runs only for what was made. The event goes after the type, and the module returns to
// its defaults.
void ConveyorBelt_Close() {
    ConveyorBeltModule& m = ConveyorBelt_t;
    if (m.isScriptRegistered) Script_RemoveSymbol(kSetSpeed);
    if (m.ptSerializeList) ParameterList_Delete(m.ptSerializeList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ePushObject != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.ePushObject);
    m = ConveyorBeltModule{};
}

QTaskType ConveyorBelt_GetQTaskType() { return ConveyorBelt_t.eType; }
QTaskEvent ConveyorBelt_GetPushObjectQTaskEvent() { return ConveyorBelt_t.ePushObject; }
