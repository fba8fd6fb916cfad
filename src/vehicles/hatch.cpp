/*
 * Drives a plane's gear hatches, which work in step with the gear legs. A hatch opens (angle 0)
 * while the gear is wanted down or the legs do not report closed. It closes toward its maximum
 * angle only once the gear is up and the leg status reads closed. Each run writes the hatch status
 * to the plane, and the legs wait on that status before they extend.
 */
#include "vehicles/hatch.h"

#include "models/modelobj.h"
#include "vehicles/plane.h"
#include "vehicles/planepart.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_HATCH";

QTaskType Hatch_eQTaskType = QTASK_TYPE_UNDEFINED;

}  // namespace

QTaskType Hatch_GetQTaskType() { return Hatch_eQTaskType; }

void Hatch_UpdateOrientation(QTask* hatch, const Real32x9* planeOrientation) {
    Real32x9 r;
    Real32x9_CreateAlpha(&r, Hatch_Get(hatch)->fAngle);
    PlanePart_SetOrientation(hatch, planeOrientation, &r);
}

void* Hatch_CreateHandler(QTask* hatch, void* context) {
    Hatch* h = Hatch_Get(hatch);
    h->ptParameters = static_cast<HatchParameters*>(PlanePart_Create(hatch, Hatch_eQTaskType, context));
    h->fAngle = 0.0f;
    const Plane* plane = PlanePart_GetPlane(hatch);
    if (!plane || !h->ptParameters) return nullptr;
    // A plane created with its gear down starts with the hatch open; otherwise the hatch starts
    // closed.
    h->fAngle = plane->isGearDown ? 0.0f : PlanePart_Radians(h->ptParameters->fMaxAngle);
    Hatch_UpdateOrientation(hatch, &ModelObj_Get(PlanePart_GetOwner(hatch))->mOrientation);
    return nullptr;
}

void* Hatch_RunHandler(QTask* hatch) {
    Hatch* h = Hatch_Get(hatch);
    Plane* plane = PlanePart_GetPlane(hatch);
    if (!plane || !h->ptParameters) return nullptr;
    const float max = PlanePart_Radians(h->ptParameters->fMaxAngle);
    // Closed over the gear only once it is fully up; otherwise open.
    if (plane->isGearDown == 0 && plane->nGearStatus == PLANE_STATUS_CLOSED)
        h->fAngle = max * 0.029999971f + h->fAngle * 0.97f;
    else
        h->fAngle = h->fAngle * 0.97f;
    // Every hatch writes this same plane field, so it holds the status of the hatch that ran last.
    plane->nHatchStatus = PlanePart_GetStatus(h->fAngle, max);
    return nullptr;
}

void* Hatch_DeleteHandler(QTask* hatch) {
    PlanePart_Delete(hatch);
    return nullptr;
}

void* Hatch_ParseMagicObjParametersHandler(QTask*, void* context) {
    PlanePart_ParseAngle(context);
    return nullptr;
}

void* Hatch_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(HatchParameters));
    return nullptr;
}

void* Hatch_UpdateTagItemsHandler(QTask*, void* context) {
    PlanePart_UpdateAngleTagItem(context, "HATCH - Max angle", 90.0f, 0.0f, 180.0f);
    return nullptr;
}

void Hatch_Open() {
    Hatch_eQTaskType = PlanePart_OpenType("Hatch", sizeof(Hatch), kTypeConstant,
                                          {Hatch_CreateHandler, Hatch_RunHandler, Hatch_DeleteHandler,
                                           Hatch_ParseMagicObjParametersHandler,
                                           Hatch_GetMagicObjParameterSizeHandler, Hatch_UpdateTagItemsHandler});
}

void Hatch_Close() { PlanePart_CloseType(&Hatch_eQTaskType, kTypeConstant); }
