/*
 * Keeps spline paths and their nodes as task types: a path holds an ordered array of its node
 * children, and each node holds a position, tangent, speed and orientation plus values derived
 * from them. Any edit of a node runs ManipulateHandler, which clamps the speed and then, if the
 * parent is a path, rebuilds the node array from the children, recomputes tangents, arc lengths,
 * times and tenth lengths, and squares each orientation against its new tangent. The interpolation
 * queries evaluate the Hermite curve between node i and node i + 1 for a guide. All module state
 * lives in the shared SplinePath_t: the two types, their parameter lists, the flow frequency and
 * the display flag.
 */
#include "world/splinepathdyncubeobj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "level/level.h"
#include "level/parameterlist.h"
#include "world/qobj.h"
#include "world/quatmatrix.h"

namespace {

// Close returns the type and list fields to these defaults; the flow frequency and display flag
// keep their values across a close.
struct SplinePathModule {
    QTaskType ePath = QTASK_TYPE_UNDEFINED;
    QTaskType eNode = QTASK_TYPE_UNDEFINED;
    ParameterList* ptPathList = nullptr;
    ParameterList* ptNodeList = nullptr;
    // Ticks per second, read by guides to turn km/h into world units per tick; 30 until set.
    double fFlowFrequency = 30.0;
    int32_t isDisplay = 0;
};
SplinePathModule SplinePath_t;

constexpr uint8_t kFlags = 7;
constexpr char kCameraName[] = "SplinePathNode";
// Metres per second in one kilometre per hour.
constexpr float kKmhToMs = 0.2777778f;
// Chords summed over a whole segment: 100 steps of 0.01 cover t from 0 to 1.
constexpr int32_t kLengthSteps = 100;
// Chords per tenth: 20 steps of 0.005 cover 0.1 of the parameter.
constexpr int32_t kTenthSteps = 20;
const Real32x9 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

SplinePathDynCubeObj* P(QTask* task) { return SplinePathDynCubeObj_Get(task); }
SplinePathNodeQTask* N(QTask* task) { return SplinePathNodeQTask_Get(task); }

bool IsPath(const QTask* task) { return task && task->nType == SplinePath_t.ePath; }

// Cubic Hermite point at t: h0 and h1 weight the two positions, h2 and h3 the two tangents, so t =
// 0 gives a's position and t = 1 gives b's; with zero tangents the curve still runs from a to b.
Real64x3 Hermite(const SplinePathNodeQTask* a, const SplinePathNodeQTask* b, double t) {
    const double t2 = t * t, t3 = t2 * t;
    const double h0 = 2 * t3 - 3 * t2 + 1, h1 = -2 * t3 + 3 * t2, h2 = t3 - 2 * t2 + t, h3 = t3 - t2;
    const Real64x3 &pa = a->vPosition, &pb = b->vPosition, &ta = a->vTangent, &tb = b->vTangent;
    return Real64x3{h0 * pa.x + h1 * pb.x + h2 * ta.x + h3 * tb.x, h0 * pa.y + h1 * pb.y + h2 * ta.y + h3 * tb.y,
                    h0 * pa.z + h1 * pb.z + h2 * ta.z + h3 * tb.z};
}

// The difference is taken in doubles and narrowed to 32-bit reals before its length is measured.
float Chord(const Real64x3& a, const Real64x3& b) {
    const Real32x3 d{static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y), static_cast<float>(b.z - a.z)};
    return Real32x3_Len(&d);
}

// The arc length of a stretch of the segment as the sum of its chords, the
// parameter stepping in 32-bit reals.
float ArcLength(const SplinePathNodeQTask* a, const SplinePathNodeQTask* b, float from, float step, int32_t steps) {
    float sum = 0.0f;
    float t = from;
    Real64x3 previous = Hermite(a, b, t);
    // t is accumulated in floats, so the last sample can land slightly off from + step * steps;
    // the result approximates the curve by straight chords.
    for (int32_t i = 0; i < steps; ++i) {
        t += step;
        const Real64x3 p = Hermite(a, b, t);
        sum += Chord(previous, p);
        previous = p;
    }
    return sum;
}

// A zero vector is returned unchanged instead of being divided by zero.
Real32x3 Unit(Real32x3 v) {
    const float l = Real32x3_Len(&v);
    if (l == 0.0f) return v;
    return Real32x3{v.x / l, v.y / l, v.z / l};
}

