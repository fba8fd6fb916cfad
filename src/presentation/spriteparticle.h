// Sprite particles: a particle field whose particles are small textured
// sprites that fade out with distance.
#pragma once
#include <cstdint>

#include "presentation/particlesystem.h"

struct QSpriteEx;

// The alpha 0..255 of the field for the previous camera position.
using SpriteParticleAlphaFn = int32_t (*)(const Real64x3* camera);

struct SpriteParticleSystemDynCubeObj {
    ParticleSystemDynCubeObj tSystem;
    SpriteParticleAlphaFn pfAlpha;  // null: 255
    QSpriteEx* ptSprite;
    int32_t nAlpha, nTargetAlpha;
    int32_t nSize;  // world units
    int32_t nFadeDistance;
    uint8_t isFirstUpdate;
    int32_t nDrawn;  // sprites queued since the last update
};

// A particle record: the position, then the variant (index AND 3) in the last
// four bytes.
constexpr int32_t SPRITEPARTICLE_RECORD_SIZE = 36;
// Sprites this wide on screen or wider are not drawn.
constexpr float SPRITEPARTICLE_MAX_WIDTH = 1024.0f;

inline SpriteParticleSystemDynCubeObj* SpriteParticle_Get(QTask* task) {
    return reinterpret_cast<SpriteParticleSystemDynCubeObj*>(task);
}

extern int32_t SpriteParticle_isInitialised;

void SpriteParticle_Open();
void SpriteParticle_Close();
QTaskType SpriteParticle_GetQTaskType();
// The sixth argument is not read.
QTask* SpriteParticle_New(QTask* parent, int32_t particles, int32_t cellSize, int32_t halfCount, int32_t size,
                          int32_t unused, QSpriteEx* sprite, SpriteParticleAlphaFn alpha, World* world);
void SpriteParticle_Delete(QTask* system);
void SpriteParticle_Update(QTask* system);
void SpriteParticle_Draw(QTask* system, const Real64x3* cell);
