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
// values) replaces this count of live particles and the capacity.
struct Particle2DDynCubeObjTask {
    QTask tQTask;
    int32_t nParticle;
    int32_t nMaxParticle;
    Particle2DCollisionFn pfCollision;
    uint8_t isDestruct;
};

void Particle2DDynCubeObj_Open();
void Particle2DDynCubeObj_Close();

QTaskType Particle2DDynCubeObj_GetQTaskType();
// A particle object under parent holding at most `capacity` particles; it
// deletes itself once it runs empty.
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
