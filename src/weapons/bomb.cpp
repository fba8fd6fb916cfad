/*
 * Runs placed bombs as a kind of exploding object. Each bomb first counts down an arming delay in
 * ticks and then an explosion delay, sets the explode flag and deletes itself once the base object
 * reports it exploded. Times are kept in seconds as parameters and become tick counts at 30 ticks
 * a second on each internal-data update, which Bomb_New triggers itself. Every bomb joins a module
 * list of at most BOMB_LIST_SIZE and the cutscene-delete list; in multiplayer it also registers as
 * a game item whose 44-byte record GetItemDataHandler writes and Bomb_CreateC4FromItem reads back.
 * Bomb_SetGameItemID hands one id to the next bomb created.
 */
#include "weapons/bomb.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/netgame.h"
#include "objects/networkgameitemrecord.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "weapons/c4bomb.h"
#include "weapons/weapontype.h"

namespace {

// At 30 ticks a second, a 45 s explosion delay becomes 1350 ticks.
constexpr float kTicksPerSecond = 30.0f;
constexpr char kDefaultModel[] = "136_01_1";
constexpr char kBeepSound[] = "tba_c4seconds2";
// 30, 20 and 10 seconds before the explosion, then every second.
constexpr int32_t kBeepTicks[] = {900, 600, 300, 270, 240, 210, 180, 150, 120, 90, 60, 30};

struct BombModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTaskList* ptBombs = nullptr;
    // Read and reset by the next CreateHandler, so a given id reaches exactly one bomb.
    uint16_t nNextGameItemID = 0;
};
BombModule Bomb_t;

void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, Bomb_t.eType, event, context);
}

// Rounds down to whole ticks: 5 s gives 150 and 0.05 s gives 1; zero, negative and NaN give 0
// because the negated comparison also fails for NaN, and large values stop at 2,000,000,000 so the
// cast cannot overflow.
int32_t Ticks(float seconds) {
    const float ticks = seconds * kTicksPerSecond;
    if (!(ticks > 0.0f)) return 0;
    return ticks < 2.0e9f ? static_cast<int32_t>(ticks) : 2000000000;
}


void StopCountdownSound(Bomb* b) {
    if (b->ptCountdownSound) QTask_DeleteQTaskAndQTaskRefSafe(&b->ptCountdownSound);
    // The pointer is cleared either way, so a second call finds nothing to stop.
    b->ptCountdownSound = nullptr;
}

bool IsBeepTick(int32_t ticks) {
    for (const int32_t t : kBeepTicks)
        if (t == ticks) return true;
    return false;
}

void* CreateHandler(QTask* task, void* context) {
    // The base create runs first, so the exploding object's defaults exist before the model and
    // parameters below overwrite them.
    Base(task, QTASK_EVENT_CREATE, context);
    Bomb* b = Bomb_Get(task);
    C4Bomb_CopyName(b->tExplodeObject.zModel, EXPLODEOBJECT_NAME_SIZE, kDefaultModel);
    ExplodeObject_SetParameters(task, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 5, 1, "explo_proxy");
    b->fTimeBeforeArm = 5.0f;
    b->fTimeBeforeExplode = 45.0f;
    // Until an internal-data update turns the times into ticks, both counts are 0, which
    // RunHandler reads as armed and due at once.
    b->nArmTicks = b->nExplodeTicks = 0;
    b->isArmed = b->isShownOnComputer = 0;
    b->ptCountdownSound = nullptr;
    b->nGameItemID = 0;
    // Bomb_New makes room first; a bomb a level file names finds the lists as they are.
    if (QTaskList_GetCount(Bomb_t.ptBombs) < BOMB_LIST_SIZE) QTaskList_Register(Bomb_t.ptBombs, task);
    GameFunctions_RegisterCutsceneDeleteIfRoom(task);
    // The server numbers its bombs; a client registers a bomb the server's
    // item list made under its id, so that the next list finds it.
    const uint16_t fixedID = Bomb_t.nNextGameItemID;
    // Cleared at once, so the id cannot pass to a later bomb.
    Bomb_t.nNextGameItemID = 0;
    // The id is registered when one was given or when the local network id is 0; otherwise
    // nGameItemID stays 0 and DeleteHandler removes no item.
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && (fixedID != 0 || NetGame_GetLocalNetworkID() == 0))
        b->nGameItemID = NetGame_RegisterGameItem(task, BOMB_ITEM_SIZE, fixedID);
    return nullptr;
}

