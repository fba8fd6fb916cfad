// Spawn points: positions and headings inside a spawn area where a player
// enters the game; the server picks the one used least recently.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "foundation/qtask.h"
#include "foundation/real.h"

struct SpawnPoint {
    QTask tQTask;
    int32_t nID;
    Real64x3 vPosition;  // "Position"
    float fGamma;  // "Gamma": the heading a spawned body faces
    int32_t nLastUse;  // 0 never used, else the use counter when last used
    Node tLink;  // in the module's list of points
};

void SpawnPoint_Open();
void SpawnPoint_Close();
QTaskType SpawnPoint_GetQTaskType();

// The area's point used least recently (the earlier child on equal stamps),
// or none.
QTask* SpawnPoint_GetSpawnPoint(QTask* area);
// Stamps the point with the use counter, which then advances.
void SpawnPoint_Use(QTask* point);
int32_t SpawnPoint_GetID(QTask* point);
QTask* SpawnPoint_GetSpawnPointFromID(int32_t id);
// Either output may be null.
void SpawnPoint_GetPositionAndOrientation(Real64x3* position, float* gamma, QTask* point);
// Turns the point toward a target of its area's objective (the after-load handler).
void* SpawnPoint_PointTowardsObjective(QTask* point);
