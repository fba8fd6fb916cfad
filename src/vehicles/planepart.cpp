/*
 * Helpers shared by the plane's swinging parts. Each part is a rigid magic object whose owner is
 * looked up as a plane. Its orientation is rebuilt from the plane's, and its swing angle becomes a
 * status. A part type is opened once with six handlers and creates and deletes through these
 * helpers. It keeps a one-float parameter block, the maximum angle, filled from a script argument
 * or from a tag item.
 */
#include "vehicles/planepart.h"

#include <cmath>

#include "foundation/memory.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "models/rigidmagicobj.h"
#include "vehicles/plane.h"
#include "script/symbol.h"
#include "world/world.h"

namespace {

// Within this of an end a swing counts as there.
constexpr float kStatusMargin = 0.1f;

}  // namespace

QTask* PlanePart_GetOwner(QTask* part) { return RigidMagicObj_Get(part)->ptOwner; }

Plane* PlanePart_GetPlane(QTask* part) { return Plane_GetPlane(PlanePart_GetOwner(part)); }

void PlanePart_SetOrientation(QTask* part, const Real32x9* planeOrientation, const Real32x9* rotation) {
    ModelObj* o = ModelObj_Get(part);
    Real32x9 attached;
    // The attach orientation is applied after the plane's and the part's own rotation last, so the
    // rotation turns the part about its attached axes.
    Real32x9_Multiply(&attached, planeOrientation, &o->mRelativeOrientation);
    Real32x9_Multiply(&o->mOrientation, &attached, rotation);
}

int8_t PlanePart_GetStatus(float angle, float maxAngle) {
    // The open test comes first, so a maxAngle under the margin always reports open. With maxAngle
    // 1.5, an angle of 0.05 is open. An angle of -1.45 gives |1.5 - 1.45| = 0.05, which is closed.
    // An angle of 0.7 is moving.
    if (std::fabs(angle) < kStatusMargin) return PLANE_STATUS_OPEN;
    return std::fabs(maxAngle - std::fabs(angle)) < kStatusMargin ? PLANE_STATUS_CLOSED : PLANE_STATUS_MOVING;
}

float PlanePart_Radians(float degrees) { return degrees * REAL32_PI / 180.0f; }

QTaskType PlanePart_OpenType(const char* name, int32_t size, const char* constant, const PlanePartHandlers& h) {
    const QTaskType type = QTask_NewQTaskType(name, size, RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, h.pfCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, h.pfRun);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, h.pfDelete);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetParseMagicObjParametersEvent(), h.pfParse);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetGetMagicObjParameterSizeEvent(), h.pfSize);
    QTask_LinkQTaskEventHandlerFn(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), h.pfUpdateTagItems);
    Script_RegisterConst(constant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), constant);
    return type;
}

void PlanePart_CloseType(QTaskType* type, const char* constant) {
    Symbol* symbol = nullptr;
    if (Symbol_Find(constant, &symbol)) Script_RemoveSymbol(constant);
    if (*type != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(*type);
    *type = QTASK_TYPE_UNDEFINED;
}

void* PlanePart_Create(QTask* part, QTaskType type, void* context) {
    // The base magic-object create runs before the block is handed back; a null context gives
    // null.
    QTask_TriggerBaseHandler(part, type, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    return record ? record->pParameters : nullptr;
}

void PlanePart_Delete(QTask* part) {
    if (World* world = ModelObj_Get(part)->ptWorld) World_RemoveDynCubeObj(world, part);
}

void PlanePart_ParseAngle(void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<float*>(request->pParameters);
    if (block) *block = static_cast<float>(Script_EvalArgFloat(request->ptArgs, request->nFirstArg));
}

void PlanePart_UpdateAngleTagItem(void* context, const char* tag, float value, float minimum, float maximum) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // The old block is freed before its replacement is stored, so repeated updates leave one
    // block; the new value comes from the tag owner under tag, with value, minimum and maximum
    // passed along.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    auto* block = static_cast<float*>(Mem_Alloc(sizeof(float)));
    *block = TagItem_FindReal32Value(request->ptTagItemOwner, tag, 1, value, 1, minimum, maximum);
    config->pParameters = block;
}
