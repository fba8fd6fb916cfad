/*
 * Provides a placed level object that carries an AI stationary gun. Its parameter list exposes
 * placement, the holder model, a view cone, On and Team expressions, and the gun's settings in
 * degrees. It answers the gun's settings event with its own block and the detection request with
 * its detector and eye, so the gun below it reads both. Internal-data updates convert the view
 * cone, reset detection and pass the update on to the gun, which makes its own converted copy.
 * Each run tick the holder evaluates its expressions and, while on, runs detection from the gun's
 * muzzle before running its children.
 */
#include "weapons/aistationarygunholder.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/placedmodel.h"
#include "presentation/uilink.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

namespace {

// Scales the view cone length, so 10 becomes 40960.
constexpr double kMetre = 4096.0;
constexpr double kDegreesToRadians = REAL64_PI_NEAREST / 180.0;

struct AIStationaryGunHolderModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTaskList* ptList = nullptr;
};
AIStationaryGunHolderModule AIStationaryGunHolder_t;

AIStationaryGunHolder* Get(QTask* task) { return AIStationaryGunHolder_Get(task); }

// The same setup follows each internal-data update and each switch-off, so detection always
// restarts the same way.
void InitDetection(AIStationaryGunHolder* h) {
    AIDetection_InitDetection(&h->tDetection, 1, AIDETECTION_RELATION_OTHER_ACTIVE, Human_GetAIDetectionQTaskMask(), 4,
                              8);
}

// The first AI gun below the task: its magic objects hang under its container.
QTask* FindGun(QTask* task, int32_t depth) {
    // Searches depth-first among the children; depth 2 reaches children, grandchildren and
    // great-grandchildren. While the gun type is unregistered nothing matches, and the search
    // returns null.
    const QTaskType gun = AIStationaryGun_GetQTaskType();
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) {
        if (gun != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(c->nType, gun)) return c;
        if (depth > 0)
            if (QTask* found = FindGun(c, depth - 1)) return found;
    }
    return nullptr;
}

// This is the request the gun sends its owner, so the gun reads this holder's detector and eye.
void* AIStationaryGunHolder_GetAIDetectionHandler(QTask* holder, void* context) {
    auto* request = static_cast<AIDetectionRequest*>(context);
    request->ptDetection = &Get(holder)->tDetection;
    request->ptEye = &Get(holder)->tEye;
    return nullptr;
}

// The gun keeps this pointer to the holder's degree block and converts a copy of it; the block
// itself lives in the holder.
void* AIStationaryGunHolder_GetGunParamsHandler(QTask* holder, void* context) {
    *static_cast<AIStationaryGunParams**>(context) = &Get(holder)->tGun;
    return nullptr;
}

// The holder blocks sight for others, but not for a check in which it is the looker or the target.
void* AIStationaryGunHolder_AILineOfSightHandler(QTask* holder, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    filter->isBlocking = filter->ptLooker == holder || filter->ptTarget == holder ? 0 : 1;
    return nullptr;
}

// Any earlier reference is dropped and replaced with one to the gun found below the holder now, or
// with null.
void* AIStationaryGunHolder_UpdateInternalDataAfterLoadHandler(QTask* holder) {
    AIStationaryGunHolder* h = Get(holder);
    if (h->ptGun) QTask_DeleteQTaskRef(h->ptGun);
    QTask* gun = FindGun(holder, 2);
    h->ptGun = gun ? QTask_NewQTaskRef(gun) : nullptr;
    return nullptr;
}

// Lists the holder's handlers and parameter list for the level object type made in Open.
const LevelObjectType AIStationaryGunHolder_tType = {
    "AIStationaryGunHolder",
    sizeof(AIStationaryGunHolder),
    SectorInteriorObject_GetQTaskType,
    LEVELOBJECT_SAVED,
    AIStationaryGunHolder_CreateHandler,
    AIStationaryGunHolder_RunHandler,
    AIStationaryGunHolder_DeleteHandler,
    AIStationaryGunHolder_UpdateInternalDataHandler,
    nullptr,
    nullptr,
    &AIStationaryGunHolder_t.ptParameterList,
    nullptr,
};

}  // namespace

