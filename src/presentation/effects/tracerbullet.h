// Tracer bullets: a thin textured ribbon 15 m long flying from the muzzle to
// where the shot stopped, then gone. It flies on every system; only a viewer
// draws it, through the world's manual objects.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/polylistdyncubeobj.h"
#include "world/dyncubeobj.h"

struct GameTextureItem;
struct Texture;

constexpr float TRACERBULLET_LENGTH = 61440.0f;  // 15 m
constexpr float TRACERBULLET_WIDTH = 122.88f;  // 0.03 m
constexpr float TRACERBULLET_HIDDEN = 40960.0f;  // not drawn over the first 10 m
constexpr float TRACERBULLET_RADIUS = 4096.0f;
constexpr int32_t TRACERBULLET_POLYS = 4;
constexpr uint32_t TRACERBULLET_RENDER_FLAGS = 8;

struct Tracerbullet {
    DynCubeObj tDynCubeObj;  // its position is the tail's at the start of the tick
    Real32x9 tOrientation;  // columns: side, direction of flight, up
    Real64x3 tPos;  // the ribbon's tail
    Real32x3 tVelocity;
    float vSpeed;  // world units a tick
    float vLength;
    float vTravelled;
    QTask* ptPolyList;  // a child: goes with the tracer
    PolyListPolygon atPoly[TRACERBULLET_POLYS];
    Texture* ptTexInfo;
    const void* ptPalInfo;
    int32_t isRegistered;  // in the game world's manual objects
};

inline Tracerbullet* Tracerbullet_Get(QTask* task) { return reinterpret_cast<Tracerbullet*>(task); }

// The ribbon shared by every tracer, in tracer space (x side, y direction, z up).
extern Real32x3 Tracerbullet_atTracerbulletVertex[4];
extern Real32x2 Tracerbullet_atTracerbulletTexCoord[4];
extern PolyListPolygon Tracerbullet_atTracerbulletPoly[TRACERBULLET_POLYS];

void Tracerbullet_Open();
void Tracerbullet_Close();
QTaskType Tracerbullet_GetQTaskType();

// A tracer under the parent from one point to the other at the speed (metres
// per second); null when none is made: no length, a length or speed that is
// not a positive finite number.
QTask* Tracerbullet_New(QTask* parent, GameTextureItem* texture, int32_t palette, const Real64x3* from,
                        const Real64x3* to, float speed);
