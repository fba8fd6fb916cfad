// World and its cube tree.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct GameMaterial;
struct TraceLinesResult;
struct World;

// The type-group bit the world reserves (given to graph nodes and the editor
// camera).
constexpr uint32_t WORLD_GROUP_RESERVED = 0x4000000;

// Creates the system events 9 to 14 at their fixed numbers and reserves the
// group bit.
void World_Open();
void World_Close();

// The world in play; null when no game runs.
extern World* World_ptActiveWorld;

// No world exists yet: null, and deleting null does nothing.
World* World_New(int32_t cubeNodes);
void World_Delete(World* world);
void World_DefineMaterial(World* world, int32_t slot, GameMaterial* material);
// Queries; a world without objects reports no hit.
void World_TraceLines(World* world, TraceLinesResult* results, const Real64x3* from, const Real64x3* to, int32_t count,
                      QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask);
void World_GetNextZNoMaterial(World* world, TraceLinesResult* results, const Real64x3* points, int32_t count,
                              const double* depths, QTaskEvent filterEvent, void* filterArgument, uint32_t groupMask);
void World_MoveDynCubeObjRadius(World* world, QTask* object, const Real64x3* position, float radius);
QTask* World_RegisterDynCubeObjFirstTimeRadius(World* world, QTask* object, const Real64x3* position, float radius,
                                               int32_t registrationClass);
QTask* World_RemoveDynCubeObj(World* world, QTask* object);
void World_TriggerQTaskEventSphere(World* world, QTaskEvent event, void* context, const Real64x3* centre, float radius,
                                   uint32_t groupMask);
