/*
 * Proximity and remote mines, as a task type derived from ExplodeObject. Mine_New checks that the
 * mine list and the game's notify and cutscene-delete lists all have room, then creates the task.
 * CreateHandler joins those lists and, in multiplayer, registers a network item under the id left
 * in Mine_t.nNextGameItemID. On each update, NotifyHandler flags humans in front and triggers live
 * mines, and RunHandler counts down arming and explosion, clears the flag, and deletes the mine
 * once it has exploded. DeleteHandler leaves every list; Mine_Open must run before any mine
 * exists, and Mine_Close undoes it.
 */
#include "weapons/mine.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/netgame.h"
#include "objects/networkgameitemrecord.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "weapons/c4bomb.h"
#include "weapons/proximitymine.h"
#include "weapons/weapontype.h"

namespace {

constexpr float kTicksPerSecond = 30.0f;
constexpr double kUnitsPerMetre = 4096.0;
constexpr char kDefaultModel[] = "136_01_1";
constexpr char kArmSound[] = "proxy_arm";
constexpr Real32x9 kUpright = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

struct MineModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    QTaskList* ptMines = nullptr;
    uint16_t nNextGameItemID = 0;
};
MineModule Mine_t;

void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, Mine_t.eType, event, context);
}

// Converts seconds to ticks at 30 per second, truncated: 0.75 s gives 22.5, so 22. Zero, negative
// or NaN input gives 0, and huge values stop at 2,000,000,000 so the cast cannot overflow.
int32_t Ticks(float seconds) {
    const float ticks = seconds * kTicksPerSecond;
    if (!(ticks > 0.0f)) return 0;
    return ticks < 2.0e9f ? static_cast<int32_t>(ticks) : 2000000000;
}

// A missing list counts as having room, so an absent notify or cutscene list never blocks a mine.
bool HasRoom(const QTaskList* list, uint32_t size) { return !list || QTaskList_GetCount(list) < size; }

// The base handler runs first so the ExplodeObject part is set up before its model and explosion
// parameters are overwritten with mine defaults: a 3 m radius and 0.75 s to explode.
void* CreateHandler(QTask* task, void* context) {
    Base(task, QTASK_EVENT_CREATE, context);
    Mine* m = Mine_Get(task);
    C4Bomb_CopyName(m->tExplodeObject.zModel, EXPLODEOBJECT_NAME_SIZE, kDefaultModel);
    ExplodeObject_SetParameters(task, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 5, 1, "explo_proxy");
    m->fDetectionRadius = 3.0f;
    m->fTimeBeforeExplode = 0.75f;
    m->bFlags = m->nTimeBeforeArm = m->nTimeBeforeExplode = 0;
    m->isArmed = m->isArmable = m->isRemoteMine = m->isArmSoundPlayed = 0;
    m->nGameItemID = 0;
    // Mine_New makes room first; a mine a level or saved game names finds the lists as they are.
    if (QTaskList* notify = GameFunctions_GetNotifyQTaskList();
        notify && QTaskList_GetCount(notify) < GAMEFUNCTIONS_NOTIFY_LIST_SIZE)
        QTaskList_Register(notify, task);
    if (HasRoom(Mine_t.ptMines, MINE_LIST_SIZE)) QTaskList_Register(Mine_t.ptMines, task);
    GameFunctions_RegisterCutsceneDeleteIfRoom(task);
    // The pending id is read and cleared at once, so only this mine uses an id set by
    // Mine_SetGameItemID. Outside multiplayer it is dropped and nGameItemID stays 0.
    const uint16_t fixedID = Mine_t.nNextGameItemID;
    Mine_t.nNextGameItemID = 0;
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        m->nGameItemID = NetGame_RegisterGameItem(task, MINE_ITEM_SIZE, fixedID);
    return nullptr;
}

