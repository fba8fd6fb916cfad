// Smoke emitters: sprite particles at a rate an expression or a script drives,
// following the object they hang on, hurting humans in reach when asked.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/modelobj.h"

struct QReference;

constexpr int32_t SMOKE_PARAMETERS = 26;
// Ticks between two damage pulses, less one.
constexpr int32_t SMOKE_DAMAGE_INTERVAL = 30;

struct Smoke {
    QTask tQTask;  // the editor-object base adds no fields
    // The parameter list's fields, in its order.
    Real64x3 vPlacedPosition;  // "Position"
    float fAlpha;
    float fGamma;
    int32_t nParticles;
    float fRadius;  // metres
    float fRandomAngle;
    float fMinVelocity;  // metres per second
    float fMaxVelocity;
    Real32x3 vColour;
    float fLifeTime;  // seconds
    float fFadeTime;
    int32_t eFadeMode;
    int32_t iSprite;
    float fParticleSize;  // metres
    float fParticleSizeDelta;  // per second
    float fMinRotation;  // radians per second
    float fMaxRotation;
    float fIntensity;
    float fGravityFactor;
    double vGenerateFactor;  // particles per second, live ("%s.vGenerateFactor")
    LevelExpression tGenerateFactor;
    uint8_t isMoveParticles;
    float fViewCutoff;  // metres
    uint8_t isDoDamage;
    float fDamagePerSec;
    float fDamageRadius;  // metres
    // Live state.
    Real64x3 vPosition;
    Real64x3 vPrevPosition;
    Real32x3 vAxis;
    AttachLink tAttach;
    Real32x3 vOffset;  // in the parent's frame
    QReference* ptSystem;
    float fLastIntensity;
    float fAccumulator;
    int32_t nDamageCountdown;
    uint8_t isPrevPositionValid;
    uint8_t isSymbolsRegistered;
};

// The context of "SmokeDamage".
struct SmokeDamageInfo {
    Real64x3 vPosition;
    float fDamage;
    float fRadius;  // world units
};

inline Smoke* Smoke_Get(QTask* task) { return reinterpret_cast<Smoke*>(task); }

void Smoke_Open();
void Smoke_Close();
QTaskType Smoke_GetQTaskType();
QTaskEvent Smoke_GetSmokeDamageEvent();

// An emitter under the parent, brought up at once; it damages only with
// sprite index 0.
QTask* Smoke_New(QTask* parent, const Real64x3* position, float alpha, float gamma, int32_t particles, float radius,
                 float randomAngle, float minVelocity, float maxVelocity, const Real32x3* colour, float lifeTime,
                 float fadeTime, int32_t fadeMode, int32_t sprite, float particleSize, float particleSizeDelta,
                 float minRotation, float maxRotation, float intensity, double generateFactor);
void Smoke_SetPos(QTask* smoke, const Real64x3* position);
void Smoke_SetGenerateFactor(QTask* smoke, double factor);
// For new particles, and at the next parameter update.
void Smoke_SetIntensity(QTask* smoke, float intensity);
