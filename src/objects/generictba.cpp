/*
 * Defines a timed-activation object type derived from the explode object, with its parameter
 * lists, event handlers and the queries the player's activation uses. GenericTBA_Open builds the
 * editor and save lists, creates the type, links each handler and registers CheckTimed.
 * GenericTBA_Close undoes this and resets the module, so IsGenericTBA answers false afterwards. A
 * player's offer goes through EvaluateActivateHandler and use marks isInUse through
 * ActivateHandler. A finished activation arrives through GenericTBA_SetFinished as nFinishRequest,
 * which only RunHandler turns into isFinished, and scripts read the state flags and nClientID
 * through symbols registered while the object is in a level.
 */
#include "objects/generictba.h"

#include <cstddef>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/modelobj.h"
#include "objects/activation.h"
#include "presentation/uilink.h"

namespace {

constexpr float kUnitsPerMetre = 4096.0f;
// Script names of the five one-byte state fields; the order must match the pointers in Field8,
// since register and remove index both with the same i.
constexpr const char* kSymbols8[] = {"isInUse", "isLastInUse", "isActive", "isFinished", "isFinishedThisTick"};

// Module state shared by every instance: the type id from Open and the two parameter lists that
// the list handlers hand out.
struct GenericTBAModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
GenericTBAModule GenericTBA_t;

// Forwards an event to the parent type's handler, the explode object type that Open derives this
// type from.
void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, GenericTBA_t.eType, event, context);
}
void* Base(QTask* task, QTaskEvent event) {
    return QTask_TriggerBaseHandlerNoContext(task, GenericTBA_t.eType, event);
}

// Address of the i-th one-byte state field, in kSymbols8 order; i must be 0 to 4.
uint8_t* Field8(GenericTBA* g, int32_t i) {
    uint8_t* fields[] = {&g->isInUse, &g->isLastInUse, &g->isActive, &g->isFinished, &g->isFinishedThisTick};
    return fields[i];
}

// The server's check of a player's timed activation (explosive placements
// included): the object and the timing.
bool CheckTimed(const ObjectActivationClaim* claim) {
    // Rejects claims naming no task, or a task not derived from this type, before reading it as a
    // GenericTBA; the check then gets the active flag, the offered point and the activate time.
    QTask* task = Level_GetQTaskFromLevelQTaskID(claim->nLevelID);
    if (!task || !QTask_IsQTaskTypeDerived(task->nType, GenericTBA_t.eType)) return false;
    Real64x3 point;
    GenericTBA_GetOfferedPoint(task, &point);
    const GenericTBA* g = GenericTBA_Get(task);
    return ObjectActivation_CheckTimed(claim, task, g->isActive != 0, &point, g->fActivateTime);
}

// Zero-fills the whole buffer and copies at most GENERICTBA_TEXT_SIZE - 1 characters, so the text
// is always terminated: "tba_codepad" (11 characters) fits whole, and a longer text is cut at 31.
void CopyText(char* out, const char* text) {
    std::memset(out, 0, GENERICTBA_TEXT_SIZE);
    std::strncpy(out, text, GENERICTBA_TEXT_SIZE - 1);
}

}  // namespace

// Joins the activate list so the object can be offered to players, then runs the parent create
// before overwriting the defaults: not explodable, 4 s, no animation, no sprite, active, nothing
// finished.
void* GenericTBA_CreateHandler(QTask* task, void* context) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, task);
    Base(task, QTASK_EVENT_CREATE, context);
    // Called after the parent create, so these values replace the explode object's own.
    ExplodeObject_SetParameters(task, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f, 5, 0, "explo_02_m");
    GenericTBA* g = GenericTBA_Get(task);
    g->isExplodable = 0;
    g->fActivateTime = 4.0f;
    CopyText(g->zActivateAnim, "");
    CopyText(g->zActivateSound, "tba_codepad");
    // nSprite -1 means no icon until UpdateInternalDataHandler resolves zSprite.
    g->zSprite = nullptr;
    g->nSprite = -1;
    g->isInUse = g->isLastInUse = 0;
    g->nLastInUseTick = 0;
    g->isActive = 1;
    g->nFinishRequest = 0;
    g->isFinished = g->isFinishedThisTick = 0;
    g->nFinishedThisFrameTick = 0;
    g->isSymbolsRegistered = 0;
    g->nClientID = 0;
    for (double& d : g->afActivateOffset) d = 0.0;
    // The expression starts empty; UpdateInternalDataHandler compiles it, and RunHandler evaluates
    // it only once it is defined.
    Level_InitLevelExpression(&g->tActive);
    return nullptr;
}

