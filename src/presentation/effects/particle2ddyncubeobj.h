// World particles: one world object owning a fixed set of point particles
// drawn as camera-facing sprites (gun smoke, explosion smoke and fragments,
// flash-bang sparks, flesh hits). Particles move, age and trace through the
// world on every system; only the drawing needs a viewer.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "world/dyncubeobj.h"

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

struct Particle2D {
    Real64x3 tPos;
    Real32x3 tVelocity;  // world units a tick
    int16_t nCollisionDelay;  // ticks to the next collision trace
    int16_t nDelay;  // ticks before the fading starts
    int16_t nFrame;
    int16_t nFrameTick;
    float vRotationSpeed;  // radians a tick; 0 draws unrotated
    float vIntensity;  // the particle dies at 0
    float vFade;  // a tick, once the delay has run out
    float vAngle;
    float vSize;
    Real64x3 tLastTracePos;
};

struct Particle2DDynCubeObjTask {
    DynCubeObj tDynCubeObj;
    // One block holds the particles and the trace arrays, each nMaxParticle long.
    Particle2D* ptParticleMemory;
    Particle2D** aptParticle;  // slots 0 .. nParticle - 1 are live
    TraceLinesResult* atTraceResult;
    Real64x3* atTraceStart;
    Real64x3* atTraceEnd;
    int32_t* anTraceParticle;  // the slot of each traced line
    const QSprite* ptSprite;  // null: nothing to draw
    Real64x3 tBoxMin, tBoxMax;  // of the last world registration; empty at first
    World* ptWorld;  // null: not in a world, nothing registered or traced
    Real32x2 tSize;
    Real32x3 tAcceleration;
    Real32x3 tColor;
    float vAmbient;
    float vRange;
    float vGrowth;  // 0: the size does not scale the drawing
    int32_t nSpriteFlags;
    Particle2DCollisionFn pfCollision;  // null: no collision traces
    int32_t nParticle;
    int32_t nTicksPerFrame;
    int32_t nMaxParticle;
    uint8_t isAnimated;
    uint8_t isDestruct;
    // The sprite's animation steps: the one-based image of each step. The
    // sprites of this build carry no animation table, so these stay empty.
    int32_t nAnimSteps;
    const uint16_t* pnAnimImage;
};

inline Particle2DDynCubeObjTask* Particle2DDynCubeObj_Get(QTask* task) {
    return reinterpret_cast<Particle2DDynCubeObjTask*>(task);
}

constexpr int32_t PARTICLE2D_POOL = 25;
constexpr uint32_t PARTICLE2D_RANDOM_SEED = 305340755u;
constexpr int32_t PARTICLE2D_TRACE_PERIOD = 15;  // ticks between a particle's traces
constexpr uint32_t PARTICLE2D_TRACE_GROUPS = 0x20000000;
constexpr double PARTICLE2D_BOX_SLACK = 12288.0;  // 3 m
constexpr double PARTICLE2D_RADIUS_MARGIN = 8192.0;  // 2 m
constexpr float PARTICLE2D_NEAR = 2048.0f;
constexpr int32_t PARTICLE2D_FLAG_ALWAYS = 0x40000;
constexpr int32_t PARTICLE2D_FLAG_ALPHA_FADE = 0x80000;
constexpr uint32_t PARTICLE2D_FLAG_DRAW = 0x1000000;

void Particle2DDynCubeObj_Open();
void Particle2DDynCubeObj_Close();

QTaskType Particle2DDynCubeObj_GetQTaskType();
// The filter event of the collision traces ("Particle2DCollisionEvaluate").
QTaskEvent Particle2DDynCubeObj_GetParticle2DCollisionEvaluateQTaskEvent();

// A particle object under parent holding at most `capacity` particles; it
// deletes itself once it runs empty unless told otherwise. Null while the
// module is closed.
QTask* Particle2DDynCubeObj_New(QTask* parent, World* world, QSprite* sprite, const Real32x3* acceleration,
                                const Real32x3* colour, float width, float height, float range, int32_t spriteFlags,
                                int32_t ticksPerFrame, float growth, float ambient, int32_t capacity,
                                Particle2DCollisionFn collision);
// Nothing happens when the object is full. The delay is held to 0 .. 32767
// ticks; a lifetime of 0 or less fades the particle out in one tick.
void Particle2DDynCubeObj_AddParticle(QTask* system, const Real64x3* position, const Real32x3* velocity,
                                      float intensity, float rotationSpeed, float angle, float size, int32_t delay,
                                      int32_t lifetime);
// A particle whose velocity points into the cone of the given full angle
// around the direction, at a speed between the two.
void Particle2DDynCubeObj_AddConeParticle(QTask* system, const Real64x3* position, const Real32x3* direction,
                                          float spread, float minSpeed, float maxSpeed, float intensity,
                                          float rotationSpeed, float angle, float size, int32_t delay,
                                          int32_t lifetime);

// Whether the object deletes itself once it runs empty.
void Particle2DDynCubeObj_SetDestruct(QTask* system, int32_t isDestruct);
void Particle2DDynCubeObj_SetIntensity(QTask* system, float intensity);
void Particle2DDynCubeObj_SetRange(QTask* system, float range);
// Moves every live particle by the offset (their last trace points stay).
void Particle2DDynCubeObj_MoveParticles(QTask* system, const Real64x3* offset);
void Particle2DDynCubeObj_RemoveParticles(QTask* system);
