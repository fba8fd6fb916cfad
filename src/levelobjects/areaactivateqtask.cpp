/*
 * Runs area triggers: oriented boxes placed in a level that, on each run, ask registered criterion
 * functions how many matching objects are inside and keep the sum in nActive for scripts. Criteria
 * live in a fixed table whose slot index is the criterion's bit. Updating an area's internal data
 * parses its criteria text into a mask of those bits and refreshes the half extents and world
 * bounds. AreaActivateQTask_Open registers the type, event, lists and script function that the
 * handlers and queries rely on; Close removes them along with every criterion.
 */
#include "levelobjects/areaactivateqtask.h"

#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "script/script.h"
#include "world/qobj.h"

namespace {

// A free slot has isInUse 0; RemoveCriteria resets the whole slot to zeros.
struct CriteriaSlot {
    uint8_t isInUse;
    char zName[AREAACTIVATE_CRITERIA_NAME_SIZE];
    AreaActivateCriteriaFn pfTest;
};

// Registrations made by Open. ptParameterList holds the editor fields and ptSerializeList only
// nActive.
struct AreaActivateModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eAreaActivate = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
AreaActivateModule AreaActivate_t;
// One slot per criteria bit.
CriteriaSlot AreaActivate_atCriteria[AREAACTIVATE_MAX_CRITERIA];

AreaActivate* AsArea(QTask* task) { return reinterpret_cast<AreaActivate*>(task); }

// The world component i of a local vector: row i of the orientation.
double Row(const Real32x9& m, int32_t i, double x, double y, double z) {
    // Reads the nine floats from m00 on as a row-major 3x3, so row i starts at element 3*i.
    // Products are summed in double before the caller adds the double position.
    const float* r = &m.m00 + 3 * i;
    return static_cast<double>(r[0]) * x + static_cast<double>(r[1]) * y + static_cast<double>(r[2]) * z;
}

// Defaults to an identity orientation and a 4096-unit cube centred at the origin. The bounds stay
// zero until UpdateInternalData, and with an empty mask Run counts nothing.
void* Create(QTask* task, void*) {
    AreaActivate* a = AsArea(task);
    a->vBoxMin = a->vBoxMax = a->vPosition = Real64x3{0.0, 0.0, 0.0};
    a->tOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    a->vDimensions = Real32x3{4096.0f, 4096.0f, 4096.0f};
    a->vHalfExtents = Real32x3{2048.0f, 2048.0f, 2048.0f};
    a->nActive = 0;
    a->nCriteria = 0;
    a->zCriteria = nullptr;
    a->isSymbolsRegistered = 0;
    a->isDetectionDisabled = 0;
    a->nClientID = 0;
    return nullptr;
}

// Calls the test of each criterion whose bit is in the mask and whose slot is in use, each with a
// fresh zeroed count, and sums the counts. nClientID comes from the last criterion in bit order
// with a positive count. For example, bits 0 and 2 with counts 3 and 1 give nActive 4 and bit 2's
// client. While detection is disabled the sum is dropped, so nActive keeps the value set through
// SetNumberOfActive, though nClientID can still change.
void* Run(QTask* task) {
    AreaActivate* a = AsArea(task);
    int32_t total = 0;
    for (int32_t bit = 0; bit < AREAACTIVATE_MAX_CRITERIA; ++bit) {
        if (!(a->nCriteria & (1 << bit))) continue;
        const CriteriaSlot& slot = AreaActivate_atCriteria[bit];
        if (!slot.isInUse || !slot.pfTest) continue;
        AreaCriteriaCount count{task, 0, 0};
        slot.pfTest(&count);
        total += count.nCount;
        if (count.nCount > 0) a->nClientID = count.nClientID;
    }
    if (!a->isDetectionDisabled) a->nActive = total;
    // Children get the run event after the counting.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

// Script symbols are removed only for tasks that have a level id. The criteria text belongs to the
// task and is freed here.
void* Delete(QTask* task) {
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    AreaActivate* a = AsArea(task);
    if (a->zCriteria) Mem_DeAlloc(a->zCriteria);
    a->zCriteria = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    AreaActivate* a = AsArea(task);
    // Parses the text as an integer expression over the registered criteria constants; no text
    // gives an empty mask.
    a->nCriteria = a->zCriteria ? Script_ParseLineInt32(a->zCriteria) : 0;
    a->vHalfExtents = Real32x3{a->vDimensions.x * 0.5f, a->vDimensions.y * 0.5f, a->vDimensions.z * 0.5f};
    // The bounds start at the extremes, so the first corner sets both of them.
    a->vBoxMin = Real64x3{DBL_MAX, DBL_MAX, DBL_MAX};
    a->vBoxMax = Real64x3{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    const Real32x3& h = a->vHalfExtents;
    // Bits 0, 1 and 2 of i pick the sign of the x, y and z half extent for each of the eight
    // corners. Each corner is rotated, moved to world space and widens the bounds. For example,
    // identity, position (10,0,0) and dimensions (4,2,2) give min (8,-1,-1) and max (12,1,1).
    for (int32_t i = 0; i < 8; ++i) {
        const double x = (i & 1) ? -h.x : h.x;
        const double y = (i & 2) ? -h.y : h.y;
        const double z = (i & 4) ? -h.z : h.z;
        double* lo = &a->vBoxMin.x;
        double* hi = &a->vBoxMax.x;
        const double* at = &a->vPosition.x;
        for (int32_t c = 0; c < 3; ++c) {
            const double w = Row(a->tOrientation, c, x, y, z) + at[c];
            if (w < lo[c]) lo[c] = w;
            if (w > hi[c]) hi[c] = w;
        }
    }
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    AreaActivate* a = AsArea(task);
    // Prevents a second registration. The flag is set when either variable registered, and
    // RemoveSymbols then removes both.
    if (a->isSymbolsRegistered) return nullptr;
    const bool active = Level_RegisterLevelScriptVariable(task, "nActive", LEVEL_VARIABLE_INT32, &a->nActive);
    const bool client = Level_RegisterLevelScriptVariable(task, "nClientID", LEVEL_VARIABLE_INT32, &a->nClientID);
    a->isSymbolsRegistered = active || client;
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    AreaActivate* a = AsArea(task);
    if (!a->isSymbolsRegistered) return nullptr;
    Level_RemoveLevelScriptVariable(task, "nActive", &a->nActive);
    Level_RemoveLevelScriptVariable(task, "nClientID", &a->nClientID);
    a->isSymbolsRegistered = 0;
    return nullptr;
}

// Gives the area's centre, zero velocity, the area's orientation and the x edge length as
// distance. The name, 18 bytes with its terminator, is written only when a buffer is given.
void* CameraTarget(QTask* task, void* context) {
    auto* target = static_cast<CameraTargetInfo*>(context);
    const AreaActivate* a = AsArea(task);
    target->vPosition = a->vPosition;
    target->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    target->mOrientation = a->tOrientation;
    target->fDistance = a->vDimensions.x;
    if (target->zName) std::memcpy(target->zName, "AreaActivate Task", sizeof "AreaActivate Task");
    return nullptr;
}

// "AreaActivate_IdInArea" (area id, object id): exactly two arguments.
ScriptValue IdInArea(ScriptContext, ScriptArgs* args) {
    // Answers 0 when the argument count is wrong, when an id does not resolve, when the first task
    // is not an area, or when the second is not derived from the QObj type. Otherwise it answers
    // the inside test on that object's position.
    if (Script_GetNumArguments(args) != 2) return ScriptValue_Int(0);
    QTask* area = Level_GetQTaskFromLevelQTaskID(Script_EvalArgInt(args, 0));
    QTask* object = Level_GetQTaskFromLevelQTaskID(Script_EvalArgInt(args, 1));
    if (!area || !object || !AreaActivateQTask_IsArea(area)) return ScriptValue_Int(0);
    const QTaskType positioned = QObj_GetQTaskType();
    if (positioned >= QTASK_MAX_TYPES || !QTask_IsQTaskTypeDerived(object->nType, positioned))
        return ScriptValue_Int(0);
    return ScriptValue_Int(AreaActivateQTask_IsInsideArea(area, &QObj_Get(object)->vPosition));
}

// The level-object type this module registers.
const LevelObjectType AreaActivateQTask_tType = {
    "AreaActivate", sizeof(AreaActivate), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &AreaActivate_t.ptParameterList, &AreaActivate_t.ptSerializeList,
};

}  // namespace

// Takes the lowest free slot; with slots 0 and 1 in use it returns 4. The name keeps at most 63
// characters. Bits stop at 30, so 1 << bit stays a positive int32.
int32_t AreaActivateQTask_RegisterCriteria(const char* name, AreaActivateCriteriaFn test) {
    for (int32_t bit = 0; bit < AREAACTIVATE_MAX_CRITERIA; ++bit) {
        CriteriaSlot& slot = AreaActivate_atCriteria[bit];
        if (slot.isInUse) continue;
        slot.isInUse = 1;
        std::snprintf(slot.zName, sizeof slot.zName, "%s", name ? name : "");
        slot.pfTest = test;
        Script_RegisterConst(slot.zName, 1 << bit);
        return 1 << bit;
    }
    LDebug_Fatal("Unable to register AreaActivate criteria");
}

// Handles only the lowest set bit of the argument, then returns; 6 clears slot 1 alone. Close
// passes one bit at a time. The script constant is removed only when it is still found.
void AreaActivateQTask_RemoveCriteria(int32_t bit) {
    for (int32_t i = 0; i < AREAACTIVATE_MAX_CRITERIA; ++i) {
        if (!(bit & (1 << i))) continue;
        CriteriaSlot& slot = AreaActivate_atCriteria[i];
        Symbol* symbol = nullptr;
        if (slot.isInUse && Symbol_Find(slot.zName, &symbol)) Script_RemoveSymbol(slot.zName);
        slot = CriteriaSlot{};
        return;
    }
}

// Also answers 0 for a null task or when the stored type lies outside the task-type table.
int32_t AreaActivateQTask_IsArea(const QTask* task) {
    const QTaskType type = AreaActivate_t.eQTaskType;
    return task && type < QTASK_MAX_TYPES && QTask_IsQTaskTypeDerived(task->nType, type) ? 1 : 0;
}

int32_t AreaActivate_GetCriteria(QTask* area) { return AreaActivateQTask_IsArea(area) ? AsArea(area)->nCriteria : 0; }
int32_t AreaActivateQTask_GetNumberOfActive(QTask* area) {
    return AreaActivateQTask_IsArea(area) ? AsArea(area)->nActive : 0;
}
void AreaActivateQTask_SetNumberOfActive(QTask* area, int32_t count, int32_t clientID) {
    if (!AreaActivateQTask_IsArea(area)) return;
    AsArea(area)->nActive = count;
    AsArea(area)->nClientID = clientID;
}
void AreaActivateQTask_DisableDetection(QTask* area, int32_t isDisabled) {
    if (AreaActivateQTask_IsArea(area)) AsArea(area)->isDetectionDisabled = static_cast<uint8_t>(isDisabled);
}

// Takes the point's offset from the centre as floats and projects it onto each box axis. A point
// on a face counts as inside. For example, with identity orientation and half extent 2048, an x
// offset of 2048 is inside and 2049 is outside.
int32_t AreaActivateQTask_IsInsideArea(QTask* area, const Real64x3* point) {
    if (!AreaActivateQTask_IsArea(area) || !point) return 0;
    const AreaActivate* a = AsArea(area);
    const float d[3] = {static_cast<float>(point->x - a->vPosition.x), static_cast<float>(point->y - a->vPosition.y),
                        static_cast<float>(point->z - a->vPosition.z)};
    const float* m = &a->tOrientation.m00;
    const float* half = &a->vHalfExtents.x;
    for (int32_t axis = 0; axis < 3; ++axis) {
        // Column `axis` of the orientation is the box's local axis.
        const float local = d[0] * m[axis] + d[1] * m[3 + axis] + d[2] * m[6 + axis];
        if (local < -half[axis] || local > half[axis]) return 0;
    }
    return 1;
}

QTaskType AreaActivateQTask_GetQTaskType() { return AreaActivate_t.eQTaskType; }
QTaskEvent AreaActivateQTask_GetQTaskEvent() { return AreaActivate_t.eAreaActivate; }

void AreaActivateQTask_Open() {
    AreaActivateModule& t = AreaActivate_t;
    // The type comes first, since the event and the camera handler are attached to it.
    const QTaskType type = t.eQTaskType = LevelObject_NewType<AreaActivateQTask_tType>();
    t.eAreaActivate = QTask_NewQTaskEventFn(type, "AreaActivate");
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, CameraTarget);

    // The editor edits four fields; only nActive goes into the serialize list.
    ParameterList* list = ParameterList_New(4);
    list = ParameterList_AddParameter(list, offsetof(AreaActivate, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(AreaActivate, tOrientation), Level_GetParameterTypeReal32x9(),
                                      "Orientation", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(AreaActivate, vDimensions), Level_GetParameterTypeReal32x3(),
                                      "Dimensions", 7, nullptr);
    t.ptParameterList = ParameterList_AddParameter(list, offsetof(AreaActivate, zCriteria),
                                                   Level_GetParameterTypeVarString(), "Criteria", 7, nullptr);
    t.ptSerializeList = ParameterList_AddParameter(ParameterList_New(1), offsetof(AreaActivate, nActive),
                                                   Level_GetParameterTypeint32(), "nActive", 7, nullptr);
    Script_RegisterFunction("AreaActivate_IdInArea", IdInArea, 0, -1);
}

// Criteria go first, taking their script constants with them. Then the script function is removed
// if still present, followed by the lists, the event and the type.
void AreaActivateQTask_Close() {
    AreaActivateModule& t = AreaActivate_t;
    for (int32_t bit = 0; bit < AREAACTIVATE_MAX_CRITERIA; ++bit)
        if (AreaActivate_atCriteria[bit].isInUse) AreaActivateQTask_RemoveCriteria(1 << bit);
    Symbol* symbol = nullptr;
    if (Symbol_Find("AreaActivate_IdInArea", &symbol)) Script_RemoveSymbol("AreaActivate_IdInArea");
    ParameterList_Delete(t.ptParameterList);
    ParameterList_Delete(t.ptSerializeList);
    t.ptParameterList = t.ptSerializeList = nullptr;
    QTask_DeleteQTaskEvent(t.eAreaActivate);
    t.eAreaActivate = QTASK_EVENT_NULL;
    QTask_DeleteQTaskType(t.eQTaskType);
    t.eQTaskType = QTASK_TYPE_UNDEFINED;
}
