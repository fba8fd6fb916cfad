// Flat water: an endless sea drawn as a horizontal plane at a fixed height
// with textured, scrolling layers under a fog overlay. It publishes the
// world's water description (height and mean layer colour).
#pragma once
#include <cstdint>

#include "environment/flatsky.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

struct FlatWater {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    double fHeight;   // world units
    float fDistance;  // metres
    float fFogAmount;  // stored and saved; the drawing takes the terrain fog
    Real32x3 vFogColour;
};

// The one water description of the process.
extern WorldWater FlatWater_tWorldWater;

// Most points of one layer's outline.
constexpr int32_t FLATWATER_MAX_OUTLINE = 48;

void FlatWater_Open();
void FlatWater_Close();
QTaskType FlatWater_GetQTaskType();
QTaskType FlatWaterLayer_GetQTaskType();

void* FlatWater_CreateHandler(QTask* task, void* context);
void* FlatWater_DeleteHandler(QTask* task);
void* FlatWater_RunHandler(QTask* task);
void* FlatWater_EnterHandler(QTask* task, void* context);
void* FlatWater_UpdateInternalDataHandler(QTask* task, void* context);
void* FlatWater_GetParameterListHandler(QTask* task, void* context);
void* FlatWaterLayer_CreateHandler(QTask* task, void* context);
void* FlatWaterLayer_DeleteHandler(QTask* task);
void* FlatWaterLayer_RunHandler(QTask* task);
void* FlatWaterLayer_UpdateInternalDataHandler(QTask* task, void* context);
void* FlatWaterLayer_GetParameterListHandler(QTask* task, void* context);
