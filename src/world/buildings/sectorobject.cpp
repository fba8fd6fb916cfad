/*
 * Manages buildings, the rooms inside them and the objects placed in those rooms, as task types
 * driven by the QTask event system. A building holds two containers, one for attach parts and one
 * for rooms, and it passes register, remove, run, trace, material and closest-vertex events on to
 * both. An object becomes an interior object when a vertical probe through a building's rooms
 * finds a room around it; it is then listed in that room and in a fixed-size module pool, and it
 * leaves both before it is removed or deleted. Drawing starts at SectorObject_EnterHandler, which
 * walks visible portals from a start room, collects one screen-window request per room it reaches,
 * and then draws every request. SectorObject_Open must run before any of these types or events is
 * used, and SectorObject_Close releases the pools, types and events.
 */
#include "world/buildings/sectorobject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/ldebug.h"
#include "models/attach.h"
#include "models/magicobjcontainer.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/magicobj.h"
#include "presentation/clipping.h"
#include "presentation/hazinglayers.h"
#include "presentation/lightsource.h"
#include "presentation/qcube.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Building whose portals are being drawn or averaged. SectorObject_EnterHandler sets it, and
// portal traversal and SectorObject_GetAveragePortalPos read it to find candidate rooms. It is
// cleared when that building is deleted and on Open and Close.
QTask* SectorObject_ptActiveSectorObject = nullptr;

namespace {

// Module state filled by SectorObject_Open and reset by SectorObject_Close; type and event handles
// are undefined or null outside that span.
struct SectorObjectModule {
    QTaskType eSector = QTASK_TYPE_UNDEFINED;
    QTaskType eSectorObject = QTASK_TYPE_UNDEFINED;
    QTaskType eInterior = QTASK_TYPE_UNDEFINED;
    QTaskEvent eRegisterInterior = QTASK_EVENT_NULL;
    QTaskEvent eRemoveInterior = QTASK_EVENT_NULL;
    // Holds at most SECTOROBJECT_INTERIOR_RECORDS entries (checked when registering). Each entry
    // points at an object's slot in a room's interior list together with the room and building, so
    // removal can drop both entries.
    QObjectVector* ptInteriorPool = nullptr;  // SectorInteriorRecord
    // One request per room reached in the current draw; a repeat request for the same room widens
    // the existing one instead of adding another. Emptied at the end of SectorObject_EnterHandler.
    QObjectVector* ptRequestPool = nullptr;   // draw requests
    // Stack of rooms on the current portal walk. TraverseSector pushes on entry and pops on exit,
    // and OnPath rejects rooms already on it, so a loop of portals cannot recurse forever.
    QObjectVector* ptDiscardSectorList = nullptr;  // QTask*
    // Set when the interior pool is first found full, so the warning prints only once per Open.
    int32_t isPoolFullWarned = 0;
    int32_t nDroppedRequests = 0;  // rooms past the request pool, since the module opened
};
SectorObjectModule SectorObject_t;

// The light and fog lists of the building being drawn, shared by its rooms.
struct SectorFrameLists {
    // Written by SectorObject_EnterHandler before any request is drawn and read by
    // Sector_EnterHandler for every room drawn in that pass.
    const int32_t* anLights = nullptr;
    int32_t nLights = 0;
    Hazinglayer* const* aptFog = nullptr;
    int32_t nFog = 0;
};
SectorFrameLists SectorObject_tFrameLists;

// Group mask for the world point query, so the sector probe reaches objects of every group.
constexpr uint32_t kAllGroups = 0xFFFFFFFF;
// Registration class of interior objects, whatever the request asked.
constexpr int32_t kInteriorRegistrationClass = 1;

const MeshHeader* FirstLevelHeader(const LODVirModel* slot) {
    // Level 0 stands for the whole model in sphere, attach-point and portal code; null when the
    // slot, its first level or that level's model is missing.
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return nullptr;
    return &slot->aptLevel[0]->ptModel->tHeader;
}

// A mesh the lightmap side owns keeps its portal count but links no portals.
int32_t PortalCount(const MeshHeader* h) {
    // All three arrays must be linked; with any of them null the count is 0, so every portal loop
    // in this code skips the mesh.
    return h && h->ptPortals && h->ptPortalFaces && h->ptPortalVertices ? h->nPortals : 0;
}

// Radii are scaled by the largest axis so they still cover the mesh under non-uniform scale; scale
// (1, 2, 0.5) gives 2.
float LargestScale(const ModelObj* o) { return std::max({o->vScale.x, o->vScale.y, o->vScale.z}); }

bool IsDerived(QTaskType type, QTaskType base) {
    // An undefined base (before Open or after Close) matches no type, so room and interior checks
    // answer false instead of querying an unset handle.
    return base != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(type, base);
}

bool IsRoom(const QTask* task) { return IsDerived(task->nType, SectorObject_t.eSector); }

// Both helpers read through the given layout: RoomContainer needs a building, AttachContainer any
// model object.
QTask* RoomContainer(QTask* building) { return SectorObject_Get(building)->ptRoomContainer; }
QTask* AttachContainer(QTask* object) { return ModelObj_Get(object)->ptContainer; }

void DeleteContainer(QTask** container) {
    // The pointer is nulled after deletion, so a second call or a later rebuild sees no container.
    if (!*container) return;
    QTask_Delete(*container);
    *container = nullptr;
}

void SendToChildren(QTask* parent, QTaskEvent event, void* context) {
    if (parent) QTask_TriggerQTaskEventChildren(parent, event, context);
}
void SendToChildrenNoContext(QTask* parent, QTaskEvent event) {
    if (parent) QTask_TriggerQTaskEventChildrenNoContext(parent, event);
}

void* CallAs(QTaskType type, QTaskEvent event, QTask* task, void* context) {
    // Runs the handler linked for the given type rather than the task's own type, so a building or
    // room can be treated as its base type. Returns null when that type has no context handler for
    // the event.
    const QTaskHandler h = QTask_GetHandler(event, type);
    return h.pfContext ? h.pfContext(task, context) : nullptr;
}

void InitRoomFields(QTask* task) {
    Sector* s = Sector_Get(task);
    // Interior list of QTask* (objects registered in this room) and clip windows (screen
    // rectangles it was reached through); both start at 10 elements.
    s->ptInterior = QObjectVector_New(sizeof(QTask*), alignof(QTask*), 10, 10, 0);
    s->ptClipWindows = QObjectVector_New(sizeof(SectorClipWindow), alignof(float), 10, 10, 0);
    s->isDrawn = 0;
}

void FreeRoomFields(QTask* task) {
    Sector* s = Sector_Get(task);
    // The outside must not be clipped through a freed building's windows.
    if (s->ptClipWindows && Clipping_GetClipWindows() == s->ptClipWindows)
        Clipping_SetClipWindows(nullptr, nullptr, nullptr);
    // The clip vector is emptied before it is deleted; the pointer is nulled so a later free or
    // draw does not reuse it.
    if (s->ptClipWindows) {
        QObjectVector_Empty(s->ptClipWindows);
        QObjectVector_Delete(s->ptClipWindows);
        s->ptClipWindows = nullptr;
    }
    if (s->ptInterior) {
        // Releases the pool records that point into this interior list; this must come before the
        // list is deleted.
        Sector_CleanUpReferences(task);
        QObjectVector_Delete(s->ptInterior);
        s->ptInterior = nullptr;
    }
    // The room's model link is dropped through the rigid setter.
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
}

// A world object leaving with its owner: nothing stays linked to freed memory.
void RemoveFromTree(QTask* task) {
    // Only objects placed in a cube are removed from its world; an object that was never placed
    // has nothing to unlink.
    if (DynCube* cube = DynCubeObj_Get(task)->ptCube) World_RemoveDynCubeObj(cube->ptWorld, task);
}

// ---- Interior records ----

SectorInteriorRecord* Record(uint32_t i) {
    // Element i of the interior pool; callers keep i below RecordCount().
    return static_cast<SectorInteriorRecord*>(QObjectVector_GetElement(SectorObject_t.ptInteriorPool, i));
}

uint32_t RecordCount() {
    // Zero before Open and after Close, so searches over the pool do nothing then.
    return SectorObject_t.ptInteriorPool ? QObjectVector_GetSize(SectorObject_t.ptInteriorPool) : 0;
}

void ClearInterior(QTask* object) {
    // The object is marked as outside any room; its draw queue is left as it is.
    DynCubeObj* o = DynCubeObj_Get(object);
    o->isInterior = 0;
    o->ptSector = nullptr;
}

// Drops one record and the element it holds.
void ReleaseRecord(SectorInteriorRecord* record) {
    // The room-side slot is removed only when both the slot and the room are known; the pool
    // record itself is always deleted.
    if (record->pptSlot && record->ptSector) QObjectVector_DeleteElement(Sector_Get(record->ptSector)->ptInterior, record->pptSlot);
    record->pptSlot = nullptr;
    QObjectVector_DeleteElement(SectorObject_t.ptInteriorPool, record);
}

// ---- Spheres ----

void AppendMeshSphere(std::vector<SectorSphere>* set, const QTask* task) {
    // Pushes the level-0 mesh sphere in the task's own model coordinates; nothing is pushed for a
    // task without a level-0 mesh.
    const MeshHeader* h = FirstLevelHeader(ModelObj_Get(task)->ptLODVirModel);
    if (!h) return;
    set->push_back(SectorSphere{{h->vSphereCentre[0], h->vSphereCentre[1], h->vSphereCentre[2]}, h->vSphereRadius});
}

// Walks the model descendants of task, not task itself, depth first. A child that is not a model
// object, or has no level-0 mesh, is skipped along with its whole subtree. No transform is
// applied, so each sphere stays in its own mesh's coordinates.
void AddSpheres(std::vector<SectorSphere>* set, QTask* task) {
    const QTaskType modelObj = ModelObj_GetQTaskType();
    for (QTask* child = QTask_GetFirstChild(task); child; child = QTask_GetNextSibling(child)) {
        if (!IsDerived(child->nType, modelObj) || !FirstLevelHeader(ModelObj_Get(child)->ptLODVirModel)) continue;
        AppendMeshSphere(set, child);
        AddSpheres(set, child);
    }
}

// A room or building's mesh sphere and those of its attach objects' model descendants.
void AddWithParts(std::vector<SectorSphere>* set, QTask* task) {
    // The task's own sphere comes first, then those found under its attach container.
    AppendMeshSphere(set, task);
    if (QTask* container = AttachContainer(task)) AddSpheres(set, container);
}

bool HasRooms(QTask* building) {
    // True only when the building has a room container with at least one child.
    QTask* container = RoomContainer(building);
    return container && QTask_GetFirstChild(container);
}

double Distance(const Real32x3& a, const Real32x3& b) {
    // Computed in double; (0,0,0) to (3,4,0) gives 5.
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y,
                 dz = static_cast<double>(b.z) - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// An interior object deleted while registered leaves its room first, so that
// no room keeps a pointer to freed memory.
void* ReleaseInteriorOnDelete(QTask* object) {
    SectorObject_RemoveInteriorDynCubeObj(object);
    // Returns whatever the rigid base delete handler returns.
    return RigidDynCubeObj_DeleteHandler(object);
}

// The sphere around every collision vertex of every level and both meshes.
void FitTraceSphere(QTask* room) {
    // Fits the sphere to the axis-aligned box of the vertices, not to the vertices themselves.
    Sector* s = Sector_Get(room);
    const LODVirModel* slot = s->tRigid.tModelObj.ptLODVirModel;
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool isAny = false;
    // Every level up to nLevels and MTP_MAX_LOD_LEVELS is read, skipping levels without a model or
    // collision data; each collision entry is read as two meshes.
    for (int32_t l = 0; slot && l < slot->nLevels && l < MTP_MAX_LOD_LEVELS; ++l) {
        const VirModel* level = slot->aptLevel[l];
        if (!level || !level->ptModel || !level->ptModel->tHeader.ptCollision) continue;
        for (int32_t m = 0; m < 2; ++m) {
            const CollisionMesh& mesh = level->ptModel->tHeader.ptCollision[m];
            for (int32_t v = 0; v < mesh.nVertices; ++v) {
                const float* p = &mesh.ptVertices[v].x;
                for (int32_t k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
                isAny = true;
            }
        }
    }
    // A radius of -1 marks a room with no collision vertices; TraceSphere returns false for it, so
    // traces and line-of-sight tests skip the room.
    if (!isAny) {
        s->vTraceCentre = Real32x3{0, 0, 0};
        s->fTraceRadius = -1.0f;
        return;
    }
    // Box (0,0,0) to (2,2,1) gives centre (1, 1, 0.5), diagonal 3, radius 1.5 + 1 = 2.5.
    s->vTraceCentre = Real32x3{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    // Half the diagonal and a margin for rounding.
    s->fTraceRadius = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) / 2 + 1.0);
}

// Whether the segment passes within the room's trace sphere.
bool NearRoom(const Real64x3& centre, double radius, const Real64x3& a, const Real64x3& b) {
    // Projects the centre onto the segment with t clamped to 0..1, then compares the squared
    // distance to the closest point with radius squared. For centre (0,5,0) and a segment from
    // (-10,0,0) to (10,0,0), t = 0.5, the closest point is the origin, the distance is 5, so the
    // segment is near when the radius is at least 5. A zero-length segment tests point a alone.
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double cx = centre.x - a.x, cy = centre.y - a.y, cz = centre.z - a.z;
    const double dd = dx * dx + dy * dy + dz * dz;
    double t = dd > 0 ? (cx * dx + cy * dy + cz * dz) / dd : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = cx - t * dx, ey = cy - t * dy, ez = cz - t * dz;
    return ex * ex + ey * ey + ez * ez <= radius * radius;
}

// The room's trace sphere in the world; false when the room has no collision.
bool TraceSphere(QTask* room, Real64x3* centre, double* radius) {
    // Returns false for rooms without collision (radius -1); centre and radius are left unwritten
    // then.
    const Sector* s = Sector_Get(room);
    if (s->fTraceRadius < 0) return false;
    const ModelObj* o = &s->tRigid.tModelObj;
    // The local centre is scaled per axis, rotated by the orientation, then offset by the
    // position. The radius uses the largest absolute scale plus RIGIDDYNCUBEOBJ_NEAR_BAND, so
    // segments that only graze the sphere still reach the room.
    const Real64x3 scaled = {static_cast<double>(s->vTraceCentre.x) * o->vScale.x,
                             static_cast<double>(s->vTraceCentre.y) * o->vScale.y,
                             static_cast<double>(s->vTraceCentre.z) * o->vScale.z};
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, &o->mOrientation, &scaled);
    const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    *centre = Real64x3{turned.x + p.x, turned.y + p.y, turned.z + p.z};
    *radius = static_cast<double>(s->fTraceRadius) * std::fabs(LargestScale(o)) + RIGIDDYNCUBEOBJ_NEAR_BAND;
    return true;
}

// Lines of a trace handed to one room at a time.
constexpr int32_t kTraceBatch = 32;

// A room traced with only the lines that come near it: its handler answers
// the same for those, and the others cannot reach its faces.
void TraceRoom(QTask* room, QTaskEvent event, TraceLinesRequest* rq) {
    // A room type with no trace handler, or with no collision, is skipped before any line is
    // tested.
    const QTaskHandler h = QTask_GetHandler(event, room->nType);
    if (!h.pfContext) return;
    Real64x3 centre;
    double radius;
    if (!TraceSphere(room, &centre, &radius)) return;
    // Scratch arrays for batches where only some lines are near; the batch size bounds them.
    Real64x3 from[kTraceBatch], to[kTraceBatch];
    TraceLinesResult results[kTraceBatch];
    int32_t index[kTraceBatch];
    // Lines go in batches of kTraceBatch; 70 lines give 0–31, 32–63 and 64–69. Batches with no
    // near line make no call.
    for (int32_t first = 0; first < rq->nLines; first += kTraceBatch) {
        const int32_t end = std::min(rq->nLines, first + kTraceBatch);
        int32_t n = 0;
        for (int32_t i = first; i < end; ++i)
            if (NearRoom(centre, radius, rq->ptFrom[i], rq->ptTo[i])) index[n++] = i;
        if (n == 0) continue;
        // The copy keeps every other field of the request, so the room handler sees the same event
        // and options.
        TraceLinesRequest part = *rq;
        // When every line of the batch is near, the handler gets the request's own arrays offset
        // to the batch and writes results in place without copying.
        if (n == end - first) {
            part.ptFrom = rq->ptFrom + first;
            part.ptTo = rq->ptTo + first;
            part.ptResults = rq->ptResults + first;
            part.nLines = n;
            h.pfContext(room, &part);
            continue;
        }
        // Otherwise the near lines are gathered along with their current results, so the handler
        // starts from the same state it would see in the full request. After the call each result
        // is scattered back to its original index.
        for (int32_t k = 0; k < n; ++k) {
            from[k] = rq->ptFrom[index[k]];
            to[k] = rq->ptTo[index[k]];
            results[k] = rq->ptResults[index[k]];
        }
        part.ptFrom = from;
        part.ptTo = to;
        part.ptResults = results;
        part.nLines = n;
        h.pfContext(room, &part);
        for (int32_t k = 0; k < n; ++k) rq->ptResults[index[k]] = results[k];
    }
}

// ---- Run ----

void RunParts(QTask* task) {
    // The task's children run first, then the parts in its attach container.
    SendToChildrenNoContext(task, QTASK_EVENT_RUN);
    SendToChildrenNoContext(AttachContainer(task), QTASK_EVENT_RUN);
}

}  // namespace