Real32x3 Cross(const Real32x3& a, const Real32x3& b) {
    Real32x3 r;
    Real32x3_CrossProduct(&r, &a, &b);
    return r;
}

bool IsZero(const Real32x3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The segment's two nodes, or false when the path has no segment i.
bool SegmentNodes(QTask* path, int32_t i, SplinePathNodeQTask** a, SplinePathNodeQTask** b) {
    const SplinePathDynCubeObj* p = P(path);
    // Segment i needs nodes i and i + 1, so a path of n nodes has segments 0 to n - 2; negative i
    // or i >= n - 1 fails.
    if (i < 0 || i + 1 >= p->nNodes) return false;
    *a = N(p->aptNode[i]);
    *b = N(p->aptNode[i + 1]);
    return true;
}

QTask* NearestNode(QTask* path, int32_t i) {
    const SplinePathDynCubeObj* p = P(path);
    if (p->nNodes <= 0) return nullptr;
    // i = -3 gives node 0 and i past the end gives the last node; null comes only from an empty
    // path.
    return p->aptNode[std::clamp(i, 0, p->nNodes - 1)];
}

// ---- Handlers ----

void* PathCreate(QTask* task, void*) {
    SplinePathDynCubeObj* p = P(task);
    // A new path has no nodes; ResetPath fills the array later from the children.
    std::fill(std::begin(p->aptNode), std::end(p->aptNode), nullptr);
    p->nNodes = 0;
    p->nSpare = 0;
    p->isShowInEditor = 1;
    return nullptr;
}
void* PathGetList(QTask*, void* out) {
    *static_cast<ParameterList**>(out) = SplinePath_t.ptPathList;
    return nullptr;
}

void* NodeCreate(QTask* task, void*) {
    SplinePathNodeQTask* n = N(task);
    n->vPosition = Real64x3{0, 0, 0};
    n->mOrientation = kIdentity;
    n->qOrientation = Quat32{0, 0, 0, 1, 0};
    n->vTangent = Real64x3{0, 0, 0};
    n->fSpeed = n->fTimeFromStart = n->fDistanceToNext = 0.0f;
    std::fill(std::begin(n->afTenthLength), std::end(n->afTenthLength), 0.0f);
    n->isFreeOrientation = 0;
    // A new node takes its tangent from its neighbours until this flag is cleared.
    n->isComputedTangent = 1;
    return nullptr;
}

void* NodeDelete(QTask* task) {
    // A deleted node leaves its parent's array, which also reruns InitPath on the remaining nodes;
    // under a parent that is not a path nothing is needed.
    if (IsPath(task->ptParent)) SplinePathDynCubeObj_RemoveNode(task->ptParent, task);
    return nullptr;
}

void* NodeGetList(QTask*, void* out) {
    *static_cast<ParameterList**>(out) = SplinePath_t.ptNodeList;
    return nullptr;
}

void* NodeGetCameraTarget(QTask* task, void* context) {
    auto* info = static_cast<CameraTargetInfo*>(context);
    const SplinePathNodeQTask* n = N(task);
    info->vPosition = n->vPosition;
    info->vVelocity = Real32x3{0, 0, 0};
    info->mOrientation = n->mOrientation;
    info->fDistance = SPLINEPATH_CAMERA_DISTANCE;
    // zName is optional; when given it must hold the whole name including its terminating zero,
    // which the copy includes.
    if (info->zName) std::memcpy(info->zName, kCameraName, sizeof kCameraName);
    return nullptr;
}

}  // namespace

// ---- Module values ----

void SplinePath_SetFlowFrequency(double ticksPerSecond) { SplinePath_t.fFlowFrequency = ticksPerSecond; }
double SplinePath_GetFlowFrequency() { return SplinePath_t.fFlowFrequency; }
void SplinePath_SetDisplay(int32_t isDisplayed) { SplinePath_t.isDisplay = isDisplayed; }

// ---- Modules ----

