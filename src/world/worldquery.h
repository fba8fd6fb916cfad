// The world's geometry queries: line traces, ground height (next Z), line of
// sight and material at points. The world only finds candidates; the object
// types answer events 9 to 12 through their handlers, terrain tasks are asked
// through the world's terrain list when the mask holds bit 31.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct GameMaterial;
struct World;

// One per line. Before any hit the hit point holds the line's end.
struct TraceLinesResult {
    QTask* ptHitObject;  // null: nothing hit
    Real64x3 vHitPoint;
    Real32x3 vModelHitPoint;
    Real32x3 vModelNormal;
    Real32x3 vNormal;  // world space
    int32_t nBone;  // skinned models only
    int32_t nFace;
    uint16_t nFaceAttribute;
    uint16_t nFaceFlags;
    GameMaterial* ptFrontMaterial;  // set when the front of the face was hit
    GameMaterial* ptBackMaterial;  // set when the back was hit
    // Side flag of world and terrain traces; model traces set it when another
    // face lay nearly as near (within 40.96 units). 0 from terrain and water.
    int32_t nSideFlag;
    int32_t isHit;
    double fDistance;  // from the line's start, world units
    float fU, fV;
    float fLight;
};

// Context of TraceLines (10) and GetNextZ (11).
struct TraceLinesRequest {
    const Real64x3* ptFrom;
    const Real64x3* ptTo;
    int32_t nLines;
    QTaskEvent eFilterEvent;  // QTASK_EVENT_NULL: no filter
    void* pFilterArgument;
    int32_t nCollisionMesh;
    int32_t isFlaggedFaces;  // rigid models also trace the faces they otherwise skip
    int32_t nExcludedMaterial;  // rigid models ignore faces of this collision-material id
    int32_t nMarker;  // read by nothing
    TraceLinesResult* ptResults;
};

// Context of LineOfSight (9).
struct LineOfSightRequest {
    const Real64x3* ptFrom;
    const Real64x3* ptTo;
    QTaskEvent eFilterEvent;
    void* pFilterArgument;
    World* ptWorld;
    uint8_t isBlocked;  // set by every crossed surface
    GameMaterial* ptNearestMaterial;
    float fNearestFraction;  // 0 at from, 1 at to
    float fVisibility;  // 1 clear, 0 blocked
    QTask* ptNearestObject;  // the object of the nearest crossing
};

constexpr int32_t WORLD_MATERIAL_MAX_POINTS = 128;

// Context of GetMaterial (12).
struct GetMaterialRequest {
    const Real64x3* ptPoints;
    int32_t nPoints;
    GameMaterial** pptMaterials;  // the answers
    uint8_t aisPending[WORLD_MATERIAL_MAX_POINTS];  // cleared: the cube terrain is not asked for the point
    QTaskEvent eFilterEvent;
    void* pFilterArgument;
    int32_t nWord;
};

// What a line-of-sight caller may ask for besides the answer.
struct LineOfSightResult {
    float fVisibility;
    GameMaterial* ptNearestMaterial;
    QTask* ptNearestObject;
};

// Lines and probes beyond this many are handled in batches of it; every line
// gets the same answer as alone.
constexpr int32_t WORLD_QUERY_BATCH_LINES = 256;

// Whether an object answers a query with this filter: the object's own handler
// for the filter event runs with the argument, and a first byte of 0 afterwards
// leaves the object out. No filter event, or no such handler: it answers.
int32_t World_PassesFilter(QTask* object, QTaskEvent filterEvent, void* filterArgument);

// Nearest hit of each line. Lines that are all exactly vertical reach objects
// through GetNextZ by a box walk, otherwise TraceLines by a line walk. A line
// with a non-finite coordinate gets no hit.
void World_TraceLines(World* world, TraceLinesResult* results, const Real64x3* from, const Real64x3* to, int32_t count,
                      QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask);
void World_TraceLinesSpecificMesh(World* world, TraceLinesResult* results, const Real64x3* from, const Real64x3* to,
                                  int32_t count, QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask,
                                  int32_t collisionMesh);
// Vertical probes from each point to the point plus its distance along z.
void World_GetNextZ(World* world, TraceLinesResult* results, const Real64x3* points, int32_t count,
                    const double* distances, QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask);
void World_GetNextZNoMaterial(World* world, TraceLinesResult* results, const Real64x3* points, int32_t count,
                              const double* distances, QTaskEvent filterEvent, void* filterArgument,
                              uint32_t groupMask);
void World_GetNextZSpecificMesh(World* world, TraceLinesResult* results, const Real64x3* points, int32_t count,
                                const double* distances, QTaskEvent filterEvent, void* filterArgument,
                                uint32_t groupMask, int32_t collisionMesh);
// 1 when nothing crossed the line. The tree is asked only when the tree
// category mask holds the tree's category (2).
int32_t World_LineOfSight(World* world, const Real64x3* from, const Real64x3* to, QTaskEvent filterEvent,
                          void* filterArgument, uint32_t groupMask, uint32_t treeCategoryMask,
                          LineOfSightResult* out);
// Objects are asked around the first point only. The first 128 points are
// answered; the rest stay none (with a warning).
void World_GetMaterial(World* world, GameMaterial** materials, const Real64x3* points, int32_t count,
                       QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask);
// Whether the material changes along the line, tried at up to maxSteps points.
int32_t World_TraceLineStep(World* world, const Real64x3* from, const Real64x3* to, double stepLength,
                            int32_t maxSteps, uint32_t groupMask);
// The first different material along the line and where it starts; null when none.
GameMaterial* World_TraceLineStepPos(World* world, Real64x3* at, const Real64x3* from, const Real64x3* to,
                                     double stepLength, int32_t maxSteps, uint32_t groupMask);
