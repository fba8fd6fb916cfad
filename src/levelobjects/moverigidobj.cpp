/*
 * Moving rigid objects place one rigid model at a point between two poses, each a position and
 * three angles, chosen by vValue in [0, 1]. Run takes the value from the "Morph value" expression
 * when it is defined, wraps it, and re-places the object only when it differs from the last placed
 * value. UpdateInternalData compares each pose with the copy taken over last time, takes over
 * edited poses, moves the value onto an edited pose and forces a re-placement. The editor preview
 * advances the value while "Animate" is set.
 */
#include "levelobjects/moverigidobj.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "script/script.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_MOVERIGIDOBJ";
constexpr int32_t kRegistrationClass = 2;
constexpr int32_t kLabelSize = 16;
// Room for the twelve parameters Open adds: four per pose for two poses, then model, morph value,
// value and animate.
constexpr int32_t kListCapacity = 20;

struct MoveRigidObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // The pose labels ("Position %d", ...), kept for the list's life.
    char aazLabel[MOVERIGIDOBJ_POSES][4][kLabelSize] = {};
};
MoveRigidObjModule MoveRigidObj_t;

MoveRigidObj* AsMove(QTask* task) { return reinterpret_cast<MoveRigidObj*>(task); }

// Exact comparison with the copies taken over at the last update, so any edit, however small,
// counts.
bool PoseChanged(const MoveRigidObj* m, int32_t pose) {
    const Real64x3& p = m->avPosition[pose];
    const Real64x3& q = m->avAppliedPosition[pose];
    return !(p.x == q.x && p.y == q.y && p.z == q.z) || m->afAlpha[pose] != m->afAppliedAlpha[pose] ||
           m->afBeta[pose] != m->afAppliedBeta[pose] || m->afGamma[pose] != m->afAppliedGamma[pose];
}

void TakeOverPose(MoveRigidObj* m, int32_t pose) {
    m->avAppliedPosition[pose] = m->avPosition[pose];
    m->afAppliedAlpha[pose] = m->afAlpha[pose];
    m->afAppliedBeta[pose] = m->afBeta[pose];
    m->afAppliedGamma[pose] = m->afGamma[pose];
}

const LevelObjectType MoveRigidObj_tType = {
    "MoveRigidObj", sizeof(MoveRigidObj), RigidDynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    MoveRigidObj_CreateHandler, MoveRigidObj_RunHandler, MoveRigidObj_DeleteHandler,
    MoveRigidObj_UpdateInternalDataHandler, MoveRigidObj_RegisterScriptSymbolsHandler,
    MoveRigidObj_RemoveScriptSymbolsHandler, nullptr, nullptr,
};

}  // namespace

QTaskType MoveRigidObj_GetQTaskType() { return MoveRigidObj_t.eQTaskType; }

double MoveRigidObj_WrapValue(double value) {
    if (!std::isfinite(value)) return 0.0;
    // The stepwise loops in closed form: they would never end for huge values.
    if (value < 0.0) {
        // For -0.25 fmod gives -0.25 and adding 2 gives 1.75, which the next step brings to 0.75;
        // for -2 fmod gives -0, made +0, so the result is 0.
        value = std::fmod(value, 2.0) + 0.0;  // (-2, 0], a zero made positive
        if (value < 0.0) value += 2.0;
    }
    // 1.75 leaves 0.75; a whole 2.0 leaves 0 and becomes 1, so whole values above 1 land on pose
    // 1, not pose 0.
    if (value > 1.0) {
        const double r = std::fmod(value, 1.0);
        value = r == 0.0 ? 1.0 : r;
    }
    return value;
}

