/*
 * Reads a vehicle block from script arguments in a fixed order. It advances the shared argument
 * index so the caller can go on reading after it.
 */
#include "vehicles/vehicletype.h"

#include "vehicles/vehicle.h"
#include "script/symbol.h"

namespace {

float Next(ScriptArgs* args, int32_t* index) { return static_cast<float>(Script_EvalArgFloat(args, (*index)++)); }

// Degrees to half the angle in radians.
float HalfAngle(float degrees) { return degrees / 2.0f * REAL32_PI / 180.0f; }

}  // namespace

void VehicleType_Open() {}
void VehicleType_Close() {}

void VehicleType_DefineVehicleType(VehicleTypeBlock* block, int32_t* index, ScriptArgs* args) {
    for (float& v : block->afValue) v = Next(args, index);
    const int32_t wings = Script_EvalArgInt(args, (*index)++);
    // Clamps the wing count to 0..8: 12 wings keep 8, and -3 keep none.
    const int32_t kept = wings < 0 ? 0 : wings > VEHICLE_MAX_WINGS ? VEHICLE_MAX_WINGS : wings;
    if (wings > VEHICLE_MAX_WINGS)
        Script_Warning("DefinePhysicsObjType: a vehicle has %d wings, at most %d are kept", wings, VEHICLE_MAX_WINGS);
    else if (wings < 0)
        Script_Warning("DefinePhysicsObjType: a vehicle has %d wings; none kept", wings);
    block->nWings = kept;
    // A count larger than the arguments only skips to their end.
    const int32_t present = args->nArgs > *index ? args->nArgs - *index : 0;
    // Reads at most one wing beyond what the remaining arguments can fill. With 20 arguments left,
    // bound is 20/7+1 = 3, so a count of 12 reads 3 wings.
    const int32_t bound = present / VEHICLE_WING_ARGS + 1;
    const int32_t consumed = wings <= 0 ? 0 : wings < bound ? wings : bound;
    for (int32_t i = 0; i < consumed; ++i) {
        float v[VEHICLE_WING_ARGS];
        for (float& f : v) f = Next(args, index);
        if (i < kept)
            Wing_Init(&block->atWing[i], v[0], v[1] * 4096.0f, v[2] * 4096.0f, v[3] * 4096.0f, v[4], v[5], v[6]);
    }
    // Lengths are multiplied by 4096, the units per metre that Train_KmhToUnits implies. Angles
    // arrive in degrees, so 90 becomes a half angle of 45 degrees, about 0.785 radians.
    block->fLength = Next(args, index) * 4096.0f;
    block->fHalfAngle1 = HalfAngle(Next(args, index));
    block->fHalfAngle2 = HalfAngle(Next(args, index));
}
