#include "vehicles/helitype.h"

#include "vehicles/vehicletype.h"
#include "script/symbol.h"

namespace {

// Reads a count and that many integers, keeping the first `room`; the count
// kept.
int32_t ReadList(int32_t* out, int32_t room, int32_t* index, ScriptArgs* args, const char* what) {
    const int32_t n = Script_EvalArgInt(args, (*index)++);
    const int32_t given = n < 0 ? 0 : n;
    // Never past the arguments there are: a count may be anything.
    const int32_t left = Script_GetNumArguments(args) - *index;
    const int32_t read = given < left ? given : (left > 0 ? left : 0);
    if (given > room) Script_Warning("DefinePhysicsObjType: a helicopter gives %d %s, the first %d are kept", n, what, room);
    for (int32_t i = 0; i < read; ++i) {
        const int32_t value = Script_EvalArgInt(args, (*index)++);
        if (i < room) out[i] = value;
    }
    return read < room ? read : room;
}

}  // namespace

// Nothing to open or close: the block is read through the helicopter type.
void HeliType_Open() {}
void HeliType_Close() {}

void HeliType_DefineHeliType(HeliTypeBlock* block, int32_t* index, ScriptArgs* args) {
    VehicleType_DefineVehicleType(&block->tVehicle, index, args);
    block->nIntegers = ReadList(block->anInteger, HELITYPE_MAX_INTEGERS, index, args, "integers");
    block->nExplosionPoints =
        ReadList(block->anExplosionPoint, HELITYPE_MAX_EXPLOSION_POINTS, index, args, "explosion points");
}
