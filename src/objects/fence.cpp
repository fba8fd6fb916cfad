/*
 * Defines the fence task type: Fence_Open registers it under the rigid model type, with five saved
 * parameters and its event handlers, and it must run before any fence is created, since every
 * handler reads Fence_t. Each run evaluates the electric expression into isElectric and starts or
 * stops a child ambient area to match. While electric, notify events whose position falls in a box
 * around the fence trigger electric damage on their source. While neither electric nor
 * unclimbable, activation evaluation claims the fence for a viewer standing beside its span and
 * facing it.
 */
#include "objects/fence.h"

#include <cstddef>
#include <cstring>

#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/ambientarea.h"
#include "objects/placedmodel.h"
#include "script/script.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_FENCE";
constexpr float kClimbSeconds = 6.0f;
constexpr double kClimbAngle = 1.0471976;  // pi / 3
constexpr double kUnitsPerMetre = 4096.0;
constexpr double kHumHeight = 8192.0;
constexpr double kHumFalloff = 10.0;  // metres

struct FenceModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
FenceModule Fence_t;

// The live world position of the model, not Fence::vPosition, which holds the parameter value.
const Real64x3& PositionOf(QTask* task) { return ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }
const Real32x9& OrientationOf(QTask* task) { return ModelObj_Get(task)->mOrientation; }

// The point relative to the fence, in its axes.
Real64x3 Local(QTask* task, const Real64x3& point) {
    const Real64x3& at = PositionOf(task);
    const Real64x3 d{point.x - at.x, point.y - at.y, point.z - at.z};
    Real64x3 local;
    // Multiplying by the transposed orientation turns the world offset into the fence's own axes,
    // so X runs along the fence and Y across it.
    Real32x9_MulTransposedReal64x3(&local, &OrientationOf(task), &d);
    return local;
}

// The local X of the fence's two ends (magic vertices 0 and 1).
void Ends(QTask* task, double* x0, double* x1) {
    Real64x3 a, b;
    GameFunctions_GetMagicVertexLocal(&a, task, 0);
    GameFunctions_GetMagicVertexLocal(&b, task, 1);
    *x0 = a.x;
    *x1 = b.x;
}

// The hum along the fence, as its own child.
void StartHum(QTask* task, Fence* f) {
    QTask* area = AmbientArea_New(task);
    if (!area) return;
    double x0, x1;
    Ends(task, &x0, &x1);
    const Real32x9& frame = OrientationOf(task);
    // The area centre sits kHumHeight units above the midpoint of the ends, is rotated by the
    // fence's frame, then offset by its position.
    const Real64x3 middle{(x0 + x1) / 2.0, 0.0, kHumHeight};
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, &frame, &middle);
    const Real64x3& at = PositionOf(task);
    const Real64x3 centre{at.x + turned.x, at.y + turned.y, at.z + turned.z};
    // The X size is half the span in metres plus 1.5: ends at -8192 and 8192 give 16384 / 8192 +
    // 1.5 = 3.5.
    const Real64x3 size{(x1 - x0) / (2.0 * kUnitsPerMetre) + 1.5, 1.75, 2.0};
    AmbientArea_SetParameters(area, &centre, &frame, &size, kHumFalloff, FENCE_HUM_SOUND);
    int32_t notLoading = 0;
    // A zero context marks this update as not coming from a load, so the new area compiles its
    // parameters at once.
    QTask_TriggerQTaskEvent(area, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    // A reference, not a pointer, so Fence_RunHandler can tell when someone else has deleted the
    // area.
    f->ptHumArea = QTask_NewQTaskRef(area);
}

void StopHum(Fence* f) {
    if (f->ptHumArea) QTask_DeleteQTaskAndQTaskRefSafe(&f->ptHumArea);
    f->ptHumArea = nullptr;
}

}  // namespace

QTaskType Fence_GetQTaskType() { return Fence_t.eType; }

float Fence_GetActivateTime() { return kClimbSeconds; }

QTask* Fence_GetHumArea(QTask* fence) {
    // The type check comes before the cast; non-fences, null, and any call before Fence_Open or
    // after Fence_Close give null.
    if (!fence || Fence_t.eType == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(fence->nType, Fence_t.eType))
        return nullptr;
    return QReference_GetQTask(Fence_Get(fence)->ptHumArea);
}

