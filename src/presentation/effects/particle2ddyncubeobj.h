// World particles.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct QSprite;
struct TraceLinesResult;
struct World;

// What the collision callback is given: the hit of a particle's path and the
// path's start and end.
struct Particle2DHit {
    TraceLinesResult* ptResult;
    Real64x3 tStart;
    Real64x3 tEnd;
};
using Particle2DCollisionFn = void (*)(const Particle2DHit* hit);

// STAND-IN: the particle object record (particles, traces, box and drawing
// values) replaces these live particles' remaining ticks and the few values
// the emitters set.
struct Particle2DDynCubeObjTask {
    QTask tQTask;
    int32_t nParticle;
    int32_t nMaxParticle;
    Particle2DCollisionFn pfCollision;
    uint8_t isDestruct;
    int32_t* pnLife;  // ticks left of each live particle
    float fRange;
    float fIntensity;  // the last intensity given to the live particles
    Real64x3 vMoved;  // the sum of the moves given to the live particles
};

void Particle2DDynCubeObj_Open();
void Particle2DDynCubeObj_Close();

QTaskType Particle2DDynCubeObj_GetQTaskType();
// A particle object under parent holding at most `capacity` particles; it
// deletes itself once it runs empty unless told otherwise. A particle lives
// its delay and then its lifetime (its fade).
QTask* Particle2DDynCubeObj_New(QTask* parent, World* world, QSprite* sprite, const Real32x3* acceleration,
                                const Real32x3* colour, float width, float height, float range, int32_t spriteFlags,
                                int32_t ticksPerFrame, float growth, float ambient, int32_t capacity,
                                Particle2DCollisionFn collision);
// Nothing happens when the object is full.
void Particle2DDynCubeObj_AddParticle(QTask* system, const Real64x3* position, const Real32x3* velocity,
                                      float intensity, float rotationSpeed, float angle, float size, int32_t delay,
                                      int32_t lifetime);
void Particle2DDynCubeObj_AddConeParticle(QTask* system, const Real64x3* position, const Real32x3* direction,
                                          float spread, float minSpeed, float maxSpeed, float intensity,
                                          float rotationSpeed, float angle, float size, int32_t delay,
                                          int32_t lifetime);

// Whether the object deletes itself once it runs empty.
void Particle2DDynCubeObj_SetDestruct(QTask* system, int32_t isDestruct);
void Particle2DDynCubeObj_SetRange(QTask* system, float range);
// Moves every live particle by the offset.
void Particle2DDynCubeObj_MoveParticles(QTask* system, const Real64x3* offset);
void Particle2DDynCubeObj_SetParticleIntensity(QTask* system, float intensity);
void Particle2DDynCubeObj_RemoveParticles(QTask* system);
