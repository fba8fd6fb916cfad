// Explodable objects: rigid models that gather damage from bullets and
// explosions and, at their threshold or when their expression says so, swap
// to a destroyed model and set off an explosion of their own. The base of
// terminals, timed objectives, generators, radios, bombs and mines, which
// derive its lists and call its handlers by type.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "models/rigiddyncubeobj.h"

struct ParameterList;

constexpr int32_t EXPLODEOBJECT_NAME_SIZE = 16;
constexpr int32_t EXPLODEOBJECT_PARAMETERS = 13;
constexpr float EXPLODEOBJECT_BURN_SIZE = 6144.0f;
constexpr float EXPLODEOBJECT_AI_RADIUS = 307200.0f;
constexpr int32_t EXPLODEOBJECT_AI_FLAGS = 0x402;

struct ExplodeObject {
    RigidDynCubeObj tRigid;  // the interior-object base adds no fields
    Real64x3 vPosition;  // "Position"
    Real32x9 mOrientation;  // "Orientation"
    char zModel[EXPLODEOBJECT_NAME_SIZE];
    char zDestroyedModel[EXPLODEOBJECT_NAME_SIZE];
    void* apLightmap[5];  // of the intact model
    void* apDestroyedLightmap[5];
    uint8_t isExploded;  // "%s.isExploded"
    uint8_t isSymbolsRegistered;
    LevelExpression tExpression;  // "Explosion expression"
    uint8_t isExplode;  // the expression's last value
    float vDamage;  // since the last update
    float fThreshold;  // in force; negative: hits are ignored
    float fDamageScale;  // "Damage scale"
    int32_t nDelay;  // runs to the explosion; -1 none
    float fRadius;  // metres
    float fFalloff;  // metres
    float fExplosionDamage;  // in force
    float fExplosionDamageScale;
    float fExplosionDelay;  // seconds
    int32_t nFragments;
    int32_t nFireballs;  // 0 or less: no explosion
    char zSound[EXPLODEOBJECT_NAME_SIZE];
};

inline ExplodeObject* ExplodeObject_Get(QTask* task) { return reinterpret_cast<ExplodeObject*>(task); }

void ExplodeObject_Open();
void ExplodeObject_Close();
QTaskType ExplodeObject_GetQTaskType();
ParameterList* ExplodeObject_GetParameterList();
ParameterList* ExplodeObject_GetSerializeParameterList();

// Reals are floats: radii in metres, delay in seconds. The threshold in
// force waits for the next internal-data update.
void ExplodeObject_SetParameters(QTask* object, float threshold, float radius, float falloff, float damage,
                                 float delay, int32_t fragments, int32_t fireballs, const char* sound);
// The destroyed model (when it exists) and the exploded flag.
void ExplodeObject_SetExploded(QTask* object);
// Exploded, and an explosion at magic vertex 0 unless it has no fireballs.
void ExplodeObject_Explode(QTask* object);

void* ExplodeObject_CreateHandler(QTask* task, void* context);
void* ExplodeObject_RunHandler(QTask* task);
void* ExplodeObject_DeleteHandler(QTask* task);
void* ExplodeObject_GetParameterListHandler(QTask* task, void* context);
void* ExplodeObject_UpdateInternalDataHandler(QTask* task, void* context);
void* ExplodeObject_WeaponHitHandler(QTask* task, void* context);
void* ExplodeObject_ExplosionHitHandler(QTask* task, void* context);
void* ExplodeObject_RegisterScriptSymbolsHandler(QTask* task);
void* ExplodeObject_RemoveScriptSymbolsHandler(QTask* task);
void* ExplodeObject_SetPositionHandler(QTask* task, void* context);
void* ExplodeObject_UpdateAttachmentHandler(QTask* task);
void* ExplodeObject_UpdateInternalDataAfterLoadHandler(QTask* task);
void* ExplodeObject_WeaponCollisionEvaluateHandler(QTask* task, void* context);
// Context: a LightmapEnumeration.
void* ExplodeObject_EnumerateLightmapVirModelsHandler(QTask* task, void* context);
void* ExplodeObject_GetSerializeParameterListHandler(QTask* task, void* context);
void* ExplodeObject_DeSerializeHandler(QTask* task, void* context);