void* RunHandler(QTask* task) {
    // The base run comes first, so the explode state read below is the state after this tick's
    // base update.
    ExplodeObject_RunHandler(task);
    Bomb* b = Bomb_Get(task);
    ExplodeObject& e = b->tExplodeObject;
    // Moves the computer hilight task to this bomb every tick; with several bombs, the last to run
    // each tick sets its place.
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        if (QTask* hilight = NetGame_GetComputerHilightTask()) {
            Real64x3 at = e.vPosition;
            QTask_TriggerQTaskEvent(hilight, QTASK_EVENT_SET_POSITION, &at);
        }
    // Example: with nArmTicks 150 the count falls to 0 over 150 runs, and the run that finds 0
    // sets isArmed; only from then on does nExplodeTicks fall.
    if (b->nArmTicks > 0)
        --b->nArmTicks;
    else
        b->isArmed = 1;
    if (b->isArmed) {
        if (b->nExplodeTicks > 0)
            --b->nExplodeTicks;
        else
            e.isExplode = 1;
    }
    if (e.isExploded) {
        QTask_Delete(task);
        return nullptr;
    }
    // A disarmed bomb's countdown stands still and must not beep every tick.
    if (b->isArmed && IsBeepTick(b->nExplodeTicks)) SoundSys_NewSoundFn(task, kBeepSound);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    Bomb* b = Bomb_Get(task);
    // Sound and list entries go before the base delete, so neither list keeps a pointer to a
    // deleted task.
    StopCountdownSound(b);
    QTaskList_RemoveSafe(Bomb_t.ptBombs, task);
    if (QTaskList* cut = GameFunctions_GetCutsceneDeleteQTaskList()) QTaskList_RemoveSafe(cut, task);
    // Only a bomb registered as a game item has a nonzero id.
    if (b->nGameItemID) NetGame_RemoveGameItem(b->nGameItemID);
    b->nGameItemID = 0;
    return ExplodeObject_DeleteHandler(task);
}

void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Bomb_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalDataHandler(QTask* task, void* context) {
    ExplodeObject_UpdateInternalDataHandler(task, context);
    Bomb* b = Bomb_Get(task);
    // Both counts are recomputed from the full times, so each update restarts the countdown.
    b->nArmTicks = Ticks(b->fTimeBeforeArm);
    b->nExplodeTicks = Ticks(b->fTimeBeforeExplode);
    return nullptr;
}

void* GetItemDataHandler(QTask* task, void* context) {
    const Bomb* b = Bomb_Get(task);
    const ExplodeObject& e = b->tExplodeObject;
    auto* record = static_cast<uint8_t*>(context);
    // Data after the header: bytes 0 to 23 hold the position as three 64-bit reals, 24 to 35 the
    // orientation's second column as the forward axis, and 36 and 40 the arm and explosion time
    // left in seconds; for example, 450 ticks left to the explosion is written as 15.0.
    NetworkGameItem_WriteRecordHeader(record, b->nGameItemID, BOMB_ITEM_SIZE, NETWORKGAMEITEM_KIND_C4BOMB);
    uint8_t* data = record + NETWORKGAMEITEM_RECORD_HEADER;
    const double position[3] = {e.vPosition.x, e.vPosition.y, e.vPosition.z};
    const float forward[3] = {e.mOrientation.m01, e.mOrientation.m11, e.mOrientation.m21};
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF64(data + 8 * i, position[i]);
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF32(data + 24 + 4 * i, forward[i]);
    NetworkGameItem_PutF32(data + 36, float(b->nArmTicks) / kTicksPerSecond);
    NetworkGameItem_PutF32(data + 40, float(b->nExplodeTicks) / kTicksPerSecond);
    return nullptr;
}

}  // namespace

QTaskType Bomb_GetQTaskType() { return Bomb_t.eType; }
QTaskList* Bomb_GetBombQTaskList() { return Bomb_t.ptBombs; }
void Bomb_SetGameItemID(uint16_t id) { Bomb_t.nNextGameItemID = id; }

int32_t Bomb_IsRoomForBomb() {
    const QTaskList* cut = GameFunctions_GetCutsceneDeleteQTaskList();
    // 0 before Bomb_Open has made the list; the cutscene-delete list is checked only when it
    // exists.
    return Bomb_t.ptBombs && QTaskList_GetCount(Bomb_t.ptBombs) < BOMB_LIST_SIZE &&
           (!cut || QTaskList_GetCount(cut) < GAMEFUNCTIONS_CUTSCENE_DELETE_LIST_SIZE);
}

