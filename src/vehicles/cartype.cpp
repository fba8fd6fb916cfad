/*
 * Fills the car's extension of a physics type from script arguments and reports that extension's
 * size to the type system. Parsing starts after the vehicle part has read its own arguments. Every
 * read advances the request's shared cursor nNextArg, so the order of reads here must match the
 * order of the script's arguments. CarType_Open links both handlers to the car task type, and
 * CarType_Close has nothing to undo.
 */
#include "vehicles/cartype.h"

#include <cmath>

#include "physics/physicsobjtype.h"
#include "vehicles/car.h"
#include "vehicles/vehicletype.h"
#include "script/symbol.h"

namespace {

// Each reader takes the argument at the cursor and moves the cursor on by one, so one missing or
// extra call shifts every later field.
int32_t NextInt(PhysicsObjTypeParseRequest* rq) { return Script_EvalArgInt(rq->ptArgs, rq->nNextArg++); }
float NextFloat(PhysicsObjTypeParseRequest* rq) {
    return static_cast<float>(Script_EvalArgFloat(rq->ptArgs, rq->nNextArg++));
}
void NextString(PhysicsObjTypeParseRequest* rq, char* out, int32_t size) {
    Script_EvalArgString(rq->ptArgs, rq->nNextArg++, out, size);
    // Writing a 0 into the last byte keeps a string that fills or overflows the field terminated
    // inside it.
    out[size - 1] = 0;
}

}  // namespace

void* CarType_GetGetPhysicsObjTypeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(CarTypeBlock));
    return nullptr;
}

// Counts beyond the block's room keep the first entries; the arguments of
// the others are read past so that the rest stays in step.
void* CarType_ParsePhysicsObjTypeHandler(QTask* car, void* context) {
    auto* rq = static_cast<PhysicsObjTypeParseRequest*>(context);
    auto* block = static_cast<CarTypeBlock*>(rq->pExtension);
    // The vehicle block comes first in the arguments, so this call must run before the car reads
    // anything of its own.
    Vehicle_ParsePhysicsObjTypeHandler(car, context);
    const int32_t wheels = NextInt(rq);
    block->nWheels = wheels < 0 ? 0 : wheels > CAR_MAX_WHEELS ? CAR_MAX_WHEELS : wheels;
    if (wheels > CAR_MAX_WHEELS)
        Script_Warning("DefinePhysicsObjType: %d wheels, the car keeps the first %d", wheels, CAR_MAX_WHEELS);
    // The loop also stops when the script has no arguments left, so a short list ends the reading
    // early instead of evaluating past the end.
    for (int32_t i = 0; i < wheels && rq->nNextArg < Script_GetNumArguments(rq->ptArgs); ++i) {
        CarTypeWheel w{};
        w.isSteering = NextInt(rq) != 0;
        w.isDriven = NextInt(rq) != 0;
        w.fMaxSteering = NextFloat(rq);
        w.nCollPoint = NextInt(rq);
        // Travel is stored times 4096, so a script value of 0.5 becomes 2048; the wheel drop below
        // is scaled the same way.
        w.fTravel = NextFloat(rq) * 4096.0f;
        w.fSpringShare = NextFloat(rq);
        if (i < CAR_MAX_WHEELS) block->atWheel[i] = w;
    }
    block->fWheelDrop = NextFloat(rq) * 4096.0f;
    block->isRigidWheels = NextInt(rq) != 0;
    block->isCrawler = NextInt(rq) != 0;
    NextString(rq, block->zEngineSound, CAR_ENGINE_SOUND_SIZE);
    const int32_t vertices = NextInt(rq);
    block->nExplosionVertices =
        vertices < 0 ? 0 : vertices > CAR_MAX_EXPLOSION_VERTICES ? CAR_MAX_EXPLOSION_VERTICES : vertices;
    if (vertices > CAR_MAX_EXPLOSION_VERTICES)
        Script_Warning("DefinePhysicsObjType: %d explosion vertices, the car keeps the first %d", vertices,
                       CAR_MAX_EXPLOSION_VERTICES);
    for (int32_t i = 0; i < vertices && rq->nNextArg < Script_GetNumArguments(rq->ptArgs); ++i) {
        const int32_t v = NextInt(rq);
        if (i < CAR_MAX_EXPLOSION_VERTICES) block->anExplosionVertex[i] = v;
    }
    NextString(rq, block->zWreckModel, CAR_WRECK_MODEL_SIZE);
    return nullptr;
}

void CarType_Open() {
    const QTaskType type = Car_GetQTaskType();
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetParsePhysicsObjTypeEvent(),
                                  CarType_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(),
                                  CarType_GetGetPhysicsObjTypeSizeHandler);
}

void CarType_Close() {}