// The base explode logic runs first, so the isExploded read below reflects this tick.
void* RunHandler(QTask* task) {
    ExplodeObject_RunHandler(task);
    Mine* m = Mine_Get(task);
    ExplodeObject& e = m->tExplodeObject;
    // The mine goes live only after nTimeBeforeArm reaches zero and then on a tick with nobody
    // flagged in front, so it does not go live under a human already standing before it. The arm
    // sound plays on the first such tick only.
    if (m->nTimeBeforeArm > 0) {
        --m->nTimeBeforeArm;
    } else if (!(m->bFlags & MINE_FLAG_HUMAN_IN_FRONT)) {
        if (!m->isArmSoundPlayed) {
            m->isArmSoundPlayed = 1;
            if (QTask* sound = SoundSys_NewSoundFn(task, kArmSound)) SoundSys_SetSoundPosition(sound, &e.vPosition);
        }
        m->isArmable = 1;
    }
    // Once triggered, a 22-tick countdown (0.75 s) takes 22 runs to reach zero, and the run after
    // that sets isExplode.
    if (m->isArmed) {
        if (m->nTimeBeforeExplode > 0)
            --m->nTimeBeforeExplode;
        else
            e.isExplode = 1;
    }
    // Returns straight after deleting, so the deleted task is not touched again.
    if (e.isExploded) {
        QTask_Delete(task);
        return nullptr;
    }
    // The flag is cleared on every run, so it only covers notifications that arrive between this
    // run and the next.
    m->bFlags &= ~MINE_FLAG_HUMAN_IN_FRONT;
    return nullptr;
}

// Leaves the notify, mine and cutscene-delete lists and drops the network item before the
// ExplodeObject part is torn down. Mine_DeleteAll relies on this removal to shrink the mine list.
void* DeleteHandler(QTask* task) {
    Mine* m = Mine_Get(task);
    if (QTaskList* notify = GameFunctions_GetNotifyQTaskList()) QTaskList_RemoveSafe(notify, task);
    QTaskList_RemoveSafe(Mine_t.ptMines, task);
    if (QTaskList* cut = GameFunctions_GetCutsceneDeleteQTaskList()) QTaskList_RemoveSafe(cut, task);
    if (m->nGameItemID) NetGame_RemoveGameItem(m->nGameItemID);
    m->nGameItemID = 0;
    return ExplodeObject_DeleteHandler(task);
}

void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Mine_t.ptParameterList;
    return nullptr;
}

void* GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Mine_t.ptSerializeList;
    return nullptr;
}

// Recomputes the explode countdown from the seconds whenever parameters change; for example, 1.2 s
// gives 36 ticks.
void* UpdateInternalDataHandler(QTask* task, void* context) {
    ExplodeObject_UpdateInternalDataHandler(task, context);
    Mine* m = Mine_Get(task);
    m->nTimeBeforeExplode = Ticks(m->fTimeBeforeExplode);
    return nullptr;
}

// Each living human, every update: whether it stands within the radius on the front side.
void* NotifyHandler(QTask* task, void* context) {
    Mine* m = Mine_Get(task);
    const auto* info = static_cast<const NotifyInfo*>(context);
    // A remote mine never reacts to humans here.
    if (m->isRemoteMine || !info) return nullptr;
    const ExplodeObject& e = m->tExplodeObject;
    const double r = info->fRadius;
    // Reach is the radius in world units plus the human's radius: 3 m with a human radius of 512
    // gives 3*4096 + 512 = 12800. The human is tested at two points, half its radius above and
    // below its position, and either one within reach is enough.
    const double reach = m->fDetectionRadius * kUnitsPerMetre + r;
    const Real64x3 points[2] = {{info->vPosition.x, info->vPosition.y, info->vPosition.z + r / 2.0},
                                {info->vPosition.x, info->vPosition.y, info->vPosition.z - r / 2.0}};
    bool isNear = false;
    for (const Real64x3& p : points) isNear = isNear || Real64x3_Distance(&p, &e.vPosition) <= reach;
    if (!isNear) return nullptr;
    bool isInFront = false;
    for (const Real64x3& p : points) {
        const Real64x3 d{p.x - e.vPosition.x, p.y - e.vPosition.y, p.z - e.vPosition.z};
        Real64x3 local;
        // The offset is turned into the mine's own frame with the transposed orientation. A
        // positive local y, along the axis GetItemDataHandler sends as forward, puts the point in
        // front.
        Real32x9_MulTransposedReal64x3(&local, &e.mOrientation, &d);
        isInFront = isInFront || local.y > 0.0;
    }
    if (!isInFront) return nullptr;
    m->bFlags |= MINE_FLAG_HUMAN_IN_FRONT;
    // Triggering needs the mine to be live, its arm delay spent and not already triggered, so
    // repeat notifications never restart the countdown.
    if (m->isArmable && m->nTimeBeforeArm == 0 && !m->isArmed) m->isArmed = 1;
    return nullptr;
}

