// Skinned model object and skeleton.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct LODVirModel;
struct World;

void BoneDynCubeObj_Open();
void BoneDynCubeObj_Close();

QTaskType BoneDynCubeObj_GetQTaskType();
// No model: radius 1.
float BoneDynCubeObj_GetRadius(const QTask* object);
void BoneDynCubeObj_Init(QTask* object, World* world);
void BoneDynCubeObj_SetLODVirModel(QTask* object, LODVirModel* model);
// Magic vertex positions: zero without a model.
void BoneDynCubeObj_GetMagicVertexPos(const QTask* object, int32_t n, Real64x3* out);
void BoneDynCubeObj_GetMagicVertexLocalPos(const QTask* object, int32_t n, Real64x3* out);
// Blood stains on the skin: removed, and made ready again for a new life.
void BoneDynCubeObj_DeInitBloodStains(QTask* object);
void BoneDynCubeObj_InitBloodStains(QTask* object);
