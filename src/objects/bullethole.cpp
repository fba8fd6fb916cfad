/*
 * Keeps bullet decals on hit objects. Each hit object gets one BulletHole task as its child, which
 * holds a fixed array of square decals and draws them as a polygon list that follows the object's
 * pose through the attach link. A hit reaches the object as the CreateBulletHole event, whose
 * handler passes the object's position and orientation to BulletHole_CreateBulletHoleGoddammit.
 * That function finds or makes the holder, skips hits too close to an existing decal, picks a slot
 * and builds the square. Holders are tracked in aptPool, capped at BULLETHOLE_HOLDERS by evicting
 * the least recently hit, and in aptTasks; the delete handler removes a task from both.
 */
#include "objects/bullethole.h"

#include <cmath>
#include <vector>

#include "foundation/timer.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "world/gamefunctions.h"
#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/magicobj.h"
#include "models/mesh3d.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/rendermode.h"
#include "world/qobj.h"
#include "world/spline/splineobjsegment.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr float BULLETHOLE_LIFT = 12.288f;          // 3 mm off the surface
constexpr float BULLETHOLE_PROBE = 24.576f;         // depth of the surface test
constexpr float BULLETHOLE_NEAR_FACTOR = 1.5f;      // of the half size
// A dot product above 0.9 means the normals lie within about 26 degrees of each other.
constexpr float BULLETHOLE_SAME_FACING = 0.9f;      // normals' dot product
constexpr uint32_t BULLETHOLE_ALL_MASKS = 0xffffffffu;

struct BulletHoleModule {
    QTaskEvent eCreate = QTASK_EVENT_NULL;
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    // Holders in creation order.
    std::vector<QTask*> aptPool;
    // Every holder, in no kept order; BulletHole_DeleteAll empties it by deleting from the back.
    std::vector<QTask*> aptTasks;
};
BulletHoleModule BulletHole_t;

// A zero vector is left as it is rather than divided by zero.
void Normalize(Real32x3* v) {
    const float len2 = Real32x3_SquaredLen(v);
    if (len2 == 0.0f) return;
    const float inv = 1.0f / std::sqrt(len2);
    *v = Real32x3{v->x * inv, v->y * inv, v->z * inv};
}

// True when a decal in use lies too near the new hit with nearly the same
// facing, newest first.
bool IsNearExisting(BulletHole* b, const Real32x3& centre, Real32x3* normal) {
    Normalize(normal);
    auto near = [&](int32_t slot) {
        BulletHoleDecal& d = b->atDecal[slot];
        // Only decals in state 0 count, so dropped decals do not block a new hit.
        if (d.nState != 0) return false;
        const Real32x3 diff{d.vCentre.x - centre.x, d.vCentre.y - centre.y, d.vCentre.z - centre.z};
        // With a half size of 10, a new hit within 15 of the centre counts as near.
        const float reach = BULLETHOLE_NEAR_FACTOR * d.fHalfSize;
        if (!(Real32x3_SquaredLen(&diff) < reach * reach)) return false;
        // The stored normal is normalised in place as a side effect.
        Normalize(&d.vNormal);
        return Real32x3_DotProduct(normal, &d.vNormal) > BULLETHOLE_SAME_FACING;
    };
    // Newest first: from the last written slot down to 0, then from the end down to just past it;
    // with 8 decals and nLastSlot 3 the order is 3, 2, 1, 0, 7, 6, 5, 4.
    for (int32_t slot = b->nLastSlot; slot >= 0; --slot)
        if (near(slot)) return true;
    for (int32_t slot = b->nDecals - 1; slot > b->nLastSlot; --slot)
        if (near(slot)) return true;
    return false;
}