// Writes a 36-byte body after the header: the position as three 64-bit reals at offsets 0, 8 and
// 16, then the orientation's second column as three 32-bit reals at 24, 28 and 32.
// Mine_CreateFromItem reads back the same layout.
void* GetItemDataHandler(QTask* task, void* context) {
    const Mine* m = Mine_Get(task);
    const ExplodeObject& e = m->tExplodeObject;
    auto* record = static_cast<uint8_t*>(context);
    NetworkGameItem_WriteRecordHeader(record, m->nGameItemID, MINE_ITEM_SIZE, NETWORKGAMEITEM_KIND_MINE);
    uint8_t* data = record + NETWORKGAMEITEM_RECORD_HEADER;
    const double position[3] = {e.vPosition.x, e.vPosition.y, e.vPosition.z};
    const float forward[3] = {e.mOrientation.m01, e.mOrientation.m11, e.mOrientation.m21};
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF64(data + 8 * i, position[i]);
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF32(data + 24 + 4 * i, forward[i]);
    return nullptr;
}

// Derived from the ExplodeObject list, with room for the two mine fields it adds.
ParameterList* NewParameterList() {
    const int32_t real = Level_GetParameterTypeReal32();
    ParameterList* l = ParameterList_Derive(ExplodeObject_GetParameterList(), 2);
    l = ParameterList_AddParameter(l, offsetof(Mine, fDetectionRadius), real, "Arm Radius (m)", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(Mine, fTimeBeforeExplode), real, "Time Before Explode (s)", 7,
                                      nullptr);
}

// Room for the eight fields added; isArmSoundPlayed and nGameItemID are not among them.
ParameterList* NewSerializeList() {
    const int32_t int32 = Level_GetParameterTypeint32(), real = Level_GetParameterTypeReal32();
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* l = ParameterList_Derive(ExplodeObject_GetSerializeParameterList(), 8);
    l = ParameterList_AddParameter(l, offsetof(Mine, bFlags), int32, "bFlags", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Mine, nTimeBeforeArm), int32, "nTimeBeforeArm", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Mine, nTimeBeforeExplode), int32, "nTimeBeforeExplode", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Mine, fTimeBeforeExplode), real, "vTimeBeforeExplode", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Mine, fDetectionRadius), real, "vDetectionRadius", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Mine, isArmed), flag, "isArmed", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Mine, isArmable), flag, "isArmable", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(Mine, isRemoteMine), flag, "isRemoteMine", 7, nullptr);
}

}  // namespace

QTaskType Mine_GetQTaskType() { return Mine_t.eType; }
QTaskList* Mine_GetMineQTaskList() { return Mine_t.ptMines; }
// An id set here is consumed by the next CreateHandler that runs.
void Mine_SetGameItemID(uint16_t id) { Mine_t.nNextGameItemID = id; }
uint16_t Mine_GetGameItemID() { return Mine_t.nNextGameItemID; }

int32_t Mine_IsRoomForMine() {
    // Every list must have room, and the mine list itself must exist, unlike the other two.
    return Mine_t.ptMines && HasRoom(Mine_t.ptMines, MINE_LIST_SIZE) &&
           HasRoom(GameFunctions_GetNotifyQTaskList(), GAMEFUNCTIONS_NOTIFY_LIST_SIZE) &&
           HasRoom(GameFunctions_GetCutsceneDeleteQTaskList(), GAMEFUNCTIONS_CUTSCENE_DELETE_LIST_SIZE);
}

