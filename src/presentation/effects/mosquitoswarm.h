// Mosquito swarms: up to 100 black specks buzzing around a point, a level
// object. A swarm starts still and moves only while a viewer's camera is
// within its cutoff distance, so on a system that draws nothing it never
// moves.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/effects/effects_internal.h"
#include "world/dyncubeobj.h"

constexpr int32_t SWARM_MAX_MOSQUITOES = 100;
constexpr uint32_t SWARM_RANDOM_SEED = 982374239u;
constexpr float SWARM_WING_SPREAD = 409.6f;  // 0.1 m
constexpr float SWARM_WING_DROP = 102.4f;

struct SwarmMosquito {
    Real32x3 tOffset;
    EffectsAxis atAxis[3];
};

struct MosquitoSwarm {
    DynCubeObj tDynCubeObj;
    Real64x3 tPos;  // "Position"
    float vRadius;  // "Radius (meter)"
    float vCutoff;  // "Cutoff Distance (meter)"
    int32_t nIndividuals;  // "Individuals (max 100)"
    int32_t isActive;
    int32_t isRegistered;  // among the game world's manual objects
    SwarmMosquito atMosquito[SWARM_MAX_MOSQUITOES];
};

inline MosquitoSwarm* MosquitoSwarm_Get(QTask* task) { return reinterpret_cast<MosquitoSwarm*>(task); }

void MosquitoSwarm_Open();
void MosquitoSwarm_Close();
QTaskType MosquitoSwarm_GetQTaskType();