QTaskType AIStationaryGunHolder_GetQTaskType() { return AIStationaryGunHolder_t.eType; }
ParameterList* AIStationaryGunHolder_GetParameterList() { return AIStationaryGunHolder_t.ptParameterList; }
QTaskList* AIStationaryGunHolder_GetQTaskList() { return AIStationaryGunHolder_t.ptList; }

// The stored reference wins. If it is missing or dead, the gun is searched for again, for example
// before the after-load handler has stored one.
QTask* AIStationaryGunHolder_GetGun(QTask* holder) {
    if (!holder) return nullptr;
    AIStationaryGunHolder* h = Get(holder);
    if (QTask* gun = QReference_GetQTask(h->ptGun)) return gun;
    return FindGun(holder, 2);
}

// Null when there is no holder or no gun.
WeaponHandler* AIStationaryGunHolder_GetWeaponHandler(QTask* holder) {
    return AIStationaryGun_GetWeaponHandler(AIStationaryGunHolder_GetGun(holder));
}

// Defaults are in degrees and are converted only by the internal-data update and by the gun. The
// holder starts off, on team 1, with a 30° view cone of length 10.
void* AIStationaryGunHolder_CreateHandler(QTask* holder, void*) {
    AIStationaryGunHolder* h = Get(holder);
    h->vPosition = Real64x3{0, 0, 0};
    PlacedModel_Init(holder, &h->vPosition);
    const Real32x9 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    h->mOrientation = identity;
    h->tEye.mOrientation = identity;
    h->zHolderModel[0] = 0;
    h->fViewConeAlpha = h->fViewConeGamma = 30.0f;
    h->fViewConeLength = 10.0f;
    Level_InitLevelExpression(&h->tOn);
    Level_InitLevelExpression(&h->tTeam);
    AIStationaryGunParams& g = h->tGun;
    g = AIStationaryGunParams{};
    std::strcpy(g.zBarrelModel, "700_02_1");
    g.fMinAlpha = -90.0f;
    g.fMaxAlpha = -90.0f;
    g.fMaxGamma = 360.0f;
    g.nAmmo = 10000;
    g.fAlphaSpeed = g.fGammaSpeed = 360.0f;
    g.fBetaSpeed = 1000.0f;
    g.fAccuracy = 0.3f;
    std::strcpy(g.zWeaponID, "WEAPON_ID_M2HB");
    h->eTeam = 1;
    h->isOn = 0;
    h->ptGun = nullptr;
    return nullptr;
}

