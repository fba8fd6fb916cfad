// Runs arbitrary text as a physics-type script through the loader's own road
// (compiled to bytecode and run on the machine) with "DefinePhysicsObjType"
// registered, the sample's task-type constant, a task type whose own block
// reads three arguments, and ones reading the vehicle, car, wheel, missile,
// helicopter and rotor blocks. A model defined twice, fatal by design, is
// skipped by the harness so that the rest of the input still runs, and so is
// text that the resource layer takes for a broken pack (also fatal).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "fuzz_support.h"
#include "physics/physicsobjtype.h"
#include "vehicles/car.h"
#include "vehicles/cartype.h"
#include "vehicles/heli.h"
#include "vehicles/helitype.h"
#include "vehicles/missile.h"
#include "vehicles/rotor.h"
#include "vehicles/vehicle.h"
#include "vehicles/wheel.h"
#include "vehicles/wheeltype.h"
#include "script/qvm.h"

namespace {

// The engine's own definer, taken in Open before its name is given to DefineOnce, which forwards
// calls to it.
ScriptFn g_define = nullptr;
// Delete handler only, with no size or parse handler, under the sample's constant
// TASKTYPE_PHYSICSMAGICOBJ.
QTaskType g_plain = QTASK_TYPE_UNDEFINED;
QTaskType g_block = QTASK_TYPE_UNDEFINED;
// After a run, the car, wheel, missile and helicopter types choose which block layout each entry
// is checked against. The vehicle and rotor types get no such check.
QTaskType g_vehicle = QTASK_TYPE_UNDEFINED;
QTaskType g_car = QTASK_TYPE_UNDEFINED;
QTaskType g_wheel = QTASK_TYPE_UNDEFINED;
QTaskType g_missile = QTASK_TYPE_UNDEFINED;
QTaskType g_heli = QTASK_TYPE_UNDEFINED;
QTaskType g_rotor = QTASK_TYPE_UNDEFINED;

// The model is read as the loader reads it, after the same arguments in the
// same order: one that fails to evaluate makes the later ones read empty. A
// definition nested in another's arguments is refused: it could define the
// outer one's model between this check and the loader's own.
ScriptValue DefineOnce(ScriptContext context, ScriptArgs* args) {
    // Raised while the arguments are evaluated and again while the engine's definer runs. A
    // definition nested in either phase gets 0 and defines nothing.
    static int32_t depth = 0;
    if (depth > 0) return ScriptValue_Int(0);
    char model[PHYSICSOBJTYPE_MODEL_SIZE] = {};
    // Argument 8 is read as the model only when there are at least nine arguments. Otherwise the
    // zeroed buffer goes to the lookup.
    if (Script_GetNumArguments(args) > 8) {
        ++depth;
        (void)Script_EvalArgInt(args, 0);
        (void)Script_EvalArgInt(args, 1);
        // The results are thrown away. Arguments 2 to 5 are evaluated only to keep the loader's
        // order of evaluation.
        for (int32_t i = 2; i < 6; ++i) (void)Script_EvalArgFloat(args, i);
        char name[PHYSICSOBJTYPE_NAME_SIZE];
        char text[PHYSICSOBJTYPE_TEXT_SIZE];
        Script_EvalArgString(args, 6, name, sizeof name);
        Script_EvalArgString(args, 7, text, sizeof text);
        Script_EvalArgString(args, 8, model, sizeof model);
        --depth;
        // Terminates the model even if the string filled the whole buffer.
        model[sizeof model - 1] = 0;
    }
    // A model already defined returns 0 without reaching the engine's definer.
    if (PhysicsObjType_FindType(model)) return ScriptValue_Int(0);
    ++depth;
    const ScriptValue result = g_define(context, args);
    --depth;
    return result;
}

// Size event: reports 3 * sizeof(float), 12 bytes with 4-byte floats, through the int32 that the
// context points to.
void* BlockSize(QTask*, void* context) {
    *static_cast<int32_t*>(context) = 3 * sizeof(float);
    return nullptr;
}
// Parse event: fills up to three floats from consecutive arguments, starting at nNextArg and
// advancing it. When the arguments run out, the remaining slots are left unwritten.
void* BlockParse(QTask*, void* context) {
    auto* rq = static_cast<PhysicsObjTypeParseRequest*>(context);
    auto* block = static_cast<float*>(rq->pExtension);
    for (int32_t i = 0; i < 3; ++i) {
        if (rq->nNextArg >= Script_GetNumArguments(rq->ptArgs)) break;
        block[i] = static_cast<float>(Script_EvalArgFloat(rq->ptArgs, rq->nNextArg++));
    }
    return nullptr;
}
// The vehicle's size comes from here, while its parse uses Vehicle_ParsePhysicsObjTypeHandler.
void* VehicleBlockSize(QTask*, void* context) {
    *static_cast<int32_t*>(context) = sizeof(VehicleTypeBlock);
    return nullptr;
}
void* FreeBlock(QTask*, void* context) {
    auto* entry = static_cast<PhysicsObjType*>(context);
    // The block is freed only if present, and the pointer is cleared so that a second delete frees
    // nothing.
    if (entry->pExtension) Mem_DeAlloc(entry->pExtension);
    entry->pExtension = nullptr;
    return nullptr;
}

// A task type whose blocks the given handlers size and parse, under the
// script constant; the harness frees the blocks.
QTaskType BlockType(const char* name, const char* constant, QTaskEventFn size, QTaskEventFn parse) {
    // Derived from the base task type with the plain QTask size.
    const QTaskType type = QTask_NewQTaskType(name, sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(), size);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetParsePhysicsObjTypeEvent(), parse);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(), FreeBlock);
    // Registering the constant lets script text name the type.
    Script_RegisterConst(constant, type);
    return type;
}

