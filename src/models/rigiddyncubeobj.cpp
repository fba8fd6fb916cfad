#include "models/rigiddyncubeobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RigidDynCubeObj_Open() {}
void RigidDynCubeObj_Close() {}

namespace {
const Real64x3 RigidDynCubeObj_vNoPosition{};
}  // namespace

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskType RigidDynCubeObj_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
void RigidDynCubeObj_Init(World* /*world*/, QTask* /*object*/, LODVirModel* /*model*/) {}
const Real64x3* RigidDynCubeObj_GetCenterPos(const QTask* /*object*/) { return &RigidDynCubeObj_vNoPosition; }
void RigidDynCubeObj_UpdateAttachments(QTask* /*object*/) {}
void RigidDynCubeObj_SetLODVirModel(QTask* /*object*/, LODVirModel* /*model*/) {}
void RigidDynCubeObj_GetMagicVertexPos(const QTask* /*object*/, int32_t /*n*/, Real64x3* out) { *out = Real64x3{}; }
void RigidDynCubeObj_GetMagicVertexLocalPos(const QTask* /*object*/, int32_t /*n*/, Real64x3* out) {
    *out = Real64x3{};
}
// STAND-IN: the rigid model replaces this; until then objects have no model.
const char* RigidDynCubeObj_GetModelName(const QTask* /*object*/) { return nullptr; }