// Overwrites whatever the slot held and marks the holder dirty so the next draw rebuilds its
// polygons.
void BulletHole_AddItem(BulletHole* b, int32_t slot, const BulletHoleCreateRequest* request) {
    BulletHoleDecal& d = b->atDecal[slot];
    const TraceLinesResult* hit = request->ptHit;
    d.nState = 0;
    d.ptTexture = request->ptTexture;
    const float s = request->fSize;
    // fSize is used as the half size, so the square is 2 * fSize wide.
    d.fHalfSize = s;
    d.vCentre = hit->vModelHitPoint;
    d.vNormal = hit->vModelNormal;
    Normalize(&d.vNormal);
    Real32x9 frame{};
    Real32x9_FromReal32x3(&frame, &d.vNormal);
    // Corners in the normal's frame with BULLETHOLE_LIFT as the third coordinate; the draw handler
    // relies on this order to split the square into triangles 0-1-2 and 1-3-2.
    const Real32x3 local[4] = {{s, -s, BULLETHOLE_LIFT}, {-s, -s, BULLETHOLE_LIFT}, {s, s, BULLETHOLE_LIFT},
                               {-s, s, BULLETHOLE_LIFT}};
    for (int32_t k = 0; k < 4; ++k) {
        Real32x3 turned{};
        Real32x9_MulReal32x3(&turned, &frame, &local[k]);
        d.avCorner[k] = Real32x3{turned.x + d.vCentre.x, turned.y + d.vCentre.y, turned.z + d.vCentre.z};
    }
    // All three colour channels are half the hit's light.
    const float light = hit->fLight * 0.5f;
    d.vColour = Real32x3{light, light, light};
    b->isDirty = 1;
}

// A decal whose square does not rest on a surface at all four corners keeps
// its slot but is dropped.
void TestSurface(BulletHoleDecal* d, const TraceLinesResult* hit, const Real64x3* position,
                 const Real32x9* orientation) {
    // The probe runs along the hit normal, scaled to BULLETHOLE_PROBE long; a zero normal stays
    // zero.
    Real32x3 probe = hit->vNormal;
    const float len2 = Real32x3_SquaredLen(&probe);
    if (len2 != 0.0f) {
        const float k = BULLETHOLE_PROBE / std::sqrt(len2);
        probe = Real32x3{probe.x * k, probe.y * k, probe.z * k};
    }
    World* world = World_ptActiveWorld;
    // Without an active world the decal keeps state 0.
    if (!world) return;
    // Each model-space corner is turned by the object's orientation and offset by its position,
    // then a line is cast back against the normal; the first corner with a clear line drops the
    // decal.
    for (const Real32x3& corner : d->avCorner) {
        Real32x3 turned{};
        Real32x9_MulReal32x3(&turned, orientation, &corner);
        const Real64x3 from{position->x + turned.x, position->y + turned.y, position->z + turned.z};
        const Real64x3 to{from.x - probe.x, from.y - probe.y, from.z - probe.z};
        if (World_LineOfSight(world, &from, &to, QTASK_EVENT_NULL, nullptr, BULLETHOLE_ALL_MASKS,
                              BULLETHOLE_ALL_MASKS, nullptr)) {
            d->nState = BULLETHOLE_DROPPED;
            return;
        }
    }
}

QTask* NewHolder(QTask* object, const Real64x3* position, const Real32x9* orientation) {
    auto& pool = BulletHole_t.aptPool;
    // When full, the holder with the smallest nLastHitTime is deleted, and on a tie the later one
    // in the pool is chosen because of the <=. Its delete handler takes it out of the pool, so the
    // push below keeps the count at the cap.
    if (static_cast<int32_t>(pool.size()) >= BULLETHOLE_HOLDERS) {
        size_t oldest = 0;
        for (size_t i = 1; i < pool.size(); ++i)
            if (BulletHole_Get(pool[i])->nLastHitTime <= BulletHole_Get(pool[oldest])->nLastHitTime) oldest = i;
        QTask_Delete(pool[oldest]);
    }
    // The holder is created as a child of the hit object.
    QTask* task = QTask_NewFn(object, BulletHole_t.eType, nullptr);
    if (!task) return nullptr;
    BulletHole_t.aptTasks.push_back(task);
    pool.push_back(task);
    BulletHole* b = BulletHole_Get(task);
    b->ptHitObject = object;
    // The polygon list draws from atPolygon inside the holder itself, two polygons per decal.
    b->ptPolyList = PolyListDynCubeObj_New(GameState_GetWorld(), task, position, orientation, b->atPolygon, 0,
                                           POLYLIST_RENDER_GROUND_DECAL, 0, 0, 1, 0, nullptr);
    if (b->ptPolyList) PolyListDynCubeObj_SetNumPolysPerItem(b->ptPolyList, 2);
    b->nDecals = 0;
    b->nLastSlot = 0;
    b->nRingCursor = 0;
    b->tAttach = AttachLink{};
    // The attach link goes to the parent as the attach event's context; the draw handler later
    // reads its parent position, velocity and orientation pointers, each only when set.
    b->tAttach.nAttachIndex = -1;
    const QTaskEvent attach = Attach_GetAttachEvent();
    if (attach != QTASK_EVENT_NULL) QTask_TriggerQTaskEventParent(task, attach, &b->tAttach);
    return task;
}

