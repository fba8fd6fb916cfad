// Breakable glass: a pane on an attach point of a placed model. Bullets that
// do enough damage, any explosion or a flying physics object break it; a
// broken pane leaves a shard effect and leaves the world at the container's
// next "GlassRun". In a network game it is a game item of one byte.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "models/rigidmagicobj.h"
#include "objects/glasscontainer.h"

struct Glass {
    RigidMagicObj tMagic;
    float fDamage;      // from weapon and explosion hits
    float fThreshold;   // the weapon damage that breaks it: 0.75 to 1.5
    uint8_t isRemoved;  // out of the explosion list and the world, not drawn
    uint8_t isBroken;   // taken out at the next "GlassRun"
    int32_t nGameItemID;  // network games only
    char zKey[GLASSKEY_SIZE];
};

inline Glass* Glass_Get(QTask* task) { return reinterpret_cast<Glass*>(task); }

constexpr float GLASS_THRESHOLD_BASE = 0.75f;
constexpr float GLASS_SHOT_SCALE = 0.007f;
constexpr float GLASS_EXPLOSION_SPEED = 409.6f;
constexpr float GLASS_PHYSICS_RANGE = 12288.0f;
constexpr float GLASS_PHYSICS_SPEED = 204.8f;

void Glass_Open();
void Glass_Close();
QTaskType Glass_GetQTaskType();

// 1 once a broken pane has left the world.
int32_t Glass_IsBroken(QTask* pane);
// Non-zero: broken, leaving the world at the next "GlassRun", no shards.
// 0: intact again, back in the world when it had left.
void Glass_SetBroken(QTask* pane, int32_t state);
const char* Glass_GetGlassContainerID(QTask* pane);

void* Glass_CreateHandler(QTask* task, void* context);
void* Glass_GlassRunHandler(QTask* task);
void* Glass_DeleteHandler(QTask* task);
void* Glass_MagicObjEnterHandler(QTask* task, void* context);
void* Glass_ParseMagicObjParametersHandler(QTask* task, void* context);
void* Glass_GetMagicObjParameterSizeHandler(QTask* task, void* context);
void* Glass_WeaponHitHandler(QTask* task, void* context);
void* Glass_ExplosionHitHandler(QTask* task, void* context);
void* Glass_PhysicsObjHitHandler(QTask* task, void* context);
void* Glass_AIDetectionLineOfSightHandler(QTask* task, void* context);
void* Glass_GetGameItemDataHandler(QTask* task, void* context);
void* Glass_GameItemUpdateHandler(QTask* task, void* context);
