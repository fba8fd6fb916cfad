// Bullet holes, burn marks and splashes: square decals on the surface of a hit
// object, kept in its model coordinates by one holder task per object.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/modelobj.h"
#include "presentation/polylistdyncubeobj.h"

struct GameTextureItem;
struct TraceLinesResult;

// Context of "CreateBulletHole", built by the senders.
struct BulletHoleCreateRequest {
    TraceLinesResult* ptHit;
    int32_t nZero;
    GameTextureItem* ptTexture;
    float fSize;  // half the side, world units
};

constexpr int32_t BULLETHOLE_DECALS = 200;
constexpr int32_t BULLETHOLE_POLYGONS = 500;
constexpr int32_t BULLETHOLE_HOLDERS = 100;
constexpr int32_t BULLETHOLE_DROPPED = -1;

struct BulletHoleDecal {
    Real32x3 vNormal;
    Real32x3 vCentre;
    Real32x3 avCorner[4];
    Real32x3 vColour;
    int32_t nState;  // 0 in use; BULLETHOLE_DROPPED: neither drawn nor compared
    GameTextureItem* ptTexture;
    float fHalfSize;
};

// The holder of one object's decals, a child of that object.
struct BulletHole {
    QTask tQTask;
    BulletHoleDecal atDecal[BULLETHOLE_DECALS];
    int32_t nLastSlot;
    int32_t nRingCursor;
    int32_t nDecals;
    PolyListPolygon atPolygon[BULLETHOLE_POLYGONS];
    QTask* ptPolyList;
    QTask* ptHitObject;
    AttachLink tAttach;
    uint32_t nLastHitTime;  // milliseconds
    uint8_t isDirty;  // the polygons are rebuilt before the next draw
};

inline BulletHole* BulletHole_Get(QTask* task) { return reinterpret_cast<BulletHole*>(task); }

void BulletHole_Open();
void BulletHole_Close();
QTaskType BulletHole_GetQTaskType();

// Deletes every holder; decals are not saved, so loading a game drops them.
void BulletHole_DeleteAll();
// "CreateBulletHole": senders check that the hit object's type answers it.
QTaskEvent BulletHole_GetCreateBulletHoleTaskEvent();
// Adds a decal to the object at the world pose given.
void BulletHole_CreateBulletHoleGoddammit(QTask* object, const BulletHoleCreateRequest* request,
                                          const Real64x3* position, const Real32x9* orientation);
// The object's holder, or null.
QTask* BulletHole_FindHolder(const QTask* object);
int32_t BulletHole_GetHolderCount();
