// Bird flocks: up to 100 black silhouettes circling high above a point, a
// level object. The birds wander along sums of table sines with random
// periods and move only while the camera is within the cutoff distance; a
// system that draws nothing keeps them moving.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/effects/effects_internal.h"
#include "presentation/polylistdyncubeobj.h"
#include "world/dyncubeobj.h"

constexpr int32_t FLOCK_MAX_BIRDS = 100;
constexpr int32_t FLOCK_CORNERS = 12;  // four triangles a bird
constexpr int32_t FLOCK_POLYS = 4 * FLOCK_MAX_BIRDS;
constexpr uint32_t FLOCK_RANDOM_SEED = 982374239u;
constexpr float FLOCK_HEIGHT = 40960.0f;  // the vertical sway, 10 m
constexpr float FLOCK_BODY = 819.2f;  // 0.2 m
constexpr float FLOCK_WING = 4096.0f;
constexpr float FLOCK_FLAP = 3276.8f;

struct FlockBird {
    Real32x3 tOffset;  // from the flock's centre
    Real32x3 tDir;  // unit direction of the last move
    EffectsAxis atAxis[3];  // x, y, z
};

struct BirdFlock {
    DynCubeObj tDynCubeObj;
    Real64x3 tPos;  // "Position"
    float vRadius;  // "Radius (meter)"
    float vCutoff;  // "Cutoff Distance (meter)"
    int32_t nIndividuals;  // "Individuals (max 100)"
    int32_t isActive;
    int32_t isRegistered;  // among the game world's manual objects
    FlockBird atBird[FLOCK_MAX_BIRDS];
    Real32x3 atBirdVertex[FLOCK_MAX_BIRDS * FLOCK_CORNERS];
    Real32x3 tBirdColor;
    PolyListPolygon atBirdPoly[FLOCK_POLYS];
    QTask* ptPolyList;  // not a child of the flock
};

inline BirdFlock* BirdFlock_Get(QTask* task) { return reinterpret_cast<BirdFlock*>(task); }

void BirdFlock_Open();
void BirdFlock_Close();
QTaskType BirdFlock_GetQTaskType();
