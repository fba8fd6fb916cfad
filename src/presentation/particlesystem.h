// Ambient particle fields around the camera: one block of particles, all in one
// cube cell of a power-of-two size, repeated over a grid of world-aligned cells
// around the camera; each cell that can be seen goes to a draw callback.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
#include "world/dyncubeobj.h"

struct World;

using ParticleSystemUpdateFn = void (*)(QTask* system);
using ParticleSystemDrawFn = void (*)(QTask* system, const Real64x3* cell);

struct ParticleSystemDynCubeObj {
    DynCubeObj tDynCubeObj;
    int32_t nRecordSize;  // bytes a particle
    int32_t nParticles;  // a cell
    int32_t nHalfCount;  // n: 2n - 1 cells an axis
    int32_t nCellSize;  // a power of two
    int32_t nCellMask;
    // Records begin with the position in the cell: three whole numbers 0..s - 1.
    uint8_t* pbParticles;
    World* ptWorld;
    float fCellRadius;
    Real64x3 vPreviousCamera;
    Real32x3 vCameraMove;  // since the previous draw
    ParticleSystemUpdateFn pfUpdate;
    ParticleSystemDrawFn pfDrawCell;
    uint8_t isFirstDraw;
    uint8_t isSecondFlag;  // kept, read by nothing
};

inline ParticleSystemDynCubeObj* ParticleSystem_Get(QTask* task) {
    return reinterpret_cast<ParticleSystemDynCubeObj*>(task);
}
inline Real64x3* ParticleSystem_GetParticle(ParticleSystemDynCubeObj* s, int32_t i) {
    return reinterpret_cast<Real64x3*>(s->pbParticles + static_cast<size_t>(s->nRecordSize) * i);
}

extern Random ParticleSystem_tRandomState;

void ParticleSystem_Open();
void ParticleSystem_Close();
QTaskType ParticleSystem_GetQTaskType();
// A field under the parent in the world's manual-object list, of the given
// type (derived from "ParticleSystemDynCubeObj"). The cell size must be a power
// of two and the record size at least a position.
QTask* ParticleSystem_New(QTask* parent, int32_t particles, int32_t cellSize, int32_t recordSize, int32_t halfCount,
                          ParticleSystemUpdateFn update, ParticleSystemDrawFn drawCell, World* world, QTaskType type);
void ParticleSystem_Delete(QTask* system);
// Whether a sphere may be seen by the active camera.
int32_t ParticleSystem_isObjectVisible(const Real64x3* position, float radius);

void* ParticleSystem_EnterHandler(QTask* task, void* context);
void* ParticleSystem_DeleteHandler(QTask* task);