QTask* Mine_New(QTask* parent, const Real64x3* position, const Real32x9* orientation, const char* model,
                int32_t armTicks, float timeBeforeExplode, float detectionRadius, float explosionRadius,
                int32_t isRemote) {
    // No mine is made before Mine_Open or without a parent.
    if (!parent || Mine_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    if (!Mine_IsRoomForMine()) {
        LDebug_Log("Mine: no room for another mine, none laid\n");
        // Clears a pending id so a later, unrelated mine cannot pick it up.
        Mine_t.nNextGameItemID = 0;
        return nullptr;
    }
    // CreateHandler runs inside this call, so the lists are already joined and the defaults set
    // when the lines below overwrite them.
    QTask* task = QTask_NewFn(parent, Mine_t.eType, nullptr);
    Mine* m = Mine_Get(task);
    ExplodeObject& e = m->tExplodeObject;
    e.vPosition = *position;
    e.mOrientation = *orientation;
    // A null or empty model keeps the default set by CreateHandler.
    if (model && model[0]) C4Bomb_CopyName(e.zModel, EXPLODEOBJECT_NAME_SIZE, model);
    m->fTimeBeforeExplode = timeBeforeExplode;
    m->fDetectionRadius = detectionRadius;
    m->isRemoteMine = isRemote ? 1 : 0;
    ExplodeObject_SetParameters(task, 1.0f, explosionRadius, 0.0f, 1.0f, 0.0f, 5, 1, "explo_proxy");
    int32_t notLoading = 0;
    // The update event derives nTimeBeforeExplode from the new seconds. nTimeBeforeArm is set only
    // afterwards, with negative values read as 0.
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    m->nTimeBeforeArm = armTicks > 0 ? armTicks : 0;
    return task;
}

QTask* Mine_CreateFromItem(const uint8_t* data, uint16_t id) {
    QTask* parent = Level_GetDynamicQTask();
    if (!data || !parent || Mine_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    const Real64x3 position{NetworkGameItem_GetF64(data), NetworkGameItem_GetF64(data + 8),
                            NetworkGameItem_GetF64(data + 16)};
    Real32x3 forward{NetworkGameItem_GetF32(data + 24), NetworkGameItem_GetF32(data + 28),
                     NetworkGameItem_GetF32(data + 32)};
    // A zero, infinite or NaN forward length keeps the upright identity orientation. Otherwise the
    // unit forward vector builds the orientation.
    Real32x9 orientation = kUpright;
    const float length = Real32x3_Len(&forward);
    if (std::isfinite(length) && length > 0.0f) {
        forward = Real32x3{forward.x / length, forward.y / length, forward.z / length};
        GameFunctions_CreateOrientationFromDirection(&orientation, &forward);
    }
    const WeaponType* type = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_PROXIMITYMINE");
    const ProximityMine* p = ProximityMine_GetParameters();
    // The id is placed before Mine_New so CreateHandler registers the network item under it, and
    // it is cleared afterwards so it never carries over.
    Mine_t.nNextGameItemID = id;
    // Without proximity-mine parameters the fallbacks are 2 s to arm (60 ticks), a 0.5 s
    // countdown, a 1.5 m radius and 3.0 explosion radius. Mines made here are never remote.
    QTask* mine = Mine_New(parent, &position, &orientation, type ? type->zFixedModel : nullptr,
                           p ? Ticks(p->fTimeBeforeArming) : Ticks(2.0f), p ? p->fCountdownTime : 0.5f,
                           p ? p->fActivateRadius : 1.5f, p ? p->fExplosionRadius : 3.0f, 0);
    Mine_t.nNextGameItemID = 0;
    return mine;
}

// Deletes from the end of the list. The loop ends only because DeleteHandler removes each mine
// from this list.
void Mine_DeleteAll() {
    QTaskList* list = Mine_t.ptMines;
    while (list && QTaskList_GetCount(list) > 0) QTask_Delete(QTaskList_Get(list, QTaskList_GetCount(list) - 1));
}

// The lists are made before the type, so CreateHandler finds the mine list. The game-item handler
// is linked only when the network event exists.
void Mine_Open() {
    MineModule& m = Mine_t;
    m.ptParameterList = NewParameterList();
    m.ptSerializeList = NewSerializeList();
    m.ptMines = QTaskList_New(MINE_LIST_SIZE);
    const QTaskType t = m.eType = QTask_NewQTaskType("Mine", sizeof(Mine), ExplodeObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetNotifyQTaskEvent(), NotifyHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), GetSerializeParameterListHandler);
    if (NetGame_GetGameItemDataQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, NetGame_GetGameItemDataQTaskEvent(), GetItemDataHandler);
    Level_SetQTaskTypeSavedNoChildren(t);
    Script_RegisterConst("TASKTYPE_MINE", t);
}

// Undoes Mine_Open in reverse, skipping anything that was never made, and resets Mine_t so
// Mine_New refuses until the next Open.
void Mine_Close() {
    MineModule& m = Mine_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find("TASKTYPE_MINE", &symbol)) Script_RemoveSymbol("TASKTYPE_MINE");
    if (m.ptMines) QTaskList_Delete(m.ptMines);
    if (m.ptSerializeList) ParameterList_Delete(m.ptSerializeList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = MineModule{};
}
