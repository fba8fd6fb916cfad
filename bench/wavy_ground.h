// Generated ground for the physics benchmarks: flat at z = 0 with small waves,
// a cube object answering traces and ground probes.
#pragma once
#include <cmath>

#include "foundation/qtask.h"
#include "world/dyncubeobj.h"
#include "world/worldquery.h"

namespace vaq2bench {

struct Ground {
    DynCubeObj tObj;
};

inline double GroundZ(double x, double y) { return 64.0 * std::sin(x / 40960.0) * std::cos(y / 40960.0); }

inline void* GroundTrace(QTask* task, void* context) {
    auto* rq = static_cast<TraceLinesRequest*>(context);
    for (int32_t i = 0; i < rq->nLines; ++i) {
        const Real64x3& a = rq->ptFrom[i];
        const Real64x3& b = rq->ptTo[i];
        const double z = GroundZ(a.x, a.y);
        if (!(a.z > z && b.z <= z)) continue;
        const double s = (a.z - z) / (a.z - b.z);
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        TraceLinesResult& r = rq->ptResults[i];
        r.isHit = 1;
        r.ptHitObject = task;
        r.fDistance = s * std::sqrt(dx * dx + dy * dy + dz * dz);
        r.vHitPoint = {a.x + dx * s, a.y + dy * s, z};
        r.vNormal = {0, 0, 1};
        r.ptFrontMaterial = r.ptBackMaterial = nullptr;
    }
    return nullptr;
}

}  // namespace vaq2bench
