#include "models/bonedyncubeobj.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BoneDynCubeObj_Open() {}
void BoneDynCubeObj_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskType BoneDynCubeObj_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
float BoneDynCubeObj_GetRadius(const QTask* /*object*/) { return 1.0f; }
void BoneDynCubeObj_Init(QTask* /*object*/, World* /*world*/) {}
void BoneDynCubeObj_SetLODVirModel(QTask* /*object*/, LODVirModel* /*model*/) {}
void BoneDynCubeObj_GetMagicVertexPos(const QTask* /*object*/, int32_t /*n*/, Real64x3* out) { *out = Real64x3{}; }
void BoneDynCubeObj_GetMagicVertexLocalPos(const QTask* /*object*/, int32_t /*n*/, Real64x3* out) { *out = Real64x3{}; }
// STAND-IN: the skin's blood stains replace these reports of the call.
void BoneDynCubeObj_DeInitBloodStains(QTask* /*object*/) { CallTrace_Add("BoneDynCubeObj_DeInitBloodStains"); }
void BoneDynCubeObj_InitBloodStains(QTask* /*object*/) { CallTrace_Add("BoneDynCubeObj_InitBloodStains"); }