void* Fence_ActivateDisplayHandler(QTask*, void*) { return nullptr; }

void* Fence_CreateHandler(QTask* task, void*) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, task);
    if (QTaskList* list = GameFunctions_GetNotifyQTaskList()) QTaskList_Register(list, task);
    Fence* f = Fence_Get(task);
    f->vPosition = Real64x3{0, 0, 0};
    PlacedModel_Init(task, &f->vPosition);
    f->fGamma = 0.0f;
    std::memset(f->zModel, 0, sizeof f->zModel);
    f->isElectric = 0;
    f->isClimbable = 1;
    f->ptHumArea = nullptr;
    ModelObj_AttachToParent(task, nullptr);
    Level_InitLevelExpression(&f->tElectric);
    return nullptr;
}

void* Fence_RunHandler(QTask* task) {
    Fence* f = Fence_Get(task);
    // Only the low byte of the expression's value is kept as the electric flag.
    f->isElectric = static_cast<uint8_t>(PlacedModel_Evaluate(&f->tElectric, task, 0) & 0xFF);
    // Deleted outside the fence's own run, the area is made again.
    if (f->ptHumArea && !QReference_GetQTask(f->ptHumArea)) StopHum(f);
    // After a dangling reference is cleared above, a still-electric fence starts a new hum in this
    // same run.
    if (f->ptHumArea && !f->isElectric)
        StopHum(f);
    else if (!f->ptHumArea && f->isElectric)
        StartHum(task, f);
    // The hum area, a child, runs only through this call.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* Fence_DeleteHandler(QTask* task) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    if (QTaskList* list = GameFunctions_GetNotifyQTaskList()) QTaskList_RemoveSafe(list, task);
    if (World* world = ModelObj_Get(task)->ptWorld) World_RemoveDynCubeObj(world, task);
    Fence* f = Fence_Get(task);
    // The area, a child, goes with the fence.
    if (f->ptHumArea) QTask_DeleteQTaskRef(f->ptHumArea);
    f->ptHumArea = nullptr;
    Level_DeinitLevelExpression(&f->tElectric);
    // Clearing the model last releases it after the fence has left the world and the lists.
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

void* Fence_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Fence_t.ptParameterList;
    return nullptr;
}

void* Fence_UpdateInternalDataHandler(QTask* task, void*) {
    Fence* f = Fence_Get(task);
    char name[FENCE_NAME_SIZE + 1] = {};
    // Copying at most FENCE_NAME_SIZE bytes into a zeroed buffer ends the name even when all 16
    // bytes are used; an unknown name leaves the current model in place.
    std::memcpy(name, f->zModel, strnlen(f->zModel, FENCE_NAME_SIZE));
    if (LODVirModel* model = MTP_GetLODVirModelExists(name)) RigidDynCubeObj_SetLODVirModel(task, model);
    PlacedModel_MoveTo(task, &f->vPosition);
    // The orientation is rebuilt from the heading alone, so the fence always stands upright.
    Real32x9_CreateGamma(&ModelObj_Get(task)->mOrientation, f->fGamma);
    ModelObj_AttachToParent(task, nullptr);
    Level_CompileLevelExpression(&f->tElectric, task);
    return nullptr;
}

void* Fence_NotifyHandler(QTask* task, void* context) {
    const auto* info = static_cast<const NotifyInfo*>(context);
    if (!info || !info->ptSource || !Fence_Get(task)->isElectric) return nullptr;
    const Real64x3 d = Local(task, info->vPosition);
    double x0, x1;
    Ends(task, &x0, &x1);
    const double r = FENCE_DAMAGE_REACH;
    // A box in local units: X within the ends widened by the reach, Y within the reach on either
    // side, Z from 4096 below to 12288 above the origin. Ends at ±8192 give X between -10649.6 and
    // 10649.6.
    if (d.x > x0 - r && d.x < x1 + r && d.y > -r && d.y < r && d.z > -FENCE_DAMAGE_BELOW && d.z < FENCE_DAMAGE_ABOVE)
        QTask_TriggerQTaskEvent(info->ptSource, GameFunctions_GetElectricDamageQTaskEvent(), nullptr);
    return nullptr;
}