// Once per tick, in order: applies a pending finish, runs the explode behaviour or the finish
// display, updates isActive, then closes the use bookkeeping.
void* GenericTBA_RunHandler(QTask* task) {
    GenericTBA* g = GenericTBA_Get(task);
    ExplodeObject* e = &g->tExplodeObject;
    const int32_t tick = ObjectActivation_LevelTick();
    // Cleared on every run, so isFinishedThisTick is 1 for exactly the one run that applied the
    // request, while isFinished stays set.
    g->isFinishedThisTick = 0;
    // A request from GenericTBA_SetFinished is consumed here; two requests before one run count as
    // one finish.
    if (g->nFinishRequest) {
        g->nFinishRequest = 0;
        g->isFinished = g->isFinishedThisTick = 1;
        g->nFinishedThisFrameTick = tick;
    }
    // Only explodable objects run the parent's run handler. Others skip it and, once finished,
    // switch to the exploded model a single time, since isExploded then stays set and bars this
    // branch.
    if (g->isExplodable) {
        Base(task, QTASK_EVENT_RUN);
    } else if (!e->isExploded && g->isFinished) {
        // Finished, it shows what was done to it and is used no more.
        ExplodeObject_SetExploded(task);
        QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    }
    // An exploded object is never active. Otherwise a defined Active expression decides, its
    // result truncated to an integer; without one, isActive keeps its last value, 1 from creation.
    if (e->isExploded)
        g->isActive = 0;
    else if (Level_LevelExpressionDefined(&g->tActive))
        g->isActive = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&g->tActive, task)));
    // Passes the use flags and the tick of the last use that ActivateHandler recorded.
    ObjectActivation_EndRun(&g->isInUse, &g->isLastInUse, g->nLastInUseTick);
    return nullptr;
}

// Frees the sprite name and leaves the activate list before the parent delete. Script symbols are
// removed only for a task with a level id, and the remove handler's flag makes a second removal do
// nothing.
void* GenericTBA_DeleteHandler(QTask* task) {
    GenericTBA* g = GenericTBA_Get(task);
    if (g->zSprite) Mem_DeAlloc(g->zSprite);
    g->zSprite = nullptr;
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    Base(task, QTASK_EVENT_DELETE);
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&g->tActive);
    return nullptr;
}

void* GenericTBA_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = GenericTBA_t.ptParameterList;
    return nullptr;
}

void* GenericTBA_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = GenericTBA_t.ptSerializeList;
    return nullptr;
}

// Runs after parameters change. It resolves zSprite to its index among the GENERICTBA_ICONS
// activate icons by exact string match, leaving -1 for a null or unknown name, and recompiles the
// Active expression.
void* GenericTBA_UpdateInternalDataHandler(QTask* task, void* context) {
    Base(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    GenericTBA* g = GenericTBA_Get(task);
    g->nSprite = -1;
    const char* const* icons = StatusScreen_GetActivateIconPointerArray();
    for (int32_t i = 0; g->zSprite && i < GENERICTBA_ICONS; ++i)
        if (std::strcmp(g->zSprite, icons[i]) == 0) {
            g->nSprite = i;
            break;
        }
    Level_CompileLevelExpression(&g->tActive, task);
    return nullptr;
}

// Registers once per object: after the parent's symbols are handled, isSymbolsRegistered turns
// repeated events into no-ops.
void* GenericTBA_RegisterScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRegisterLevelScriptSymbolsEvent());
    GenericTBA* g = GenericTBA_Get(task);
    if (g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 1;
    // Names from kSymbols8 and addresses from Field8 share the index, so the script name
    // "isActive" reads g->isActive.
    for (int32_t i = 0; i < 5; ++i)
        Level_RegisterLevelScriptVariable(task, kSymbols8[i], LEVEL_VARIABLE_INT8, Field8(g, i));
    Level_RegisterLevelScriptVariable(task, "nClientID", LEVEL_VARIABLE_INT32, &g->nClientID);
    return nullptr;
}