bool Open() {
    fuzzsupport::OpenScriptSystemInScratchDir();
    // Scripts run on the bytecode machine. Warnings are swallowed by an empty callback.
    AppContext_SetUseQVMState(1);
    AppContext_SetUseQVMOnly(0);
    Script_SetWarningCallback([](const char*, void*) {}, nullptr);
    QTask_Open();
    PhysicsObjType_Open();
    Symbol* symbol = nullptr;
    // Aborts when the engine registered no definer, since DefineOnce would then have nothing to
    // forward to.
    Symbol_Find("DefinePhysicsObjType", &symbol);
    if (!symbol) std::abort();
    g_define = symbol->pfCallable;
    // The old symbol is removed before the wrapper is registered under the same name with
    // arguments 0 to -1.
    Script_RemoveSymbol("DefinePhysicsObjType");
    Script_RegisterFunction("DefinePhysicsObjType", DefineOnce, 0, -1);
    // This type can be named only through TASKTYPE_PHYSICSMAGICOBJ, registered further down.
    g_plain = QTask_NewQTaskType("FuzzPhysicsPart", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(g_plain, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(), FreeBlock);
    g_block = QTask_NewQTaskType("FuzzPhysicsBlock", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(g_block, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(), BlockSize);
    QTask_LinkQTaskEventHandlerFn(g_block, PhysicsObjType_GetParsePhysicsObjTypeEvent(), BlockParse);
    QTask_LinkQTaskEventHandlerFn(g_block, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(), FreeBlock);
    // The vehicle type pairs a harness size reporter with the game's own parse handler.
    g_vehicle = QTask_NewQTaskType("FuzzVehicle", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(g_vehicle, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(), VehicleBlockSize);
    QTask_LinkQTaskEventHandlerFn(g_vehicle, PhysicsObjType_GetParsePhysicsObjTypeEvent(),
                                  Vehicle_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(g_vehicle, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(), FreeBlock);
    Script_RegisterConst("TASKTYPE_FUZZVEHICLE", g_vehicle);
    g_car = QTask_NewQTaskType("FuzzCar", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    // The car and wheel types take both handlers from the game, and FreeBlock from the harness.
    QTask_LinkQTaskEventHandlerFn(g_car, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(),
                                  CarType_GetGetPhysicsObjTypeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(g_car, PhysicsObjType_GetParsePhysicsObjTypeEvent(),
                                  CarType_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(g_car, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(), FreeBlock);
    Script_RegisterConst("TASKTYPE_CAR", g_car);
    g_wheel = QTask_NewQTaskType("FuzzWheel", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(g_wheel, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(),
                                  WheelType_GetGetPhysicsObjTypeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(g_wheel, PhysicsObjType_GetParsePhysicsObjTypeEvent(),
                                  WheelType_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(g_wheel, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(), FreeBlock);
    Script_RegisterConst("TASKTYPE_WHEEL", g_wheel);
    // The missile, helicopter and rotor types are built through BlockType, which also registers
    // their constants.
    g_missile = BlockType("FuzzMissile", "TASKTYPE_MISSILE", Missile_GetGetPhysicsObjTypeSizeHandler,
                          Missile_ParsePhysicsObjTypeHandler);
    g_heli = BlockType("FuzzHeli", "TASKTYPE_HELI", Heli_GetGetPhysicsObjTypeSizeHandler,
                       Heli_ParsePhysicsObjTypeHandler);
    g_rotor = BlockType("FuzzRotor", "TASKTYPE_ROTOR", Rotor_GetGetPhysicsObjTypeSizeHandler,
                        Rotor_ParsePhysicsObjTypeHandler);
    Script_RegisterConst("TASKTYPE_PHYSICSMAGICOBJ", g_plain);
    Script_RegisterConst("TASKTYPE_FUZZBLOCK", g_block);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Open();
    (void)ready;
    // Entries are checked only when the script run returns true.
    if (!fuzzsupport::RunScriptText(data, size, "physicsobj.qsc")) return 0;
    // Every entry is whole: texts terminated, points within the entry.
    for (int32_t i = 0; i < PhysicsObjType_GetNumberOfTypes(); ++i) {
        const PhysicsObjType* e = PhysicsObjType_GetType(i);
        // The model must be terminated inside its buffer and the point count must lie within 0 to
        // the maximum. The mass must be strictly positive, and the negated comparison also rejects
        // NaN.
        if (std::strlen(e->zModel) >= PHYSICSOBJTYPE_MODEL_SIZE || e->nPoints < 0 ||
            e->nPoints > PHYSICSOBJTYPE_MAX_POINTS || !(e->fMass > 0.0f))
            std::abort();
        // A block is read only when the entry has one, cast by its task type.
        if (e->nTaskType == g_car && e->pExtension) {
            const auto* b = static_cast<const CarTypeBlock*>(e->pExtension);
            if (b->nWheels < 0 || b->nWheels > CAR_MAX_WHEELS || b->nExplosionVertices < 0 ||
                b->nExplosionVertices > CAR_MAX_EXPLOSION_VERTICES ||
                std::strlen(b->zEngineSound) >= CAR_ENGINE_SOUND_SIZE ||
                std::strlen(b->zWreckModel) >= CAR_WRECK_MODEL_SIZE)
                std::abort();
        }
        // Wheel and missile blocks are checked only for the termination of their one text.
        if (e->nTaskType == g_wheel && e->pExtension &&
            std::strlen(static_cast<const WheelTypeBlock*>(e->pExtension)->zDamageModel) >= WHEEL_DAMAGE_MODEL_SIZE)
            std::abort();
        if (e->nTaskType == g_missile && e->pExtension &&
            std::strlen(static_cast<const MissileTypeBlock*>(e->pExtension)->zSound) >= MISSILE_SOUND_SIZE)
            std::abort();
        if (e->nTaskType == g_heli && e->pExtension) {
            const auto* b = static_cast<const HeliTypeBlock*>(e->pExtension);
            // Helicopter counts must lie between zero and their maxima.
            if (b->nIntegers < 0 || b->nIntegers > HELITYPE_MAX_INTEGERS || b->nExplosionPoints < 0 ||
                b->nExplosionPoints > HELITYPE_MAX_EXPLOSION_POINTS)
                std::abort();
        }
    }
    // Called only after the checks have read every entry and block.
    PhysicsObjType_Delete();
    return 0;
}