void SplinePathDynCubeObj_Open() {
    SplinePathModule& m = SplinePath_t;
    const QTaskType type = m.ePath =
        QTask_NewQTaskType("SplinePathDynCubeObj", sizeof(SplinePathDynCubeObj), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, PathCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), PathGetList);
    // Path parameter edits need no rebuild, so the update event goes to the null handler; node
    // edits go through ManipulateHandler.
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(), QTask_NullHandler);
    Level_SetQTaskTypeSaved(type);
    ParameterList* l = ParameterList_New(1);
    m.ptPathList = ParameterList_AddParameter(l, offsetof(SplinePathDynCubeObj, isShowInEditor),
                                              Level_GetParameterTypebool8(), "Show in editor", kFlags, nullptr);
    // Opening the path type also opens the node type, and Close closes the node type first.
    SplinePathNodeQTask_Open();
}

void SplinePathDynCubeObj_Close() {
    SplinePathModule& m = SplinePath_t;
    SplinePathNodeQTask_Close();
    if (m.ePath != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.ePath);
    if (m.ptPathList) ParameterList_Delete(m.ptPathList);
    m.ePath = QTASK_TYPE_UNDEFINED;
    m.ptPathList = nullptr;
}

void SplinePathNodeQTask_Open() {
    SplinePathModule& m = SplinePath_t;
    const QTaskType type = m.eNode =
        QTask_NewQTaskType("SplinePathNodeQTask", sizeof(SplinePathNodeQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, NodeCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, NodeDelete);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), NodeGetList);
    // Every node edit from a parameter list ends in ManipulateHandler, which rebuilds the whole
    // parent path.
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SplinePathNodeQTask_ManipulateHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, NodeGetCameraTarget);
    Level_SetQTaskTypeSavedNoChildren(type);
    const int32_t flag = Level_GetParameterTypebool8();
    const int32_t real = Level_GetParameterTypeReal32();
    ParameterList* l = ParameterList_New(7);
    l = ParameterList_AddParameter(l, offsetof(SplinePathNodeQTask, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplinePathNodeQTask, mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplinePathNodeQTask, isFreeOrientation), flag, "Use Free Orientation",
                                   kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplinePathNodeQTask, fSpeed), real, "Speed (KMH)", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplinePathNodeQTask, fTimeFromStart), real, "Time from start (Sec)",
                                   kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplinePathNodeQTask, vTangent), Level_GetParameterTypeReal64x3(),
                                   "Tangent", kFlags, nullptr);
    m.ptNodeList = ParameterList_AddParameter(l, offsetof(SplinePathNodeQTask, isComputedTangent), flag,
                                              "UseComputedTangent", kFlags, nullptr);
}

void SplinePathNodeQTask_Close() {
    SplinePathModule& m = SplinePath_t;
    if (m.eNode != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eNode);
    if (m.ptNodeList) ParameterList_Delete(m.ptNodeList);
    m.eNode = QTASK_TYPE_UNDEFINED;
    m.ptNodeList = nullptr;
}

QTaskType SplinePathDynCubeObj_GetQTaskType() { return SplinePath_t.ePath; }
QTaskType SplinePathNodeQTask_GetQTaskType() { return SplinePath_t.eNode; }

// ---- The path ----

void SplinePathDynCubeObj_ResetPath(QTask* path) {
    SplinePathDynCubeObj* p = P(path);
    p->nNodes = 0;
    // Only children whose type is exactly the node type are taken, in sibling order, so child
    // order is path order; nodes past 100 are dropped.
    for (QTask* c = QTask_GetFirstChild(path); c && p->nNodes < SPLINEPATH_MAX_NODES; c = QTask_GetNextSibling(c))
        if (c->nType == SplinePath_t.eNode) p->aptNode[p->nNodes++] = c;
}

