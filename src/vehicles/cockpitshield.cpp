/*
 * Drives a plane's canopy part. The angle starts at the rest position for the plane's canopy
 * state, and each run eases it toward the open angle or toward 0. PlanePart_OpenType registers the
 * six handlers under one task type. The shared plane-part helpers do the creation, parsing, tag
 * items and deletion.
 */
#include "vehicles/cockpitshield.h"

#include "models/modelobj.h"
#include "vehicles/plane.h"
#include "vehicles/planepart.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_COCKPITSHIELD";

QTaskType CockpitShield_eQTaskType = QTASK_TYPE_UNDEFINED;

}  // namespace

QTaskType CockpitShield_GetQTaskType() { return CockpitShield_eQTaskType; }

void CockpitShield_UpdateOrientation(QTask* shield, const Real32x9* planeOrientation) {
    Real32x9 r;
    // Only the swing rotation is built here; PlanePart_SetOrientation combines it with the plane's
    // orientation and the attach orientation.
    Real32x9_CreateAlpha(&r, CockpitShield_Get(shield)->fAngle);
    PlanePart_SetOrientation(shield, planeOrientation, &r);
}

void* CockpitShield_CreateHandler(QTask* shield, void* context) {
    CockpitShield* c = CockpitShield_Get(shield);
    c->ptParameters =
        static_cast<CockpitShieldParameters*>(PlanePart_Create(shield, CockpitShield_eQTaskType, context));
    c->fAngle = 0.0f;
    const Plane* plane = PlanePart_GetPlane(shield);
    if (!plane || !c->ptParameters) return nullptr;
    // Starting at the target for the current canopy state keeps a newly created part from swinging
    // at spawn.
    c->fAngle = plane->isCanopyOpen ? PlanePart_Radians(c->ptParameters->fMaxAngle) : 0.0f;
    CockpitShield_UpdateOrientation(shield, &ModelObj_Get(PlanePart_GetOwner(shield))->mOrientation);
    return nullptr;
}

void* CockpitShield_RunHandler(QTask* shield) {
    CockpitShield* c = CockpitShield_Get(shield);
    const Plane* plane = PlanePart_GetPlane(shield);
    if (!plane || !c->ptParameters) return nullptr;
    const float target = plane->isCanopyOpen ? PlanePart_Radians(c->ptParameters->fMaxAngle) : 0.0f;
    // Each tick closes about 2 % of the remaining gap. From 0 toward 60 degrees (1.047 rad), the
    // first step reaches about 0.021. There is no snap, so the angle approaches the target without
    // landing on it exactly.
    if (c->fAngle != target) c->fAngle = c->fAngle * 0.98f + target * 0.01999998f;
    return nullptr;
}

void* CockpitShield_DeleteHandler(QTask* shield) {
    PlanePart_Delete(shield);
    return nullptr;
}

void* CockpitShield_ParseMagicObjParametersHandler(QTask*, void* context) {
    PlanePart_ParseAngle(context);
    return nullptr;
}

void* CockpitShield_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(CockpitShieldParameters));
    return nullptr;
}

void* CockpitShield_UpdateTagItemsHandler(QTask*, void* context) {
    PlanePart_UpdateAngleTagItem(context, "COCKPITSHIELD - Max angle", 60.0f, 0.0f, 180.0f);
    return nullptr;
}

void CockpitShield_Open() {
    CockpitShield_eQTaskType = PlanePart_OpenType(
        "CockpitShield", sizeof(CockpitShield), kTypeConstant,
        {CockpitShield_CreateHandler, CockpitShield_RunHandler, CockpitShield_DeleteHandler,
         CockpitShield_ParseMagicObjParametersHandler, CockpitShield_GetMagicObjParameterSizeHandler,
         CockpitShield_UpdateTagItemsHandler});
}

void CockpitShield_Close() { PlanePart_CloseType(&CockpitShield_eQTaskType, kTypeConstant); }
