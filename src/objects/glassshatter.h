// The shard cloud of a breaking pane: the pane's triangles cut fine near the
// impact and coarse far from it, flying apart, spinning, falling and fading
// for 30 ticks. Simulated on the server too; only its drawing never happens.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/random.h"
#include "foundation/real.h"
#include "presentation/polylistdyncubeobj.h"

struct LODVirModel;
struct TraceLinesResult;

constexpr int32_t GLASSSHATTER_SHARDS = 1000;
constexpr int32_t GLASSSHATTER_TICKS = 30;
constexpr int32_t GLASSSHATTER_SPINS = 30;

// In pane coordinates.
struct GlassShard {
    Real32x3 vColour;
    Real32x3 vColourCopy;  // the polygon's corner colours point here
    Real32x3 vCentre;
    Real32x3 vP, vQ, vR;   // the polygon's corners point here
    int32_t nSpin;         // index of the turn applied each tick
    Real32x3 vVelocity;    // units per tick
    int32_t nUnused;
    int32_t isAlive;
};

struct GlassShatter {
    QTask tQTask;
    const LODVirModel* ptModel;
    Real64x3 vPosition;
    Real32x9 mOrientation;  // pane coordinates to world directions
    int32_t nShards;
    int32_t nTicksLeft;
    GlassShard atShard[GLASSSHATTER_SHARDS];
    PolyListPolygon atPolygon[GLASSSHATTER_SHARDS];
    QTask* ptPolyList;
};

inline GlassShatter* GlassShatter_Get(QTask* task) { return reinterpret_cast<GlassShatter*>(task); }

extern Random GlassShatter_tRandomState;
extern Real32x9 GlassShatter_atRandomMatrix[GLASSSHATTER_SPINS];

void GlassShatter_Open();
void GlassShatter_Close();
QTaskType GlassShatter_GetQTaskType();

// A bullet's break: shot in world coordinates, the hit's world point and
// normal from the trace. The effect, or null when none was made.
QTask* GlassShatter_NewLocalImpact(const LODVirModel* model, const Real32x3* shot, const Real64x3* position,
                                   const Real32x9* orientation, const TraceLinesResult* hit);
// An explosion's or a flying object's break, spreading from the centre.
QTask* GlassShatter_NewExplosion(const LODVirModel* model, const Real32x9* orientation, const Real64x3* position,
                                 const Real64x3* centre, float range, float speed);
// Cuts one triangle (pane coordinates) into shards of the effect being built.
void GlassShatter_CreateShards(const Real32x3* p, const Real32x3* q, const Real32x3* r);
void GlassShatter_Sound(const Real64x3* position);
void* GlassShatter_RunHandler(QTask* task);
void* GlassShatter_DeleteHandler(QTask* task);
