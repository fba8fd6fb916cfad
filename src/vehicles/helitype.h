// The helicopter's block of a physics type: the vehicle block, a few kept
// integers and the explosion points (magic vertices of the model).
#pragma once
#include <cstdint>

#include "vehicles/vehicle.h"

struct ScriptArgs;

constexpr int32_t HELITYPE_MAX_INTEGERS = 3;
constexpr int32_t HELITYPE_MAX_EXPLOSION_POINTS = 10;

struct HeliTypeBlock {
    VehicleTypeBlock tVehicle;
    int32_t nIntegers;
    int32_t anInteger[HELITYPE_MAX_INTEGERS];
    int32_t anExplosionPoint[HELITYPE_MAX_EXPLOSION_POINTS];
    int32_t nExplosionPoints;
};

void HeliType_Open();
void HeliType_Close();

// Reads the block from the arguments at *index on and advances it past all it
// read. Integers beyond 3 and explosion points beyond 10 are consumed and
// dropped with a warning.
void HeliType_DefineHeliType(HeliTypeBlock* block, int32_t* index, ScriptArgs* args);