void* AIStationaryGunHolder_UpdateInternalDataHandler(QTask* holder, void* context) {
    AIStationaryGunHolder* h = Get(holder);
    // Ends the name within its buffer before it is looked up.
    h->zHolderModel[sizeof h->zHolderModel - 1] = 0;
    // The holder model is set only when a model of that name exists; otherwise the previous one
    // stays.
    if (LODVirModel* model = MTP_GetLODVirModelExists(h->zHolderModel)) RigidDynCubeObj_SetLODVirModel(holder, model);
    PlacedModel_MoveTo(holder, &h->vPosition);
    ModelObj_Get(holder)->mOrientation = h->mOrientation;
    Level_CompileLevelExpression(&h->tOn, holder);
    Level_CompileLevelExpression(&h->tTeam, holder);
    // The view cone is converted: 30° becomes about 0.5236 radians, and length 10 becomes 40960.
    h->tEye.fAlpha = h->fViewConeAlpha * kDegreesToRadians;
    h->tEye.fGamma = h->fViewConeGamma * kDegreesToRadians;
    h->tEye.fLength = h->fViewConeLength * kMetre;
    // Detection is cleared and set up again so old entries do not outlive the changed settings.
    AIDetection_ClearDetection(&h->tDetection);
    InitDetection(h);
    // The gun converts the settings into a copy of its own.
    const QTaskType gun = AIStationaryGun_GetQTaskType();
    // The update goes to the first gun found and to its later siblings of the gun type; each
    // converts the settings itself.
    for (QTask* g = FindGun(holder, 2); g; g = QTask_GetNextSiblingOfType(g, gun))
        QTask_TriggerQTaskEvent(g, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    return nullptr;
}

void* AIStationaryGunHolder_RunHandler(QTask* holder) {
    AIStationaryGunHolder* h = Get(holder);
    // wasOn lets a switch-off be seen on the tick it happens.
    const uint8_t wasOn = h->isOn;
    // An undefined expression leaves the team or the on state as it was; results are truncated to
    // integers.
    if (Level_LevelExpressionDefined(&h->tTeam))
        h->eTeam = Level_TruncateToInt32(Level_RunLevelExpression(&h->tTeam, holder));
    if (Level_LevelExpressionDefined(&h->tOn))
        h->isOn = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&h->tOn, holder)));
    if (h->isOn) {
        // The eye follows the gun's muzzle and orientation, so the detector looks along the
        // barrel. Without a gun it uses the holder's own position and orientation.
        if (QTask* gun = AIStationaryGunHolder_GetGun(holder)) {
            AIStationaryGun_GetMuzzlePosition(gun, &h->tEye.vPosition);
            AIStationaryGun_GetGunOrientation(gun, &h->tEye.mOrientation);
        } else {
            h->tEye.vPosition = h->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition;
            h->tEye.mOrientation = h->tRigid.tModelObj.mOrientation;
        }
        // Eye flags are cleared before each detection run.
        h->tEye.nFlags = 0;
        AIDetection_RunDetection(&h->tDetection, &h->tEye, holder, h->eTeam);
    } else if (wasOn) {
        AIDetection_ClearDetection(&h->tDetection);
        InitDetection(h);
    }
    // Children run whether the holder is on or off, so the gun ticks in both states.
    QTask_TriggerQTaskEventChildrenNoContext(holder, QTASK_EVENT_RUN);
    return nullptr;
}

// Releases the expressions, the world entry, the model, the detection and the gun reference.
void* AIStationaryGunHolder_DeleteHandler(QTask* holder) {
    AIStationaryGunHolder* h = Get(holder);
    Level_DeinitLevelExpression(&h->tOn);
    Level_DeinitLevelExpression(&h->tTeam);
    if (World* world = h->tRigid.tModelObj.ptWorld) World_RemoveDynCubeObj(world, holder);
    RigidDynCubeObj_SetLODVirModel(holder, nullptr);
    AIDetection_ClearDetection(&h->tDetection);
    if (h->ptGun) QTask_DeleteQTaskRef(h->ptGun);
    h->ptGun = nullptr;
    return nullptr;
}

// The map computer shows the holder where it stands, as large as its model.
void* AIStationaryGunHolder_DrawComputerObjectHandler(QTask* holder, void* context) {
    // A null context is ignored. Marker 0 is drawn with the holder's radius as its size.
    auto* info = static_cast<ComputerObjectInfo*>(context);
    if (!info) return nullptr;
    const ModelObj* o = ModelObj_Get(holder);
    info->ptPos = &o->tDynCubeObj.tQObj.vPosition;
    info->ptOrientation = &o->mOrientation;
    info->vSize = RigidDynCubeObj_GetRadius(holder);
    info->eMarker = 0;
    ComputerObject_DrawMarker(info);
    return nullptr;
}

