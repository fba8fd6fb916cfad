// Spawn areas: boxes placed in a multiplayer level, each belonging to one
// side and holding the spawn points where that side's players enter.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "foundation/qtask.h"
#include "foundation/real.h"

struct ComputerObjectInfo;

struct SpawnArea {
    QTask tQTask;
    Real64x3 vBoxMin;  // world-aligned bounding box (computed)
    Real64x3 vBoxMax;
    Real64x3 vPosition;  // "Position": centre of the box
    Real64x3 vCameraPosition;  // "Camera Position"
    Real32x9 tOrientation;  // "Orientation"
    Real32x9 tCameraOrientation;  // "Camera Orientation"
    Real32x3 vHalfSize;  // computed
    Real32x3 vDimensions;  // "Dimentions": full size on the box's own axes
    int32_t nID;
    int32_t nIndex;  // within its side (computed)
    int32_t nTeam;  // "Team": 0 or 1, -1 at creation
    Node tLink;  // in the module's list of areas
};

void SpawnArea_Open();
void SpawnArea_Close();
QTaskType SpawnArea_GetQTaskType();

int32_t SpawnArea_GetTeam(QTask* area);
const Real64x3* SpawnArea_GetPos(QTask* area);
const Real64x3* SpawnArea_GetCameraPosition(QTask* area);
const Real32x9* SpawnArea_GetCameraOrientation(QTask* area);
int32_t SpawnArea_GetID(QTask* area);
void SpawnArea_SetActiveAreaTask(QTask* area);
QTask* SpawnArea_GetActiveAreaTask();
// The active area's index within its side; 0 without one.
int32_t SpawnArea_GetActiveAreaIndex();
// Both per-side index counters back to 1.
void SpawnArea_ResetIndexes();
// 1 when the position lies in the box, its faces included.
int32_t SpawnArea_IsInsideArea(QTask* area, const Real64x3* position);
// 1 when the position lies in an area that counts now for the team (-1: both
// sides): the areas of objectives up to the current one, or of all three for
// the defenders; none while no area is active.
int32_t SpawnArea_isInsideAnyActiveSpawnAreaForTeam(int32_t team, const Real64x3* position);
int32_t SpawnArea_isInsideAnySpawnAreaForTeam(int32_t team, const Real64x3* position);
void SpawnArea_DrawComputerObject(QTask* area, ComputerObjectInfo* info);
void SpawnArea_DrawAllActiveComputerObjects(ComputerObjectInfo* info, int32_t team);
void SpawnArea_DrawAllComputerObjects(ComputerObjectInfo* info, int32_t team);
QTask* SpawnArea_GetSpawnAreaFromID(int32_t id);
