/*
 * Defines a placed-model type, built on RigidDynCubeObj, that periodically adds debris points to a
 * container it owns through a weak reference. Each run first makes sure the container exists,
 * creating or re-creating it from the generator's lifetime, sounds and physics settings. When the
 * tick countdown reaches zero, the run adds a point at the generator's position and orientation.
 * Update-internal-data resolves the generator model, re-registers the object in the world's cube
 * tree at its edited position, and restarts the countdown. Create fills the defaults, and delete
 * drops only the reference.
 */
#include "objects/simpointobjgenerator.h"

#include <cstddef>
#include <cstring>

#include "foundation/qreference.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/placedmodel.h"
#include "physics/physicsobj.h"
#include "physics/simpointobj.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// Identity orientation, row by row, applied at creation.
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

struct SimpointObjGeneratorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
SimpointObjGeneratorModule SimpointObjGenerator_t;

// Builds the twelve editable parameters counted by SIMPOINTOBJGENERATOR_PARAMETERS. Each add may
// return a new list, so the result is reassigned every time.
ParameterList* NewParameterList() {
    using G = SimpointObjGenerator;
    const int32_t name = Level_GetParameterTypeString16();
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t real = Level_GetParameterTypeReal32();
    ParameterList* l = ParameterList_New(SIMPOINTOBJGENERATOR_PARAMETERS);
    l = ParameterList_AddParameter(l, offsetof(G, tRigid.tModelObj.tDynCubeObj.tQObj.vPosition),
                                   Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(G, tRigid.tModelObj.mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(G, zGeneratorModel), name, "Generator Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(G, zPointModel), name, "SimpointObj Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(G, zCollSound), name, "Coll Sound", 7, nullptr);
    // Lifetime is limited to 0 to 600 seconds and add frequency to 0 to 300 seconds.
    l = ParameterList_AddParameterMinMax(l, offsetof(G, nLifetime), int32, "SimpointObj lifetime", 7, 0.0, 600.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(G, nAddFrequency), int32, "SimpointObj add frequency", 7, 0.0,
                                         300.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(G, fAirResistance), real, "Air resistance", 7, 0.0, 1.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(G, fBounceFactor), real, "Bounce factor", 7, 0.0, 1.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(G, fMass), real, "Mass", 7, 0.0, 1000.0);
    l = ParameterList_AddParameter(l, offsetof(G, vVelocity), Level_GetParameterTypeReal32x3(), "Velocity", 7,
                                   nullptr);
    return ParameterList_AddParameter(l, offsetof(G, vRotationVelocity), Level_GetParameterTypeReal32x3(),
                                      "Rotation velocity", 7, nullptr);
}

// The container of the generator, made anew when there is none (first run,
// or the level's dynamic branch deleted it).
QTask* Container(SimpointObjGenerator* g) {
    if (QTask* container = QReference_GetQTask(g->ptContainer)) return container;
    // Lifetime goes in as ticks: the default 30 seconds times 30 gives 900.
    QTask* container = SimpointObjContainer_New(
        g->nLifetime * SIMPOINTOBJGENERATOR_TICKS_PER_SECOND, g->zPointModel, g->zCollSound, g->fAirResistance,
        g->fBounceFactor, PHYSICSOBJ_GRAVITY, g->fMass, &g->vRotationVelocity, 0);
    // On failure the reference is left as it was, and the caller skips adding but still resets the
    // countdown.
    if (!container) return nullptr;
    // An existing reference object is retargeted rather than replaced, so the field's pointer
    // stays the same.
    if (g->ptContainer)
        QTask_SetQTaskRef(g->ptContainer, container);
    else
        g->ptContainer = QTask_NewQTaskRef(container);
    return container;
}

// Defaults: model at the origin, identity orientation, 30-second lifetime, one point every 15
// seconds, and velocity (0,0,1). With the countdown at 0, the first run adds a point at once.
void* SimpointObjGenerator_CreateHandler(QTask* task, void*) {
    const Real64x3 origin = {0.0, 0.0, 0.0};
    PlacedModel_Init(task, &origin);
    SimpointObjGenerator* g = SimpointObjGenerator_Get(task);
    g->tRigid.tModelObj.mOrientation = kIdentity;
    g->nTicksToNext = 0;
    std::memset(g->zGeneratorModel, 0, sizeof g->zGeneratorModel);
    std::memset(g->zPointModel, 0, sizeof g->zPointModel);
    std::memset(g->zCollSound, 0, sizeof g->zCollSound);
    g->nLifetime = 30;
    g->nAddFrequency = 15;
    g->fAirResistance = 0.98f;
    g->fBounceFactor = 1.0f;
    g->fMass = 10.0f;
    g->ptContainer = nullptr;
    g->vVelocity = Real32x3{0.0f, 0.0f, 1.0f};
    g->vRotationVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    return nullptr;
}

void* SimpointObjGenerator_RunHandler(QTask* task) {
    SimpointObjGenerator* g = SimpointObjGenerator_Get(task);
    QTask* container = Container(g);
    // Trace with a frequency of 15: the countdown resets to 450, the decrement leaves 449, and the
    // next point comes 450 runs later. A frequency of 0 resets to 0 and then to -1, so a point is
    // added every run.
    if (g->nTicksToNext < 1) {
        if (container) {
            const ModelObj* o = &g->tRigid.tModelObj;
            const float k = SIMPOINTOBJGENERATOR_UNITS_PER_METRE;
            // Metres a tick become world units: (0,0,1) turns into (0,0,4096).
            const Real32x3 velocity = {g->vVelocity.x * k, g->vVelocity.y * k, g->vVelocity.z * k};
            // The point starts from the generator's current position and orientation.
            SimpointObjContainer_Add(container, SimpointObj_GetQTaskType(), &o->tDynCubeObj.tQObj.vPosition,
                                     &o->mOrientation, &velocity);
        }
        g->nTicksToNext = g->nAddFrequency * SIMPOINTOBJGENERATOR_TICKS_PER_SECOND;
    }
    --g->nTicksToNext;
    return nullptr;
}

// The container stays with the level's dynamic branch.
void* SimpointObjGenerator_DeleteHandler(QTask* task) {
    SimpointObjGenerator* g = SimpointObjGenerator_Get(task);
    // Only the reference object is freed. The base rigid handler then tears down the object
    // itself.
    if (g->ptContainer) QTask_DeleteQTaskRef(g->ptContainer);
    g->ptContainer = nullptr;
    return RigidDynCubeObj_DeleteHandler(task);
}

void* SimpointObjGenerator_UpdateInternalDataHandler(QTask* task, void*) {
    SimpointObjGenerator* g = SimpointObjGenerator_Get(task);
    // Forces a terminator, so a full 16-character name read from parameters stays bounded.
    g->zGeneratorModel[SIMPOINTOBJGENERATOR_NAME_SIZE - 1] = '\0';
    // An empty name skips the lookup, and a missing model is cleared and its name marked.
    LODVirModel* model = g->zGeneratorModel[0] ? MTP_GetLODVirModelExists(g->zGeneratorModel) : nullptr;
    RigidDynCubeObj_SetLODVirModel(task, model);
    if (!model) PlacedModel_MarkMissingName(g->zGeneratorModel, SIMPOINTOBJGENERATOR_NAME_SIZE);
    // "Position" wrote the live position: the cube tree takes the object
    // again there, with the radius of its model.
    if (World* world = g->tRigid.tModelObj.ptWorld; world && DynCubeObj_IsRegistered(task)) {
        const Real64x3 at = g->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition;
        World_RemoveDynCubeObj(world, task);
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &at, RigidDynCubeObj_GetRadius(task),
                                                DYNCUBEOBJ_REGISTRATION_CLASS);
    }
    // The next run adds a point at once.
    g->nTicksToNext = 0;
    return nullptr;
}