void MoveRigidObj_UpdatePositionAndOrientation(QTask* task, int32_t isForced) {
    MoveRigidObj* m = AsMove(task);
    // vAppliedValue starts at -1, which no wrapped value equals, so the first unforced call always
    // places the object.
    if (m->vValue == m->vAppliedValue && !isForced) return;
    // A value from a file or a script may lie outside the poses.
    m->vValue = MoveRigidObj_WrapValue(m->vValue);
    // With the value in [0, 1], i is 0 or 1 and j the other pose: 0.25 gives i 0, j 1, f 0.25, so
    // 0.75 of pose 0 plus 0.25 of pose 1; 1.0 gives i 1, j 0, f 0, exactly pose 1.
    const int32_t i = static_cast<int32_t>(m->vValue);
    const int32_t j = (i + 1) % MOVERIGIDOBJ_POSES;
    const double f = m->vValue - i;
    const double g = 1.0 - f;
    // Angles blend linearly, never the shorter way about the circle.
    const auto blend = [f, g](const float (&v)[MOVERIGIDOBJ_POSES], int32_t a, int32_t b) {
        return static_cast<float>(g * v[a] + f * v[b]);
    };
    const float alpha = blend(m->afAlpha, i, j);
    const float beta = blend(m->afBeta, i, j);
    const float gamma = blend(m->afGamma, i, j);
    const Real64x3& a = m->avPosition[i];
    const Real64x3& b = m->avPosition[j];
    const Real64x3 position = {g * a.x + f * b.x, g * a.y + f * b.y, g * a.z + f * b.z};
    ModelObj* o = &m->tRigid.tModelObj;
    Real32x9_Create(&o->mOrientation, alpha, beta, gamma);
    const float radius = RigidDynCubeObj_GetRadius(task);
    // In a world the object is moved through the world with its radius; without one only the
    // stored position is written.
    if (o->ptWorld)
        World_MoveDynCubeObjRadius(o->ptWorld, task, &position, radius);
    else
        o->tDynCubeObj.tQObj.vPosition = position;
    // Recorded after placing, so Run skips the next update while the value stays the same.
    m->vAppliedValue = m->vValue;
}

void* MoveRigidObj_CreateHandler(QTask* task, void*) {
    MoveRigidObj* m = AsMove(task);
    // Applied angles of -1 against angles of 0 make both poses count as edited at the first
    // UpdateInternalData.
    m->vAppliedValue = -1.0;
    m->vValue = 0.0;
    m->isAnimate = 0;
    std::memset(m->zModel, 0, sizeof m->zModel);
    Level_InitLevelExpression(&m->tMorph);
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    m->tRigid.isClipFree = 0;
    for (int32_t pose = 0; pose < MOVERIGIDOBJ_POSES; ++pose) {
        m->avPosition[pose] = m->avAppliedPosition[pose] = Real64x3{0.0, 0.0, 0.0};
        m->afAlpha[pose] = m->afBeta[pose] = m->afGamma[pose] = 0.0f;
        m->afAppliedAlpha[pose] = m->afAppliedBeta[pose] = m->afAppliedGamma[pose] = -1.0f;
    }
    // Registered only with an active world, at pose 0's position, which is still the origin here.
    if (world)
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &m->avPosition[0], RigidDynCubeObj_GetRadius(task),
                                                kRegistrationClass);
    m->isSymbolsRegistered = 0;
    return nullptr;
}

void* MoveRigidObj_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    MoveRigidObj* m = AsMove(task);
    // Without a "Morph value" the value from a file or script stays; either way it is wrapped
    // here, so 1.5 becomes 0.5 and is published as 0.5.
    if (Level_LevelExpressionDefined(&m->tMorph)) m->vValue = Level_RunLevelExpression(&m->tMorph, task);
    m->vValue = MoveRigidObj_WrapValue(m->vValue);
    MoveRigidObj_UpdatePositionAndOrientation(task, 0);
    return nullptr;
}

void* MoveRigidObj_DeleteHandler(QTask* task) {
    MoveRigidObj* m = AsMove(task);
    // Symbols are removed only for a task that has a level ID; the object then leaves its world
    // and its LOD model is cleared.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) MoveRigidObj_RemoveScriptSymbolsHandler(task);
    Level_DeinitLevelExpression(&m->tMorph);
    if (World* world = m->tRigid.tModelObj.ptWorld) World_RemoveDynCubeObj(world, task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

// The context must point to a ParameterList* that receives the module's list.
void* MoveRigidObj_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MoveRigidObj_t.ptParameterList;
    return nullptr;
}

void* MoveRigidObj_UpdateInternalDataHandler(QTask* task, void* context) {
    MoveRigidObj* m = AsMove(task);
    // Runs from the last pose down, so when several poses changed the lower one wins: after
    // creation both differ and vValue ends at 0, while an edit of pose 1 alone sets it to 1,
    // showing that pose.
    for (int32_t pose = MOVERIGIDOBJ_POSES - 1; pose >= 0; --pose) {
        if (!PoseChanged(m, pose)) continue;
        TakeOverPose(m, pose);
        m->vValue = pose;
    }
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(m->zModel));
    // Forced, so the object is re-placed even when the value did not change, as after an edit of
    // pose 0 with vValue already 0.
    MoveRigidObj_UpdatePositionAndOrientation(task, 1);
    // A null context or one pointing to 0 also updates the children; a non-zero value skips them.
    if (!context || *static_cast<const int32_t*>(context) == 0)
        QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    Level_CompileLevelExpression(&m->tMorph, task);
    return nullptr;
}

