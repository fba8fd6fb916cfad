/*
 * Registers a task type with no pool, derived from the boned cube object type, whose instances
 * hold a boned object followed by a rigid body. ApplyWings passes that body and the object's
 * orientation to the wing drag code.
 */
#include "physics/simbonedyncubeobj.h"

namespace {

struct SimBoneDynCubeObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
};
SimBoneDynCubeObjModule SimBoneDynCubeObj_t;

}  // namespace

void SimBoneDynCubeObj_Open() {
    SimBoneDynCubeObj_t.eQTaskType =
        QTask_NewQTaskType("SimBoneDynCubeObj", sizeof(SimBoneDynCubeObj), BoneDynCubeObj_GetQTaskType(), 0);
}

void SimBoneDynCubeObj_Close() {
    if (SimBoneDynCubeObj_t.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(SimBoneDynCubeObj_t.eQTaskType);
    SimBoneDynCubeObj_t = SimBoneDynCubeObjModule{};
}

QTaskType SimBoneDynCubeObj_GetQTaskType() { return SimBoneDynCubeObj_t.eQTaskType; }

void SimBoneDynCubeObj_ApplyWings(QTask* object, const Wing* wings, int32_t count, float factor, const Real32x3* wind) {
    SimBoneDynCubeObj* s = SimBoneDynCubeObj_Get(object);
    // Air relative to the body: wind (5, 0, 0) with velocity (3, 0, 0) gives (2, 0, 0).
    const Real32x3 w = wind ? *wind : Real32x3{0, 0, 0};
    const Real32x3& v = s->tPhysics.vVelocity;
    const Real32x3 air = {w.x - v.x, w.y - v.y, w.z - v.z};
    Wing_ApplyAirResistance(wings, count, factor, &s->tPhysics, &s->tBone.tModelObj.mOrientation, &air);
}
