// Impact grenades: launched rounds on a ballistic path of their own that
// explode on the first thing their tick's segment touches. Every machine that
// runs the launcher's fire makes its own; nothing is sent.
#pragma once

#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct QReference;
struct WeaponHandler;

constexpr int32_t IMPACTGRENADE_MODEL_SIZE = 16;
// A round that has hit nothing for this many ticks is gone, unexploded.
constexpr int32_t IMPACTGRENADE_MAX_TICKS = 900;

struct ImpactGrenadeParameters {
  QTask tQTask;
  char zModel[IMPACTGRENADE_MODEL_SIZE];
  float fExplosionDamage; // 0 to 1
  float fExplosionRadius; // metres
};

struct ImpactGrenade {
  RigidDynCubeObj tRigid;
  Real64x3 vPosition; // world units
  Real32x3 vVelocity; // world units per tick
  QReference *ptWeaponHandler;
  QReference *ptOperator; // owns the explosion
  QReference *ptOwner;    // carries the weapon
  QReference *ptSmoke;
  float fExplosionRadius; // metres
  float fExplosionDamage;
  int32_t nTicks; // flown so far
};

inline ImpactGrenade *ImpactGrenade_Get(QTask *task) {
  return reinterpret_cast<ImpactGrenade *>(task);
}

QTaskType ImpactGrenade_GetQTaskType();
QTaskType ImpactGrenadeParameters_GetQTaskType();
// Handler, owner and operator may be null. Null when the module is closed.
QTask *ImpactGrenade_New(QTask *parent, WeaponHandler *handler, QTask *owner,
                         QTask *operatorTask, const Real64x3 *position,
                         const Real32x9 *orientation, const Real32x3 *velocity,
                         const char *model, float explosionRadius,
                         float explosionDamage);

void ImpactGrenade_Open();
void ImpactGrenade_Close();
