// A floor with generated boxes standing on it, in a world under the network
// manager's root: the crowd benchmarks put their bodies among them.
#pragma once
#include <cstdint>
#include <vector>

#include "common/solid_world.h"
#include "common/stream_world.h"
#include "foundation/qtask.h"
#include "humans/human.h"
#include "query_area.h"
#include "world/world.h"

namespace boxfield {

constexpr double M = 4096.0;

struct BoxField {
    vaq2test::StreamWorld world;
    vaq2test::SolidWorld solids;

    // count boxes 0.5–3 m wide and 0.3–3.3 m tall over a square of area units
    // a side centred on 0, on a floor at z = 0.
    BoxField(int32_t count, double area) {
        world.Open();
        // A level origin that puts the area inside one aligned block, away
        // from the planes where the cube tree splits at every size: boxes
        // standing on z = 0 would otherwise all sit in cubes hundreds of
        // metres wide, and every walk would test them.
        world.ptWorld->anOrigin[0] = world.ptWorld->anOrigin[1] = (1 << 23) + (1 << 22);
        world.ptWorld->anOrigin[2] = (1 << 20) + (1 << 17) + 40960;
        world.ptWorld->isStartValid = 0;
        solids.Open(world.ptWorld);
        World_ptActiveWorld = world.ptWorld;
        queryarea::nSeed = 11;
        solids.AddBox({-area, -area, -100 * M}, {area, area, 0});
        for (int32_t i = 0; i < count; ++i) {
            const double x = (queryarea::Uniform() - 0.5) * area, y = (queryarea::Uniform() - 0.5) * area;
            const double sx = (0.5 + queryarea::Uniform() * 2.5) * M, sy = (0.5 + queryarea::Uniform() * 2.5) * M;
            const double top = (0.3 + queryarea::Uniform() * 3.0) * M;
            solids.AddBox({x, y, 0}, {x + sx, y + sy, top});
        }
    }
    // The bodies leave the world first (the caller's), then the boxes go.
    ~BoxField() {
        World_ptActiveWorld = nullptr;
        solids.Close();
        QTask_DeleteChildren(world.ptRoot);
        world.Close();
    }
    BoxField(const BoxField&) = delete;
    BoxField& operator=(const BoxField&) = delete;
};

// The crowd dead and sliding, not yet at rest: each tick runs its bone lines.
inline void DropDead(const std::vector<QTask*>& bodies) {
    for (QTask* body : bodies) {
        Human* h = Human_Get(body);
        h->isDead = 1;
        h->isBodyAtRest = 0;
        h->tSpeed = Real32x3{60, 0, 0};
    }
}

}  // namespace boxfield
