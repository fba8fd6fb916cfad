/*
 * Builds tracks out of waypoint children. Each waypoint after the first owns a segment running
 * from the previous waypoint to it, and the track's total length is the sum of those segments. The
 * waypoint handlers keep frames, aligned runs, snapped lengths, world registration and segments in
 * step on create, update and delete. The track's update handler turns and shifts every waypoint
 * before passing the update on. Queries by level id walk the waypoint siblings in order.
 * SplineObj_Open must run first, since it creates both types and both parameter lists.
 */
#include "world/spline/splineobj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "level/level.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "world/dyncubeobj.h"
#include "world/quatmatrix.h"
#include "world/spline/splineobjsegment.h"
#include "world/world.h"

// The distance in world units between a new waypoint and a previous one that has no segment, or a
// next one with nothing after it.
const float SplineObj_vDefaultSegmentLength = 141314.90625f;
// Shared by every print request; each request overwrites the text the previous one returned.
char SplineObj_zQTaskInfo[SPLINEOBJ_INFO_SIZE];
ParameterList* SplineObj_ptParameterList = nullptr;
ParameterList* SplineObjWaypoint_ptParameterList = nullptr;

namespace {

struct SplineObjModule {
    QTaskType eSpline = QTASK_TYPE_UNDEFINED;
    QTaskType eWaypoint = QTASK_TYPE_UNDEFINED;
};
SplineObjModule SplineObj_t;

// The range of the interval counts, shown to editors.
ParameterRange tSplineObjNumberOfMatricesPerSegment{2.0, 20.0};

constexpr uint8_t kFlags = 7;
constexpr float kNoTrackRadius = 4096.0f;
const Real32x9 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// What a waypoint outside a track reads as its track.
SplineObj NoTrack() {
    // Value-initialised, so every flag is off and the collision LOD is 0. The interval count at
    // the maximum leaves a waypoint's own count as the only limit.
    SplineObj s{};
    s.nIntervals = SPLINEOBJ_MAX_INTERVALS;
    return s;
}
const SplineObj kNoTrack = NoTrack();

SplineObjWaypoint* W(QTask* task) { return SplineObjWaypoint_Get(task); }

// An exact type match that is false for a null task, so only direct SplineObj tasks count as
// tracks.
bool IsTrack(const QTask* task) { return task && task->nType == SplineObj_t.eSpline; }

// Null when the waypoint's parent is anything other than a track.
SplineObj* TrackOf(QTask* waypoint) {
    return IsTrack(waypoint->ptParent) ? SplineObj_Get(waypoint->ptParent) : nullptr;
}
const SplineObj& TrackOrDefault(QTask* waypoint) {
    const SplineObj* s = TrackOf(waypoint);
    return s ? *s : kNoTrack;
}

// Only siblings of the waypoint type are walked, so other children of the track are skipped.
QTask* Prev(QTask* waypoint) { return QTask_GetPrevSiblingOfType(waypoint, SplineObj_t.eWaypoint); }
QTask* Next(QTask* waypoint) { return QTask_GetNextSiblingOfType(waypoint, SplineObj_t.eWaypoint); }
QTask* First(QTask* track) { return QTask_GetFirstChildOfType(track, SplineObj_t.eWaypoint); }

QTask* TrackFromID(int32_t id) {
    // Null for an unknown id and for an id that names some other kind of task.
    QTask* task = Level_GetQTaskFromLevelQTaskID(id);
    return IsTrack(task) ? task : nullptr;
}

const SplineObjSegment* SegmentOf(QTask* waypoint) {
    QTask* s = W(waypoint)->ptSegment;
    return s ? SplineObjSegment_Get(s) : nullptr;
}

// Gives 0 for the first waypoint, which keeps no segment, so a sum over all waypoints counts each
// segment once.
float SegmentLength(QTask* waypoint) {
    const SplineObjSegment* s = SegmentOf(waypoint);
    return s ? s->fTotalLength : 0.0f;
}

// The x extent of the segment's current model; 0 without a segment or model.
float Extent(QTask* waypoint) {
    const SplineObjSegment* s = SegmentOf(waypoint);
    return s ? s->fModelMaxX - s->fModelMinX : 0.0f;
}

World* RegisteredWorld(QTask* task) {
    // The world is found through the cube the object sits in, so an unregistered object gives
    // null.
    const DynCube* cube = DynCubeObj_Get(task)->ptCube;
    return cube ? cube->ptWorld : nullptr;
}

Real32x3 Diff32(const Real64x3& a, const Real64x3& b) {
    // Subtracts in double before narrowing, so two far-off world positions keep their small
    // difference.
    return {static_cast<float>(a.x - b.x), static_cast<float>(a.y - b.y), static_cast<float>(a.z - b.z)};
}

Real32x3 Unit(Real32x3 v) {
    const float l = Real32x3_Len(&v);
    if (l == 0.0f) return v;
    return {v.x / l, v.y / l, v.z / l};
}

Real32x3 Cross(const Real32x3& a, const Real32x3& b) {
    Real32x3 r;
    Real32x3_CrossProduct(&r, &a, &b);
    return r;
}

Real32x9 FromColumns(const Real32x3& x, const Real32x3& y, const Real32x3& z) {
    // The three vectors become the columns, so m00, m10 and m20 hold x; the create handler reads a
    // waypoint's forward axis from that column.
    return Real32x9{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z, 0};
}

// The segment ending at the waypoint, rebuilt from the previous waypoint with
// the waypoint's own straight, flip, interval count and model name.
void UpdateSegment(QTask* waypoint, QTask* previous, const SplineObj& track) {
    SplineObjWaypoint* e = W(waypoint);
    const SplineObjWaypoint* a = W(previous);
    // A waypoint without a segment is left alone, because segments are first made by the waypoint
    // update handler.
    if (!e->ptSegment) return;
    // An aligned waypoint's segment is always built straight, whatever the track's linear flag
    // says.
    SplineObjSegment_Update(e->ptSegment, &a->vPosition, &e->vPosition, &a->mOrientation, &e->mOrientation,
                            e->isStraight || e->isAlign, e->isFlip, e->nIntervals, track.nCollisionLOD,
                            e->zSegmentModel);
}

void RemoveFromWorld(QTask* waypoint) {
    if (World* world = RegisteredWorld(waypoint)) World_RemoveDynCubeObj(world, waypoint);
    W(waypoint)->isRegistered = 0;
}

void RegisterInWorld(QTask* waypoint) {
    World* world = World_ptActiveWorld;
    // Without an active world nothing happens and the waypoint stays unregistered, so the next
    // update with display on tries again.
    if (!world) return;
    SplineObjWaypoint* w = W(waypoint);
    World_RegisterDynCubeObjFirstTimeRadius(world, waypoint, &w->vPosition, RigidDynCubeObj_GetRadius(waypoint),
                                            w->tRigid.nTreeCategory);
    w->tRigid.tModelObj.ptWorld = world;
    w->isRegistered = 1;
}

// Moves a displayed waypoint to its position; an undisplayed one only keeps
// the place its camera target and queries read.
void Place(QTask* waypoint) {
    SplineObjWaypoint* w = W(waypoint);
    // A registered waypoint moves through its world so the tree follows it; any other waypoint
    // only stores the position in its QObj record.
    if (w->isRegistered && RegisteredWorld(waypoint))
        World_MoveDynCubeObjRadius(RegisteredWorld(waypoint), waypoint, &w->vPosition,
                                   RigidDynCubeObj_GetRadius(waypoint));
    else
        QObj_Get(waypoint)->vPosition = w->vPosition;
}

void SetOrientation(QTask* waypoint, const Real32x9& o) {
    W(waypoint)->mOrientation = o;
    W(waypoint)->tRigid.tModelObj.mOrientation = o;
}

void AutomaticOrientation(QTask* waypoint, QTask* previous, QTask* next) {
    // The forward axis is the sum of the incoming and outgoing steps. The side axis is kept
    // horizontal, and the up axis is completed by cross products. Example: previous at (0,0,0),
    // waypoint at (10,0,0) and next at (10,10,0) give t = (10,10,0), x = (0.707,0.707,0), y =
    // (-0.707,0.707,0) and z = (0,0,1). Only the waypoint's frame is written here; the update
    // handler copies it to the model afterwards.
    SplineObjWaypoint* w = W(waypoint);
    Real32x3 t{0, 0, 0};
    if (previous) t = Diff32(w->vPosition, W(previous)->vPosition);
    if (next) {
        const Real32x3 d = Diff32(W(next)->vPosition, w->vPosition);
        t = Real32x3{t.x + d.x, t.y + d.y, t.z + d.z};
    }
    // With no neighbour, or a zero sum of steps, the frame falls back to the x axis.
    const Real32x3 r0 = (t.x == 0 && t.y == 0 && t.z == 0) ? Real32x3{1, 0, 0} : t;
    // A vertical tangent has no horizontal perpendicular, so the y axis is used instead.
    const Real32x3 r1 = (r0.x == 0 && r0.y == 0) ? Real32x3{0, 1, 0} : Unit(Real32x3{r0.y, -r0.x, 0});
    const Real32x3 r2 = Cross(r1, r0);
    const Real32x3 x = Unit(r0);
    const Real32x3 y = Unit(Cross(r2, r0));
    const Real32x3 z = Unit(Cross(x, y));
    w->mOrientation = FromColumns(x, y, z);
}

void SnapLength(QTask* waypoint, QTask* previous) {
    // Slides the waypoint along the line from the previous one until their distance equals its own
    // segment model's x extent. Example: previous at the origin, the waypoint at (100,0,0) and an
    // extent of 80 move the waypoint to (80,0,0).
    SplineObjWaypoint* w = W(waypoint);
    const Real64x3& p = W(previous)->vPosition;
    const Real64x3 d{w->vPosition.x - p.x, w->vPosition.y - p.y, w->vPosition.z - p.z};
    const double length = Real64x3_Len(&d);
    const double extent = Extent(waypoint);
    // Nothing to scale by: the waypoint stays where it is.
    if (!(length > 0.0) || !(extent > 0.0)) return;
    const double k = extent / length;
    w->vPosition = Real64x3{p.x + d.x * k, p.y + d.y * k, p.z + d.z * k};
}

void LookUpWaypointModel(QTask* waypoint) {
    SplineObjWaypoint* w = W(waypoint);
    // An empty name, or one already marked with '*', is not looked up again.
    if (!w->zWaypointModel[0] || w->zWaypointModel[0] == '*') return;
    if (LODVirModel* slot = MTP_GetLODVirModelExists(w->zWaypointModel)) {
        RigidDynCubeObj_SetLODVirModel(waypoint, slot);
        return;
    }
    // Marked so that the lookup is not repeated.
    // The name keeps its first 14 characters behind the mark.
    std::memmove(w->zWaypointModel + 1, w->zWaypointModel, SPLINEOBJ_NAME_SIZE - 2);
    w->zWaypointModel[0] = '*';
    w->zWaypointModel[SPLINEOBJ_NAME_SIZE - 1] = 0;
}

// Lays an aligned run evenly on the straight line between its ends.
void AlignRun(QTask* waypoint, QTask* next, const SplineObj& track) {
    // g is the aligned waypoint of the pair. f walks back to the first non-aligned waypoint before
    // the run (or to the first waypoint), h walks forward to the last aligned one, and count is
    // the number of steps between them. Example: for A, B (aligned), C (aligned), D, a call with B
    // gives f = A, h = C and count = 2, so B is laid at the midpoint of A and C.
    QTask* g = W(waypoint)->isAlign ? waypoint : next;
    QTask* f = g;
    int32_t count = 0;
    while (W(f)->isAlign && Prev(f)) {
        f = Prev(f);
        ++count;
    }
    QTask* h = g;
    while (Next(h) && W(Next(h))->isAlign) {
        h = Next(h);
        ++count;
    }
    // A lone waypoint gives no step to lay out.
    if (f == h || count == 0) return;
    const Real64x3& a = W(f)->vPosition;
    const Real64x3& b = W(h)->vPosition;
    const Real64x3 s{(b.x - a.x) / count, (b.y - a.y) / count, (b.z - a.z) / count};
    const Real32x3 step{static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z)};
    float pitch = 0, heading = 0;
    Real32x3_GetAngles(&step, &pitch, &heading);
    Real32x9 o;
    // Every waypoint of the run, both ends included, gets this one frame built from the step's
    // pitch and heading.
    Real32x9_Create(&o, 0.0f, pitch, heading);
    SetOrientation(f, o);
    // f's own segment is rebuilt because its frame changed, provided it has a previous waypoint.
    if (QTask* p = Prev(f)) UpdateSegment(f, p, track);
    int32_t k = 1;
    // Only the inner waypoints move, to a + s·k for k from 1 to count − 1; f and h keep their
    // positions.
    for (QTask* m = Next(f); m && m != h; m = Next(m), ++k) {
        SetOrientation(m, o);
        W(m)->vPosition = Real64x3{a.x + s.x * k, a.y + s.y * k, a.z + s.z * k};
        Place(m);
        UpdateSegment(m, Prev(m), track);
    }
    SetOrientation(h, o);
    UpdateSegment(h, Prev(h), track);
    // The segment after h starts at h, whose frame has just changed.
    if (QTask* after = Next(h)) UpdateSegment(after, h, track);
}