// Mirrors registration with the same names and addresses, and does nothing when the symbols were
// never registered.
void* GenericTBA_RemoveScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRemoveLevelScriptSymbolsEvent());
    GenericTBA* g = GenericTBA_Get(task);
    if (!g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 0;
    for (int32_t i = 0; i < 5; ++i) Level_RemoveLevelScriptVariable(task, kSymbols8[i], Field8(g, i));
    Level_RemoveLevelScriptVariable(task, "nClientID", &g->nClientID);
    return nullptr;
}

// Offers the object only when it is active and its offered point is in front of it, judged from
// the request's view position and the object's orientation.
void* GenericTBA_EvaluateActivateHandler(QTask* task, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    if (!GenericTBA_Get(task)->isActive) return nullptr;
    Real64x3 point;
    GenericTBA_GetOfferedPoint(task, &point);
    if (!ObjectActivation_IsInFront(&point, &ModelObj_Get(task)->mOrientation, &request->vViewPosition))
        return nullptr;
    GameFunctions_ResolveEvaluateActivate(request, task, &point);
    return nullptr;
}

// Answers with the activation kind under which Open registered CheckTimed.
void* GenericTBA_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_GENERIC_TBA;
    return nullptr;
}

// Marks the object in use and records the tick; ObjectActivation_EndRun in RunHandler consumes
// these.
void* GenericTBA_ActivateHandler(QTask* task, void*) {
    GenericTBA* g = GenericTBA_Get(task);
    ObjectActivation_Use(&g->isInUse, &g->nLastInUseTick);
    return nullptr;
}

// Draws nothing while nSprite is -1, that is, with no sprite or with one not among the icons.
void* GenericTBA_DrawActionItemHandler(QTask* task, void* context) {
    const int32_t icon = GenericTBA_Get(task)->nSprite;
    if (icon >= 0)
        ActionMenuScreen_DrawActionItem(ActionMenuScreen_GetQTask(), StatusScreen_GetActivateIcon(icon),
                                        context);
    return nullptr;
}

// Reading a save only forwards to the parent; the serialize list from
// GetSerializeParameterListHandler names the runtime fields kept.
void* GenericTBA_DeSerializeHandler(QTask* task, void* context) {
    return Base(task, Serialize_GetDeSerializeQTaskEvent(), context);
}

namespace {

// The player's activation asks these of whatever object it holds.
bool IsGenericTBA(const QTask* task) {
    // False for null, before Open or after Close (type undefined), and for tasks of other types,
    // so the getters below can be given any held object.
    return task && GenericTBA_t.eType != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, GenericTBA_t.eType);
}

}  // namespace

// Writes the request, not isFinished: the change shows in scripts only after the object's next
// run, with nClientID already holding the finishing client's id.
void GenericTBA_SetFinished(QTask* object, int32_t networkID) {
    if (!IsGenericTBA(object)) return;
    GenericTBA* g = GenericTBA_Get(object);
    g->nFinishRequest = 1;
    g->nClientID = networkID;
}

void GenericTBA_GetActivatePosAndOrientation(QTask* object, Real64x3* position, Real32x9* orientation) {
    *orientation = ModelObj_Get(object)->mOrientation;
    GameFunctions_GetMagicVertex(position, object, 1);
}

// The offset is turned by the object's orientation, so it rotates with the object. Example: an
// offset of (1, 0, -0.5) m gives local (4096, 0, -2048) units, and with an identity orientation
// the point moves 4096 along x and -2048 along z from magic vertex 1.
void GenericTBA_GetOfferedPoint(QTask* object, Real64x3* point) {
    GameFunctions_GetMagicVertex(point, object, 1);
    const double* o = GenericTBA_Get(object)->afActivateOffset;
    const Real64x3 local{o[0] * kUnitsPerMetre, o[1] * kUnitsPerMetre, o[2] * kUnitsPerMetre};
    Real64x3 world;
    Real32x9_MulReal64x3(&world, &ModelObj_Get(object)->mOrientation, &local);
    point->x += world.x;
    point->y += world.y;
    point->z += world.z;
}

