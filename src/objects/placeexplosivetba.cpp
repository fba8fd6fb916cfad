/*
 * Registers "PlaceExplosiveTBA", a GenericTBA-derived type marking a spot where an explosive can
 * be placed. During activation evaluation it offers itself only while active, when nothing else
 * has been chosen, and when its vertex lies within the activate radius and ahead in the view. Its
 * get-activate handler then reports the place-explosive action. Player code reads which task to
 * place through PlaceExplosiveTBA_GetQTaskIDToPlace, and the type's parameters extend the
 * GenericTBA list by two.
 */
#include "objects/placeexplosivetba.h"

#include <cmath>
#include <cstddef>

#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "objects/generictba.h"

namespace {

// The default activate radius of 0.75 m becomes 3072 units.
constexpr double kUnitsPerMetre = 4096.0;

struct PlaceExplosiveTBAModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
PlaceExplosiveTBAModule PlaceExplosiveTBA_t;

}  // namespace

void* PlaceExplosiveTBA_CreateHandler(QTask* task, void* context) {
    // The base handler runs first so the GenericTBA fields are initialised before these defaults
    // are set.
    QTask_TriggerBaseHandler(task, PlaceExplosiveTBA_t.eType, QTASK_EVENT_CREATE, context);
    PlaceExplosiveTBA* p = PlaceExplosiveTBA_Get(task);
    p->fActivateRadius = 0.75f;
    // -1 names no task to place.
    p->nQTaskIDToPlace = -1;
    return nullptr;
}

void* PlaceExplosiveTBA_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = PlaceExplosiveTBA_t.ptParameterList;
    return nullptr;
}

// Offered only while no ordinary object is: each of those sets the vertical
// best to 0, which no angle beats.
void* PlaceExplosiveTBA_EvaluateActivateHandler(QTask* task, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    PlaceExplosiveTBA* p = PlaceExplosiveTBA_Get(task);
    // Skipped while inactive, or when an earlier object in this evaluation has already been
    // chosen.
    if (!p->tGenericTBA.isActive || request->ptFoundObject) return nullptr;
    Real64x3 point;
    // The distance is measured from the view position to the vertex that
    // GameFunctions_GetMagicVertex returns for index 1.
    GameFunctions_GetMagicVertex(&point, task, 1);
    const Real64x3 d{point.x - request->vViewPosition.x, point.y - request->vViewPosition.y,
                     point.z - request->vViewPosition.z};
    // The negated test also rejects a NaN distance.
    if (!(Real64x3_Len(&d) < p->fActivateRadius * kUnitsPerMetre)) return nullptr;
    const float(&m)[3][3] = request->aafViewOrientation;
    // Multiplies the offset, as a row vector, by the view matrix to get its coordinates in the
    // view frame.
    const Real64x3 view{d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                        d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
    // Only points with positive view y pass, and the negated test rejects NaN.
    if (!(view.y > 0.0)) return nullptr;
    const float vertical = std::fabs(GameFunctions_CalcAlpha(&view));
    const float horizontal = std::fabs(GameFunctions_CalcGamma(&view));
    // Both angles must beat the best recorded so far. Storing them below forces any later
    // candidate to lie closer to the view line.
    if (!(vertical < request->fChoiceValue && horizontal < request->fBestAngle)) return nullptr;
    request->fChoiceValue = vertical;
    request->fBestAngle = horizontal;
    request->ptFoundObject = task;
    return nullptr;
}

void* PlaceExplosiveTBA_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_PLACE_EXPLOSIVE;
    return nullptr;
}

// The player's activation asks this of whatever object it holds: -1 names none.
int32_t PlaceExplosiveTBA_GetQTaskIDToPlace(QTask* object) {
    const QTaskType type = PlaceExplosiveTBA_t.eType;
    // Null objects, calls before Open, and unrelated types all give -1, so callers may pass
    // whatever object they hold.
    if (!object || type == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(object->nType, type)) return -1;
    return PlaceExplosiveTBA_Get(object)->nQTaskIDToPlace;
}
QTaskType PlaceExplosiveTBA_GetQTaskType() { return PlaceExplosiveTBA_t.eType; }

void PlaceExplosiveTBA_Open() {
    PlaceExplosiveTBAModule& m = PlaceExplosiveTBA_t;
    // Copies the GenericTBA parameters and leaves room for the two added here.
    ParameterList* l = ParameterList_Derive(GenericTBA_GetParameterList(), 2);
    l = ParameterList_AddParameter(l, offsetof(PlaceExplosiveTBA, fActivateRadius), Level_GetParameterTypeReal32(),
                                   "Activate radius (meters)", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(PlaceExplosiveTBA, nQTaskIDToPlace),
                                                   Level_GetParameterTypeint32(), "Task ID to place", 7, nullptr);
    const QTaskType t = m.eType =
        QTask_NewQTaskType("PlaceExplosiveTBA", sizeof(PlaceExplosiveTBA), GenericTBA_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, PlaceExplosiveTBA_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  PlaceExplosiveTBA_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(),
                                  PlaceExplosiveTBA_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), PlaceExplosiveTBA_GetActivateHandler);
    Level_SetQTaskTypeSaved(t);
}

void PlaceExplosiveTBA_Close() {
    PlaceExplosiveTBAModule& m = PlaceExplosiveTBA_t;
    ParameterList_Delete(m.ptParameterList);
    // The type is deleted only if Open created it; the reset makes a second Close harmless.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = PlaceExplosiveTBAModule{};
}