QTask* Bomb_New(QTask* parent, const Real64x3* position, const Real32x9* orientation, const char* model,
                float timeBeforeArm, float timeBeforeExplode, float explosionRadius, float falloffRadius,
                float damageCapacity, int32_t isShownOnComputer) {
    // Nothing is created before Open or without a parent.
    if (!parent || Bomb_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    if (!Bomb_IsRoomForBomb()) {
        LDebug_Log("Bomb: no room for another bomb, none placed\n");
        // A pending id is dropped with the refused bomb, so it cannot attach to a later bomb.
        Bomb_t.nNextGameItemID = 0;
        return nullptr;
    }
    // CreateHandler runs inside this call: it registers the task and takes any pending id before
    // the fields below are set.
    QTask* task = QTask_NewFn(parent, Bomb_t.eType, nullptr);
    Bomb* b = Bomb_Get(task);
    ExplodeObject& e = b->tExplodeObject;
    e.vPosition = *position;
    e.mOrientation = *orientation;
    // A null or empty model keeps the default set by CreateHandler.
    if (model && model[0]) C4Bomb_CopyName(e.zModel, EXPLODEOBJECT_NAME_SIZE, model);
    b->fTimeBeforeArm = timeBeforeArm;
    b->fTimeBeforeExplode = timeBeforeExplode;
    b->isShownOnComputer = isShownOnComputer ? 1 : 0;
    ExplodeObject_SetParameters(task, damageCapacity, explosionRadius, falloffRadius, 1.3f, 0.0f, 5, 1,
                                "explo_proxy");
    int32_t notLoading = 0;
    // This update turns the times just set into tick counts; without it both counts stay 0 and the
    // bomb would go off on its first run.
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    return task;
}

QTask* Bomb_CreateC4FromItem(const uint8_t* data, uint16_t id) {
    if (!data || Bomb_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    C4BombContext context{};
    const WeaponType* type = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_C4BOMB");
    C4Bomb_CopyName(context.zModel, C4BOMB_NAME_SIZE,
                    type && type->zFixedModel[0] ? type->zFixedModel : kDefaultModel);
    context.vPosition = Real64x3{NetworkGameItem_GetF64(data), NetworkGameItem_GetF64(data + 8),
                                 NetworkGameItem_GetF64(data + 16)};
    Real32x3 forward{NetworkGameItem_GetF32(data + 24), NetworkGameItem_GetF32(data + 28),
                     NetworkGameItem_GetF32(data + 32)};
    const float length = Real32x3_Len(&forward);
    // A zero or non-finite forward axis from the record cannot be normalised, so the identity
    // orientation is used instead.
    if (std::isfinite(length) && length > 0.0f) {
        forward = Real32x3{forward.x / length, forward.y / length, forward.z / length};
        GameFunctions_CreateOrientationFromDirection(&context.mOrientation, &forward);
    } else {
        context.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    }
    context.fTimeBeforeArm = NetworkGameItem_GetF32(data + 36);
    context.fTimeBeforeExplode = NetworkGameItem_GetF32(data + 40);
    const C4Bomb* tool = C4Bomb_GetQTask();
    // The same mapping as the C4 fire handler: effective range becomes the explosion radius and
    // explosion radius the fall-off; with no parameter task the C4 defaults of 1 and 3 are used.
    context.fExplosionRadius = tool ? tool->fEffectiveRange : 1.0f;
    context.fFalloffRadius = tool ? tool->fExplosionRadius : 3.0f;
    // The count is taken before placing: placing may refuse, and only a longer list shows that a
    // bomb was made.
    const int32_t count = Bomb_t.ptBombs ? int32_t(QTaskList_GetCount(Bomb_t.ptBombs)) : 0;
    // The id reaches the new bomb's CreateHandler through the module and is reset afterwards in
    // case no bomb was made.
    Bomb_t.nNextGameItemID = id;
    C4BombArea_PlaceBomb(&context);
    Bomb_t.nNextGameItemID = 0;
    // A new bomb is the last on the list.
    if (!Bomb_t.ptBombs || int32_t(QTaskList_GetCount(Bomb_t.ptBombs)) == count) return nullptr;
    return QTaskList_Get(Bomb_t.ptBombs, QTaskList_GetCount(Bomb_t.ptBombs) - 1);
}

void Bomb_Disarm(QTask* bomb) {
    Bomb* b = Bomb_Get(bomb);
    b->isArmed = 0;
    // With isArmed cleared, RunHandler decrements this large count instead of arming, and the
    // explosion countdown and beeps wait on isArmed.
    b->nArmTicks = BOMB_DISARMED_ARM_TICKS;
    StopCountdownSound(b);
}

void Bomb_Open() {
    BombModule& m = Bomb_t;
    // Derives from the exploding object's parameter list and adds two entries, the arm and
    // explosion times.
    ParameterList* l = ParameterList_Derive(ExplodeObject_GetParameterList(), 2);
    const int32_t real = Level_GetParameterTypeReal32();
    l = ParameterList_AddParameter(l, offsetof(Bomb, fTimeBeforeArm), real, "Time before arm (s)", 7, nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(l, offsetof(Bomb, fTimeBeforeExplode), real, "Time Before explode (s)", 7, nullptr);
    m.ptBombs = QTaskList_New(BOMB_LIST_SIZE);
    const QTaskType t = m.eType = QTask_NewQTaskType("Bomb", sizeof(Bomb), ExplodeObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalDataHandler);
    // The item-data handler is linked only when the net game provides that event.
    if (NetGame_GetGameItemDataQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, NetGame_GetGameItemDataQTaskEvent(), GetItemDataHandler);
    Level_SetQTaskTypeSavedNoChildren(t);
    Script_RegisterConst("TASKTYPE_BOMB", t);
}

void Bomb_Close() {
    BombModule& m = Bomb_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find("TASKTYPE_BOMB", &symbol)) Script_RemoveSymbol("TASKTYPE_BOMB");
    if (m.ptBombs) QTaskList_Delete(m.ptBombs);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = BombModule{};
}