// Each getter answers 0 or an empty string for an object that is not a GenericTBA.
float GenericTBA_GetActivateTime(QTask* object) {
    return IsGenericTBA(object) ? GenericTBA_Get(object)->fActivateTime : 0.0f;
}
const char* GenericTBA_GetActivateAnim(QTask* object) {
    return IsGenericTBA(object) ? GenericTBA_Get(object)->zActivateAnim : "";
}
const char* GenericTBA_GetActivateSound(QTask* object) {
    return IsGenericTBA(object) ? GenericTBA_Get(object)->zActivateSound : "";
}
QTaskType GenericTBA_GetQTaskType() { return GenericTBA_t.eType; }
ParameterList* GenericTBA_GetParameterList() { return GenericTBA_t.ptParameterList; }

// Builds both lists before the type exists, deriving them from the parent's lists. Each Add
// returns the list to keep using, and the last one returned is the one stored.
void GenericTBA_Open() {
    GenericTBAModule& m = GenericTBA_t;
    const int32_t flag = Level_GetParameterTypebool8();
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t real64 = Level_GetParameterTypeReal64();
    const char* const axes[] = {"Activate Offset X", "Activate Offset Y", "Activate Offset Z"};
    // The 9 matches the nine parameters added below: three offsets, Explodable, Active, Activate
    // Anim, Activate Time, the sprite and Activate Sound.
    ParameterList* l = ParameterList_Derive(ExplodeObject_GetParameterList(), 9);
    for (int32_t i = 0; i < 3; ++i)
        l = ParameterList_AddParameterMinMax(l, static_cast<int32_t>(offsetof(GenericTBA, afActivateOffset) + 8 * i),
                                             real64, axes[i], 7, -20480.0, 20480.0);
    l = ParameterList_AddParameter(l, offsetof(GenericTBA, isExplodable), flag, "Explodable", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GenericTBA, tActive), Level_GetParameterTypeVarString(), "Active", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(GenericTBA, zActivateAnim), Level_GetParameterTypeString32(),
                                   "Activate Anim", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GenericTBA, fActivateTime), Level_GetParameterTypeReal32(),
                                   "Activate Time (s)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(GenericTBA, zSprite), Level_GetParameterTypeDropDownCombo(),
                                   "Click to select sprite", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(GenericTBA, zActivateSound),
                                                   Level_GetParameterTypeString32(), "Activate Sound", 7, nullptr);
    // The 7 matches the seven runtime fields added below, none of which are in the parameter list
    // above.
    ParameterList* s = ParameterList_Derive(ExplodeObject_GetSerializeParameterList(), 7);
    s = ParameterList_AddParameter(s, offsetof(GenericTBA, isInUse), flag, "isInUse", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(GenericTBA, isLastInUse), flag, "isLastInUse", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(GenericTBA, nLastInUseTick), int32, "nLastInUseTick", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(GenericTBA, isActive), flag, "isActive", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(GenericTBA, isFinished), flag, "isFinished", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(GenericTBA, isFinishedThisTick), flag, "isFinishedThisFrame", 7, nullptr);
    m.ptSerializeList = ParameterList_AddParameter(s, offsetof(GenericTBA, nFinishedThisFrameTick), int32,
                                                   "nFinishedThisFrameTick", 7, nullptr);
    // The type is derived from the explode object's type, the parent that Base forwards to.
    const QTaskType t = m.eType =
        QTask_NewQTaskType("GenericTBA", sizeof(GenericTBA), ExplodeObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, GenericTBA_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, GenericTBA_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, GenericTBA_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GenericTBA_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  GenericTBA_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           GenericTBA_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           GenericTBA_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(), GenericTBA_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), GenericTBA_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), GenericTBA_ActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, ActionMenuScreen_GetDrawActionItemQTaskEvent(), GenericTBA_DrawActionItemHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(),
                                  GenericTBA_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), GenericTBA_DeSerializeHandler);
    // Marks the type as saved with the level, registers the timed check for this activation kind,
    // and hands the type to GameFunctions_SetUnoccludedQTaskType.
    Level_SetQTaskTypeSaved(t);
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_GENERIC_TBA, CheckTimed);
    GameFunctions_SetUnoccludedQTaskType(t);
}

// Undoes Open in reverse order: clears the unoccluded type and the check, deletes both lists and
// the type, then resets the module so eType is undefined again.
void GenericTBA_Close() {
    GenericTBAModule& m = GenericTBA_t;
    GameFunctions_SetUnoccludedQTaskType(QTASK_TYPE_UNDEFINED);
    ObjectActivation_RegisterCheck(GAMEFUNCTIONS_ACTIVATE_GENERIC_TBA, nullptr);
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = GenericTBAModule{};
}