// Rebuilds the polygons when needed and draws them at the object's pose.
void* BulletHole_MagicObjEnterHandler(QTask* task, void*) {
    BulletHole* b = BulletHole_Get(task);
    if (!b->ptPolyList) return nullptr;
    PolyListDynCubeObj* list = PolyListDynCubeObj_Get(b->ptPolyList);
    if (b->isDirty) {
        int32_t count = 0;
        // Two triangles per live decal; the loop runs only while count + 1 is below
        // BULLETHOLE_POLYGONS, so each pair fits in atPolygon.
        for (int32_t slot = 0; slot < b->nDecals && count + 1 < BULLETHOLE_POLYGONS; ++slot) {
            const BulletHoleDecal& d = b->atDecal[slot];
            if (d.nState != 0) continue;
            Texture* texture = d.ptTexture ? &d.ptTexture->tTexture : nullptr;
            const int32_t corners[2][3] = {{0, 1, 2}, {1, 3, 2}};
            const float u[2][3] = {{0, 0, 1}, {0, 1, 1}};
            const float v[2][3] = {{0, 1, 0}, {1, 1, 0}};
            for (int32_t t = 0; t < 2; ++t) {
                PolyListPolygon& p = b->atPolygon[count++];
                for (int32_t k = 0; k < 3; ++k) {
                    // Vertices and colours point into the decal, so the list reads the decal's
                    // current values.
                    p.aptVertex[k] = &d.avCorner[corners[t][k]];
                    p.aptColour[k] = &d.vColour;
                    p.afU[k] = u[t][k];
                    p.afV[k] = v[t][k];
                    p.afAlpha[k] = 1.0f;
                }
                p.ptTexture = texture;
            }
        }
        // Dropped decals leave no polygons, so the count can be less than twice nDecals.
        list->nPolygons = count;
        b->isDirty = 0;
    }
    if (b->tAttach.ptParentPosition) {
        Real64x3 at = *b->tAttach.ptParentPosition;
        if (const Real32x3* velocity = b->tAttach.ptParentVelocity) {
            // Extrapolates the parent position by its velocity over the draw delta; with a draw
            // delta of 10 and a frequency of 50, k is 0.5.
            const double k = static_cast<double>(FlowClock_GetDrawDeltaTime()) * FlowClock_GetFrequency() / 1000.0;
            at = Real64x3{at.x + velocity->x * k, at.y + velocity->y * k, at.z + velocity->z * k};
        }
        PolyListDynCubeObj_SetPos(b->ptPolyList, &at);
    }
    if (b->tAttach.ptParentOrientation) PolyListDynCubeObj_SetOrientation(b->ptPolyList, b->tAttach.ptParentOrientation);
    // The enter event sent to the list draws it.
    QTask_TriggerQTaskEvent(b->ptPolyList, QTASK_EVENT_ENTER, nullptr);
    return nullptr;
}