void SplinePathDynCubeObj_InitPath(QTask* path) {
    SplinePathDynCubeObj* p = P(path);
    const int32_t n = p->nNodes;
    // Three nodes are needed: with fewer, tangents, lengths, times and tenths keep their old
    // values, and a guide refuses such a path as well.
    if (n <= 2) return;
    for (int32_t i = 0; i < n; ++i) {
        SplinePathNodeQTask* node = N(p->aptNode[i]);
        if (!node->isComputedTangent) continue;
        const Real64x3& before = N(p->aptNode[std::max(i - 1, 0)])->vPosition;
        const Real64x3& after = N(p->aptNode[std::min(i + 1, n - 1)])->vPosition;
        // End tangents are one-sided differences (k = 1, the node itself standing in for the
        // missing neighbour); inner ones are half the neighbours' difference, so neighbours at x =
        // 0 and x = 8 give an inner tangent of 4 per unit of t.
        const double k = (i == 0 || i == n - 1) ? 1.0 : 0.5;
        node->vTangent = Real64x3{(after.x - before.x) * k, (after.y - before.y) * k, (after.z - before.z) * k};
    }
    // The last node starts no segment and the first node is the time origin; both are set before
    // the loop accumulates from node 0.
    N(p->aptNode[n - 1])->fDistanceToNext = 0.0f;
    N(p->aptNode[0])->fTimeFromStart = 0.0f;
    for (int32_t i = 0; i + 1 < n; ++i) {
        SplinePathNodeQTask* a = N(p->aptNode[i]);
        SplinePathNodeQTask* b = N(p->aptNode[i + 1]);
        a->fDistanceToNext = ArcLength(a, b, 0.0f, 0.01f, kLengthSteps);
        const float va = a->fSpeed * kKmhToMs, vb = b->fSpeed * kKmhToMs;
        // Time is distance over mean speed at 4096 world units per metre (the camera distance
        // 20480 is 5 m): 4096 units with 3.6 km/h at both ends gives 4096 * 2 / 4096 / 2 = 1 s.
        // When both speeds are 0 the next node's time becomes 0, not the previous time.
        b->fTimeFromStart = va + vb > 0.0f ? a->fTimeFromStart + a->fDistanceToNext * 2.0f / 4096.0f / (va + vb) : 0.0f;
        for (int32_t k = 0; k < SPLINEPATH_TENTHS; ++k)
            a->afTenthLength[k] = ArcLength(a, b, 0.1f * static_cast<float>(k), 0.005f, kTenthSteps);
    }
}

void SplinePathDynCubeObj_UpdateOrientations(QTask* path) {
    SplinePathDynCubeObj* p = P(path);
    for (int32_t i = 0; i < p->nNodes; ++i) {
        SplinePathNodeQTask* n = N(p->aptNode[i]);
        // The matrix is squared against the tangent before the quaternion is taken, so the
        // quaternion follows the corrected matrix; the tangents must already be current from
        // InitPath.
        SplinePathNodeQTask_LimitOrientation(p->aptNode[i]);
        QuatMatrix_FromReal32x9(&n->qOrientation, &n->mOrientation);
    }
}

void SplinePathDynCubeObj_RemoveNode(QTask* path, QTask* node) {
    SplinePathDynCubeObj* p = P(path);
    int32_t at = 0;
    while (at < p->nNodes && p->aptNode[at] != node) ++at;
    if (at == p->nNodes) return;
    // Later nodes shift down one place to keep the path order and the freed last slot is cleared;
    // a node not in the array changes nothing.
    for (int32_t i = at; i + 1 < p->nNodes; ++i) p->aptNode[i] = p->aptNode[i + 1];
    p->aptNode[--p->nNodes] = nullptr;
    SplinePathDynCubeObj_InitPath(path);
}

Real64x3 SplinePathDynCubeObj_GetInterpolatedPosition(QTask* path, int32_t i, float t) {
    SplinePathNodeQTask *a, *b;
    // t is widened to double for the curve; outside the path's segments the nearest node's
    // position is returned, and the origin for an empty path.
    if (SegmentNodes(path, i, &a, &b)) return Hermite(a, b, t);
    QTask* nearest = NearestNode(path, i);
    return nearest ? N(nearest)->vPosition : Real64x3{0, 0, 0};
}

Real32x3 SplinePathDynCubeObj_GetInterpolatedTangent(QTask* path, int32_t i, float t) {
    SplinePathNodeQTask *a, *b;
    if (!SegmentNodes(path, i, &a, &b)) return Real32x3{0, 0, 0};
    const double t2 = static_cast<double>(t) * t;
    // The derivatives of the Hermite weights, so the result is the curve's velocity in world units
    // per unit of t, not a unit vector.
    const double h0 = 6 * t2 - 6 * t, h1 = -6 * t2 + 6 * t, h2 = 3 * t2 - 4 * t + 1, h3 = 3 * t2 - 2 * t;
    const Real64x3 &pa = a->vPosition, &pb = b->vPosition, &ta = a->vTangent, &tb = b->vTangent;
    return Real32x3{static_cast<float>(h0 * pa.x + h1 * pb.x + h2 * ta.x + h3 * tb.x),
                    static_cast<float>(h0 * pa.y + h1 * pb.y + h2 * ta.y + h3 * tb.y),
                    static_cast<float>(h0 * pa.z + h1 * pb.z + h2 * ta.z + h3 * tb.z)};
}

