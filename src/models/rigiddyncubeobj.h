// Rigid model object type.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct LODVirModel;
struct World;

void RigidDynCubeObj_Open();
void RigidDynCubeObj_Close();

QTaskType RigidDynCubeObj_GetQTaskType();
void RigidDynCubeObj_Init(World* world, QTask* object, LODVirModel* model);
// The object's world position; the origin until objects have one.
const Real64x3* RigidDynCubeObj_GetCenterPos(const QTask* object);
void RigidDynCubeObj_UpdateAttachments(QTask* object);
void RigidDynCubeObj_SetLODVirModel(QTask* object, LODVirModel* model);
// The name of the object's model; null without one.
const char* RigidDynCubeObj_GetModelName(const QTask* object);
// Magic vertex positions: zero without a model.
void RigidDynCubeObj_GetMagicVertexPos(const QTask* object, int32_t n, Real64x3* out);
void RigidDynCubeObj_GetMagicVertexLocalPos(const QTask* object, int32_t n, Real64x3* out);