void AIStationaryGunHolder_Open() {
    AIStationaryGunHolderModule& m = AIStationaryGunHolder_t;
    using H = AIStationaryGunHolder;
    const int32_t s32 = Level_GetParameterTypeString32(), var = Level_GetParameterTypeVarString();
    const int32_t degrees = Level_GetParameterTypeDegrees(), real = Level_GetParameterTypeReal32();
    // Room for 19 entries, the count added below. Each add returns the list to use for the next
    // one.
    ParameterList* p = ParameterList_New(19);
    p = ParameterList_AddParameter(p, offsetof(H, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(H, mOrientation), Level_GetParameterTypeReal32x9(), "Orientation", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(H, zHolderModel), s32, "Holder model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(H, fViewConeAlpha), degrees, "Viewcone Alpha", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(H, fViewConeGamma), degrees, "Viewcone Gamma", 7, nullptr);
    p = ParameterList_AddParameterMinMax(p, offsetof(H, fViewConeLength), real, "Viewcone Length", 7, 0.0, 500.0);
    p = ParameterList_AddParameter(p, offsetof(H, tOn), var, "On expression", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(H, tTeam), var, "Team expression", 7, nullptr);
    // Gun fields sit inside the embedded tGun, so their offsets are tGun's offset plus the field's
    // offset.
    const int32_t gun = offsetof(H, tGun);
    using G = AIStationaryGunParams;
    p = ParameterList_AddParameter(p, gun + offsetof(G, zBarrelModel), s32, "Barrel model", 7, nullptr);
    p = ParameterList_AddParameter(p, gun + offsetof(G, zRotationSound), s32, "Rotationsound", 7, nullptr);
    // The two pitch limits and the maximum yaw are bounded to -360..360 degrees.
    p = ParameterList_AddParameterMinMax(p, gun + offsetof(G, fMinAlpha), real, "Min Alpha (deg)", 7, -360.0, 360.0);
    p = ParameterList_AddParameterMinMax(p, gun + offsetof(G, fMaxAlpha), real, "Max Alpha (deg)", 7, -360.0, 360.0);
    p = ParameterList_AddParameterMinMax(p, gun + offsetof(G, fMaxGamma), real, "Max Gamma (deg)", 7, -360.0, 360.0);
    p = ParameterList_AddParameter(p, gun + offsetof(G, nAmmo), Level_GetParameterTypeint32(), "Ammo", 7, nullptr);
    p = ParameterList_AddParameter(p, gun + offsetof(G, fAlphaSpeed), real, "Alpha speed (deg/sec)", 7, nullptr);
    p = ParameterList_AddParameter(p, gun + offsetof(G, fGammaSpeed), real, "Gamma speed (deg/sec)", 7, nullptr);
    p = ParameterList_AddParameter(p, gun + offsetof(G, fBetaSpeed), real, "Beta speed (deg/sec)", 7, nullptr);
    p = ParameterList_AddParameter(p, gun + offsetof(G, fAccuracy), real, "Accuracy (0..1)", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, gun + offsetof(G, zWeaponID), s32, "WeaponID", 7, nullptr);
    const QTaskType t = m.eType = LevelObject_NewType<AIStationaryGunHolder_tType>();
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           AIStationaryGunHolder_UpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerFn(t, AIDetection_GetGetAIDetectionEvent(), AIStationaryGunHolder_GetAIDetectionHandler);
    QTask_LinkQTaskEventHandlerFn(t, AIDetection_GetLineOfSightQTaskEvent(), AIStationaryGunHolder_AILineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(t, AIStationaryGun_GetGunParametersEvent(), AIStationaryGunHolder_GetGunParamsHandler);
    // The map computer handler is linked only when that event exists.
    if (ComputerObject_GetDrawComputerObjectQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, ComputerObject_GetDrawComputerObjectQTaskEvent(),
                                      AIStationaryGunHolder_DrawComputerObjectHandler);
    m.ptList = QTaskList_New(AISTATIONARYGUNHOLDER_MAX_HOLDERS);
}

// Deletes the task list, the type and the parameter list, then resets the module so Open can run
// again.
void AIStationaryGunHolder_Close() {
    AIStationaryGunHolderModule& m = AIStationaryGunHolder_t;
    if (m.ptList) QTaskList_Delete(m.ptList);
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, nullptr);
    m = AIStationaryGunHolderModule{};
}