// ---- Module ----

void SectorObject_Open() {
    // Order matters: Sector is created from the rigid type and SectorObject from Sector, so
    // eSector must exist first. The two interior events are created before they are linked on the
    // interior type. Types and events created here are read back through the getters below.
    SectorObjectModule& m = SectorObject_t;
    const QTaskEvent registerEvent = DynCubeObj_GetRegisterQTaskEvent();
    const QTaskEvent removeEvent = DynCubeObj_GetRemoveQTaskEvent();
    const QTaskEvent update = Attach_GetUpdateAttachmentEvent();

    m.eSector = QTask_NewQTaskType("Sector", sizeof(Sector), RigidDynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eSector, QTASK_EVENT_ENTER, Sector_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(m.eSector, QTASK_EVENT_CREATE, Sector_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eSector, QTASK_EVENT_DELETE, Sector_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eSector, registerEvent, Sector_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(m.eSector, removeEvent, Sector_RemoveHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eSector, update, Sector_UpdateAttachmentHandler);

    m.eSectorObject = QTask_NewQTaskType("SectorObject", sizeof(SectorObject), m.eSector, 0);
    m.eRegisterInterior = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Register Interior");
    m.eRemoveInterior = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "Remove Interior");
    const QTaskType b = m.eSectorObject;
    QTask_LinkQTaskEventHandlerFn(b, QTASK_EVENT_ENTER, SectorObject_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(b, QTASK_EVENT_CREATE, SectorObject_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(b, QTASK_EVENT_DELETE, SectorObject_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(b, QTASK_EVENT_GET_NEXT_Z, SectorObject_GetNextZHandler);
    QTask_LinkQTaskEventHandlerFn(b, QTASK_EVENT_TRACE_LINES, SectorObject_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(b, QTASK_EVENT_LINE_OF_SIGHT, SectorObject_LineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(b, QTASK_EVENT_GET_MATERIAL, SectorObject_GetMaterialHandler);
    QTask_LinkQTaskEventHandlerFn(b, QCube_GetGetSectorQTaskEvent(), SectorObject_GetSectorHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(b, QTASK_EVENT_RUN, SectorObject_RunHandler);
    QTask_LinkQTaskEventHandlerFn(b, QCube_GetGetClosestVertexQTaskEvent(), SectorObject_GetClosestVertex);
    QTask_LinkQTaskEventHandlerFn(b, registerEvent, SectorObject_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(b, removeEvent, SectorObject_RemoveHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(b, update, SectorObject_UpdateAttachmentHandler);

    // The request and interior pools are created at their fixed capacities, which RequestSector
    // and RegisterInteriorDynCubeObjSpecificSectorObject check before adding; the path stack
    // starts at 20.
    m.ptRequestPool = QObjectVector_New(sizeof(SectorDrawRequest), alignof(QTask*), SECTOROBJECT_DRAW_REQUESTS, 0, 1);
    m.ptInteriorPool =
        QObjectVector_New(sizeof(SectorInteriorRecord), alignof(QTask*), SECTOROBJECT_INTERIOR_RECORDS, 0, 1);
    m.ptDiscardSectorList = QObjectVector_New(sizeof(QTask*), alignof(QTask*), 20, 20, 0);
    m.isPoolFullWarned = 0;
    m.nDroppedRequests = 0;
    SectorObject_ptActiveSectorObject = nullptr;

    m.eInterior = QTask_NewQTaskType("SectorInteriorObject", sizeof(RigidDynCubeObj), RigidDynCubeObj_GetQTaskType(), 0);
    QTask_SetQTaskTypeGroup(m.eInterior, SECTORINTERIOROBJECT_GROUP);
    QTask_LinkQTaskEventHandlerFn(m.eInterior, registerEvent, SectorInteriorObject_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(m.eInterior, removeEvent, SectorInteriorObject_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(m.eInterior, m.eRegisterInterior, SectorInteriorObject_RegisterInteriorHandler);
    QTask_LinkQTaskEventHandlerFn(m.eInterior, m.eRemoveInterior, SectorInteriorObject_RemoveInteriorHandler);
    // An interior object being deleted leaves its room before the rigid base deletion runs.
    QTask_LinkQTaskEventHandlerNoContextFn(m.eInterior, QTASK_EVENT_DELETE, ReleaseInteriorOnDelete);
}

void SectorObject_Close() {
    SectorObjectModule& m = SectorObject_t;
    // Each handle is reset after its release, so a second Close finds only null or undefined
    // handles and does nothing.
    for (QObjectVector** v : {&m.ptInteriorPool, &m.ptRequestPool, &m.ptDiscardSectorList}) {
        if (*v) QObjectVector_Delete(*v);
        *v = nullptr;
    }
    // SectorObject is deleted before its base type Sector.
    for (QTaskType* t : {&m.eSectorObject, &m.eSector, &m.eInterior}) {
        if (*t != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(*t);
        *t = QTASK_TYPE_UNDEFINED;
    }
    for (QTaskEvent* e : {&m.eRegisterInterior, &m.eRemoveInterior}) {
        if (*e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(*e);
        *e = QTASK_EVENT_NULL;
    }
    SectorObject_ptActiveSectorObject = nullptr;
}

// These getters return undefined or null handles before Open; SectorObject_GetInteriorRecordCount
// returns 0 then.
QTaskType Sector_GetQTaskType() { return SectorObject_t.eSector; }
QTaskType SectorObject_GetQTaskType() { return SectorObject_t.eSectorObject; }
QTaskType SectorInteriorObject_GetQTaskType() { return SectorObject_t.eInterior; }
QTaskEvent SectorObject_GetRegisterInteriorQTaskEvent() { return SectorObject_t.eRegisterInterior; }
QTaskEvent SectorObject_GetRemoveInteriorQTaskEvent() { return SectorObject_t.eRemoveInterior; }
int32_t SectorObject_GetInteriorRecordCount() { return static_cast<int32_t>(RecordCount()); }

// ---- Rooms ----

void* Sector_CreateHandler(QTask* room, void* context) {
    // A null context creates a room with no world, position, model or parent; a null model name is
    // looked up as an empty string.
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    RigidDynCubeObj_Init(record ? record->ptWorld : nullptr, room, nullptr);
    Sector* s = Sector_Get(room);
    ModelObj* o = &s->tRigid.tModelObj;
    // Rooms draw from the sector queue, the same queue interior objects are moved to when they
    // register.
    o->tDynCubeObj.nDrawCallQueue = SECTOR_DRAW_CALL_QUEUE;
    if (record) {
        o->tDynCubeObj.tQObj.vPosition = record->vPosition;
        o->mOrientation = record->mOrientation;
        // Setting the model also fits the trace sphere and builds the room's attach parts.
        Sector_SetLODVirModel(room, MTP_GetLODVirModelExists(record->zModelName ? record->zModelName : ""));
        ModelObj_AttachToParent(room, record);
    }
    InitRoomFields(room);
    // Each portal starts at 1, so a single additive close shuts it.
    for (int32_t i = 0; i < SECTOR_PORTALS; ++i) Sector_SetPortalOpen(room, i, 1);
    return nullptr;
}

void* Sector_DeleteHandler(QTask* room) {
    // Interior objects and clip windows are released before the room leaves the world tree.
    FreeRoomFields(room);
    RemoveFromTree(room);
    return nullptr;
}

// Rebuilds only when the slot changes: refits the trace sphere, deletes the old attach container,
// and creates a new one only when level 0 has attach points. Setting the same slot again keeps the
// existing parts.
void Sector_SetLODVirModel(QTask* room, LODVirModel* slot) {
    ModelObj* o = ModelObj_Get(room);
    if (o->ptLODVirModel == slot) return;
    o->ptLODVirModel = slot;
    FitTraceSphere(room);
    DeleteContainer(&o->ptContainer);
    const MeshHeader* h = FirstLevelHeader(slot);
    if (!h || h->nAttachPoints < 1) return;
    o->ptContainer = MagicObjContainer_New(nullptr, room);
    // The owner is a room, not a building: its attach points never become rooms.
    ModelObj_CreateAttachObjects(room, o->ptContainer, room, 0, 1);
}

void* Sector_RegisterHandler(QTask* room, void* request) {
    // The request is passed unchanged to each attach part; rooms do nothing else to register.
    SendToChildren(AttachContainer(room), DynCubeObj_GetRegisterQTaskEvent(), request);
    return nullptr;
}

// Rooms are never linked themselves, so their removal is not guarded by a link
// of their own: like their registration it always reaches their attach objects.
void* Sector_RemoveHandler(QTask* room, void* request) {
    // Interior objects are released before the attach parts are removed.
    Sector_CleanUpReferences(room);
    SendToChildren(AttachContainer(room), DynCubeObj_GetRemoveQTaskEvent(), request);
    return nullptr;
}

void* Sector_UpdateAttachmentHandler(QTask* room) {
    // World orientation is the parent's orientation times the relative one; position is the
    // parent's position plus the relative offset rotated by the parent. A parent at (10,0,0) with
    // identity rotation and offset (1,2,0) gives (11,2,0). Nothing changes while the link lacks a
    // parent.
    ModelObj* o = ModelObj_Get(room);
    const AttachLink& link = o->tAttach;
    if (!link.ptParentPosition || !link.ptParentOrientation) return nullptr;
    const Real32x9& r = *link.ptParentOrientation;
    Real32x9_Multiply(&o->mOrientation, &r, &o->mRelativeOrientation);
    Real32x3 offset;
    Real32x9_MulReal32x3(&offset, &r, &o->vRelativePosition);
    const Real64x3& p = *link.ptParentPosition;
    o->tDynCubeObj.tQObj.vPosition = Real64x3{p.x + offset.x, p.y + offset.y, p.z + offset.z};
    ModelObj_UpdateAttachments(room);
    return nullptr;
}

void* Sector_MoveHandler(QTask* room, void* context) {
    // Copies position and orientation from the record; the trace sphere and the world registration
    // are not touched.
    const auto* record = static_cast<const SectorMoveRecord*>(context);
    ModelObj* o = ModelObj_Get(room);
    o->tDynCubeObj.tQObj.vPosition = *record->ptPosition;
    o->mOrientation = *record->ptOrientation;
    return nullptr;
}

QTask* Sector_GetFirstAttachObject(QTask* room) {
    // Null when the room has no attach container.
    QTask* container = AttachContainer(room);
    return container ? QTask_GetFirstChild(container) : nullptr;
}

void Sector_SetPortalOpen(QTask* room, int32_t portal, int32_t isOpen) {
    // Ignores out-of-range portal numbers and writes exactly 0 or 1, overwriting any count built
    // by the additive form.
    if (portal < 0 || portal >= SECTOR_PORTALS) return;
    Sector_Get(room)->anPortalOpen[portal] = isOpen ? 1 : 0;
}

// Counts opens: each open adds 1 up to SECTOR_PORTAL_OPEN_MAX, each close takes 1 off but not
// below 0, and the portal is open while the count is nonzero. From 1, open, close, close gives 2,
// 1, 0, which is closed.
void Sector_SetPortalOpenAdditive(QTask* room, int32_t portal, int32_t isOpen) {
    if (portal < 0 || portal >= SECTOR_PORTALS) return;
    int8_t& counter = Sector_Get(room)->anPortalOpen[portal];
    if (isOpen) {
        if (counter < SECTOR_PORTAL_OPEN_MAX) ++counter;
    } else {
        counter = counter > 0 ? static_cast<int8_t>(counter - 1) : 0;
    }
}

int32_t Sector_IsPortalOpen(const QTask* room, int32_t portal) {
    // Out-of-range portals count as closed.
    if (portal < 0 || portal >= SECTOR_PORTALS) return 0;
    return reinterpret_cast<const Sector*>(room)->anPortalOpen[portal] != 0;
}


// ---- Buildings ----

void* SectorObject_CreateHandler(QTask* building, void* /*context*/) {
    // The context is ignored and the building joins the active world. The room container stays
    // null until SectorObject_SetModel, and the inside sphere stays zero until that call computes
    // it.
    RigidDynCubeObj_Init(World_ptActiveWorld, building, nullptr);
    SectorObject* b = SectorObject_Get(building);
    b->ptRoomContainer = nullptr;
    InitRoomFields(building);
    b->vInsideAmbient = Mesh3D_atAmbientColor[1];
    b->vInsideCentre = Real32x3{0, 0, 0};
    b->fInsideRadius = 0.0f;
    b->tSector.tRigid.tModelObj.tDynCubeObj.nDrawCallQueue = SECTOROBJECT_DRAW_CALL_QUEUE;
    b->tProtect = ShadowVolumeProtect{};
    // Portals start open, as for rooms.
    for (int32_t i = 0; i < SECTOR_PORTALS; ++i) b->tSector.anPortalOpen[i] = 1;
    return nullptr;
}

void* SectorObject_DeleteHandler(QTask* building) {
    // The active-building pointer is cleared so later traversal and portal averaging do not reach
    // the deleted building.
    SectorObject* b = SectorObject_Get(building);
    FreeRoomFields(building);
    DeleteContainer(&b->ptRoomContainer);
    ShadowVolume_DeInitProtectMesh(&b->tProtect);
    RemoveFromTree(building);
    if (SectorObject_ptActiveSectorObject == building) SectorObject_ptActiveSectorObject = nullptr;
    return nullptr;
}

void SectorObject_SetModel(QTask* building, LODVirModel* slot) {
    // Returns early when the slot is unchanged. Otherwise both containers are rebuilt, even for a
    // null slot; each level-0 attach object is created in the parts container and moved to the
    // room container when its type derives from Sector. The inside sphere and the shadow protect
    // mesh are then rebuilt from the new model.
    SectorObject* b = SectorObject_Get(building);
    ModelObj* o = &b->tSector.tRigid.tModelObj;
    if (o->ptLODVirModel == slot) return;
    o->ptLODVirModel = slot;
    DeleteContainer(&o->ptContainer);
    DeleteContainer(&b->ptRoomContainer);
    o->ptContainer = MagicObjContainer_New(nullptr, building);
    b->ptRoomContainer = MagicObjContainer_New(nullptr, building);
    if (slot && slot->nLevels >= 1) {
        const VirModel* first = slot->aptLevel[0];
        const int32_t count = Mesh3D_GetNumberOfAttachObject(first);
        for (int32_t i = 0; i < count; ++i) {
            QTask* part =
                ModelObj_CreateAttachObject(building, o->ptContainer, building, Mesh3D_GetAttachObject(first, i), 0, 1);
            if (part && IsRoom(part)) QTask_ChangeParent(part, b->ptRoomContainer);
        }
    }
    SectorObject_GetOptimalInsideSphere(building, &b->vInsideCentre, &b->fInsideRadius);
    ShadowVolume_InitProtectMesh(&b->tProtect, slot, &o->tDynCubeObj.tQObj.vPosition, &o->mOrientation);
}

void SectorObject_SetOrientation(QTask* building, const Real32x9* orientation) {
    // Only the orientation is written; attached parts and rooms keep their old placement until the
    // attachments are updated.
    ModelObj_Get(building)->mOrientation = *orientation;
}

void SectorObject_UpdateAttachObjects(QTask* building) {
    // Updates parts first, then rooms, then the building's own children.
    const QTaskEvent update = Attach_GetUpdateAttachmentEvent();
    SendToChildrenNoContext(AttachContainer(building), update);
    SendToChildrenNoContext(RoomContainer(building), update);
    SendToChildrenNoContext(building, update);
}

void* SectorObject_UpdateAttachmentHandler(QTask* building) {
    // Skipped until the building belongs to a world.
    if (!ModelObj_Get(building)->ptWorld) return nullptr;
    ModelObj_UpdateAttachment(building);
    SectorObject_UpdateAttachObjects(building);
    return nullptr;
}

void* SectorObject_RunHandler(QTask* building) {
    // Parts always run; rooms run only while the building has a model.
    RunParts(building);
    if (!ModelObj_Get(building)->ptLODVirModel) return nullptr;
    QTask* container = RoomContainer(building);
    if (!container) return nullptr;
    for (QTask* room = QTask_GetFirstChild(container); room; room = QTask_GetNextSibling(room)) RunParts(room);
    return nullptr;
}

void* SectorObject_RegisterHandler(QTask* building, void* context) {
    // Parts and rooms register first. Then every interior-group object within the building's
    // radius of its position is asked to register into a room. The world comes from the building
    // or, before it has one, from the request, so the context must be non-null for a building
    // without a world.
    const QTaskEvent event = DynCubeObj_GetRegisterQTaskEvent();
    SendToChildren(AttachContainer(building), event, context);
    SendToChildren(RoomContainer(building), event, context);
    const ModelObj* o = ModelObj_Get(building);
    World* world = o->ptWorld ? o->ptWorld : static_cast<DynCubeObjRegisterRequest*>(context)->ptWorld;
    if (world)
        World_TriggerQTaskEventSphere(world, SectorObject_t.eRegisterInterior, building, &o->tDynCubeObj.tQObj.vPosition,
                                      RigidDynCubeObj_GetRadius(building), SECTORINTERIOROBJECT_GROUP);
    return nullptr;
}

void* SectorObject_RemoveHandler(QTask* building, void* context) {
    // Unregistered buildings do nothing.
    if (!DynCubeObj_IsRegistered(building)) return nullptr;
    const SectorObject* b = SectorObject_Get(building);
    const ModelObj* o = &b->tSector.tRigid.tModelObj;
    World* world = DynCubeObj_Get(building)->ptCube->ptWorld;
    Real64x3 turned;
    // The inside sphere centre is rotated into place and offset by the position; objects in that
    // sphere leave their rooms first. Room references go next, then rooms and parts are removed.
    const Real64x3 centre = {b->vInsideCentre.x, b->vInsideCentre.y, b->vInsideCentre.z};
    Real32x9_MulReal64x3(&turned, &o->mOrientation, &centre);
    const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    const Real64x3 at = {turned.x + p.x, turned.y + p.y, turned.z + p.z};
    World_TriggerQTaskEventSphere(world, SectorObject_t.eRemoveInterior, context, &at, b->fInsideRadius,
                                  SECTORINTERIOROBJECT_GROUP);
    Sector_CleanUpReferences(building);
    const QTaskEvent event = DynCubeObj_GetRemoveQTaskEvent();
    SendToChildren(RoomContainer(building), event, context);
    SendToChildren(AttachContainer(building), event, context);
    return nullptr;
}

void* SectorObject_GetClosestVertex(QTask* building, void* request) {
    // The building and then each room are asked as plain rigid objects, and each one forwards the
    // request to every object in its interior list, so the search also covers the rooms' contents.
    const QTaskEvent event = QCube_GetGetClosestVertexQTaskEvent();
    const QTaskType rigid = RigidDynCubeObj_GetQTaskType();
    auto ask = [&](QTask* task) {
        CallAs(rigid, event, task, request);
        const QObjectVector* interior = Sector_Get(task)->ptInterior;
        const uint32_t n = interior ? QObjectVector_GetSize(interior) : 0;
        for (uint32_t i = 0; i < n; ++i)
            QTask_TriggerQTaskEvent(*static_cast<QTask**>(QObjectVector_GetElement(interior, i)), event, request);
    };
    ask(building);
    if (QTask* container = RoomContainer(building))
        for (QTask* room = QTask_GetFirstChild(container); room; room = QTask_GetNextSibling(room)) ask(room);
    return nullptr;
}

const Real64x3* SectorObject_GetAveragePortalPos(QTask* object, int32_t portal, Real64x3* out) {
    // Averages, over the active building and its rooms rather than the object passed, the level-0
    // portal vertices with the given portal number. The mean is added to the object's position as
    // is. With no match the mean stays zero and out equals the position. Returns the object's
    // position.
    const Real64x3* position = &QObj_Get(object)->vPosition;
    Real64x3 mean = {0, 0, 0};
    double k = 0;
    auto fold = [&](QTask* task) {
        const MeshHeader* h = FirstLevelHeader(ModelObj_Get(task)->ptLODVirModel);
        for (int32_t i = 0; i < PortalCount(h); ++i) {
            const Portal& p = h->ptPortals[i];
            if (p.nNumber != portal) continue;
            for (int32_t v = p.nFirstVertex; v < p.nFirstVertex + p.nVertices; ++v) {
                const PortalVertex& pv = h->ptPortalVertices[v];
                k += 1;
                // Running mean: mean += (v - mean) / k; x values 2, 4, 6 give 2, 3, 4.
                mean.x += (pv.x - mean.x) / k;
                mean.y += (pv.y - mean.y) / k;
                mean.z += (pv.z - mean.z) / k;
            }
        }
    };
    if (QTask* active = SectorObject_ptActiveSectorObject) {
        fold(active);
        if (QTask* container = RoomContainer(active))
            for (QTask* room = QTask_GetFirstChild(container); room; room = QTask_GetNextSibling(room)) fold(room);
    }
    *out = Real64x3{position->x + mean.x, position->y + mean.y, position->z + mean.z};
    return position;
}


// ---- Queries ----

void* SectorObject_GetSectorHandler(QTask* building, void* context) {
    // Buildings without a room container answer nothing.
    QTask* container = RoomContainer(building);
    if (!container) return nullptr;
    auto* rq = static_cast<GetSectorRequest*>(context);
    const SectorObject* b = SectorObject_Get(building);
    const ModelObj* o = &b->tSector.tRigid.tModelObj;
    const Real64x3& p = *rq->ptPoint;
    // The probe lines reach twice the model radius times the largest scale, so they span the whole
    // scaled building from the point.
    const double reach = 2.0 * Mesh3D_GetLODVirModelRadius(o->ptLODVirModel) * LargestScale(o);
    const double raise = rq->isRaise ? SECTOR_PROBE_RAISE : 0.0;
    // Both lines start at the point, raised by SECTOR_PROBE_RAISE when isRaise is set; one goes
    // down and one goes up. A room contains the point only when both lines hit that same room, so
    // there is a floor below and a ceiling above.
    const Real64x3 from[2] = {{p.x, p.y, p.z + raise}, {p.x, p.y, p.z + raise}};
    const Real64x3 to[2] = {{p.x, p.y, p.z - reach}, {p.x, p.y, p.z + reach}};
    TraceLinesResult results[2] = {};
    // Each hit point starts at its line's end, so a missed line still holds a defined point.
    results[0].vHitPoint = to[0];
    results[1].vHitPoint = to[1];
    TraceLinesRequest trace{from, to, 2, QTASK_EVENT_NULL, nullptr, 0, 1, 0, 0, results};
    const QTaskType rigid = RigidDynCubeObj_GetQTaskType();
    for (QTask* room = QTask_GetFirstChild(container); room; room = QTask_GetNextSibling(room)) {
        if (!IsRoom(room)) continue;
        // The room is traced as a rigid object, so only its own mesh can be the hit object.
        CallAs(rigid, QTASK_EVENT_TRACE_LINES, room, &trace);
        if (!results[0].isHit || !results[1].isHit || results[0].ptHitObject != room || results[1].ptHitObject != room)
            continue;
        // The nearer of floor and ceiling measures how snugly the room encloses the point.
        const double d = std::min(results[0].fDistance, results[1].fDistance);
        // An earlier answer in the request, possibly from another building, is replaced only by a
        // strictly closer room; ties keep the earlier one.
        if (rq->ptSectorObject && !(rq->fDistance > d)) continue;
        Real64x3 turned;
        const Real64x3 centre = {b->vInsideCentre.x, b->vInsideCentre.y, b->vInsideCentre.z};
        Real32x9_MulReal64x3(&turned, &o->mOrientation, &centre);
        // The reported centre is the building's inside-sphere centre rotated by the building,
        // offset by the room's position.
        const Real64x3& at = QObj_Get(room)->vPosition;
        rq->ptSector = room;
        rq->ptSectorObject = building;
        rq->vCentre = Real64x3{turned.x + at.x, turned.y + at.y, turned.z + at.z};
        rq->fRadius = b->fInsideRadius;
        rq->fDistance = d;
    }
    return nullptr;
}

namespace {

// The building's own model through the room type's handler, then every room.
void* AskBuildingAndRooms(QTask* building, QTaskEvent event, void* request) {
    // The building's own model answers through the room type's handler first. When it has no room
    // container, nothing else runs.
    CallAs(SectorObject_t.eSector, event, building, request);
    QTask* container = RoomContainer(building);
    if (!container) return nullptr;
    if (event == QTASK_EVENT_LINE_OF_SIGHT) {
        // Line of sight goes straight to each room whose trace sphere the sight segment comes
        // near; rooms without collision are skipped.
        const auto* sight = static_cast<const LineOfSightRequest*>(request);
        // The next sibling is read before the event fires, and the walk continues from it.
        for (QTask *room = QTask_GetFirstChild(container), *next; room; room = next) {
            next = QTask_GetNextSibling(room);
            Real64x3 centre;
            double radius;
            if (IsRoom(room) && TraceSphere(room, &centre, &radius) &&
                NearRoom(centre, radius, *sight->ptFrom, *sight->ptTo))
                QTask_TriggerQTaskEvent(room, event, request);
        }
        return nullptr;
    }
    // Trace lines and next-Z requests are sent per room through TraceRoom, which narrows the lines
    // to those near the room.
    for (QTask *room = QTask_GetFirstChild(container), *next; room; room = next) {
        next = QTask_GetNextSibling(room);
        if (IsRoom(room)) TraceRoom(room, event, static_cast<TraceLinesRequest*>(request));
    }
    return nullptr;
}

}  // namespace

void* SectorObject_TraceLinesHandler(QTask* building, void* request) {
    return AskBuildingAndRooms(building, QTASK_EVENT_TRACE_LINES, request);
}
void* SectorObject_GetNextZHandler(QTask* building, void* request) {
    return AskBuildingAndRooms(building, QTASK_EVENT_GET_NEXT_Z, request);
}
void* SectorObject_LineOfSightHandler(QTask* building, void* request) {
    return AskBuildingAndRooms(building, QTASK_EVENT_LINE_OF_SIGHT, request);
}

void* SectorObject_GetMaterialHandler(QTask* building, void* context) {
    // The building answers first into the request's own list.
    CallAs(SectorObject_t.eSector, QTASK_EVENT_GET_MATERIAL, building, context);
    QTask* container = RoomContainer(building);
    if (!container) return nullptr;
    auto* rq = static_cast<GetMaterialRequest*>(context);
    // Room answers go to a scratch list as long as the request's own.
    GameMaterial* scratch[WORLD_MATERIAL_MAX_POINTS];
    // A negative point count becomes 0, and points beyond WORLD_MATERIAL_MAX_POINTS are left
    // untouched.
    const int32_t n = std::clamp(rq->nPoints, 0, WORLD_MATERIAL_MAX_POINTS);
    for (QTask* room = QTask_GetFirstChild(container); room; room = QTask_GetNextSibling(room)) {
        GetMaterialRequest copy = *rq;
        std::fill(scratch, scratch + n, nullptr);
        copy.pptMaterials = scratch;
        copy.nWord = 1;
        // Each room answers into a cleared scratch copy of the list.
        QTask_TriggerQTaskEvent(room, QTASK_EVENT_GET_MATERIAL, &copy);
        // A point keeps its material only when every room also gives one there. If the building
        // found materials at points 0 and 1 and one room found only 1, point 0 is cleared; a room
        // that finds nothing clears every point.
        for (int32_t i = 0; i < n; ++i)
            if (rq->pptMaterials[i] && !scratch[i]) rq->pptMaterials[i] = nullptr;
    }
    return nullptr;
}

// ---- Bounding spheres ----

int32_t SectorObject_MergeSpheres(SectorSphere* s, int32_t count) {
    // Repeatedly merges the two closest centres until one sphere is left, which ends in s[0].
    // Returns 1, or the input count when it is at most 1. Each pass compares every pair, and the
    // first closest pair found wins.
    while (count > 1) {
        int32_t a = 0, b = 1;
        double best = 3.4028235e38;
        for (int32_t i = 0; i < count; ++i)
            for (int32_t j = 0; j < count; ++j) {
                if (i == j) continue;
                const double d = Distance(s[i].vCentre, s[j].vCentre);
                if (d < best) {
                    best = d;
                    a = i;
                    b = j;
                }
            }
        const double d = best;
        int32_t removed = b;
        // Coincident centres keep the larger radius in a, and b is dropped.
        if (d == 0.0) {
            s[a].fRadius = std::max(s[a].fRadius, s[b].fRadius);
        } else if (s[a].fRadius > d + s[b].fRadius) {
            removed = b;
        } else if (s[b].fRadius > d + s[a].fRadius) {
            removed = a;
        } else {
            // Otherwise the result runs from A's far side to B's far side along the centre line. A
            // at x=0 with r=1 and B at x=4 with r=1 give pa=-1, pb=5, centre 2 and radius 3.
            const SectorSphere& A = s[a];
            const SectorSphere& B = s[b];
            const double e[3] = {(B.vCentre.x - A.vCentre.x) / d, (B.vCentre.y - A.vCentre.y) / d,
                                 (B.vCentre.z - A.vCentre.z) / d};
            const double pa[3] = {A.vCentre.x - e[0] * A.fRadius, A.vCentre.y - e[1] * A.fRadius,
                                  A.vCentre.z - e[2] * A.fRadius};
            const double pb[3] = {B.vCentre.x + e[0] * B.fRadius, B.vCentre.y + e[1] * B.fRadius,
                                  B.vCentre.z + e[2] * B.fRadius};
            const Real32x3 c = {static_cast<float>(pa[0] + (pb[0] - pa[0]) * 0.5),
                                static_cast<float>(pa[1] + (pb[1] - pa[1]) * 0.5),
                                static_cast<float>(pa[2] + (pb[2] - pa[2]) * 0.5)};
            const Real32x3 far = {static_cast<float>(pb[0]), static_cast<float>(pb[1]), static_cast<float>(pb[2])};
            s[a] = SectorSphere{c, static_cast<float>(Distance(c, far))};
        }
        // Order kept: later spheres move up.
        std::memmove(&s[removed], &s[removed + 1], sizeof(SectorSphere) * static_cast<size_t>(count - removed - 1));
        --count;
    }
    return count;
}

void SectorObject_AddSphere(QObjectVector* set, QTask* task) {
    // Appends the spheres of task's model descendants, not task itself, each in its own mesh
    // coordinates; the vector must hold SectorSphere elements.
    std::vector<SectorSphere> found;
    AddSpheres(&found, task);
    for (const SectorSphere& s : found) *static_cast<SectorSphere*>(QObjectVector_NewElement(set)) = s;
}

namespace {

// Rooms and their parts merged into one sphere, the building's own shell and
// parts first when asked; without rooms the shell's sphere, with the model
// radius for the outside one. Without a model nothing is written.
void OptimalSphere(QTask* building, bool isOutside, Real32x3* centre, float* radius) {
    // Without rooms the shell's level-0 sphere is used, with its outer radius for the outside
    // variant; without any model, neither output changes.
    const MeshHeader* own = FirstLevelHeader(ModelObj_Get(building)->ptLODVirModel);
    if (!HasRooms(building)) {
        if (!own) return;
        *centre = Real32x3{own->vSphereCentre[0], own->vSphereCentre[1], own->vSphereCentre[2]};
        *radius = isOutside ? own->vOuterRadius : own->vSphereRadius;
        return;
    }
    std::vector<SectorSphere> set;
    // The outside sphere also covers the building's own shell and parts, added ahead of the rooms.
    if (isOutside) AddWithParts(&set, building);
    for (QTask* room = QTask_GetFirstChild(RoomContainer(building)); room; room = QTask_GetNextSibling(room))
        AddWithParts(&set, room);
    if (set.empty()) return;
    // The merged sphere ends up in set[0].
    SectorObject_MergeSpheres(set.data(), static_cast<int32_t>(set.size()));
    *centre = set[0].vCentre;
    *radius = set[0].fRadius;
}

}  // namespace

void SectorObject_GetOptimalInsideSphere(QTask* building, Real32x3* centre, float* radius) {
    // Inside sphere: rooms and their parts only.
    OptimalSphere(building, false, centre, radius);
}

void SectorObject_GetOptimalOutsideSphere(QTask* building, Real32x3* centre, float* radius) {
    OptimalSphere(building, true, centre, radius);
}

// ---- Interior objects ----

int32_t SectorObject_RegisterInteriorDynCubeObj(World* world, QTask* object, const Real64x3* point) {
    // Clip-free objects are never placed in a room. Returns 1 when the object was placed, 0
    // otherwise.
    if (RigidDynCubeObj_Get(object)->isClipFree) {
        ClearInterior(object);
        return 0;
    }
    return SectorObject_RegisterInteriorDynCubeObjSpecificSectorObject(world, nullptr, object, point);
}

int32_t SectorObject_RegisterInteriorDynCubeObjSpecificSectorObject(World* world, QTask* building, QTask* object,
                                                                    const Real64x3* point) {
    // No earlier placement is removed here; SectorObject_MoveInteriorDynCubeObj removes first, and
    // the interior event handler checks ptSector before calling.
    const ModelObj* o = ModelObj_Get(object);
    Real64x3 probe = *point;
    // With a level-0 mesh the probe starts at the mesh's inner centre, rotated and offset into the
    // world; otherwise it starts at the given point.
    if (const MeshHeader* h = FirstLevelHeader(o->ptLODVirModel)) {
        const Real64x3 local = {h->vInnerCentre[0], h->vInnerCentre[1], h->vInnerCentre[2]};
        Real64x3 turned;
        Real32x9_MulReal64x3(&turned, &o->mOrientation, &local);
        const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
        probe = Real64x3{turned.x + p.x, turned.y + p.y, turned.z + p.z};
    }
    // The probe asks only the given building, or else every object at the point in the world.
    GetSectorRequest rq{};
    rq.ptPoint = &probe;
    rq.isRaise = 1;
    if (building)
        SectorObject_GetSectorHandler(building, &rq);
    else if (world)
        World_TriggerQTaskEventXyzSpecificTree(world, QCube_GetGetSectorQTaskEvent(), &rq, point, kAllGroups, 0);
    DynCubeObj* d = DynCubeObj_Get(object);
    // No room found, or only the building shell itself, leaves the object outside.
    if (!rq.ptSector || rq.ptSector == rq.ptSectorObject) {
        ClearInterior(object);
        return 0;
    }
    // A full pool leaves the object outside; the warning prints once per Open.
    if (RecordCount() >= static_cast<uint32_t>(SECTOROBJECT_INTERIOR_RECORDS)) {
        if (!SectorObject_t.isPoolFullWarned)
            LDebug_Warning("SectorObject: all %d interior records are in use; objects stay outside their rooms",
                           SECTOROBJECT_INTERIOR_RECORDS);
        SectorObject_t.isPoolFullWarned = 1;
        ClearInterior(object);
        return 0;
    }
    // The object is listed in the room, and the pool record keeps the slot's address so removal
    // can find it again.
    auto* slot = static_cast<QTask**>(QObjectVector_NewElement(Sector_Get(rq.ptSector)->ptInterior));
    *slot = object;
    auto* record = static_cast<SectorInteriorRecord*>(QObjectVector_NewElement(SectorObject_t.ptInteriorPool));
    *record = SectorInteriorRecord{slot, rq.ptSector, rq.ptSectorObject};
    d->isInterior = 1;
    d->ptSector = rq.ptSector;
    // The object now draws from the sector queue, so it is drawn when its room is entered.
    d->nDrawCallQueue = SECTOR_DRAW_CALL_QUEUE;
    return 1;
}

void SectorObject_RemoveInteriorDynCubeObj(QTask* object) {
    // Searches the pool for the record whose slot holds the object, drops it and its room slot,
    // and returns the object to the normal draw queue. An object flagged interior with no matching
    // record stays flagged.
    DynCubeObj* d = DynCubeObj_Get(object);
    if (!d->isInterior) return;
    const uint32_t n = RecordCount();
    for (uint32_t i = 0; i < n; ++i) {
        SectorInteriorRecord* record = Record(i);
        if (!record->pptSlot || *record->pptSlot != object) continue;
        ReleaseRecord(record);
        ClearInterior(object);
        d->nDrawCallQueue = DYNCUBEOBJ_DRAW_CALL_QUEUE;
        return;
    }
}

void SectorObject_MoveInteriorDynCubeObj(World* world, QTask* object, const Real64x3* point) {
    // Removal comes first, so the object ends up in at most one room's list.
    SectorObject_RemoveInteriorDynCubeObj(object);
    SectorObject_RegisterInteriorDynCubeObj(world, object, point);
}

// Empties the interior list from the front, dropping each element's pool record when found, or the
// element alone when not, and clearing the object's room link. It then walks the pool from the
// end, deleting leftover records that name this room, so deletions at an index leave the lower
// indexes still to visit in place. Nothing happens before Open or after Close.
void Sector_CleanUpReferences(QTask* room) {
    QObjectVector* interior = Sector_Get(room)->ptInterior;
    if (!interior || !SectorObject_t.ptInteriorPool) return;
    while (QObjectVector_GetSize(interior) > 0) {
        auto* element = static_cast<QTask**>(QObjectVector_GetElement(interior, 0));
        QTask* object = *element;
        SectorInteriorRecord* found = nullptr;
        for (uint32_t i = 0, n = RecordCount(); i < n && !found; ++i)
            if (Record(i)->pptSlot == element) found = Record(i);
        if (found)
            ReleaseRecord(found);
        else
            QObjectVector_DeleteElement(interior, element);  // no record: still leaves the room
        ClearInterior(object);
    }
    for (uint32_t i = RecordCount(); i-- > 0;)
        if (Record(i)->ptSector == room) QObjectVector_DeleteElement(SectorObject_t.ptInteriorPool, Record(i));
}

void SectorInteriorObject_CheckConditionalStatus(QTask* object, QTask* candidate) {
    const QTaskType conditional = QTask_GetQTaskType("ConditionalContainer");
    const QTaskType container = MagicObjContainer_GetQTaskType();
    QTask* t = candidate;
    // Climbs from the candidate until it reaches a type derived from ConditionalContainer,
    // following a container's owner instead of its parent.
    while (t && !IsDerived(t->nType, conditional))
        t = t->nType == container ? reinterpret_cast<MagicObjContainer*>(t)->ptOwner : t->ptParent;
    if (!t) return;
    // The answer was never used: the walk only finds whether the candidate holds the object.
    const QTask* p = object->ptParent;
    while (p && p != candidate) p = p->ptParent;
}

void* SectorInteriorObject_RegisterHandler(QTask* object, void* context) {
    // Objects already registered are ignored.
    if (DynCubeObj_IsRegistered(object)) return nullptr;
    const auto* request = static_cast<const DynCubeObjRegisterRequest*>(context);
    const Real64x3& p = QObj_Get(object)->vPosition;
    // The object joins the world at its position with its radius and the fixed registration class,
    // then looks for a room, then passes the request to its children and parts.
    World_RegisterDynCubeObjFirstTimeRadius(request->ptWorld, object, &p, RigidDynCubeObj_GetRadius(object),
                                            kInteriorRegistrationClass);
    SectorObject_RegisterInteriorDynCubeObj(request->ptWorld, object, &p);
    const QTaskEvent event = DynCubeObj_GetRegisterQTaskEvent();
    SendToChildren(object, event, context);
    SendToChildren(AttachContainer(object), event, context);
    return nullptr;
}

void* SectorInteriorObject_RemoveHandler(QTask* object, void* context) {
    // Reverses registration: the object leaves its room, then the world, then its children and
    // parts are removed.
    if (!DynCubeObj_IsRegistered(object)) return nullptr;
    SectorObject_RemoveInteriorDynCubeObj(object);
    World_RemoveDynCubeObj(static_cast<DynCubeObjRemoveRequest*>(context)->ptWorld, object);
    const QTaskEvent event = DynCubeObj_GetRemoveQTaskEvent();
    SendToChildren(object, event, context);
    SendToChildren(AttachContainer(object), event, context);
    return nullptr;
}

void* SectorInteriorObject_RegisterInteriorHandler(QTask* object, void* /*building*/) {
    // Objects already in a room ignore the building's sweep; the others search the whole world at
    // their own position, not only the sweeping building.
    if (DynCubeObj_Get(object)->ptSector) return nullptr;
    SectorObject_RegisterInteriorDynCubeObj(ModelObj_Get(object)->ptWorld, object, &QObj_Get(object)->vPosition);
    return nullptr;
}

void* SectorInteriorObject_RemoveInteriorHandler(QTask* object, void* /*request*/) {
    // Only objects that are in a room leave it.
    if (DynCubeObj_Get(object)->ptSector) SectorObject_RemoveInteriorDynCubeObj(object);
    return nullptr;
}

// ---- Drawing ----

namespace {

// Near distance used both for projecting portal vertices and for clipping their triangles.
constexpr float kPortalNear = 0.04096f;
// 409.6 squared: within 0.1 m of its plane a portal counts from either side.
constexpr double kBackSideDistanceSquared = 167772.17;
// Starting minimum of an empty rectangle; the maximum starts at its negative, so the first clipped
// vertex sets both ends.
constexpr float kEmptyMin = 3.4028235e38f;

// The mesh of the object's level, when it has one.
const MeshHeader* LevelHeader(QTask* task, int32_t level) {
    // Null for a negative or out-of-range level, or for a level with no model.
    const LODVirModel* slot = ModelObj_Get(task)->ptLODVirModel;
    if (!slot || level < 0 || level >= slot->nLevels || level >= MTP_MAX_LOD_LEVELS) return nullptr;
    const VirModel* v = slot->aptLevel[level];
    return v && v->ptModel ? &v->ptModel->tHeader : nullptr;
}


bool OnPath(const QTask* task) {
    // Linear search of the traversal stack.
    const QObjectVector* path = SectorObject_t.ptDiscardSectorList;
    for (uint32_t i = 0, n = QObjectVector_GetSize(path); i < n; ++i)
        if (*static_cast<QTask**>(QObjectVector_GetElement(path, i)) == task) return true;
    return false;
}

SectorDrawRequest* Request(uint32_t i) {
    // Element i of the request pool; callers keep i below its size.
    return static_cast<SectorDrawRequest*>(QObjectVector_GetElement(SectorObject_t.ptRequestPool, i));
}

void AppendWindow(QTask* room, const SectorClipWindow& w) {
    *static_cast<SectorClipWindow*>(QObjectVector_NewElement(Sector_Get(room)->ptClipWindows)) = w;
}

void ResetRoomDrawing(QTask* room) {
    // Clears the drawn flag and clip windows before a new draw's traversal appends to them.
    Sector* s = Sector_Get(room);
    s->isDrawn = 0;
    if (s->ptClipWindows) QObjectVector_Empty(s->ptClipWindows);
}

// The candidates a portal may lead to: the active building, then its rooms.
template <typename Fn>
void ForEachCandidate(Fn fn) {
    // Nothing is visited while no building is active; only Sector-derived children of the room
    // container are offered.
    QTask* active = SectorObject_ptActiveSectorObject;
    if (!active) return;
    fn(active);
    if (QTask* container = RoomContainer(active))
        for (QTask* room = QTask_GetFirstChild(container); room; room = QTask_GetNextSibling(room))
            if (IsRoom(room)) fn(room);
}

void GrowRect(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c, void* user) {
    // Clipping callback that grows the rectangle to cover the screen positions of every clipped
    // triangle.
    auto* r = static_cast<ClippingRect*>(user);
    for (const ClippingVertex* v : {a, b, c}) {
        r->fMinX = std::min(r->fMinX, v->fScreenX);
        r->fMinY = std::min(r->fMinY, v->fScreenY);
        r->fMaxX = std::max(r->fMaxX, v->fScreenX);
        r->fMaxY = std::max(r->fMaxY, v->fScreenY);
    }
}

}  // namespace

// Counts every room turned away for a full request pool since Open; drawing does not reset it.
int32_t SectorObject_GetDroppedRequestCount() { return SectorObject_t.nDroppedRequests; }

void Sector_DrawPortal() {}

void SectorObject_CheckTriangle(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c,
                                ClippingRect* rect, float nearDistance) {
    // Clips against the display and the near distance; each surviving piece grows rect through
    // GrowRect.
    const ClippingRect display = Clipping_GetDisplayRect();
    Clipping_ClipTriangle(a, b, c, nearDistance, &display, GrowRect, rect);
}

int32_t Sector_IsPortalVisible(QTask* room, int32_t level, int32_t portal, const Real32x2* viewMin,
                               const Real32x2* viewMax, Real32x2* outMin, Real32x2* outMax) {
    // Returns 1 with the portal's screen rectangle when the portal is open, faces the camera or
    // the camera stands at its plane, has a vertex in front of the near plane, and covers part of
    // the view window. The returned rectangle is not clamped to the window; TraverseSector clamps
    // it.
    const MeshHeader* h = LevelHeader(room, level);
    if (portal < 0 || portal >= PortalCount(h)) return 0;
    const Portal& p = h->ptPortals[portal];
    if (!Sector_IsPortalOpen(room, p.nNumber) || p.nFaces < 1 || p.nVertices < 1) return 0;
    const ModelObj* o = ModelObj_Get(room);
    const TransContext& camera = TransContext_tActiveTransContext;
    const Real64x3& at = o->tDynCubeObj.tQObj.vPosition;

    // The normal comes from the first face's first three vertices, crossed and rotated to world,
    // then tested against the vector from the camera to that face's first vertex.
    const PortalFace& first = h->ptPortalFaces[p.nFirstFace];
    const PortalVertex& q0 = h->ptPortalVertices[first.anVertex[0]];
    const PortalVertex& q1 = h->ptPortalVertices[first.anVertex[1]];
    const PortalVertex& q2 = h->ptPortalVertices[first.anVertex[2]];
    const Real32x3 e1 = {q1.x - q0.x, q1.y - q0.y, q1.z - q0.z}, e2 = {q2.x - q0.x, q2.y - q0.y, q2.z - q0.z};
    Real32x3 local, n;
    Real32x3_CrossProduct(&local, &e1, &e2);
    Real32x9_MulReal32x3(&n, &o->mOrientation, &local);
    const double nl = std::sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y +
                                static_cast<double>(n.z) * n.z);
    // A zero-length normal is used unnormalised.
    const double nx = nl > 0 ? n.x / nl : n.x, ny = nl > 0 ? n.y / nl : n.y, nz = nl > 0 ? n.z / nl : n.z;
    const Real32x3 p0 = {q0.x, q0.y, q0.z};
    Real32x3 t0;
    Real32x9_MulReal32x3(&t0, &o->mOrientation, &p0);
    const double ux = at.x + t0.x - camera.vCamera.x, uy = at.y + t0.y - camera.vCamera.y,
                 uz = at.z + t0.z - camera.vCamera.z;
    // Seen from behind: only while the camera stands at the portal's plane.
    if (nx * ux + ny * uy + nz * uz < 0) {
        // Squared plane distance is compared with the squared constant, so the sign of d does not
        // matter.
        const double d = nx * ux + ny * uy + nz * uz;
        if (d * d > kBackSideDistanceSquared) return 0;
    }

    const ClippingRect display = Clipping_GetDisplayRect();
    ClippingVertex v[MESH_MAX_PORTAL_VERTICES];
    // At most MESH_MAX_PORTAL_VERTICES vertices are projected; faces that use later vertices are
    // skipped below.
    const int32_t count = std::min(p.nVertices, MESH_MAX_PORTAL_VERTICES);
    bool isAnyInFront = false;
    for (int32_t i = 0; i < count; ++i) {
        const PortalVertex& pv = h->ptPortalVertices[p.nFirstVertex + i];
        const Real32x3 lv = {pv.x, pv.y, pv.z};
        Real32x3 turned, view;
        Real32x9_MulReal32x3(&turned, &o->mOrientation, &lv);
        const Real32x3 rel = {static_cast<float>(at.x + turned.x - camera.vCamera.x),
                              static_cast<float>(at.y + turned.y - camera.vCamera.y),
                              static_cast<float>(at.z + turned.z - camera.vCamera.z)};
        Real32x9_MulReal32x3(&view, &camera.mCamera, &rel);
        Clipping_ProjectVertex(&v[i], &view, kPortalNear, &display);
        isAnyInFront = isAnyInFront || v[i].nCode != CLIPPING_CODE_NEAR;
    }
    // Every vertex is behind the near plane, so nothing of the portal can show.
    if (!isAnyInFront) return 0;

    // If no face survives clipping, the minimum stays above the maximum and the overlap test below
    // fails.
    ClippingRect r = {kEmptyMin, kEmptyMin, -kEmptyMin, -kEmptyMin};
    for (int32_t f = p.nFirstFace; f < p.nFirstFace + p.nFaces; ++f) {
        const PortalFace& face = h->ptPortalFaces[f];
        int32_t k[3];
        bool isOwn = true;
        for (int32_t j = 0; j < 3; ++j) {
            k[j] = face.anVertex[j] - p.nFirstVertex;
            isOwn = isOwn && k[j] >= 0 && k[j] < count;
        }
        // A face naming another portal's vertex has no place on this one's outline.
        if (isOwn) SectorObject_CheckTriangle(&v[k[0]], &v[k[1]], &v[k[2]], &r, kPortalNear);
    }
    // The overlap test includes touching edges.
    if (!(r.fMinX <= viewMax->x && viewMin->x <= r.fMaxX && r.fMinY <= viewMax->y && viewMin->y <= r.fMaxY)) return 0;
    *outMin = Real32x2{r.fMinX, r.fMinY};
    *outMax = Real32x2{r.fMaxX, r.fMaxY};
    return 1;
}

void SectorObject_TraverseSector(QTask* room, const Real32x2* viewMin, const Real32x2* viewMax, int32_t level) {
    *static_cast<QTask**>(QObjectVector_NewElement(SectorObject_t.ptDiscardSectorList)) = room;
    const MeshHeader* h = LevelHeader(room, level);
    for (int32_t i = 0; i < PortalCount(h); ++i) {
        Real32x2 wMin, wMax;
        // For each visible portal the window is clamped to the incoming view, so windows only
        // shrink as the walk goes deeper.
        if (!Sector_IsPortalVisible(room, level, i, viewMin, viewMax, &wMin, &wMax)) continue;
        wMin = Real32x2{std::max(wMin.x, viewMin->x), std::max(wMin.y, viewMin->y)};
        wMax = Real32x2{std::min(wMax.x, viewMax->x), std::min(wMax.y, viewMax->y)};
        const int32_t number = h->ptPortals[i].nNumber;
        ForEachCandidate([&](QTask* next) {
            if (OnPath(next)) return;
            // A candidate is taken at its own LOD; -1 means it has none and it is skipped.
            const int32_t nextLevel = ModelObj_GetLOD(next);
            if (nextLevel == -1) return;
            const MeshHeader* nh = LevelHeader(next, nextLevel);
            // Every portal on the candidate with the same number requests it; RequestSector merges
            // the repeats into one request, and the request recurses back into this walk.
            for (int32_t j = 0; j < PortalCount(nh); ++j)
                if (nh->ptPortals[j].nNumber == number) SectorObject_RequestSector(next, &wMin, &wMax, nextLevel, 0);
        });
    }
    // Pops this room, matching the push at entry.
    QObjectVector* path = SectorObject_t.ptDiscardSectorList;
    QObjectVector_DeleteElementByIndex(path, QObjectVector_GetSize(path) - 1);
}

void SectorObject_RequestSector(QTask* room, const Real32x2* viewMin, const Real32x2* viewMax, int32_t level,
                                int32_t /*flag*/) {
    // One request per room. A repeat grows the existing rectangle to the union with the new
    // window: (0,0)–(10,10) and (5,5)–(20,8) become (0,0)–(20,10). Each accepted call also appends
    // its own window to the room's clip list and walks on from it, so a room reached along two
    // paths is walked twice.
    const SectorClipWindow w = {viewMin->x, viewMin->y, viewMax->x, viewMax->y};
    QObjectVector* pool = SectorObject_t.ptRequestPool;
    SectorDrawRequest* found = nullptr;
    for (uint32_t i = 0, n = QObjectVector_GetSize(pool); i < n && !found; ++i)
        if (Request(i)->ptSector == room) found = Request(i);
    if (found) {
        SectorClipWindow& r = found->tRect;
        r = SectorClipWindow{std::min(r.fMinX, w.fMinX), std::min(r.fMinY, w.fMinY), std::max(r.fMaxX, w.fMaxX),
                             std::max(r.fMaxY, w.fMaxY)};
    } else if (QObjectVector_GetSize(pool) >= static_cast<uint32_t>(SECTOROBJECT_DRAW_REQUESTS)) {
        // A model reaching more rooms than the pool holds: the rest stay undrawn.
        ++SectorObject_t.nDroppedRequests;
        // A full pool only counts the drop; the room gets no window and no walk.
        return;
    } else {
        *static_cast<SectorDrawRequest*>(QObjectVector_NewElement(pool)) = SectorDrawRequest{w, room};
    }
    AppendWindow(room, w);
    SectorObject_TraverseSector(room, viewMin, viewMax, level);
}

void SectorObject_DrawSector(const SectorDrawRequest* request) {
    // Marks the room drawn and links it to itself as its own sector.
    QTask* room = request->ptSector;
    Sector* s = Sector_Get(room);
    const bool isActive = room == SectorObject_ptActiveSectorObject;
    // When the active building is the one the camera is inside, the outside world is drawn only
    // through this building's clip windows, bounded by the request's rectangle.
    if (isActive && QCube_ptInsideSectorObject == room) {
        // The outside world shows only through this building's outer portals.
        QCube_isDrawOutside = 1;
        const ClippingPoint first = {request->tRect.fMinX, request->tRect.fMinY};
        const ClippingPoint second = {request->tRect.fMaxX, request->tRect.fMaxY};
        Clipping_SetClipWindows(s->ptClipWindows, &first, &second);
    }
    s->isDrawn = 1;
    DynCubeObj_Get(room)->ptSector = room;
    // The active building draws through its room enter handler directly; rooms draw through the
    // world's manual draw path.
    if (isActive)
        Sector_EnterHandler(room, nullptr);
    else
        World_DrawManualDynCubeObj(room);
}

void* Sector_EnterHandler(QTask* room, void* /*context*/) {
    // Draws the room mesh through the active render mode with the frame's lights and fog, which
    // SectorObject_EnterHandler must have filled first.
    const SectorFrameLists& lists = SectorObject_tFrameLists;
    SectorDrawContext draw{room, lists.anLights, lists.nLights, lists.aptFog, lists.nFog};
    RenderMode_CallActive(Mesh3D_GetDrawRigidMeshRenderModeMethod(), &draw);
    const QTaskEvent enter = MagicObj_GetMagicObjEnterEvent();
    const QTaskType dynCube = DynCubeObj_GetQTaskType();
    // Each attach part that is a world object is linked to this room before its enter event fires.
    if (QTask* container = AttachContainer(room))
        for (QTask *part = QTask_GetFirstChild(container), *next; part; part = next) {
            next = QTask_GetNextSibling(part);
            if (IsDerived(part->nType, dynCube)) DynCubeObj_Get(part)->ptSector = room;
            QTask_TriggerQTaskEvent(part, enter, nullptr);
        }
    // The room's own children get the enter event after the parts.
    QTask_TriggerQTaskEventChildren(room, enter, nullptr);
    if (const QObjectVector* interior = Sector_Get(room)->ptInterior)
        for (uint32_t i = 0; i < QObjectVector_GetSize(interior); ++i) {
            // Interior objects are linked to this room and entered with a zero context; objects
            // with no enter handler are skipped.
            QTask* object = *static_cast<QTask**>(QObjectVector_GetElement(interior, i));
            DynCubeObj_Get(object)->ptSector = room;
            int32_t zero = 0;
            if (QTask_GetHandler(QTASK_EVENT_ENTER, object->nType).pfContext)
                QTask_TriggerQTaskEvent(object, QTASK_EVENT_ENTER, &zero);
        }
    return nullptr;
}

void* SectorObject_EnterHandler(QTask* building, void* /*context*/) {
    // Becomes the active building and draws from the building queue. A building without a model
    // stops here.
    SectorObject_ptActiveSectorObject = building;
    DynCubeObj_Get(building)->nDrawCallQueue = SECTOROBJECT_DRAW_CALL_QUEUE;
    if (!ModelObj_Get(building)->ptLODVirModel) return nullptr;
    // Drawn flags and windows from earlier passes are cleared for the building and each room.
    ResetRoomDrawing(building);
    if (QTask* container = RoomContainer(building))
        for (QTask* room = QTask_GetFirstChild(container); room; room = QTask_GetNextSibling(room))
            if (IsRoom(room)) ResetRoomDrawing(room);
    QTask* start = building;
    const bool isCameraInside = QCube_ptInsideSectorObject == building;
    // With the camera inside, the walk starts at the camera's room when one is known; once
    // QCube_isInsideSectorObjectDrawn is set, later entries return after the reset.
    if (isCameraInside) {
        if (QCube_isInsideSectorObjectDrawn) return nullptr;
        QCube_isDrawOutside = 0;
        if (QCube_ptInsideSector) start = QCube_ptInsideSector;
    }
    SectorFrameLists& lists = SectorObject_tFrameLists;
    // Lights and fog are gathered once per entry and shared by every room drawn below.
    lists.anLights = Lightsource_CreateIndexList(&lists.nLights);
    Hazinglayer* const* fog = nullptr;
    Hazinglayers_CreateHazingList(&fog, &lists.nFog);
    lists.aptFog = fog;

    const int32_t level = ModelObj_GetLOD(building);
    const LODVirModel* startSlot = ModelObj_Get(start)->ptLODVirModel;
    // The LOD comes from the building but is checked against the start room's model.
    const bool isLevelValid = startSlot && level >= 0 && level < startSlot->nLevels;
    // With the camera inside another building, each of that building's clip windows starts a walk;
    // without windows nothing is drawn.
    if (QCube_ptInsideSectorObject && !isCameraInside) {
        // Seen from another building: only through that building's windows.
        const QObjectVector* windows = Clipping_GetClipWindows();
        if (!windows) return nullptr;
        for (uint32_t i = 0; isLevelValid && i < QObjectVector_GetSize(windows); ++i) {
            const auto* w = static_cast<const SectorClipWindow*>(QObjectVector_GetElement(windows, i));
            const Real32x2 lo = {w->fMinX, w->fMinY}, hi = {w->fMaxX, w->fMaxY};
            SectorObject_RequestSector(start, &lo, &hi, level, 1);
        }
    } else if (isLevelValid) {
        // Otherwise the walk starts with the whole render area, and the shadow protect mesh is set
        // for this LOD.
        const RenderContext& r = RenderContext_tActiveRenderContext;
        const Real32x2 lo = {r.fOriginX, r.fOriginY}, hi = {r.fEndX, r.fEndY};
        SectorObject_RequestSector(start, &lo, &hi, level, 1);
        ShadowVolume_ProtectModel(building, &SectorObject_Get(building)->tProtect, level);
    }

    QObjectVector* pool = SectorObject_t.ptRequestPool;
    for (uint32_t i = 0; i < QObjectVector_GetSize(pool); ++i) {
        const SectorDrawRequest* request = Request(i);
        QObjectVector* windows = Sector_Get(request->ptSector)->ptClipWindows;
        // Many windows cost more to clip with than the one around them all.
        if (QObjectVector_GetSize(windows) > 4) {
            // Windows are replaced by the request's bounding rectangle when a room collects more
            // than four.
            QObjectVector_Empty(windows);
            AppendWindow(request->ptSector, request->tRect);
        }
        SectorObject_DrawSector(request);
    }
    // The pool is emptied after drawing, so the next entry starts with no requests.
    QObjectVector_Empty(pool);
    // Marks the camera's building drawn; the check above then stops it from being drawn again
    // while this flag stays set.
    if (isCameraInside) QCube_isInsideSectorObjectDrawn = 1;
    return nullptr;
}
