// Generated solids for movement and collision: convex bodies bounded by up to
// six planes (boxes, walls, slabs, ramps) that answer the world's line traces
// and ground probes exactly. A line that starts inside a solid hits the face it
// leaves by, as a mesh's back face would. Header only: shared by the movement
// tests and benchmark.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace vaq2test {

constexpr int32_t SOLID_MAX_PLANES = 7;

struct SolidPlane {
    Real32x3 vNormal;  // unit, pointing out of the solid
    double fOffset;  // inside: normal . p <= offset
};

// The plane through the point with the normal (made unit length).
inline SolidPlane Solid_PlaneThrough(double nx, double ny, double nz, const Real64x3& point) {
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    const Real32x3 n = {static_cast<float>(nx / len), static_cast<float>(ny / len), static_cast<float>(nz / len)};
    return SolidPlane{n, n.x * point.x + n.y * point.y + n.z * point.z};
}

struct Solid {
    DynCubeObj tDynCubeObj;
    SolidPlane atPlane[SOLID_MAX_PLANES];
    int32_t nPlanes;
};

inline Solid* Solid_Get(QTask* task) { return reinterpret_cast<Solid*>(task); }

// Where the line from a to b first meets the solid's surface: the fraction
// along it and the face's normal; false when it does not.
inline bool Solid_Intersect(const Solid* s, const Real64x3& a, const Real64x3& b, double* t, Real32x3* normal) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    double enter = 0.0, leave = 1.0;
    int32_t enterPlane = -1, leavePlane = -1;
    for (int32_t i = 0; i < s->nPlanes; ++i) {
        const SolidPlane& p = s->atPlane[i];
        const double denom = p.vNormal.x * dx + p.vNormal.y * dy + p.vNormal.z * dz;
        const double dist = p.vNormal.x * a.x + p.vNormal.y * a.y + p.vNormal.z * a.z - p.fOffset;
        // Beyond the plane and not coming back, or leaving it from on it: no hit.
        if ((denom == 0.0 && dist > 0.0) || (denom > 0.0 && dist >= 0.0)) return false;
        if (denom == 0.0) continue;
        const double at = -dist / denom;
        if (denom < 0.0 && at >= enter) {
            enter = at;
            enterPlane = i;
        } else if (denom > 0.0 && at < leave) {
            leave = at;
            leavePlane = i;
        }
    }
    if (enter > leave) return false;
    const int32_t face = enterPlane >= 0 ? enterPlane : leavePlane;
    if (face < 0) return false;  // inside from start to end
    *t = enterPlane >= 0 ? enter : leave;
    *normal = s->atPlane[face].vNormal;
    return true;
}

inline void* Solid_TraceHandler(QTask* task, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    if (!World_PassesFilter(task, r->eFilterEvent, r->pFilterArgument)) return nullptr;
    for (int32_t i = 0; i < r->nLines; ++i) {
        const Real64x3& a = r->ptFrom[i];
        const Real64x3& b = r->ptTo[i];
        double t = 0.0;
        Real32x3 n;
        if (!Solid_Intersect(Solid_Get(task), a, b, &t, &n)) continue;
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double distance = t * std::sqrt(dx * dx + dy * dy + dz * dz);
        TraceLinesResult& res = r->ptResults[i];
        if (res.isHit && res.fDistance <= distance) continue;
        res.ptHitObject = task;
        res.isHit = 1;
        res.fDistance = distance;
        res.vHitPoint = Real64x3{a.x + dx * t, a.y + dy * t, a.z + dz * t};
        res.vNormal = n;
        res.fLight = 0.5f;
    }
    return nullptr;
}

// Opt-in: a line of sight crossing a solid is blocked outright.
inline void* Solid_LineOfSightHandler(QTask* task, void* context) {
    auto* r = static_cast<LineOfSightRequest*>(context);
    if (!World_PassesFilter(task, r->eFilterEvent, r->pFilterArgument)) return nullptr;
    double t = 0.0;
    Real32x3 n;
    if (!Solid_Intersect(Solid_Get(task), *r->ptFrom, *r->ptTo, &t, &n)) return nullptr;
    r->isBlocked = 1;
    r->fVisibility = 0.0f;
    r->ptNearestObject = task;
    return nullptr;
}

// The solid type and the solids of one world.
class SolidWorld {
public:
    // The world's modules must be open. Sight-blocking solids also stop
    // lines of sight.
    void Open(World* world, bool isSightBlocking = false) {
        ptWorld_ = world;
        eType_ = QTask_NewQTaskType("TestSolid", sizeof(Solid), DynCubeObj_GetQTaskType(), 0);
        QTask_SetQTaskTypeGroup(eType_, RIGIDDYNCUBEOBJ_GROUP);
        QTask_LinkQTaskEventHandlerFn(eType_, QTASK_EVENT_TRACE_LINES, Solid_TraceHandler);
        QTask_LinkQTaskEventHandlerFn(eType_, QTASK_EVENT_GET_NEXT_Z, Solid_TraceHandler);
        if (isSightBlocking)
            QTask_LinkQTaskEventHandlerFn(eType_, QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT), Solid_LineOfSightHandler);
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    // Before the world is deleted.
    void Close() {
        for (QTask* task : aptSolids_) World_RemoveDynCubeObj(ptWorld_, task);
        aptSolids_.clear();
        QTask_Delete(ptRoot_);
        QTask_DeleteQTaskType(eType_);
        ptRoot_ = nullptr;
    }

    // An axis-aligned box, cut by one more plane when given (a ramp's slope,
    // a wall's slanted face).
    QTask* AddBox(const Real64x3& lo, const Real64x3& hi, const SolidPlane* cut = nullptr) {
        QTask* task = QTask_NewFn(ptRoot_, eType_, nullptr);
        World_InitDynCubeObj(task);
        Solid* s = Solid_Get(task);
        s->atPlane[0] = {{1, 0, 0}, hi.x};
        s->atPlane[1] = {{-1, 0, 0}, -lo.x};
        s->atPlane[2] = {{0, 1, 0}, hi.y};
        s->atPlane[3] = {{0, -1, 0}, -lo.y};
        s->atPlane[4] = {{0, 0, 1}, hi.z};
        s->atPlane[5] = {{0, 0, -1}, -lo.z};
        s->nPlanes = 6;
        if (cut) s->atPlane[s->nPlanes++] = *cut;
        const Real64x3 centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const double rx = hi.x - centre.x, ry = hi.y - centre.y, rz = hi.z - centre.z;
        World_RegisterDynCubeObjFirstTimeRadius(ptWorld_, task, &centre,
                                                static_cast<float>(std::sqrt(rx * rx + ry * ry + rz * rz)), 2);
        aptSolids_.push_back(task);
        return task;
    }

    QTask* ptRoot() const { return ptRoot_; }

private:
    World* ptWorld_ = nullptr;
    QTaskType eType_ = QTASK_TYPE_UNDEFINED;
    QTask* ptRoot_ = nullptr;
    std::vector<QTask*> aptSolids_;
};

}  // namespace vaq2test