void* Fence_EvaluateActivateHandler(QTask* task, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    const Fence* f = Fence_Get(task);
    if (!request || f->isElectric || !f->isClimbable) return nullptr;
    const Real64x3 d = Local(task, request->vViewPosition);
    double x0, x1;
    Ends(task, &x0, &x1);
    // The viewer must be nearer than vMaxDistance across the fence and strictly between the ends
    // along it; there is no widening here.
    if (!(d.y < request->vMaxDistance && -d.y < request->vMaxDistance) || !(d.x > x0 && d.x < x1)) return nullptr;
    const float(&m)[3][3] = request->aafViewOrientation;
    // Column 1 of the view orientation, compared with the fence's side axis below.
    const Real64x3 a{m[0][1], m[1][1], m[2][1]};
    const Real32x9& o = OrientationOf(task);
    // The fence's side axis, pointing into the fence from the human's side.
    const double sign = d.y > 0.0 ? -1.0 : 1.0;
    const Real64x3 b{sign * o.m01, sign * o.m11, sign * o.m21};
    // Only a viewer whose axis is within pi/3 of the inward side axis can climb.
    if (!(Real64x3_Angle(&a, &b) < kClimbAngle)) return nullptr;
    // A match overwrites any earlier choice and sets both scores to zero.
    request->fChoiceValue = 0.0f;
    request->fBestAngle = 0.0f;
    request->ptFoundObject = task;
    return nullptr;
}

void* Fence_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_FENCE;
    return nullptr;
}

// The human's climbing state carries the human over.
void* Fence_ActivateHandler(QTask*, void*) { return nullptr; }

// Carried by a parent, the fence keeps its heading only: it stays upright.
void* Fence_UpdateAttachmentHandler(QTask* task) {
    // The base handler runs first, so the model's position and orientation already follow the
    // parent when they are read.
    QTask_TriggerBaseHandlerNoContext(task, Fence_t.eType, Attach_GetUpdateAttachmentEvent());
    Fence* f = Fence_Get(task);
    ModelObj* o = ModelObj_Get(task);
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    Real32x9_GetAngles(&o->mOrientation, &alpha, &beta, &gamma);
    f->fGamma = gamma;
    // Alpha and beta are dropped and only the heading is kept. Gamma and position are written
    // back, so a later internal-data update keeps the carried place.
    Real32x9_CreateGamma(&o->mOrientation, gamma);
    f->vPosition = o->tDynCubeObj.tQObj.vPosition;
    return nullptr;
}

void Fence_Open() {
    FenceModule& m = Fence_t;
    // Fence memory is sizeof(Fence), which starts with the rigid model, so Fence_Get can cast a
    // task of this type.
    const QTaskType t = m.eType = QTask_NewQTaskType("Fence", sizeof(Fence), RigidDynCubeObj_GetQTaskType(), 0);
    // Each AddParameter result is carried into the next call, and the last one is what gets
    // stored.
    ParameterList* p = ParameterList_New(5);
    p = ParameterList_AddParameter(p, offsetof(Fence, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(Fence, fGamma), Level_GetParameterTypeAngle(), "Gamma", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Fence, zModel), Level_GetParameterTypeString16(), "Model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Fence, isClimbable), Level_GetParameterTypebool8(), "Climbable", 7,
                                   nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, offsetof(Fence, tElectric), Level_GetParameterTypeVarString(),
                                                   "Electric Expression", 7, nullptr);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Fence_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Fence_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Fence_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Fence_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), Fence_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetNotifyQTaskEvent(), Fence_NotifyHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(), Fence_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), Fence_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), Fence_ActivateHandler);
    // A null handler is linked to the draw event only when that event exists.
    if (ComputerObject_GetDrawComputerObjectQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, ComputerObject_GetDrawComputerObjectQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), Fence_UpdateAttachmentHandler);
    // Saved with the level, and named in scripts by kTypeConstant.
    Level_SetQTaskTypeSaved(t);
    Script_RegisterConst(kTypeConstant, t);
}

void Fence_Close() {
    FenceModule& m = Fence_t;
    Symbol* symbol = nullptr;
    // The script constant is removed only when its symbol is found.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // The reset returns the type to undefined, so Fence_Open can run again and Fence_GetHumArea
    // gives null meanwhile.
    m = FenceModule{};
}