float SumOfSegments(QTask* track, int32_t lastWaypoint) {
    // Sums the segments of waypoints 0 to lastWaypoint inclusive. So 0 or a negative index gives
    // 0, 1 gives the first segment, and INT32_MAX or any index past the end gives the whole track.
    float total = 0.0f;
    int32_t k = 0;
    for (QTask* w = First(track); w && k <= lastWaypoint; w = Next(w), ++k) total += SegmentLength(w);
    return total;
}

// The track's total over its waypoints' segments, leaving one out (or none).
void RefreshTotal(SplineObj* track, const QTask* skipped) {
    // The delete handler passes the waypoint being deleted, which is still a child at that point.
    float total = 0.0f;
    for (QTask* t = First(&track->tQTask); t; t = Next(t))
        if (t != skipped) total += SegmentLength(t);
    track->fTotalLength = total;
}

void FillCameraTarget(CameraTargetInfo* info, const Real64x3& position, float radius) {
    info->vPosition = position;
    info->vVelocity = Real32x3{0, 0, 0};
    info->mOrientation = kIdentity;
    info->fDistance = radius;
    // The name pointer is cleared, so no display name is written.
    info->zName = nullptr;
}

}  // namespace

// ---- Module ----

void SplineObj_Open() {
    SplineObjModule& m = SplineObj_t;
    // Waypoints derive from the rigid dyn-cube object type, so that type's radius, model and
    // collision handlers serve them.
    const QTaskType track = m.eSpline = QTask_NewQTaskType("SplineObj", sizeof(SplineObj), QTask_GetBaseQTaskType(), 0);
    const QTaskType point = m.eWaypoint =
        QTask_NewQTaskType("SplineObjWaypoint", sizeof(SplineObjWaypoint), RigidDynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(track, QTASK_EVENT_CREATE, SplineObj_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(track, QTASK_EVENT_DELETE, SplineObj_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(track, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SplineObj_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(track, ParameterList_GetGetParameterListQTaskEvent(),
                                  SplineObj_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(track, QTASK_EVENT_GET_CAMERA_TARGET, SplineObj_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(track, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           SplineObj_UpdateInternalDataAfterLoadHandler);
    Level_SetQTaskTypeSaved(track);

    QTask_LinkQTaskEventHandlerFn(point, QTASK_EVENT_CREATE, SplineObjWaypoint_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(point, QTASK_EVENT_DELETE, SplineObjWaypoint_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(point, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SplineObjWaypoint_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(point, ParameterList_GetGetParameterListQTaskEvent(),
                                  SplineObjWaypoint_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(point, QTASK_EVENT_GET_CAMERA_TARGET, SplineObjWaypoint_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerFn(point, Level_GetPrintQTaskInfoQTaskEvent(), SplineObjWaypoint_PrintQTaskInfoHandler);
    QTask_LinkQTaskEventHandlerFn(point, QTASK_EVENT_TRACE_LINES, SplineObjWaypoint_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(point, QTASK_EVENT_LINE_OF_SIGHT, SplineObjWaypoint_LineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(point, QTASK_EVENT_GET_NEXT_Z, SplineObjWaypoint_GetNextZHandler);
    QTask_LinkQTaskEventHandlerFn(point, QTASK_EVENT_GET_MATERIAL, SplineObjWaypoint_GetMaterialHandler);
    QTask_LinkQTaskEventHandlerFn(point, DynCubeObj_GetRegisterQTaskEvent(), SplineObjWaypoint_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(point, DynCubeObj_GetRemoveQTaskEvent(), SplineObjWaypoint_RemoveHandler);
    // Linked to the null event, which the link drops: they never run.
    QTask_LinkQTaskEventHandlerFn(point, QTASK_EVENT_NULL, SplineObjWaypoint_EnumerateLightmapHandler);
    QTask_LinkQTaskEventHandlerFn(point, QTASK_EVENT_NULL, SplineObjWaypoint_EnumerateEnvmapHandler);
    // Segments are made by the waypoints, never read from files.
    Level_SetQTaskTypeSavedNoChildren(point);

    // The two interval-count parameters keep the address of this range, so it is reset on every
    // open.
    tSplineObjNumberOfMatricesPerSegment = ParameterRange{2.0, 20.0};
    const int32_t flag = Level_GetParameterTypebool8();
    const int32_t whole = Level_GetParameterTypeint32();
    // Each add returns the list to use next, and only the last result is stored, both here for the
    // track and below for the waypoints.
    ParameterList* l = ParameterList_New(8);
    l = ParameterList_AddParameter(l, offsetof(SplineObj, isLinear), flag, "Linear Segments", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObj, isDisplayWaypoints), flag, "Display waypoints", kFlags,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObj, isSnapLength), flag, "Snap Length", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObj, isAutomaticOrientation), flag, "Automatic Orientation",
                                   kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObj, nIntervals), whole, "Number of Matrices / Segment", kFlags,
                                   &tSplineObjNumberOfMatricesPerSegment);
    l = ParameterList_AddParameter(l, offsetof(SplineObj, nCollisionLOD), whole, "Collision LOD", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObj, vPosition), Level_GetParameterTypeReal32x3(), "Position",
                                   kFlags, nullptr);
    SplineObj_ptParameterList = ParameterList_AddParameter(l, offsetof(SplineObj, fGamma),
                                                           Level_GetParameterTypeAngle(), "Gamma Orientation", kFlags,
                                                           nullptr);

    l = ParameterList_New(8);
    l = ParameterList_AddParameter(l, offsetof(SplineObjWaypoint, mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObjWaypoint, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObjWaypoint, zWaypointModel), Level_GetParameterTypeString16(),
                                   "Waypoint Model", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObjWaypoint, zSegmentModel), Level_GetParameterTypeString16(),
                                   "Segment Model", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObjWaypoint, nIntervals), whole, "NumAreas", kFlags,
                                   &tSplineObjNumberOfMatricesPerSegment);
    l = ParameterList_AddParameter(l, offsetof(SplineObjWaypoint, isAlign), flag, "Align", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplineObjWaypoint, isFlip), flag, "Flip", kFlags, nullptr);
    SplineObjWaypoint_ptParameterList = ParameterList_AddParameter(
        l, offsetof(SplineObjWaypoint, isAutomaticOrientation), flag, "Automatic Orientation", kFlags, nullptr);
}

void SplineObj_Close() {
    SplineObjModule& m = SplineObj_t;
    // Both lists are deleted before the types, and the module record is then reset so the getters
    // report undefined types.
    if (SplineObj_ptParameterList) ParameterList_Delete(SplineObj_ptParameterList);
    if (SplineObjWaypoint_ptParameterList) ParameterList_Delete(SplineObjWaypoint_ptParameterList);
    SplineObj_ptParameterList = SplineObjWaypoint_ptParameterList = nullptr;
    if (m.eWaypoint != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eWaypoint);
    if (m.eSpline != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eSpline);
    m = SplineObjModule{};
}

QTaskType SplineObj_GetQTaskType() { return SplineObj_t.eSpline; }
QTaskType SplineObjWaypoint_GetQTaskType() { return SplineObj_t.eWaypoint; }

// ---- Queries by level id ----

float SplineObj_GetTotalLength(int32_t id) {
    QTask* track = TrackFromID(id);
    // Summed afresh from the segments rather than read from the track's stored total.
    return track ? SumOfSegments(track, INT32_MAX) : 0.0f;
}

int32_t SplineObj_GetNumberOfWaypoint(int32_t id) {
    // Counts only children of the waypoint type, and gives 0 for an unknown id.
    QTask* track = TrackFromID(id);
    int32_t n = 0;
    if (track)
        for (QTask* w = First(track); w; w = Next(w)) ++n;
    return n;
}

float SplineObj_GetLengthToWaypoint(int32_t id, int32_t k) {
    QTask* track = TrackFromID(id);
    // The arc distance from the first waypoint to waypoint k along the track; SumOfSegments
    // defines what the ends give.
    return track ? SumOfSegments(track, k) : 0.0f;
}

void SplineObj_GetWaypointPosition(Real64x3* out, int32_t id, int32_t k) {
    QTask* track = TrackFromID(id);
    // out stays untouched for an unknown id, a negative k, or a k past the last waypoint.
    if (!track || k < 0) return;
    QTask* w = First(track);
    for (int32_t i = 0; w && i < k; ++i) w = Next(w);
    if (w) *out = W(w)->vPosition;
}

int32_t SplineObj_IsLinear(int32_t id) {
    QTask* track = TrackFromID(id);
    return track ? SplineObj_Get(track)->isLinear : 0;
}

// ---- Handlers of the spline object ----

void* SplineObj_CreateHandler(QTask* task, void* /*context*/) {
    SplineObj* s = SplineObj_Get(task);
    s->nCollisionLOD = 0;
    s->nIntervals = SPLINEOBJ_MAX_INTERVALS;
    s->fTotalLength = 0.0f;
    // The previous values equal the current ones, so the first update neither shifts nor turns the
    // waypoints.
    s->vPosition = s->vPreviousPosition = Real32x3{0, 0, 0};
    s->fGamma = s->fPreviousGamma = REAL32_PI;
    s->isSnapLength = s->isDisplayWaypoints = s->isLinear = s->isAutomaticOrientation = 0;
    return nullptr;
}

void* SplineObj_DeleteHandler(QTask* /*task*/) { return nullptr; }

void* SplineObj_UpdateInternalDataHandler(QTask* task, void* argument) {
    SplineObj* s = SplineObj_Get(task);
    // A nonzero int argument marks a load. The previous values are then synced so loaded waypoints
    // stay where the file put them, and the children are not updated from here.
    const bool isLoad = argument && *static_cast<const int32_t*>(argument);
    if (isLoad) {
        s->vPreviousPosition = s->vPosition;
        s->fPreviousGamma = s->fGamma;
    }
    // A gamma change turns every waypoint about the first one's position by the difference, frames
    // included; going from π to π + 0.5 turns them by 0.5.
    if (s->fGamma != s->fPreviousGamma) {
        Real32x9 r;
        Real32x9_CreateGamma(&r, s->fGamma - s->fPreviousGamma);
        if (QTask* first = First(task)) {
            const Real64x3 pivot = W(first)->vPosition;
            for (QTask* w = first; w; w = Next(w)) {
                SplineObjWaypoint* p = W(w);
                Real32x3 d = Diff32(p->vPosition, pivot);
                Real32x9_MulReal32x3(&d, &r, &d);
                p->vPosition = Real64x3{pivot.x + d.x, pivot.y + d.y, pivot.z + d.z};
                // The turn is multiplied on the right of each waypoint's frame.
                Real32x9_Multiply(&p->mOrientation, &p->mOrientation, &r);
            }
        }
        s->fPreviousGamma = s->fGamma;
    }
    const Real32x3& a = s->vPosition;
    const Real32x3& b = s->vPreviousPosition;
    // A position change is turned by the current gamma before it is added to each waypoint in
    // double.
    if (a.x != b.x || a.y != b.y || a.z != b.z) {
        Real32x3 d{a.x - b.x, a.y - b.y, a.z - b.z};
        Real32x9 r;
        Real32x9_CreateGamma(&r, s->fGamma);
        Real32x9_MulReal32x3(&d, &r, &d);
        for (QTask* w = First(task); w; w = Next(w)) {
            Real64x3& p = W(w)->vPosition;
            p = Real64x3{p.x + d.x, p.y + d.y, p.z + d.z};
        }
        s->vPreviousPosition = s->vPosition;
    }
    // A negative LOD is raised to 0 before the children rebuild their segments with it.
    if (s->nCollisionLOD < 0) s->nCollisionLOD = 0;
    // Outside a load, each waypoint's update runs now with the same argument.
    if (!isLoad) QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), argument);
    return nullptr;
}

void* SplineObj_GetParameterListHandler(QTask* /*task*/, void* out) {
    *static_cast<ParameterList**>(out) = SplineObj_ptParameterList;
    return SplineObj_ptParameterList;
}

void* SplineObj_GetCameraTargetInfoHandler(QTask* task, void* info) {
    auto* target = static_cast<CameraTargetInfo*>(info);
    if (QTask* first = First(task))
        FillCameraTarget(target, W(first)->vPosition, RigidDynCubeObj_GetRadius(first));
    else
        FillCameraTarget(target, Real64x3{0, 0, 0}, kNoTrackRadius);
    return nullptr;
}

void* SplineObj_UpdateInternalDataAfterLoadHandler(QTask* task) {
    // After a load the waypoints update with a null argument, which their handler ignores.
    QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    return nullptr;
}

// ---- Handlers of the waypoints ----

void* SplineObjWaypoint_CreateHandler(QTask* task, void* /*context*/) {
    // A new waypoint copies its neighbour's names, frame and align flag. It is then placed one
    // model length away along that neighbour's forward axis: after the previous waypoint when
    // there is one, otherwise before the next.
    SplineObjWaypoint* w = W(task);
    const SplineObj& track = TrackOrDefault(task);
    QTask* previous = Prev(task);
    QTask* next = previous ? nullptr : Next(task);
    if (previous) {
        const SplineObjWaypoint* p = W(previous);
        std::memcpy(w->zWaypointModel, p->zWaypointModel, SPLINEOBJ_NAME_SIZE);
        std::memcpy(w->zSegmentModel, p->zSegmentModel, SPLINEOBJ_NAME_SIZE);
        w->mOrientation = p->mOrientation;
        w->isAlign = p->isAlign;
        w->isAutomaticOrientation = p->isAutomaticOrientation;
        // The step is the extent of the previous waypoint's segment model; a previous waypoint
        // with no segment, such as the first, uses the default length.
        const float length = p->ptSegment ? Extent(previous) : SplineObj_vDefaultSegmentLength;
        const Real32x3 x = Unit(Real32x3{p->mOrientation.m00, p->mOrientation.m10, p->mOrientation.m20});
        w->vPosition = Real64x3{p->vPosition.x + x.x * length, p->vPosition.y + x.y * length,
                                p->vPosition.z + x.z * length};
    } else if (next) {
        const SplineObjWaypoint* n = W(next);
        std::memcpy(w->zWaypointModel, n->zWaypointModel, SPLINEOBJ_NAME_SIZE);
        std::memcpy(w->zSegmentModel, n->zSegmentModel, SPLINEOBJ_NAME_SIZE);
        w->mOrientation = n->mOrientation;
        w->isAlign = n->isAlign;
        // A new first waypoint never takes automatic orientation from the next one.
        w->isAutomaticOrientation = 0;
        float length = SplineObj_vDefaultSegmentLength;
        // The step is the model extent of the segment after next. It is 1.0 when that waypoint has
        // no segment, and the default length when next is the last waypoint.
        if (QTask* after = Next(next)) length = W(after)->ptSegment ? Extent(after) : 1.0f;
        const Real32x3 x = Unit(Real32x3{n->mOrientation.m00, n->mOrientation.m10, n->mOrientation.m20});
        w->vPosition = Real64x3{n->vPosition.x - x.x * length, n->vPosition.y - x.y * length,
                                n->vPosition.z - x.z * length};
    } else {
        w->zWaypointModel[0] = w->zSegmentModel[0] = 0;
        w->vPosition = Real64x3{0, 0, 0};
        w->mOrientation = kIdentity;
        w->isAlign = w->isAutomaticOrientation = 0;
    }
    w->zWaypointModel[SPLINEOBJ_NAME_SIZE - 1] = w->zSegmentModel[SPLINEOBJ_NAME_SIZE - 1] = 0;
    w->ptSegment = nullptr;
    // Straightness and the interval count start from the track; the update handler can only lower
    // the count from here.
    w->isStraight = track.isLinear;
    w->nIntervals = track.nIntervals;
    w->isFlip = 0;
    w->isRegistered = 0;
    w->vRelativePosition = Real64x3{0, 0, 0};
    w->mRelativeOrientation = kIdentity;
    // The rigid object is set up in the active world. A waypoint model is taken only when it
    // already exists, and a missing name is not marked here.
    RigidDynCubeObj_Init(World_ptActiveWorld, task, nullptr);
    if (LODVirModel* slot = MTP_GetLODVirModelExists(w->zWaypointModel)) RigidDynCubeObj_SetLODVirModel(task, slot);
    w->tRigid.tModelObj.mOrientation = w->mOrientation;
    QObj_Get(task)->vPosition = w->vPosition;
    w->ptWorld = World_ptActiveWorld;
    if (next) {
        // The old first waypoint now gets its segment from the new one.
        QTaskHandler h = QTask_GetHandler(ParameterList_GetUpdateInternalDataQTaskEvent(), next->nType);
        if (h.pfContext) h.pfContext(next, nullptr);
    }
    return nullptr;
}

void* SplineObjWaypoint_DeleteHandler(QTask* task) {
    SplineObjWaypoint* w = W(task);
    // The segment went with the children.
    w->ptSegment = nullptr;
    QTask* previous = Prev(task);
    QTask* next = Next(task);
    if (next && previous) {
        // For a waypoint in the middle, the next one's segment now spans from the previous one.
        UpdateSegment(next, previous, TrackOrDefault(task));
    } else if (next) {
        // The next waypoint becomes the first, and a first waypoint keeps no segment.
        SplineObjWaypoint* n = W(next);
        if (n->ptSegment) SplineObjSegment_Delete(n->ptSegment);
        n->ptSegment = nullptr;
    }
    // Without this waypoint the total changes at once.
    if (SplineObj* track = TrackOf(task)) RefreshTotal(track, task);
    RemoveFromWorld(task);
    // The model and its attach objects are released as for any rigid object.
    RigidDynCubeObj_DeleteHandler(task);
    return nullptr;
}

void* SplineObjWaypoint_UpdateInternalDataHandler(QTask* task, void* /*argument*/) {
    // The steps run in this order: frame, flags and counts, snapping, registration, placing, own
    // segment, next segment, aligned run, track total, relative frame. Snapping comes before
    // placing so the moved position is used. Each segment is built from positions already set, and
    // the total is summed last, after every segment length it depends on.
    SplineObjWaypoint* w = W(task);
    SplineObj* owner = TrackOf(task);
    const SplineObj& track = owner ? *owner : kNoTrack;
    QTask* previous = Prev(task);
    QTask* next = Next(task);
    // Automatic orientation needs at least one neighbour and is skipped on linear tracks.
    if ((track.isAutomaticOrientation || w->isAutomaticOrientation) && (previous || next) && !track.isLinear)
        AutomaticOrientation(task, previous, next);
    w->isStraight = track.isLinear || w->isAlign;
    // The count can only fall here. A waypoint at 12 on a track at 8 becomes 8, and it stays 8 if
    // the track later allows 12.
    w->nIntervals = std::min({w->nIntervals, track.nIntervals, SPLINEOBJ_MAX_INTERVALS});
    // Counts from files below 1 would leave a segment without an interval.
    if (w->nIntervals < 1) w->nIntervals = 1;
    // Only a waypoint with a segment snaps, and it snaps to its own segment model's length.
    if (track.isSnapLength && previous && w->ptSegment) SnapLength(task, previous);
    // Display follows the track's flag, so waypoints are added to or taken from the world as that
    // flag changes.
    if (w->isRegistered && !track.isDisplayWaypoints) RemoveFromWorld(task);
    else if (!w->isRegistered && track.isDisplayWaypoints) RegisterInWorld(task);
    w->tRigid.tModelObj.mOrientation = w->mOrientation;
    LookUpWaypointModel(task);
    Place(task);
    // A waypoint with a previous one gets its segment made here on first need, or rebuilt later; a
    // waypoint that has become first loses any segment it had.
    if (previous) {
        const SplineObjWaypoint* p = W(previous);
        if (w->ptSegment)
            UpdateSegment(task, previous, track);
        else
            w->ptSegment = SplineObjSegment_New(task, w->ptWorld, &p->vPosition, &w->vPosition, &p->mOrientation,
                                                &w->mOrientation, w->isStraight, w->isFlip, w->nIntervals,
                                                track.nCollisionLOD, w->zSegmentModel);
    } else if (w->ptSegment) {
        SplineObjSegment_Delete(w->ptSegment);
        w->ptSegment = nullptr;
    }
    // The next segment starts at this waypoint, so it is rebuilt to follow this waypoint's new
    // position and frame.
    if (next && W(next)->ptSegment) UpdateSegment(next, task, track);
    // Alignment runs after the segments, since it moves inner waypoints and rebuilds their
    // segments again.
    if (w->isAlign || (next && W(next)->isAlign)) AlignRun(task, next, track);
    if (owner) RefreshTotal(owner, nullptr);
    SplineObjWaypoint_SetRelativeOrientation(task);
    return nullptr;
}

void SplineObjWaypoint_SetRelativeOrientation(QTask* waypoint) {
    SplineObjWaypoint* w = W(waypoint);
    // Finds the nearest ancestor derived from the rigid object type and stores the waypoint in
    // that ancestor's frame. The offset from the ancestor's origin is turned by the transposed
    // frame, and the waypoint frame is multiplied by that transpose. Without such an ancestor both
    // values are reset.
    QTask* a = QTask_GetFirstParentDerivedOfType(waypoint, RigidDynCubeObj_GetQTaskType());
    if (!a) {
        w->vRelativePosition = Real64x3{0, 0, 0};
        w->mRelativeOrientation = kIdentity;
        return;
    }
    const ModelObj* m = ModelObj_Get(a);
    const Real32x9& q = m->mOrientation;
    const Real64x3& o = m->tDynCubeObj.tQObj.vPosition;
    const Real64x3 d{w->vPosition.x - o.x, w->vPosition.y - o.y, w->vPosition.z - o.z};
    Real32x9_MulTransposedReal64x3(&w->vRelativePosition, &q, &d);
    const Real32x9 qt{q.m00, q.m10, q.m20, q.m01, q.m11, q.m21, q.m02, q.m12, q.m22, q.nOperations};
    Real32x9_Multiply(&w->mRelativeOrientation, &w->mOrientation, &qt);
}

void* SplineObjWaypoint_GetParameterListHandler(QTask* /*task*/, void* out) {
    *static_cast<ParameterList**>(out) = SplineObjWaypoint_ptParameterList;
    return SplineObjWaypoint_ptParameterList;
}

void* SplineObjWaypoint_GetCameraTargetInfoHandler(QTask* task, void* info) {
    FillCameraTarget(static_cast<CameraTargetInfo*>(info), W(task)->vPosition, RigidDynCubeObj_GetRadius(task));
    return nullptr;
}

void* SplineObjWaypoint_PrintQTaskInfoHandler(QTask* task, void* out) {
    const SplineObjSegment* s = SegmentOf(task);
    // Nothing is written without a segment (the first waypoint, for one) or without out.
    if (!s || !out) return nullptr;
    // Lengths are printed divided by 4096 world units per meter.
    const int32_t n = std::snprintf(SplineObj_zQTaskInfo, sizeof SplineObj_zQTaskInfo, "Segment length: %f meter\n",
                                    static_cast<double>(s->fTotalLength) / 4096.0);
    // The model line is appended only when the first line fit in the buffer.
    if (n > 0 && n < SPLINEOBJ_INFO_SIZE)
        std::snprintf(SplineObj_zQTaskInfo + n, sizeof SplineObj_zQTaskInfo - static_cast<size_t>(n),
                      "Model length: %f meter\n", static_cast<double>(s->fModelMaxX - s->fModelMinX) / 4096.0);
    *static_cast<const char**>(out) = SplineObj_zQTaskInfo;
    return nullptr;
}

namespace {
// A waypoint outside a track reads the default flags, so it is never displayed.
bool IsDisplayed(QTask* waypoint) { return TrackOrDefault(waypoint).isDisplayWaypoints != 0; }
}  // namespace

void* SplineObjWaypoint_TraceLinesHandler(QTask* task, void* request) {
    return IsDisplayed(task) ? RigidDynCubeObj_TraceLinesHandler(task, request) : nullptr;
}

void* SplineObjWaypoint_LineOfSightHandler(QTask* task, void* request) {
    return IsDisplayed(task) ? RigidDynCubeObj_LineOfSightHandler(task, request) : nullptr;
}

void* SplineObjWaypoint_GetNextZHandler(QTask* task, void* request) {
    // The next-z query is answered by the rigid object's trace-lines handler.
    return IsDisplayed(task) ? RigidDynCubeObj_TraceLinesHandler(task, request) : nullptr;
}

void* SplineObjWaypoint_GetMaterialHandler(QTask* task, void* request) {
    return IsDisplayed(task) ? RigidDynCubeObj_GetMaterialHandler(task, request) : nullptr;
}

void* SplineObjWaypoint_RegisterHandler(QTask* task, void* request) {
    // Hidden or already registered waypoints are skipped, and the active world is preferred over
    // the request's world.
    if (!IsDisplayed(task) || DynCubeObj_IsRegistered(task)) return nullptr;
    const auto* rq = static_cast<const DynCubeObjRegisterRequest*>(request);
    World* world = World_ptActiveWorld ? World_ptActiveWorld : (rq ? rq->ptWorld : nullptr);
    if (!world) return nullptr;
    SplineObjWaypoint* w = W(task);
    World_RegisterDynCubeObjFirstTimeRadius(world, task, &w->vPosition, RigidDynCubeObj_GetRadius(task),
                                            w->tRigid.nTreeCategory);
    w->tRigid.tModelObj.ptWorld = world;
    w->isRegistered = 1;
    return nullptr;
}

// A displayed waypoint leaves too, so a deleted level leaves no waypoint in
// the tree. The segments are not passed the event: they stay registered with
// their own radius for as long as their waypoint keeps them.
void* SplineObjWaypoint_RemoveHandler(QTask* task, void* /*request*/) {
    RemoveFromWorld(task);
    return nullptr;
}

void* SplineObjWaypoint_EnumerateLightmapHandler(QTask* task, void* context) {
    if (!IsDisplayed(task)) return nullptr;
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_NULL, context);
    QTask_TriggerQTaskEventChildren(task, QTASK_EVENT_NULL, context);
    return nullptr;
}

void* SplineObjWaypoint_EnumerateEnvmapHandler(QTask* task, void* context) {
    return SplineObjWaypoint_EnumerateLightmapHandler(task, context);
}

void* SplineObjWaypoint_CollisionEvalHandler(QTask* /*task*/, void* out) {
    if (out) *static_cast<uint8_t*>(out) = 0;
    return nullptr;
}

// ---- Position and orientation along the track ----

namespace {

// The walk over the sample intervals of the track's segments.
struct TrackCursor {
    QTask* ptWaypoint;  // the waypoint whose segment is in use
    const SplineObjSegment* ptSegment;
    int32_t nInterval;
    float fStart;  // arc distance of the interval's start
};

// Samples are offsets from the segment object's position, indexed 0 to the interval count; any
// given offset is first turned by that sample's frame.
Real64x3 SamplePoint(const SplineObjSegment* s, int32_t i, const Real32x3* offset) {
    const Real64x3& p = QObj_Get(&s->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask)->vPosition;
    Real64x3 r{p.x + s->atSample[i].x, p.y + s->atSample[i].y, p.z + s->atSample[i].z};
    if (offset) {
        Real32x3 o;
        Real32x9_MulReal32x3(&o, &s->atFrame[i], offset);
        r = Real64x3{r.x + o.x, r.y + o.y, r.z + o.z};
    }
    return r;
}

Real64x3 Lerp(const Real64x3& a, const Real64x3& b, double t) {
    return Real64x3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

double Squared(const Real64x3& a, const Real64x3& b) { return Real64x3_SquaredDistance(&a, &b); }

float Clamped(float x) { return std::clamp(x, -1.0f, 1.0f); }

// One interval back; false when the track runs out before waypoint 0.
bool StepBack(TrackCursor* c) {
    // Stepping back past interval 0 enters the previous waypoint's segment at its last interval.
    // The first waypoint has no segment, so the walk stops there. fStart drops by the length of
    // the interval entered.
    if (c->nInterval > 0) {
        --c->nInterval;
    } else {
        QTask* previous = Prev(c->ptWaypoint);
        const SplineObjSegment* s = previous ? SegmentOf(previous) : nullptr;
        if (!s) return false;
        c->ptWaypoint = previous;
        c->ptSegment = s;
        c->nInterval = s->nIntervals - 1;
    }
    c->fStart -= c->ptSegment->afIntervalLength[c->nInterval];
    return true;
}

// One interval on; false when the track runs out after the last waypoint.
bool StepOn(TrackCursor* c) {
    // fStart grows by the length of the interval being left, before the cursor moves into the next
    // interval or into the next waypoint's segment.
    if (c->nInterval < c->ptSegment->nIntervals - 1) {
        c->fStart += c->ptSegment->afIntervalLength[c->nInterval];
        ++c->nInterval;
        return true;
    }
    QTask* next = Next(c->ptWaypoint);
    const SplineObjSegment* s = next ? SegmentOf(next) : nullptr;
    if (!s) return false;
    c->fStart += c->ptSegment->afIntervalLength[c->nInterval];
    c->ptWaypoint = next;
    c->ptSegment = s;
    c->nInterval = 0;
    return true;
}

// The fraction of the interval J–L at which the point X lies |s| from P,
// from the triangle P, J, L solved at the end nearer P along the track.
float SolveTriangle(double a, double b, double span, float spacing, bool isBehind) {
    // a: |P − near end|, b: |P − far end| along the walk's direction.
    const double nearSide = isBehind ? b : a;
    const double farSide = isBehind ? a : b;
    // The cosine rule at the near end gives the angle e between the interval and the line to P.
    // The sine rule then gives the angles at X and P, and from them the distance from the near end
    // to X. Example: a = 3, b = 5, span 4 and spacing 5 give e = 90°, chi ≈ 36.87°, phi ≈ 53.13°,
    // fromNear = 4 and g = 1, the far end itself.
    const float e = Real32_Acos(Clamped(static_cast<float>(
        (nearSide * nearSide + span * span - farSide * farSide) / (2.0 * nearSide * span))));
    const float sinE = std::sin(e);
    const float chi = Real32_Asin(Clamped(static_cast<float>(nearSide * sinE / spacing)));
    const float phi = REAL32_PI - e - chi;
    float g;
    // A flat triangle (or a degenerate one) is solved along the line.
    if (phi > 0.001f && sinE > 1e-6f && span > 0.0) {
        const double fromNear = spacing * std::sin(phi) / sinE;
        // Walking back, the near end is the interval's end sample, so the fraction is counted from
        // the far side.
        g = static_cast<float>(isBehind ? 1.0 - fromNear / span : fromNear / span);
    } else {
        g = static_cast<float>((spacing - a) / (b - a));
    }
    return std::isfinite(g) ? g : 0.0f;
}

}  // namespace

void SplineObj_GetPosAndMatrix(int32_t id, Real32x9* matrices, Real64x3* positions, uint8_t* ok, float distance,
                               int32_t count, const float* spacings, const Real32x3* offset) {
    // Finds the point at an arc distance along the track, then each further point at a
    // straight-line spacing from the one before it, forward for a positive spacing and back for a
    // negative one. positions needs count + 1 entries, and so does matrices when given. ok is 0
    // when the track has no waypoints or the distance cannot be reached.
    QTask* track = TrackFromID(id);
    QTask* first = track ? First(track) : nullptr;
    if (!first) {
        *ok = 0;
        return;
    }
    if (count < 0 || !spacings) count = 0;
    // An offset needs a frame at the point; without a caller's array it is kept here.
    Real32x9 ownFrame = kIdentity;
    Real32x9* frame0 = matrices ? &matrices[0] : (offset ? &ownFrame : nullptr);

    const float total = SplineObj_Get(track)->fTotalLength;
    if (total != 0.0f && std::isfinite(total) && std::isfinite(distance)) {
        // Wraps the distance into [0, total), so with a total of 100, 250 gives 50 and −30 gives
        // 70.
        distance = std::fmod(distance, total);
        if (distance < 0.0f) distance += total;
        // Rounding in the addition can land exactly on total, which also means the start.
        if (distance >= total) distance -= total;
    } else {
        distance = 0.0f;
    }
    // At the start every point is the first waypoint, and only the first of the matrices is
    // written.
    if (distance == 0.0f) {
        if (matrices) matrices[0] = W(first)->mOrientation;
        for (int32_t k = 0; k <= count; ++k) positions[k] = W(first)->vPosition;
        *ok = 1;
        return;
    }

    float acc = 0.0f;
    QTask* w = first;
    // Finds the waypoint whose segment holds the distance. With segments of 40 and 60 and a
    // distance of 50, acc reaches 100 at the third waypoint and start is 40.
    while (distance > acc) {
        w = Next(w);
        if (!w) {
            *ok = 0;
            return;
        }
        acc += SegmentLength(w);
    }
    const SplineObjSegment* s = SegmentOf(w);
    if (!s) {
        *ok = 0;
        return;
    }
    const float start = acc - s->fTotalLength;
    const int32_t n = s->nIntervals;
    // Exactly at a segment's start, every point is that segment's first sample, without offset.
    if (distance == start) {
        const Real64x3 p = SamplePoint(s, 0, nullptr);
        for (int32_t k = 0; k <= count; ++k) positions[k] = p;
        if (matrices) matrices[0] = s->atFrame[0];
        *ok = 1;
        return;
    }
    acc = start;
    int32_t f = 0;
    while (distance > acc) {
        // Rounding can leave the distance past the sum of the intervals; every point is then the
        // segment's last sample.
        if (f >= n) {
            const Real64x3 p = SamplePoint(s, n, nullptr);
            for (int32_t k = 0; k <= count; ++k) positions[k] = p;
            if (matrices) matrices[0] = s->atFrame[n];
            *ok = 1;
            return;
        }
        acc += s->afIntervalLength[f];
        ++f;
    }
    // f is now the interval holding the distance. With intervals of 10 from start 40 and a
    // distance of 55, acc goes to 50 then 60, f becomes 1, acc becomes 50 and t is 0.5.
    f = std::max(f - 1, 0);
    acc -= s->afIntervalLength[f];
    const float len = s->afIntervalLength[f];
    const float t = len > 0.0f ? (distance - acc) / len : 0.0f;
    positions[0] = Lerp(SamplePoint(s, f, nullptr), SamplePoint(s, f + 1, nullptr), t);
    if (frame0) QuatMatrix_Slerp(frame0, &s->atFrame[f], &s->atFrame[f + 1], t);
    if (offset) {
        Real32x3 o;
        // The offset is turned by the interpolated frame, held in matrices[0] or in ownFrame.
        Real32x9_MulReal32x3(&o, frame0, offset);
        positions[0] = Real64x3{positions[0].x + o.x, positions[0].y + o.y, positions[0].z + o.z};
    }

    TrackCursor c{w, s, f, acc};
    // arc follows the summed spacings and serves as the arc estimate inside the current interval.
    float arc = distance;
    for (int32_t k = 1; k <= count; ++k) {
        const float spacing = spacings[k - 1];
        const double r2 = static_cast<double>(spacing) * spacing;
        arc += spacing;
        const Real64x3 p = positions[k - 1];
        const bool isBehind = spacing < 0.0f;
        const float reach = std::fabs(spacing);
        float g = 0.0f;
        bool isRunOut = false;
        // The interval end met first in the walk's direction: the end sample when going forward,
        // the start sample when going back.
        const Real64x3 nearEnd = SamplePoint(c.ptSegment, isBehind ? c.nInterval : c.nInterval + 1, offset);
        // When that end is farther away than the spacing, the point lies in the cursor's interval,
        // and g comes from the arc estimate alone without moving the cursor.
        if (Squared(p, nearEnd) > r2) {
            const float l = c.ptSegment->afIntervalLength[c.nInterval];
            g = l > 0.0f ? (arc - c.fStart) / l : 0.0f;
        } else {
            TrackCursor walk = c;
            double a = 0.0, b = 0.0;
            for (;;) {
                // Steps one interval at a time until an interval has one end inside the sphere of
                // the spacing around p and the other end outside it.
                if (!(isBehind ? StepBack(&walk) : StepOn(&walk))) {
                    isRunOut = true;
                    break;
                }
                a = std::sqrt(Squared(p, SamplePoint(walk.ptSegment, walk.nInterval, offset)));
                b = std::sqrt(Squared(p, SamplePoint(walk.ptSegment, walk.nInterval + 1, offset)));
                if ((a * a > r2) != (b * b > r2)) break;
            }
            // A run-out leaves the walk at the track's end, where later points start.
            c = walk;
            if (!isRunOut) {
                g = SolveTriangle(a, b, c.ptSegment->afIntervalLength[c.nInterval], reach, isBehind);
            }
        }
        const SplineObjSegment* cs = c.ptSegment;
        // A run-out puts the point on the end sample in the direction walked, without offset.
        if (isRunOut) {
            const int32_t end = isBehind ? 0 : cs->nIntervals;
            positions[k] = SamplePoint(cs, end, nullptr);
            if (matrices) matrices[k] = cs->atFrame[end];
            continue;
        }
        // Each point is interpolated between offset samples, and its frame is slerped at the same
        // fraction.
        positions[k] = Lerp(SamplePoint(cs, c.nInterval, offset), SamplePoint(cs, c.nInterval + 1, offset), g);
        if (matrices) QuatMatrix_Slerp(&matrices[k], &cs->atFrame[c.nInterval], &cs->atFrame[c.nInterval + 1], g);
    }
    *ok = 1;
}