void SplinePathDynCubeObj_GetInterpolatedOrientation(QTask* path, Real32x9* out, int32_t i, float t) {
    SplinePathNodeQTask *a, *b;
    // Inside the path the orientation is a SLERP between the two nodes' quaternions; outside it is
    // the nearest node's matrix, or identity when there are no nodes.
    if (SegmentNodes(path, i, &a, &b)) {
        Quat32 q = a->qOrientation;
        Quat32_SLERP(&q, &a->qOrientation, &b->qOrientation, t);
        QuatMatrix_ToReal32x9(out, &q);
        return;
    }
    QTask* nearest = NearestNode(path, i);
    *out = nearest ? N(nearest)->mOrientation : kIdentity;
}

int32_t SplinePathDynCubeObj_GetNodeCount(QTask* path) { return P(path)->nNodes; }

QTask* SplinePathDynCubeObj_GetNode(QTask* path, int32_t i) {
    const SplinePathDynCubeObj* p = P(path);
    return i >= 0 && i < p->nNodes ? p->aptNode[i] : nullptr;
}

// ---- The nodes ----

float SplinePathNodeQTask_GetSpeed(QTask* node) { return N(node)->fSpeed; }
float SplinePathNodeQTask_GetDistanceToNext(QTask* node) { return N(node)->fDistanceToNext; }

float SplinePathNodeQTask_GetEstimatedTPerMeter(QTask* node, float t) {
    // t = 0.37 gives 3.7, truncated to tenth 3; t = 1 gives 10, clamped to tenth 9; non-finite t
    // uses tenth 0. The float clamp keeps the cast in range.
    int32_t k = std::isfinite(t) ? static_cast<int32_t>(std::clamp(t * 10.0f, -1.0f, 10.0f)) : 0;
    k = std::clamp(k, 0, SPLINEPATH_TENTHS - 1);
    // A tenth spans 0.1 of t, so 0.1 / length = 1 / (length * 10): a tenth 50 units long gives
    // 0.002 per unit. A tenth of zero length gives infinity, which the guide treats as passing the
    // segment.
    return 1.0f / (N(node)->afTenthLength[k] * 10.0f);
}

void SplinePathNodeQTask_LimitOrientation(QTask* node) {
    SplinePathNodeQTask* n = N(node);
    const Real32x3 f{static_cast<float>(n->vTangent.x), static_cast<float>(n->vTangent.y),
                     static_cast<float>(n->vTangent.z)};
    // A zero tangent leaves no forward direction, so the matrix falls back to identity, even for a
    // free-orientation node.
    if (IsZero(f)) {
        n->mOrientation = kIdentity;
        return;
    }
    if (n->isFreeOrientation) return;
    Real32x9& m = n->mOrientation;
    // u is the matrix's third column, the current up; right = forward x up drops the part of up
    // along the tangent.
    const Real32x3 u{m.m02, m.m12, m.m22};
    Real32x3 right = Cross(f, u);
    Real32x3 up;
    // When up is parallel to the tangent there is no right vector, so up is rebuilt from the world
    // x axis instead.
    if (IsZero(right)) {
        up = Cross(Real32x3{1, 0, 0}, f);
        right = Cross(f, up);
    } else {
        up = Cross(right, f);
    }
    const Real32x3 x = Unit(right), y = Unit(f), z = Unit(up);
    // Right, forward and up become the three columns, listed row by row, and the matrix's
    // nOperations field is kept.
    m = Real32x9{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z, m.nOperations};
}

void* SplinePathNodeQTask_ManipulateHandler(QTask* node, void* /*context*/) {
    SplinePathNodeQTask* n = N(node);
    // Not a number counts as 0 as well.
    if (!(n->fSpeed >= 0.0f)) n->fSpeed = 0.0f;
    if (!IsPath(node->ptParent)) return nullptr;
    // The order matters: ResetPath refreshes the array that InitPath reads, and InitPath produces
    // the tangents that UpdateOrientations squares against.
    SplinePathDynCubeObj_ResetPath(node->ptParent);
    SplinePathDynCubeObj_InitPath(node->ptParent);
    SplinePathDynCubeObj_UpdateOrientations(node->ptParent);
    return nullptr;
}
