// The vehicle block of a physics type: ten values, the wings, a length and
// two half angles, read from "DefinePhysicsObjType" arguments.
#pragma once
#include <cstdint>

struct ScriptArgs;
struct VehicleTypeBlock;

void VehicleType_Open();
void VehicleType_Close();

// Reads the block from the arguments at *index on and advances it. More than
// 8 wings keep the first 8; the others' arguments are consumed with a warning.
void VehicleType_DefineVehicleType(VehicleTypeBlock* block, int32_t* index, ScriptArgs* args);