void* BulletHole_DeleteHandler(QTask* task) {
    // Removes only the first match; the pool keeps its order, while the unordered list swaps in
    // its last entry.
    auto drop = [task](std::vector<QTask*>& v, bool keepOrder) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] != task) continue;
            if (keepOrder) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                v[i] = v.back();
                v.pop_back();
            }
            return;
        }
    };
    drop(BulletHole_t.aptPool, true);
    drop(BulletHole_t.aptTasks, false);
    return nullptr;
}

// A new model: the decals no longer fit it.
void* BulletHole_ChangeModelHandler(QTask* task) {
    // Deleting the holder also drops it from both lists through the delete handler; a later hit
    // makes a new one.
    QTask_Delete(task);
    return nullptr;
}

void* BulletHole_GetObjectBoundingSphereHandler(QTask* task, void* context) {
    QTask* object = BulletHole_Get(task)->ptHitObject;
    const QTaskEvent event = QObj_GetGetObjectBoundingSphereQTaskEvent();
    // Forwarded only when the hit object's type has a context handler for the event; otherwise the
    // result is null.
    if (!object || !QTask_GetHandler(event, object->nType).pfContext) return nullptr;
    return QTask_TriggerQTaskEvent(object, event, context);
}

// Used for spline segments and terrain, whose decals are placed with no rotation.
const Real32x9 BulletHole_mIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

void* RigidDynCubeObj_CreateBulletHoleHandler(QTask* task, void* context) {
    const ModelObj* m = ModelObj_Get(task);
    // A rigid object's decals use its model position and orientation.
    BulletHole_CreateBulletHoleGoddammit(task, static_cast<const BulletHoleCreateRequest*>(context),
                                         &m->tDynCubeObj.tQObj.vPosition, &m->mOrientation);
    return nullptr;
}

void* SplineObjSegment_CreateBulletHoleHandler(QTask* task, void* context) {
    BulletHole_CreateBulletHoleGoddammit(task, static_cast<const BulletHoleCreateRequest*>(context),
                                         &QObj_Get(task)->vPosition, &BulletHole_mIdentity);
    return nullptr;
}

// Skinned models get no decals; a render mode may draw a bruise instead.
void* BoneDynCubeObj_CreateBulletHoleHandler(QTask*, void* context) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    // Needs the active profile's blood option and a request; the bruise render mode method is then
    // called with the hit only if it is positive and set.
    if (!profile || !profile->isBlood || !context) return nullptr;
    const int32_t method = BoneDynCubeObj_GetCreateBruiseRenderModeMethod();
    if (method <= 0 || !RenderMode_IsActiveMethodSet(method)) return nullptr;
    RenderMode_CallActive(method, static_cast<const BulletHoleCreateRequest*>(context)->ptHit);
    return nullptr;
}

}  // namespace

// Linked to no type: terrain never carries decals.
void* Terrain_CreateBulletHoleHandler(QTask* task, void* context) {
    // Same as spline segments: the object's position with the identity orientation.
    return SplineObjSegment_CreateBulletHoleHandler(task, context);
}