// The null slots mean no script-symbol handlers and no serialize list, so only the parameter list
// applies.
const LevelObjectType SimpointObjGenerator_tType = {
    "SimpointObjGenerator", sizeof(SimpointObjGenerator), RigidDynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    SimpointObjGenerator_CreateHandler, SimpointObjGenerator_RunHandler, SimpointObjGenerator_DeleteHandler,
    SimpointObjGenerator_UpdateInternalDataHandler, nullptr, nullptr,
    &SimpointObjGenerator_t.ptParameterList, nullptr,
};

}  // namespace

QTask* SimpointObjGenerator_GetContainer(QTask* generator) {
    return QReference_GetQTask(SimpointObjGenerator_Get(generator)->ptContainer);
}

QTaskType SimpointObjGenerator_GetQTaskType() { return SimpointObjGenerator_t.eType; }

void SimpointObjGenerator_Open() {
    SimpointObjGeneratorModule& m = SimpointObjGenerator_t;
    m.ptParameterList = NewParameterList();
    // The list is built before the type, whose table refers to this module field.
    m.eType = LevelObject_NewType<SimpointObjGenerator_tType>();
}

void SimpointObjGenerator_Close() {
    SimpointObjGeneratorModule& m = SimpointObjGenerator_t;
    // Addresses are passed so the type and list fields can be reset there.
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, nullptr);
}