void* MoveRigidObj_RegisterScriptSymbolsHandler(QTask* task) {
    MoveRigidObj* m = AsMove(task);
    if (m->isSymbolsRegistered) return nullptr;
    // The flag equals whether "vValue" was accepted, so a failed registration is tried again on
    // the next call.
    m->isSymbolsRegistered = Level_RegisterLevelScriptVariable(task, "vValue", LEVEL_VARIABLE_REAL, &m->vValue);
    return nullptr;
}

void* MoveRigidObj_RemoveScriptSymbolsHandler(QTask* task) {
    MoveRigidObj* m = AsMove(task);
    if (!m->isSymbolsRegistered) return nullptr;
    m->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "vValue", &m->vValue);
    return nullptr;
}

void* MoveRigidObj_EditorRunHandler(QTask* task) {
    MoveRigidObj* m = AsMove(task);
    if (!m->isAnimate) return nullptr;
    // 200 steps cross from 0 to 1: 0.998 plus 0.005 is 1.003 and wraps to 0.003, and 1.0 itself
    // wraps to 0, where WrapValue would leave 1.
    m->vValue += MOVERIGIDOBJ_PREVIEW_STEP;
    if (!std::isfinite(m->vValue))
        m->vValue = 0.0;
    else if (m->vValue >= 1.0)
        m->vValue = std::fmod(m->vValue, 1.0);
    MoveRigidObj_UpdatePositionAndOrientation(task, 0);
    return nullptr;
}

void MoveRigidObj_Open() {
    MoveRigidObjModule& t = MoveRigidObj_t;
    const int32_t angle = Level_GetParameterTypeAngle();
    ParameterList* list = ParameterList_New(kListCapacity);
    static const char* const kFormats[4] = {"Position %d", "Alpha %d", "Beta %d", "Gamma %d"};
    for (int32_t pose = 0; pose < MOVERIGIDOBJ_POSES; ++pose) {
        // For pose 1 this writes "Position 1", "Alpha 1", "Beta 1" and "Gamma 1", each within the
        // 16-byte label.
        char (&labels)[4][kLabelSize] = t.aazLabel[pose];
        for (int32_t k = 0; k < 4; ++k) std::snprintf(labels[k], kLabelSize, kFormats[k], pose);
        // Pose 1's position lies one Real64x3 past avPosition, and its angles one float past the
        // start of each angle array.
        const int32_t p = static_cast<int32_t>(offsetof(MoveRigidObj, avPosition) + sizeof(Real64x3) * pose);
        const int32_t f = static_cast<int32_t>(sizeof(float) * pose);
        list = ParameterList_AddParameter(list, p, Level_GetParameterTypeObjectPos(), labels[0], 7, nullptr);
        list = ParameterList_AddParameter(list, static_cast<int32_t>(offsetof(MoveRigidObj, afAlpha)) + f, angle,
                                          labels[1], 7, nullptr);
        list = ParameterList_AddParameter(list, static_cast<int32_t>(offsetof(MoveRigidObj, afBeta)) + f, angle,
                                          labels[2], 7, nullptr);
        list = ParameterList_AddParameter(list, static_cast<int32_t>(offsetof(MoveRigidObj, afGamma)) + f, angle,
                                          labels[3], 7, nullptr);
    }
    list = ParameterList_AddParameter(list, offsetof(MoveRigidObj, zModel), Level_GetParameterTypeString16(), "Model",
                                      3, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MoveRigidObj, tMorph), Level_GetParameterTypeVarString(),
                                      "Morph value", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(MoveRigidObj, vValue), Level_GetParameterTypeReal64(), "Value",
                                      3, nullptr);
    t.ptParameterList = ParameterList_AddParameter(list, offsetof(MoveRigidObj, isAnimate),
                                                   Level_GetParameterTypebool8(), "Animate", 3, nullptr);
    // The list answers through the module's own handler, not the descriptor's.
    const QTaskType type = t.eQTaskType =
        LevelObject_NewType(MoveRigidObj_tType, MoveRigidObj_GetParameterListHandler, nullptr);
    Script_RegisterConst(kTypeConstant, type);
}

void MoveRigidObj_Close() {
    LevelObject_DeleteType(&MoveRigidObj_t.eQTaskType, &MoveRigidObj_t.ptParameterList, kTypeConstant);
}
