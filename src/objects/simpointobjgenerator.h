// Point-object generators: a placed model that keeps adding debris points
// (drops, leaves, sparks: whatever the point model shows) to a container of
// its own, one every few seconds, which moves them and ends their lives.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct QReference;

constexpr int32_t SIMPOINTOBJGENERATOR_NAME_SIZE = 16;
constexpr int32_t SIMPOINTOBJGENERATOR_PARAMETERS = 12;
constexpr int32_t SIMPOINTOBJGENERATOR_TICKS_PER_SECOND = 30;
// Point velocities are given in metres a tick.
constexpr float SIMPOINTOBJGENERATOR_UNITS_PER_METRE = 4096.0f;

struct SimpointObjGenerator {
    RigidDynCubeObj tRigid;
    int32_t nTicksToNext;  // 0 at creation and after every update
    char zGeneratorModel[SIMPOINTOBJGENERATOR_NAME_SIZE];
    char zPointModel[SIMPOINTOBJGENERATOR_NAME_SIZE];  // "SimpointObj Model"
    char zCollSound[SIMPOINTOBJGENERATOR_NAME_SIZE];
    int32_t nLifetime;  // seconds
    int32_t nAddFrequency;  // seconds between two points
    float fAirResistance;
    float fBounceFactor;
    float fMass;
    // Weak: the container lives under the level's dynamic branch, which may
    // delete it first.
    QReference* ptContainer;
    Real32x3 vVelocity;  // metres a tick
    Real32x3 vRotationVelocity;
};

inline SimpointObjGenerator* SimpointObjGenerator_Get(QTask* task) {
    return reinterpret_cast<SimpointObjGenerator*>(task);
}

void SimpointObjGenerator_Open();
void SimpointObjGenerator_Close();
QTaskType SimpointObjGenerator_GetQTaskType();
// The container the points go to; null before the first run or once deleted.
QTask* SimpointObjGenerator_GetContainer(QTask* generator);
