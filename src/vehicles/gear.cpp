/*
 * Drives a plane's landing-gear legs. Each run moves a leg toward extended (0) only when the plane
 * wants the gear down and the hatches report open; otherwise it moves toward the leg's maximum
 * angle. The run then writes the leg's status to the plane, where the hatch code reads it.
 * Creation places the leg at rest for the current gear state. While the gear is down, the
 * orientation adds steering for steering legs. Parameters come either from five script arguments
 * or from the owner's tag items.
 */
#include "vehicles/gear.h"

#include <cmath>

#include "foundation/memory.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "vehicles/plane.h"
#include "vehicles/planepart.h"
#include "script/symbol.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_GEAR";

QTaskType Gear_eQTaskType = QTASK_TYPE_UNDEFINED;

// A leg closes 2 % of the gap a tick and snaps on within this.
constexpr float kSnap = 0.01f;

}  // namespace

QTaskType Gear_GetQTaskType() { return Gear_eQTaskType; }

void Gear_UpdateOrientation(QTask* gear, const Real32x9* planeOrientation) {
    const Gear* g = Gear_Get(gear);
    const Plane* plane = PlanePart_GetPlane(gear);
    float steer = 0.0f;
    // Steering needs the flag set and isGearDown equal to 1; a control value of 1 turns the leg by
    // π/4, which is 45 degrees.
    if (plane && g->ptParameters && g->ptParameters->isSteering && plane->isGearDown == 1)
        steer = plane->tVehicle.afControl[PLANE_GAMMA] * REAL32_PI / 4.0f;
    Real32x9 r;
    Real32x9_Create(&r, g->fAngle, 0.0f, steer);
    PlanePart_SetOrientation(gear, planeOrientation, &r);
}

void* Gear_CreateHandler(QTask* gear, void* context) {
    Gear* g = Gear_Get(gear);
    g->ptParameters = static_cast<GearParameters*>(PlanePart_Create(gear, Gear_eQTaskType, context));
    g->fAngle = 0.0f;
    const Plane* plane = PlanePart_GetPlane(gear);
    if (!plane || !g->ptParameters) return nullptr;
    // Starting at the resting angle for the current gear state keeps a new leg from swinging at
    // spawn.
    g->fAngle = plane->isGearDown ? 0.0f : PlanePart_Radians(g->ptParameters->fMaxAngle);
    Gear_UpdateOrientation(gear, &ModelObj_Get(PlanePart_GetOwner(gear))->mOrientation);
    return nullptr;
}

void* Gear_RunHandler(QTask* gear) {
    Gear* g = Gear_Get(gear);
    Plane* plane = PlanePart_GetPlane(gear);
    if (!plane || !g->ptParameters) return nullptr;
    const float max = PlanePart_Radians(g->ptParameters->fMaxAngle);
    // Down only once the hatches report open.
    const float target = plane->isGearDown == 1 && plane->nHatchStatus == PLANE_STATUS_OPEN ? 0.0f : max;
    if (g->fAngle != target) {
        // From 0 toward 90 degrees (1.5708 rad), the first step gives about 0.031. Once the angle
        // is within kSnap of the target it lands on it, so the status can settle.
        g->fAngle = target * 0.01999998f + g->fAngle * 0.98f;
        if (std::fabs(g->fAngle - target) < kSnap) g->fAngle = target;
    }
    // Every leg writes the same plane field, so the field holds the status of whichever leg ran
    // last.
    plane->nGearStatus = PlanePart_GetStatus(g->fAngle, max);
    return nullptr;
}

void* Gear_DeleteHandler(QTask* gear) {
    PlanePart_Delete(gear);
    return nullptr;
}

void* Gear_ParseMagicObjParametersHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<GearParameters*>(request->pParameters);
    if (!block) return nullptr;
    ScriptArgs* args = request->ptArgs;
    // The five values come from consecutive arguments starting at nFirstArg, in the order of the
    // fields.
    const int32_t i = request->nFirstArg;
    block->fMaxAngle = static_cast<float>(Script_EvalArgFloat(args, i));
    block->isSteering = static_cast<uint8_t>(Script_EvalArgInt(args, i + 1));
    block->fFrictionX = static_cast<float>(Script_EvalArgFloat(args, i + 2));
    block->fFrictionY = static_cast<float>(Script_EvalArgFloat(args, i + 3));
    block->fBounce = static_cast<float>(Script_EvalArgFloat(args, i + 4));
    return nullptr;
}

void* Gear_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(GearParameters));
    return nullptr;
}

void* Gear_UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // The config owns its parameter block, so any earlier block is freed before the new one
    // replaces it; repeated updates leave no old blocks behind.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    QTask* owner = request->ptTagItemOwner;
    auto* block = static_cast<GearParameters*>(Mem_Alloc(sizeof(GearParameters)));
    block->fMaxAngle = TagItem_FindReal32Value(owner, "GEAR - Max angle", 1, 90.0f, 1, -360.0f, 360.0f);
    block->isSteering = static_cast<uint8_t>(TagItem_FindBool8Value(owner, "GEAR - Steering gear", 1, 0));
    block->fFrictionX = TagItem_FindReal32Value(owner, "GEAR - X friction", 1, 0.98f, 1, 0.0f, 1.0f);
    block->fFrictionY = TagItem_FindReal32Value(owner, "GEAR - Y friction", 1, 0.1f, 1, 0.0f, 1.0f);
    block->fBounce = TagItem_FindReal32Value(owner, "GEAR - Bounce factor", 1, 0.5f, 1, 0.0f, 1.0f);
    config->pParameters = block;
    return nullptr;
}

void Gear_Open() {
    Gear_eQTaskType = PlanePart_OpenType("Gear", sizeof(Gear), kTypeConstant,
                                         {Gear_CreateHandler, Gear_RunHandler, Gear_DeleteHandler,
                                          Gear_ParseMagicObjParametersHandler, Gear_GetMagicObjParameterSizeHandler,
                                          Gear_UpdateTagItemsHandler});
}

void Gear_Close() { PlanePart_CloseType(&Gear_eQTaskType, kTypeConstant); }
