// 3D sprites: a sprite frame drawn as a screen quad at a world position.
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "foundation/qtask.h"
#include "world/dyncubeobj.h"

struct QSprite;
struct World;

struct Sprite3D {
    DynCubeObj tDynCubeObj;
    float fHalfWidth, fHalfHeight;  // world units
    uint32_t anColour[3];           // stored, not used
    int32_t nFrame;
    const QSprite* ptSprite;
    uint32_t nRenderFlags;
};

inline Sprite3D* Sprite3D_Get(QTask* task) { return reinterpret_cast<Sprite3D*>(task); }

// The records come from a pool that does not grow.
constexpr uint32_t SPRITE3D_POOL_SIZE = 100;

void Sprite3D_Open();
void Sprite3D_Close();
QTaskType Sprite3D_GetQTaskType();
// A sprite entered into the world with radius max(half width, half height);
// null when the pool is used up or the type is closed.
QTask* Sprite3D_New(World* world, const Real64x3* position, float halfWidth, float halfHeight,
                    const uint32_t colours[3], const QSprite* sprite, uint32_t renderFlags);
// Takes the sprite out of the world and gives its record back.
void Sprite3D_Delete(World* world, QTask* sprite);