void BulletHole_Open() {
    BulletHoleModule& t = BulletHole_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    // The event is created on the base type so it can be sent to any task.
    t.eCreate = QTask_NewQTaskEventFn(base, "CreateBulletHole");
    // Each create handler is linked only if its type is defined.
    if (RigidDynCubeObj_GetQTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandlerFn(RigidDynCubeObj_GetQTaskType(), t.eCreate, RigidDynCubeObj_CreateBulletHoleHandler);
    if (SplineObjSegment_GetTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandlerFn(SplineObjSegment_GetTaskType(), t.eCreate,
                                      SplineObjSegment_CreateBulletHoleHandler);
    if (BoneDynCubeObj_GetQTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandlerFn(BoneDynCubeObj_GetQTaskType(), t.eCreate, BoneDynCubeObj_CreateBulletHoleHandler);
    t.eType = QTask_NewQTaskType("BulletHole", sizeof(BulletHole), base, 0);
    if (MagicObj_GetMagicObjEnterEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t.eType, MagicObj_GetMagicObjEnterEvent(), BulletHole_MagicObjEnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, BulletHole_DeleteHandler);
    if (Mesh3D_GetChangeModelQTaskEventNoContext() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t.eType, Mesh3D_GetChangeModelQTaskEventNoContext(),
                                               BulletHole_ChangeModelHandler);
    if (QObj_GetGetObjectBoundingSphereQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t.eType, QObj_GetGetObjectBoundingSphereQTaskEvent(),
                                      BulletHole_GetObjectBoundingSphereHandler);
    t.aptPool.clear();
    t.aptPool.reserve(BULLETHOLE_HOLDERS);
    t.aptTasks.clear();
    t.aptTasks.reserve(64);
}

void BulletHole_Close() {
    BulletHoleModule& t = BulletHole_t;
    // The lists are emptied and their storage freed, then the IDs are deleted and reset so Open
    // can run again.
    t.aptPool = {};
    t.aptTasks = {};
    if (t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eType);
    t.eType = QTASK_TYPE_UNDEFINED;
    if (t.eCreate != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(t.eCreate);
    t.eCreate = QTASK_EVENT_NULL;
}

QTaskType BulletHole_GetQTaskType() { return BulletHole_t.eType; }
QTaskEvent BulletHole_GetCreateBulletHoleTaskEvent() { return BulletHole_t.eCreate; }
int32_t BulletHole_GetHolderCount() { return static_cast<int32_t>(BulletHole_t.aptPool.size()); }

void BulletHole_DeleteAll() {
    while (!BulletHole_t.aptTasks.empty()) QTask_Delete(BulletHole_t.aptTasks.back());
}

// One holder per object, found by a linear search of the pool; the first match wins.
QTask* BulletHole_FindHolder(const QTask* object) {
    for (QTask* task : BulletHole_t.aptPool)
        if (BulletHole_Get(task)->ptHitObject == object) return task;
    return nullptr;
}

void BulletHole_CreateBulletHoleGoddammit(QTask* object, const BulletHoleCreateRequest* request,
                                          const Real64x3* position, const Real32x9* orientation) {
    // Needs an object, a request with a hit and an opened module.
    if (!object || !request || !request->ptHit || BulletHole_t.eType == QTASK_TYPE_UNDEFINED) return;
    const TraceLinesResult* hit = request->ptHit;
    QTask* task = BulletHole_FindHolder(object);
    int32_t slot = 0;
    if (!task) {
        task = NewHolder(object, position, orientation);
        if (!task) return;
        // The first decal of a holder is taken as it is.
        BulletHole* b = BulletHole_Get(task);
        b->nDecals = 1;
        BulletHole_AddItem(b, 0, request);
        b->nLastHitTime = static_cast<uint32_t>(Timer_Read());
        return;
    }
    {
        BulletHole* b = BulletHole_Get(task);
        Real32x3 normal = hit->vModelNormal;
        // A hit near an existing decal with nearly the same facing adds nothing and does not
        // refresh the hit time.
        if (IsNearExisting(b, hit->vModelHitPoint, &normal)) return;
        // Slots fill in order up to BULLETHOLE_DECALS; after that the ring cursor reuses them from
        // 0 upward and wraps, overwriting the oldest first.
        if (b->nDecals >= BULLETHOLE_DECALS) {
            slot = b->nRingCursor;
            b->nRingCursor = (b->nRingCursor + 1) % BULLETHOLE_DECALS;
        } else {
            slot = b->nDecals++;
        }
    }
    BulletHole* b = BulletHole_Get(task);
    // nLastSlot makes IsNearExisting start its newest-first search here.
    b->nLastSlot = slot;
    BulletHole_AddItem(b, slot, request);
    // Only later decals are checked against the surface; the first decal of a holder is not.
    TestSurface(&b->atDecal[slot], hit, position, orientation);
    // This time stamps the holder, and NewHolder evicts the holder with the smallest stamp.
    b->nLastHitTime = static_cast<uint32_t>(Timer_Read());
}
