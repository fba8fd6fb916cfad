#include "weapons/gunshot.h"

#include <algorithm>
#include <cstring>

#include "foundation/qreference.h"
#include "script/script.h"
#include "weapons/weapon.h"

namespace {

struct GunShotModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    int32_t isEffectsDisabled = 0;
};
GunShotModule GunShot_t;

constexpr int32_t kTracerPeriod = 5;

void* Create(QTask* task, void*) {
    auto* g = reinterpret_cast<GunShot*>(task);
    std::memset(reinterpret_cast<char*>(g) + sizeof(QTask), 0, sizeof(GunShot) - sizeof(QTask));
    g->nMaxPenetrations = 10;
    g->nTracerCountdown = kTracerPeriod;
    return nullptr;
}

void* Delete(QTask* task) {
    auto* g = reinterpret_cast<GunShot*>(task);
    for (QReference** r : {&g->ptOwner, &g->ptIgnore}) {
        if (*r) QTask_DeleteQTaskRef(*r);
        *r = nullptr;
    }
    return nullptr;
}

// STAND-IN: the segment trace of every pending bullet replaces this: the
// bullets of the tick are dropped untraced.
void* Run(QTask* task) {
    auto* g = reinterpret_cast<GunShot*>(task);
    GunShot_ClearInstantItems(g);
    if (g->isSelfDestruct) QTask_Delete(task);
    return nullptr;
}

double SquaredDistance(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void GunShot_Open() {
    GunShot_t = GunShotModule{};
    GunShot_t.eType = QTask_NewQTaskType("GunShot", sizeof(GunShot), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(GunShot_t.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(GunShot_t.eType, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(GunShot_t.eType, QTASK_EVENT_RUN, Run);
    Script_RegisterConst("TASKTYPE_GUNSHOT", GunShot_t.eType);
}

void GunShot_Close() {
    Symbol* symbol = nullptr;
    if (Symbol_Find("TASKTYPE_GUNSHOT", &symbol)) Script_RemoveSymbol("TASKTYPE_GUNSHOT");
    if (GunShot_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GunShot_t.eType);
    GunShot_t = GunShotModule{};
}

QTaskType GunShot_GetQTaskType() { return GunShot_t.eType; }

GunShot* GunShot_New(QTask* parent, WeaponHandler* owner) {
    if (GunShot_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    auto* g = reinterpret_cast<GunShot*>(QTask_NewFn(parent, GunShot_t.eType, nullptr));
    if (g && owner) g->ptOwner = QTask_NewQTaskRef(&owner->tQTask);
    return g;
}

void GunShot_SetIgnoreQTask(GunShot* shot, QTask* ignore) {
    if (!shot) return;
    if (shot->ptIgnore) QTask_DeleteQTaskRef(shot->ptIgnore);
    shot->ptIgnore = ignore ? QTask_NewQTaskRef(ignore) : nullptr;
}

uint32_t GunShot_GetFlags(const GunShot* shot) { return shot ? shot->bFlags : 0; }
void GunShot_SetFlags(GunShot* shot, uint32_t flags) {
    if (shot) shot->bFlags = flags;
}
void GunShot_SetRangeLimit(GunShot* shot, float metres) {
    if (shot) shot->fRangeLimit = metres;
}
void GunShot_SetMaxPenetrations(GunShot* shot, int32_t n) {
    if (shot) shot->nMaxPenetrations = std::min(n, GUNSHOT_MAX_PENETRATIONS);
}

void GunShot_AddInstant(GunShot* shot, const Real64x3* start, const Real32x3* direction, float metres,
                        float damageFactor, float penetration, WeaponType* weapon, AmmoType* ammo) {
    if (!shot || !start || !direction || shot->nPending >= GUNSHOT_MAX_PENDING) return;
    for (GunShotInstantItem& item : shot->atItem) {
        if (item.isInUse) continue;
        item = GunShotInstantItem{1, weapon, ammo, *start, *direction, metres * 4096.0f, damageFactor, penetration};
        shot->aptOrder[shot->nPending++] = &item;
        return;
    }
}

void GunShot_ClearInstantItems(GunShot* shot) {
    if (!shot) return;
    for (GunShotInstantItem& item : shot->atItem) item.isInUse = 0;
    shot->nPending = 0;
}

int32_t GunShot_FindHearableIntersections(Real64x3* out, int32_t maximum, const GunShot* shot,
                                          const Real64x3* listener) {
    if (!out || !shot || !listener) return 0;
    constexpr double kNear = GUNSHOT_HEARING_DISTANCE * GUNSHOT_HEARING_DISTANCE;
    const Real64x3& l = *listener;
    int32_t n = 0;
    for (int32_t i = 0; i < shot->nPending && n < maximum; ++i) {
        const GunShotInstantItem& item = *shot->aptOrder[i];
        const Real64x3& s = item.vStart;
        const Real64x3 e{s.x + double(item.vDirection.x) * item.fLength, s.y + double(item.vDirection.y) * item.fLength,
                         s.z + double(item.vDirection.z) * item.fLength};
        if (SquaredDistance(s, l) <= kNear) {
            out[n++] = s;
            continue;
        }
        if (SquaredDistance(e, l) <= kNear) {
            out[n++] = e;
            continue;
        }
        const Real64x3 d{e.x - s.x, e.y - s.y, e.z - s.z};
        const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!(dd > 0.0)) continue;
        const double t = (d.x * (l.x - s.x) + d.y * (l.y - s.y) + d.z * (l.z - s.z)) / dd;
        if (t < 0.0 || t > 1.0) continue;
        const Real64x3 p{s.x + d.x * t, s.y + d.y * t, s.z + d.z * t};
        if (SquaredDistance(p, l) <= kNear) out[n++] = p;
    }
    return n;
}

void GunShot_EnableGunShotEffects(int32_t flag) { GunShot_t.isEffectsDisabled = flag ? 0 : 1; }
int32_t GunShot_IsGunShotEffectsEnabled() { return GunShot_t.isEffectsDisabled ? 0 : 1; }
