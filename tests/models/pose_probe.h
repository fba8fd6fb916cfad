// A test task that answers the camera-target query with a pose of its own and
// counts the UpdateInternalData it receives.
#pragma once
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "world/qobj.h"

namespace vaq2test {

struct PoseProbe {
    QTask tQTask;
    Real64x3 vPosition;
    Real32x9 mOrientation;
    int32_t nUpdates;
};

inline constexpr Real32x9 kIdentityPose = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

inline void* PoseProbe_Target(QTask* task, void* context) {
    auto* p = reinterpret_cast<PoseProbe*>(task);
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = p->vPosition;
    info->mOrientation = p->mOrientation;
    return nullptr;
}
inline void* PoseProbe_Update(QTask* task, void*) {
    ++reinterpret_cast<PoseProbe*>(task)->nUpdates;
    return nullptr;
}

inline QTaskType PoseProbe_NewType() {
    const QTaskType type = QTask_NewQTaskType("PoseProbe", sizeof(PoseProbe), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, PoseProbe_Target);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(), PoseProbe_Update);
    return type;
}

// A probe under the parent bound to the level id.
inline PoseProbe* PoseProbe_New(QTask* parent, QTaskType type, int32_t id, Real64x3 at,
                                Real32x9 orientation = kIdentityPose) {
    auto* p = reinterpret_cast<PoseProbe*>(QTask_NewFn(parent, type, nullptr));
    p->vPosition = at;
    p->mOrientation = orientation;
    p->nUpdates = 0;
    Level_DefineQTaskID(id, &p->tQTask);
    return p;
}

}  // namespace vaq2test
