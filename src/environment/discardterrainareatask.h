// Discard areas: starting from one cube of the world's cube tree, they mark
// as discarded every cube the heightfield terrain fully covers, splitting a
// cube it does not cover into its eight children down to a deepest level.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

// Ground probes one update may spend; a level-1 cube alone would need 7e10.
constexpr int64_t DISCARDAREA_PROBE_BUDGET = 4000000;

struct DiscardTerrainArea {
    RigidDynCubeObj tRigid;  // never set up: the area takes part in no world event
    Real64x3 vCubeMin, vCubeMax;
    int32_t nLevel;
    int32_t nMaxLevel;
    uint8_t isCreate;
    int64_t nProbesLeft;  // of the update in progress
    int32_t isBudgetWarned;
};

void DiscardTerrainAreaTask_Open();
void DiscardTerrainAreaTask_Close();
QTaskType DiscardTerrainAreaTask_GetQTaskType();
// 1 when the cube (size, centre) can be discarded whole, 2 when not.
int32_t DiscardTerrainAreaTask_FindCubeStatus(QTask* area, double size, const Real64x3* centre);
void DiscardTerrainAreaTask_CreateDiscardTerrainTasksRecursive(QTask* area, int32_t level, double size,
                                                               const Real64x3* centre);
void* DiscardTerrainAreaTask_GetCameraTargetInfoHandler(QTask* task, void* context);
