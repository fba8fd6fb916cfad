/*
 * Implements the player-controlled human as a task type derived from the body type, with one live
 * player at a time held in HumanPlayer_t. Open registers the type, its handlers, script functions,
 * debug consoles and the editor and save lists, and Close releases them. Each tick the run handler
 * hands the task to RunDelayed, and the delayed handler smooths weapon precision, updates
 * visibility, carries out the save and load requests the map-computer functions recorded, applies
 * the debug channels and then runs the body's own tick. Spawning and the default-state reset bring
 * the body back to standing, and two tables give per-part damage data for single-player and
 * network games.
 */
#include "humans/player/humanplayer.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/debugconsole.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "level/rundelayed.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/serializearray.h"
#include "level/serializestruct.h"
#include "humans/humananim.h"
#include "humans/humancamera.h"
#include "humans/humanview.h"
#include "humans/savefields.h"
#include "humans/player/humanplayer_actions.h"
#include "humans/player/humanplayer_activation.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_damage.h"
#include "humans/player/humanplayer_hud.h"
#include "humans/player/humanplayer_save.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "humans/player/humanplayer_weapons.h"
#include "humans/player/humanplayerinput.h"
#include "models/animtrigger.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "humans/clientupdaterecord.h"
#include "level/netgame.h"
#include "objects/gunpickup.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// Each of the two debug consoles allocated in Open keeps this many lines.
constexpr int32_t kConsoleLines = 100;
// Room reserved when deriving the editor list; BuildParameterLists adds exactly seven entries.
constexpr int32_t kEditorFields = 7;
constexpr int32_t kSaveRoom = 72;
// Visibility defaults, applied at creation and again whenever the editor's reset button is
// pressed.
constexpr float kVisibilityGamma = 0.5f;
constexpr float kVisibilityMinimum = 0.01f;
constexpr float kVisibilityMaximum = 1.0f;

// State shared by the whole module; Close resets it to these defaults. ptQTask is the single
// player, set by the first create handler and cleared only when that same task is deleted.
struct HumanPlayerModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTask* ptQTask = nullptr;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeParameterList = nullptr;
    int32_t tConsoleID = -1;
    int32_t tLogConsoleID = -1;
    // Zero means no area-activation criteria is registered, which is why Close checks it before
    // removing it.
    int32_t bAreaActivateCriteria = 0;
};

HumanPlayerModule HumanPlayer_t;

// A network game is one in multiplayer mode. In that mode creation skips world registration,
// starts the player waiting and dead, and the quick-load slot is always kept empty.
bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }
// Points into the model's own position, so writing through it moves the body without notifying the
// world; the spawn code notifies the world separately.
Real64x3* PositionOf(QTask* task) { return &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

// Releases only the reference, never the task it names, and nulls the pointer so a second call
// does nothing.
void ClearReference(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// Fills both the integer and the real part, so a script reading either one sees 1 or 0.
ScriptValue Truth(bool isTrue) {
    ScriptValue v = ScriptValue_Int(isTrue ? 1 : 0);
    v.fReal = isTrue ? 1.0 : 0.0;
    return v;
}

// Derives from the body's editor list when one exists, otherwise starts a fresh list. Each add
// returns the list to keep, so the result is reassigned every time, and only the final list is
// stored in the module.
void BuildParameterLists() {
    const ParameterList* base = Human_GetParameterList();
    ParameterList* l = base ? ParameterList_Derive(base, kEditorFields) : ParameterList_New(kEditorFields);
    l = ParameterList_AddParameter(l, offsetof(Human, zViewModel), Level_GetParameterTypeString16(),
                                   "1st Person Model", 7, nullptr);
    // Gamma may be edited between 0.01 and 2.0, while the minimum and maximum are each held to
    // 0.01..1.0. UpdateInternalData then raises the maximum to the minimum when it falls below it.
    l = ParameterList_AddParameterMinMax(l, offsetof(HumanPlayer, vVisibilityGamma), Level_GetParameterTypeReal32(),
                                         "Visibility Gamma", 7, 0.01, 2.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(HumanPlayer, vVisibilityMinimum),
                                         Level_GetParameterTypeReal32(), "Visibility Minimum", 7, 0.01, 1.0);
    l = ParameterList_AddParameterMinMax(l, offsetof(HumanPlayer, vVisibilityMaximum),
                                         Level_GetParameterTypeReal32(), "Visibility Maximum", 7, 0.01, 1.0);
    // The push button is a flag that UpdateInternalData reads and clears after restoring the three
    // defaults.
    l = ParameterList_AddParameter(l, offsetof(HumanPlayer, isResetVisibility), Level_GetParameterTypePushButton(),
                                   "Reset Visibility Parameters", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HumanPlayer, isWeaponsCarryOver), Level_GetParameterTypebool8(),
                                   "Carry over weapons from previous mission", 7, nullptr);
    HumanPlayer_t.ptParameterList =
        ParameterList_AddParameter(l, offsetof(HumanPlayer, DisableSpottedIncrease),
                                   Level_GetParameterTypeVarString(), "DisableSpottedIncrease", 7, nullptr);
}

// Pairs a member's offset with its name spelled by the preprocessor, so renaming a member also
// renames its save entry.
#define PLAYER_SAVE(field) SaveField{offsetof(HumanPlayer, field), #field}

// The save-game list: the body's, then the player's 68 fields in their order.
void BuildSerializeList() {
    const ParameterList* base = Human_GetSerializeParameterList();
    ParameterList* state = Human_GetSerializeStateParameterList();
    // A program that saves nothing has no save lists.
    if (!base || !state) return;
    const int32_t b8 = Level_GetParameterTypebool8(), i32 = Level_GetParameterTypeint32();
    const int32_t r32 = Level_GetParameterTypeReal32();
    // 72 entries of room leave four spare beyond the 68 added below. Entries go in the order
    // written, which is the order the save list holds them.
    ParameterList* l = ParameterList_Derive(base, kSaveRoom);
    // The action state machine is saved as a nested struct that uses the body's state list, just
    // as the body's own state is saved.
    l = SerializeStruct_AddParameter(l, offsetof(HumanPlayer, Action), "Action", 7, state);
    l = AddSaveFields(l, b8, {PLAYER_SAVE(isLockAction), PLAYER_SAVE(isWalk)});
    l = AddSaveFields(l, i32,
                      {PLAYER_SAVE(nWeaponCycle), PLAYER_SAVE(nChangeWeaponID), PLAYER_SAVE(nWeaponCategory),
                       PLAYER_SAVE(nFireType), PLAYER_SAVE(ePrecisionType)});
    l = AddSaveFields(l, r32,
                      {PLAYER_SAVE(vIdealWeaponPrecision), PLAYER_SAVE(vActualWeaponPrecision),
                       PLAYER_SAVE(vIdealModifiedPrecision), PLAYER_SAVE(vActualModifiedPrecision)});
    l = AddSaveFields(l, i32,
                      {PLAYER_SAVE(eCurrentUpperBody), PLAYER_SAVE(eRequestedUpperBody),
                       PLAYER_SAVE(nHumanPlayerActivateTime), PLAYER_SAVE(nHumanPlayerActivateTimer)});
    l = AddSaveFields(l, b8, {PLAYER_SAVE(isProgressBar)});
    l = AddSaveFields(l, i32, {PLAYER_SAVE(nHumanPlayerHealTimer), PLAYER_SAVE(nCabinetAnim)});
    l = AddSaveFields(l, b8,
                      {PLAYER_SAVE(isInitClimbLadder), PLAYER_SAVE(isClimbLadder), PLAYER_SAVE(isDeInitClimbLadder),
                       PLAYER_SAVE(isLadderActivateTop)});
    l = AddSaveFields(l, i32, {PLAYER_SAVE(nSteps), PLAYER_SAVE(nCurrentStep), PLAYER_SAVE(nStepChange)});
    l = AddSaveFields(l, b8,
                      {PLAYER_SAVE(isInitClimbFence), PLAYER_SAVE(isClimbFence), PLAYER_SAVE(isDeInitClimbFence),
                       PLAYER_SAVE(isInitClimbWire), PLAYER_SAVE(isClimbWire)});
    l = AddSaveFields(l, i32, {PLAYER_SAVE(nWireTimeFrame), PLAYER_SAVE(nClimbWireSoundSequence)});
    l = AddSaveFields(l, b8, {PLAYER_SAVE(isInitSlideWire), PLAYER_SAVE(isSlideWire)});
    l = AddSaveFields(l, Level_GetParameterTypeReal32x3(), {PLAYER_SAVE(tSlideWireDirection)});
    l = AddSaveFields(l, r32, {PLAYER_SAVE(vSlideWireSpeed)});
    l = AddSaveFields(l, b8, {PLAYER_SAVE(isInitPeek), PLAYER_SAVE(isPeek)});
    l = AddSaveFields(l, r32,
                      {PLAYER_SAVE(avDamageFlash0), PLAYER_SAVE(avDamageFlash1), PLAYER_SAVE(avDamageFlash2),
                       PLAYER_SAVE(avDamageFlash3), PLAYER_SAVE(vFlashBangFlash)});
    l = AddSaveFields(l, i32, {PLAYER_SAVE(nElectricDamageTimeOut)});
    l = AddSaveFields(l, b8, {PLAYER_SAVE(isDisplayPlayer), PLAYER_SAVE(isPlayerActivateLocked)});
    l = AddSaveFields(l, i32, {PLAYER_SAVE(nSavesUsed)});
    l = AddSaveFields(l, b8,
                      {PLAYER_SAVE(isSwimming), PLAYER_SAVE(isUnderWater), PLAYER_SAVE(isWeaponsCarryOver),
                       PLAYER_SAVE(isQuitComputer)});
    l = AddSaveFields(l, i32,
                      {PLAYER_SAVE(eWeaponStatus), PLAYER_SAVE(nGrenadeTickTime), PLAYER_SAVE(nGrenadeHeldTime)});
    l = AddSaveFields(l, r32, {PLAYER_SAVE(vMovementSpeedScale)});
    // The state context is saved as one array of HUMANPLAYER_STATE_CONTEXT_SIZE elements rather
    // than as separate fields.
    l = SerializeArray_AddParameter(l, offsetof(HumanPlayer, tStateContext), "tStateContext", 7,
                                    HUMANPLAYER_STATE_CONTEXT_SIZE, 1);
    l = AddSaveFields(l, i32, {PLAYER_SAVE(nSpeedHack), PLAYER_SAVE(nPerfectShotTimer)});
    l = AddSaveFields(l, b8,
                      {PLAYER_SAVE(isPrintPlayerPosition), PLAYER_SAVE(isInvisible), PLAYER_SAVE(isInvincible),
                       PLAYER_SAVE(isUnlimitedAmmo), PLAYER_SAVE(isFire), PLAYER_SAVE(isFirstFire)});
    l = AddSaveFields(l, i32, {PLAYER_SAVE(nJumpWaitTimer)});
    l = AddSaveFields(l, r32, {PLAYER_SAVE(vCrossHairDamping)});
    // Stored only when both base lists existed. Otherwise the module pointer stays null, and Open
    // publishes that null.
    HumanPlayer_t.ptSerializeParameterList = AddSaveFields(l, i32, {PLAYER_SAVE(nTBATimeout)});
}

#undef PLAYER_SAVE

// Flips a debug toggle and reports it: "HumanPlayer " + (set ? onText : offText) + what.
void Toggle(uint8_t* flag, const char* format, const char* onText, const char* offText) {
    *flag = *flag ? 0 : 1;
    // For example, the invincible toggle turning on prints "HumanPlayer invincible.", and turning
    // off prints "HumanPlayer not invincible.".
    DebugConsole_printf(format, *flag ? onText : offText);
}

// Writes the count read before the load call plus one, so the new value does not depend on what
// the load leaves in the field.
void CountGameLoad(Human* h, int32_t before) {
    h->tMissionStats.nGameLoads = before + 1;
    GameState_LockMicrophone(nullptr);
}

// The save, load and quick-load requests of the map computer.
void HandleSaveSlots(QTask* task, HumanPlayer* p) {
    // A load is tried before a save in the same tick. Slots are stored as index + 1, so 0 means no
    // request, and slot 2 is stored as 3.
    Human* h = &p->tHuman;
    if (p->nLoadSlot) {
        const int32_t before = h->tMissionStats.nGameLoads;
        // The load request is cleared whether or not the load succeeded, so a failed load is not
        // retried.
        if (GameState_LoadFromSlot(p->nLoadSlot - 1)) CountGameLoad(h, before);
        p->nLoadSlot = 0;
    }
    if (p->nSaveSlot) {
        // A finished save clears both the pending save and the begin marker set by
        // HumanPlayer_BeginSaveToSlot.
        GameState_SaveToSlot(p->nSaveSlot - 1);
        p->nBeginSaveSlot = 0;
        p->nSaveSlot = 0;
    }
    // The quick-load slot is not cleared here. It stays the remembered slot and is checked again
    // on every tick.
    if (p->nQuickLoadSlot) {
        const int32_t before = h->tMissionStats.nGameLoads;
        if (GameState_CheckQuickLoad(p->nQuickLoadSlot - 1)) CountGameLoad(h, before);
    }
    // A quick save is checked only while saving is allowed, which means single-player with no
    // locked activation or action. A non-negative slot becomes the new quick-load slot.
    if (HumanPlayer_IsSaveAllowed(task)) {
        const int32_t slot = GameState_CheckQuickSave();
        if (slot >= 0) HumanPlayer_SetQuickLoadSlot(task, slot);
    }
}

void HandleDebugToggles(QTask* task, HumanPlayer* p) {
    Human* h = &p->tHuman;
    // Any nonzero channel value on a tick fires its debug action on that tick. The three toggles
    // flip their flag each time this happens.
    const float* c = h->avChannel;
    if (c[HUMANPLAYER_CHANNEL_INVINCIBLE] != 0.0f)
        Toggle(&p->isInvincible, "HumanPlayer %sinvincible.\n", "", "not ");
    // Prints "HumanPlayer invisible." when the flag turns on and "HumanPlayer visible." when it
    // turns off.
    if (c[HUMANPLAYER_CHANNEL_INVISIBLE] != 0.0f) Toggle(&p->isInvisible, "HumanPlayer %svisible.\n", "in", "");
    // The position print flag flips silently, without a console message.
    if (c[HUMANPLAYER_CHANNEL_PRINT_POSITION] != 0.0f) p->isPrintPlayerPosition = p->isPrintPlayerPosition ? 0 : 1;
    if (c[HUMANPLAYER_CHANNEL_ALL_WEAPONS] != 0.0f && h->ptWeapon) Weapon_ActivateAllWeapons(h->ptWeapon);
    if (c[HUMANPLAYER_CHANNEL_UNLIMITED_AMMO] != 0.0f) {
        Toggle(&p->isUnlimitedAmmo, "HumanPlayer %slimited ammo.\n", "un", "");
        // The weapon's unlimited-ammo status is synced to the flag just toggled, but only when a
        // weapon exists.
        if (h->ptWeapon) Weapon_SetUnlimitedAmmoStatus(h->ptWeapon, p->isUnlimitedAmmo);
    }
    // Sets the dead signal, marks the last damage part as the one hit and runs the body's death
    // update directly.
    if (c[HUMANPLAYER_CHANNEL_SUICIDE] != 0.0f) {
        DebugConsole_printf("HumanPlayer committed suicide.\n");
        h->tState.bStateSignal |= HUMANPLAYER_SIGNAL_DEAD;
        h->Damage.nLastPart = HUMANDAMAGE_NUM_PARTS - 1;
        Human_UpdateDie(task);
    }
}

// 100 less the damage in percent of the maximum, truncated, held to 0..100.
int32_t Health(const HumanDamage& damage) {
    // A non-positive or NaN maximum cannot give a percentage: any damage then reads as 0 health
    // and none as 100. For example, damage 37.5 of 150 loses trunc(25.0) = 25, leaving 75. Damage
    // 160 of 150 gives -6 and is held at 0, and negative damage above 100 is held at 100.
    if (!(damage.vMaxDamage > 0.0f)) return damage.vDamage > 0.0f ? 0 : 100;
    const double lost = std::trunc(double(damage.vDamage) * 100.0 / double(damage.vMaxDamage));
    const double health = 100.0 - lost;
    if (!(health > 0.0)) return 0;
    return health >= 100.0 ? 100 : static_cast<int32_t>(health);
}

}  // namespace

// ---- Module state ----

HumanPlayerGeneral HumanPlayer_tGeneral{};
HumanPlayerAmmoLimit HumanPlayer_tAmmoLimit{};
HumanPlayerWeaponCycle HumanPlayer_tWeaponCycle{};

// These tables are indexed by state or action number. Open fills them through the Init*Table
// calls, and the create handler passes them to State_Init.
StateFn HumanPlayer_apfState[HUMANPLAYER_NUM_STATES];
StateFn HumanPlayer_apfExitState[HUMANPLAYER_NUM_STATES];
StateFn HumanPlayer_apfAction[HUMANPLAYER_NUM_ACTIONS];
StateFn HumanPlayer_apfExitAction[HUMANPLAYER_NUM_ACTIONS];

// ---- Type ----

void HumanPlayer_Open() {
    HumanPlayerModule& m = HumanPlayer_t;
    // The type is derived from the body's type and sized for the whole HumanPlayer record, so
    // Human_Get and HumanPlayer_Get can both view the same task.
    const QTaskType t = QTask_NewQTaskType("HumanPlayer", sizeof(HumanPlayer), Human_GetQTaskType(), 0);
    m.eQTaskType = t;
    QTask_SetQTaskTypeGroup(t, HUMAN_QTASK_GROUP);
    Level_SetQTaskTypeSaved(t);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, HumanPlayer_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, HumanPlayer_RunHandler);
    // Optional events are linked only when their module defined them, that is, when their event is
    // not QTASK_EVENT_NULL. The same check repeats for each optional handler below.
    if (RunDelayed_GetQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t, RunDelayed_GetQTaskEvent(), HumanPlayer_RunDelayedHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, HumanPlayer_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, HumanPlayer_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), HumanPlayer_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  HumanPlayer_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), HumanPlayer_RemoveDynCubeObjHandler);
    QTask_LinkQTaskEventHandlerFn(t, Human_GetHumanUpdateQTaskEvent(), HumanPlayer_HumanUpdateHandler);
    HumanPlayer_LinkDamageHandlers(t);
    // The status-display, map-computer and action-item drawing handlers stay
    // the body's until the player's own take their place.
    if (FlowClock_GetDrawInterpolateQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t, FlowClock_GetDrawInterpolateQTaskEvent(),
                                               HumanPlayer_DrawInterpolateHandler);
    if (Weapon_GetGetWeaponPrecisionQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, Weapon_GetGetWeaponPrecisionQTaskEvent(),
                                      HumanPlayer_GetWeaponPrecisionHandler);
    if (Weapon_GetGetParentParametersQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, Weapon_GetGetParentParametersQTaskEvent(),
                                      HumanPlayer_WeaponGetParentParametersHandler);
    QTask_LinkQTaskEventHandlerFn(t, GunPickup_GetGunPickupQTaskEvent(), HumanPlayer_GunPickupHandler);
    if (AnimTrigger_GetTriggerAnimTriggerQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(),
                                      HumanPlayer_TriggerAnimTriggerHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Human_GetUpdateAfterCarryOverQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           HumanPlayer_UpdateInternalDataAfterLoadHandler);

    // The editor list is built after the handlers, and the save list is built only after the
    // serialize events have been checked.
    BuildParameterLists();
    Script_RegisterFunction("DefineHumanPlayerWeaponCycle", HumanPlayer_DefineWeaponCycleCB, 0, -1);
    Script_RegisterFunction("DefineHumanPlayerAmmoLimit", HumanPlayer_DefineAmmoLimitCB, 0, -1);
    Script_RegisterFunction("HumanPlayer_isInPlay", HumanPlayer_isInPlayCB, 0, 1);
    Script_RegisterFunction("HumanPlayer_isDead", HumanPlayer_isDeadCB, 0, 1);
    Script_RegisterFunction("HumanPlayer_DisableAllWeapons", HumanPlayer_DisableAllWeapons, 0, 0);
    Script_RegisterFunction("HumanPlayer_EnableWeapon", HumanPlayer_EnableWeapon, 0, 1);
    Script_RegisterFunction("updatestats", HumanPlayer_PrintUpdateStatsCB, 0, 0);

    // Without the serialize module none of the three save handlers is linked, though the list is
    // still built from the body's lists when they exist.
    if (Serialize_GetGetSerializeParameterList() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(),
                                      HumanPlayer_GetSerializeParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetSerializeQTaskEvent(), HumanPlayer_SerializeHandler);
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), HumanPlayer_DeSerializeHandler);
    }
    BuildSerializeList();
    // Publishes the save list, which may be null, for the other player files. Close nulls it again
    // before the list could be used after deletion.
    HumanPlayer_ptSerializeParameterList = m.ptSerializeParameterList;
    if (StatusScreen_GetStatusDisplayQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, StatusScreen_GetStatusDisplayQTaskEvent(), HumanPlayer_StatusDisplayHandler);
    if (ComputerObject_GetDrawComputerObjectQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, ComputerObject_GetDrawComputerObjectQTaskEvent(),
                                      HumanPlayer_DrawComputerObjectHandler);
    Script_RegisterConst("TASKTYPE_HUMANPLAYER", t);
    // Both console IDs start at -1, so Close frees only those that DebugConsole reports as valid.
    m.tConsoleID = DebugConsole_Alloc("HumanPlayer", kConsoleLines);
    m.tLogConsoleID = DebugConsole_Alloc("HumanPlayer Log", kConsoleLines);
    HumanPlayer_InitStateTable();
    HumanPlayer_InitActionTable();
    Script_RegisterFunction("HumanPlayer_GetPrimaryWeaponModel", HumanPlayer_GetPrimaryWeaponModel, 0, 0);
    Script_RegisterFunction("HumanPlayer_GetPrimaryWeaponID", HumanPlayer_GetPrimaryWeaponID, 0, 0);
    // The returned criteria ID is kept so Close can remove it, and 0 means nothing to remove.
    m.bAreaActivateCriteria = AreaActivateQTask_RegisterCriteria("CRITERIA_HUMANPLAYER", HumanPlayer_AreaActivateCB);
}

// Removes the module-wide script names and the task-type constant. The two per-player functions
// are removed by the owning player's delete handler instead. Close then frees the lists and the
// type and returns every module field to its default.
void HumanPlayer_Close() {
    HumanPlayerModule& m = HumanPlayer_t;
    if (m.bAreaActivateCriteria) AreaActivateQTask_RemoveCriteria(m.bAreaActivateCriteria);
    for (const char* name : {"DefineHumanPlayerWeaponCycle", "DefineHumanPlayerAmmoLimit", "HumanPlayer_isInPlay",
                             "HumanPlayer_isDead", "HumanPlayer_DisableAllWeapons", "HumanPlayer_EnableWeapon",
                             "updatestats", "HumanPlayer_GetPrimaryWeaponModel", "HumanPlayer_GetPrimaryWeaponID",
                             "TASKTYPE_HUMANPLAYER"})
        Script_RemoveSymbol(name);
    if (DebugConsole_IsConsoleIDValid(m.tConsoleID)) DebugConsole_DeAlloc(m.tConsoleID);
    if (DebugConsole_IsConsoleIDValid(m.tLogConsoleID)) DebugConsole_DeAlloc(m.tLogConsoleID);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.ptSerializeParameterList) ParameterList_Delete(m.ptSerializeParameterList);
    HumanPlayer_ptSerializeParameterList = nullptr;
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = HumanPlayerModule{};
}

QTaskType HumanPlayer_GetQTaskType() { return HumanPlayer_t.eQTaskType; }
QTask* HumanPlayer_GetQTask() { return HumanPlayer_t.ptQTask; }
int32_t HumanPlayer_GetConsoleID() { return HumanPlayer_t.tConsoleID; }
int32_t HumanPlayer_GetLogConsoleID() { return HumanPlayer_t.tLogConsoleID; }

// ---- Creation and deletion ----

QTask* HumanPlayer_New(QTask* parent, const Real64x3* position, float heading, const char* modelName, int32_t team,
                       void* context) {
    // The allocation state pushed here is popped again whether or not the task was created.
    Mem_PushAllocationState(1);
    QTask* task = QTask_NewFn(parent, HumanPlayer_t.eQTaskType, context);
    if (task) {
        Human* h = Human_Get(task);
        // A null position places the editor start at the origin.
        h->tEditorPosition = position ? *position : Real64x3{};
        h->vEditorGamma = heading;
        // A network game dresses an unusable model in the team's default.
        Human_SetTeam(task, team, modelName ? modelName : "");
        // A program without the input module (a bare fixture) steers the player itself.
        if (QTask_IsQTaskTypeValid(HumanPlayerInput_GetQTaskType()))
            QTask_NewFn(task, HumanPlayerInput_GetQTaskType(), nullptr);
        // Runs the parameter-derived setup on the new player and on its children, such as the
        // input task just added, in one pass before returning.
        QTask_TriggerQTaskEventRecursively(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    }
    Mem_PopAllocationState();
    return task;
}

void* HumanPlayer_CreateHandler(QTask* task, void* context) {
    // The first player ever created becomes level task ID 0 when that ID is free. This happens
    // before the surplus check, so it is the only step a surplus player also takes.
    if (!Level_GetQTaskFromLevelQTaskID(0)) Level_DefineQTaskID(0, task);
    Human_CreateHandler(task, context);
    HumanPlayer* p = HumanPlayer_Get(task);
    Human* h = &p->tHuman;
    // The surplus player gets only the body's setup and the delete mark. None of the player fields
    // below are initialised for it.
    if (HumanPlayer_t.ptQTask) {
        // One player at a time: the surplus one goes at its first run.
        h->isDelete = 1;
        return nullptr;
    }
    HumanPlayer_t.ptQTask = task;
    const bool network = IsNetworkGame();
    h->isGroundCollision = h->isObjectCollision = h->isRoofCollision = h->isHumanCollision = 1;
    h->tUpperBodyOrientation = Quat32{};
    // In a network game the player is not registered with the world at creation. The spawn code
    // moves it only if it is already registered.
    if (!network) {
        if (World* world = WorldOf(task))
            World_RegisterDynCubeObjFirstTimeRadius(world, task, PositionOf(task), BoneDynCubeObj_GetRadius(task),
                                                    DYNCUBEOBJ_REGISTRATION_CLASS);
    }
    p->vIdealModifiedPrecision = p->vActualModifiedPrecision = 0.0f;
    p->vIdealWeaponPrecision = p->vActualWeaponPrecision = 0.0f;
    p->vVisibilityGamma = kVisibilityGamma;
    p->vVisibilityMinimum = kVisibilityMinimum;
    p->vVisibilityMaximum = kVisibilityMaximum;
    p->isResetVisibility = 0;
    Client_ClearGameMessageCompression(&p->tUpdateCompression);
    const float maximum = HumanPlayer_tGeneral.vMaxDamageScale;
    // A network player starts in the wait state, hidden and, further down, dead. It uses the
    // multiplayer part table at the unscaled maximum damage.
    if (network) {
        p->isDisplayPlayer = 0;
        State_Init(&h->tState, HumanPlayer_StateSignalHandler, HumanPlayer_apfState, HumanPlayer_apfExitState,
                   HUMANPLAYER_STATE_NETWORK_WAIT, HUMANPLAYER_NUM_SEQUENCES, HumanPlayer_atSequence);
        HumanDamage_Init(&h->Damage, HumanPlayer_atDamagePartDataMultiplayer, maximum);
    } else {
        State_Init(&h->tState, HumanPlayer_StateSignalHandler, HumanPlayer_apfState, HumanPlayer_apfExitState,
                   HUMANPLAYER_STATE_STAND, HUMANPLAYER_NUM_SEQUENCES, HumanPlayer_atSequence);
        p->isDisplayPlayer = 1;
        const int32_t difficulty = Config_GetActiveDifficultyLevel();
        // Difficulty 1 scales the maximum damage by 0.7 and difficulty 2 by 0.4, and any other
        // level keeps it. For example, a general maximum of 100 at difficulty 2 becomes 40.
        const float scale = difficulty == 1 ? 0.7f : difficulty == 2 ? 0.4f : 1.0f;
        HumanDamage_Init(&h->Damage, HumanPlayer_atDamagePartData, maximum * scale);
    }
    h->ptStateAnimData = HumanPlayer_atStateAnimData;
    h->nStateAnimDataCount = HUMANPLAYER_NUM_STATES;
    // The action machine has no sequences and starts idle, next to the body state machine started
    // above.
    State_Init(&p->Action, HumanPlayer_ActionSignalHandler, HumanPlayer_apfAction, HumanPlayer_apfExitAction,
               HUMANPLAYER_ACTION_IDLE, 0, nullptr);
    p->isLockAction = p->isWalk = 0;
    p->nWeaponCycle = 0;
    p->eCurrentUpperBody = p->eRequestedUpperBody = 0;
    p->isProgressBar = 0;
    p->isInitClimbLadder = p->isClimbLadder = p->isDeInitClimbLadder = p->isLadderActivateTop = 0;
    p->isInitClimbFence = p->isClimbFence = p->isDeInitClimbFence = 0;
    p->isInitClimbWire = p->isClimbWire = p->isInitSlideWire = p->isSlideWire = 0;
    p->nClimbWireSoundSequence = 0;
    p->avDamageFlash0 = p->avDamageFlash1 = p->avDamageFlash2 = p->avDamageFlash3 = p->vFlashBangFlash = 0.0f;
    p->nElectricDamageTimeOut = 0;
    p->ptRestoreWeaponType = nullptr;
    p->ptKillerQTaskRef = nullptr;
    p->isPlayerActivateLocked = 0;
    // -1 means no weapon change or category is pending.
    p->nChangeWeaponID = -1;
    p->nWeaponCategory = -1;
    if (network) h->isDead = 1;
    // Both script functions are bound to this task as their context. The delete handler removes
    // them only when this task is the module's player.
    Script_RegisterFunction("HumanPlayer_Activate", HumanPlayer_ActivateScriptFunction,
                            reinterpret_cast<ScriptContext>(task), 1);
    Script_RegisterFunction("HumanPlayer_LockActivate", HumanPlayer_LockActivateScriptFunction,
                            reinterpret_cast<ScriptContext>(task), 1);
    p->isUnderWater = p->isSwimming = 0;
    p->nGrenadeTickTime = p->nGrenadeHeldTime = 0;
    p->isWeaponsCarryOver = 0;
    p->vMovementSpeedScale = 0.0f;
    if (network && h->ptWeapon) Weapon_EnableWeaponType(h->ptWeapon, "WEAPON_ID_KNIFE", 1);
    p->isQuitComputer = 0;
    p->nSavesUsed = p->nSaveSlot = p->nLoadSlot = p->nQuickLoadSlot = p->nBeginSaveSlot = 0;
    p->nJumpWaitTimer = 0;
    // Save games belong to a running game; a body made without one has none.
    if (!network && GameState_GetGame()) {
        int32_t slot = 0;
        if (GameState_FindNewestSaveGame(&slot)) p->nQuickLoadSlot = slot + 1;
    }
    p->eWeaponStatus = 0;
    p->isFirstFire = p->isFire = 0;
    p->nPerfectShotTimer = 0;
    p->isInvincible = p->isInvisible = p->isPrintPlayerPosition = 0;
    p->vFatigue = 0.0f;
    p->ptBreatheQTaskRef = p->ptBreatheStopQTaskRef = nullptr;
    // -1 marks that no rotation sample has been taken yet. Only network games sample rotation, at
    // the end of each delayed tick.
    if (network) {
        p->nRotationSampleTime = -1;
        p->vSampledViewAlpha = p->vSampledGamma = p->vViewAlphaSpeed = p->vGammaSpeed = 0.0f;
    }
    p->tGroundMoveSpeed = Real32x3{};
    // A damping of 1.0 makes the actual weapon precision jump to the ideal in a single tick.
    p->vCrossHairDamping = 1.0f;
    p->nTBATimeout = 0;
    p->ptRunningSoundQTaskRef = nullptr;
    p->ptDropWeaponType = nullptr;
    p->isDropWeapon = p->isAirborneProtected = p->isInsideC4BombArea = p->isPickupRequest = 0;
    p->isEquip = p->isForceUpdate = p->isWeaponActivated = 0;
    p->nBreathPhase = p->nBreathHoldTicks = 0;
    Level_InitLevelExpression(&p->DisableSpottedIncrease);
    return nullptr;
}

// The player's references and sounds are released first. The body's delete handler runs last, and
// its result is returned.
void* HumanPlayer_DeleteHandler(QTask* task) {
    HumanPlayer* p = HumanPlayer_Get(task);
    // A surplus player never took the player's names: they stay the first one's.
    if (HumanPlayer_t.ptQTask == task) {
        Script_RemoveSymbol("HumanPlayer_Activate");
        Script_RemoveSymbol("HumanPlayer_LockActivate");
        HumanPlayer_t.ptQTask = nullptr;
    }
    // The killer reference is released without deleting the killer, while the sound references
    // below delete their tasks as well.
    ClearReference(&p->ptKillerQTaskRef);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptBreatheQTaskRef);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptBreatheStopQTaskRef);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptRunningSoundQTaskRef);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptActivateSoundQTaskRef);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptCrawlSoundQTaskRef);
    Level_DeinitLevelExpression(&p->DisableSpottedIncrease);
    // This runs even for a player never registered in a network game; what the removal does then
    // depends on the world.
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    ActionMenuScreen_ClearHistory(ActionMenuScreen_GetQTask());
    return Human_DeleteHandler(task);
}

void* HumanPlayer_GetParameterListHandler(QTask* /*task*/, void* /*context*/) { return HumanPlayer_t.ptParameterList; }

// The body's update runs first, so the model and animation data it prepares exist before the bone
// callbacks are set.
void* HumanPlayer_UpdateInternalDataHandler(QTask* task, void* context) {
    Human_UpdateInternalDataHandler(task, context);
    HumanPlayer* p = HumanPlayer_Get(task);
    if (p->tHuman.ptHumanView) HumanView_EnableObject(p->tHuman.ptHumanView);
    if (p->isResetVisibility) {
        p->vVisibilityGamma = kVisibilityGamma;
        p->vVisibilityMinimum = kVisibilityMinimum;
        p->vVisibilityMaximum = kVisibilityMaximum;
        p->isResetVisibility = 0;
    }
    // Keeps the range ordered. For example, a minimum of 0.4 with a maximum of 0.2 raises the
    // maximum to 0.4.
    if (p->vVisibilityMaximum < p->vVisibilityMinimum) p->vVisibilityMaximum = p->vVisibilityMinimum;
    if (p->tHuman.tBoneDynCubeObj.tModelObj.ptLODVirModel) {
        const HumanAnim& a = p->tHuman.tAnim;
        // A callback is set only for bones that the animation data found, meaning a non-negative
        // index. A body without a model gets none.
        if (a.nShouldersBone >= 0) BoneDynCubeObj_SetBoneCallback(task, a.nShouldersBone, HumanPlayer_ShouldersCallback);
        if (a.nUpperBodyBone >= 0) BoneDynCubeObj_SetBoneCallback(task, a.nUpperBodyBone, HumanPlayer_UpperBackCallback);
        if (a.nLowerBodyBone >= 0) BoneDynCubeObj_SetBoneCallback(task, a.nLowerBodyBone, HumanPlayer_LowerBackCallback);
    }
    // The spotting expression is recompiled on each update, so an edited expression applies on the
    // next spot.
    Level_CompileLevelExpression(&p->DisableSpottedIncrease, task);
    return nullptr;
}

void* HumanPlayer_UpdateInternalDataAfterLoadHandler(QTask* task) {
    // After a load, the handler the body type has for the carry-over event is looked up and called
    // when it has one.
    const QTaskHandler base = QTask_GetHandler(Human_GetUpdateAfterCarryOverQTaskEvent(), Human_GetQTaskType());
    if (base.pfNoContext) base.pfNoContext(task);
    return nullptr;
}

void* HumanPlayer_EnterHandler(QTask* task, void* context) {
    // A hidden player, such as a network player still waiting, skips the inherited enter handling
    // entirely.
    if (!HumanPlayer_Get(task)->isDisplayPlayer) return nullptr;
    return QTask_TriggerBaseHandler(task, HumanPlayer_t.eQTaskType, QTASK_EVENT_ENTER, context);
}

void* HumanPlayer_RemoveDynCubeObjHandler(QTask* task, void* context) {
    Human* h = Human_Get(task);
    // isActive makes the removal happen once; a second removal returns without doing anything.
    if (!h->isActive) return nullptr;
    h->isActive = 0;
    // Past the body's own handler: the player stays in the list of humans.
    return QTask_TriggerBaseHandler(task, Human_GetQTaskType(), DynCubeObj_GetRemoveQTaskEvent(), context);
}

void* HumanPlayer_HumanUpdateHandler(QTask* task, void* context) {
    Human* h = Human_Get(task);
    // The previous channels are kept so edge tests can compare this tick with the last. A locked
    // channel set or a null context keeps both arrays, but the update still runs.
    if (!h->isLockChannel && context) {
        std::memcpy(h->avLastChannel, h->avChannel, sizeof h->avChannel);
        std::memcpy(h->avChannel, context, sizeof h->avChannel);
    }
    HumanPlayer_Update(task);
    return nullptr;
}

void* HumanPlayer_GunPickupHandler(QTask* task, void* context) { return Human_GunPickupHandler(task, context); }

void* HumanPlayer_DUVCreateHandler(QTask* /*task*/, void* context) {
    // Writes 0 into the caller's integer only while a player exists and the caller supplied one.
    if (HumanPlayer_t.ptQTask && context) *static_cast<int32_t*>(context) = 0;
    return nullptr;
}

// ---- Per tick ----

void* HumanPlayer_RunHandler(QTask* task) {
    // The per-tick work waits for the delayed event, whose handler is RunDelayedHandler.
    RunDelayed_DelayQTask(task);
    return nullptr;
}

void* HumanPlayer_RunDelayedHandler(QTask* task) {
    HumanPlayer* p = HumanPlayer_Get(task);
    Human* h = &p->tHuman;
    if (h->isActive) {
        HumanPlayer_HandleBreathViewOffset(task);
        const float slowDown = h->ptWeapon ? Weapon_GetSummedMovementSlowDown(h->ptWeapon) : 0.0f;
        // The weapons' summed slow-down reduces speed, with a floor of half speed. For example,
        // 0.2 gives 0.8 and 0.7 gives 0.5. A pending jump wait halves the result again, so 0.8
        // becomes 0.4.
        p->vMovementSpeedScale = slowDown < 0.5f ? 1.0f - slowDown : 0.5f;
        if (p->nJumpWaitTimer) p->vMovementSpeedScale *= 0.5f;
        // The visibility factor is reset to 1 each tick before UpdateVisibilityFactor recomputes
        // it.
        h->vVisibilityFactor = 1.0f;
        // Moves 70% of the remaining gap each tick. An actual value of 0 chasing an ideal of 1
        // reads 0.7, then 0.91, then 0.973.
        p->vActualModifiedPrecision += (p->vIdealModifiedPrecision - p->vActualModifiedPrecision) * 0.7f;
        p->vActualWeaponPrecision += (p->vIdealWeaponPrecision - p->vActualWeaponPrecision) * p->vCrossHairDamping;
        HumanPlayer_UpdateVisibilityFactor(task);
        HandleSaveSlots(task, p);
        HandleDebugToggles(task, p);
        // Reacts only on the tick the inventory channel turns on, and flips the profile's
        // hide-inventory setting once per press.
        if (h->avChannel[HUMANPLAYER_CHANNEL_INVENTORY] != 0.0f &&
            h->avLastChannel[HUMANPLAYER_CHANNEL_INVENTORY] == 0.0f) {
            if (const PlayerProfile* profile = Config_GetActivePlayerProfile())
                Config_HideInventory(profile->isHideInventory ? 0 : 1);
        }
        HumanPlayer_CheckZoomedModeAvailability(task);
        // Health is recomputed every tick from the damage state, using the truncated percentage
        // from Health.
        h->tMissionStats.nHealth = Health(h->Damage);
        ++p->nPerfectShotTimer;
        HumanPlayer_MaintainRunningSound(task);
        HumanPlayer_MaintainFatigue(task);
        HumanPlayer_MaintainCollisionZOffset(task);
        if (IsNetworkGame()) HumanPlayer_SampleRotation(task);
    }
    // The sector is refreshed even while the player is inactive.
    h->ptSector = Human_GetSector(task);
    // A body without a model is only a fixture's: the body's run would delete
    // it, unless it is to go anyway.
    if (h->tBoneDynCubeObj.tModelObj.ptLODVirModel || h->isDelete) Human_RunHandler(task);
    return nullptr;
}

// ---- Spawning ----

void HumanPlayer_Spawn(QTask* player, int32_t spawnPointID) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // The signal bits are kept so the restore below clears only dead and fire. For example, a
    // signal with dead, fire and one other bit keeps only the other bit.
    const uint32_t signal = h->tState.bStateSignal;
    if (h->ptHumanView) HumanView_ClearOverrideView(h->ptHumanView);
    Human_SetHumanCameraMode(player, 1);
    if (QTask* camera = GameState_GetHumanCamera()) HumanCamera_SetHumanQTask(camera, player);
    h->tSpeed = h->tImpactSpeed = h->tSlidingSpeed = h->tTotalSpeed = Real32x3{};
    h->tMoveSpeed = h->tMoveDelta = h->tBoneCollisionPush = h->tDeltaTranslation = Real32x3{};
    h->isObjectCollision = 1;
    h->isBodyAtRest = 0;
    h->isDeathAnimationDone = 0;
    p->isSwimming = 0;
    ClearReference(&p->ptKillerQTaskRef);
    HumanAnim_EnableUpperBodyRotation(player);
    p->isLockAction = 0;
    if (h->ptHumanView) HumanView_UnlockOrientation(h->ptHumanView);
    Human_UnlockOrientation(player);
    p->nWeaponCycle = 0;
    p->nChangeWeaponID = -1;
    // An unknown spawn point leaves the position and heading unchanged, but every other reset and
    // the change to standing still happen.
    if (QTask* point = NetGame_GetSpawnPointFromID(spawnPointID)) {
        Real64x3 position{};
        float heading = 0.0f;
        NetGame_GetSpawnPointPosition(&position, &heading, point);
        h->vIdealGamma = heading;
        *PositionOf(player) = position;
        World* world = WorldOf(player);
        // The world is told of the move only when the body is registered, which a network player
        // may not yet be.
        if (world && DynCubeObj_IsRegistered(player))
            World_MoveDynCubeObjRadius(world, player, &position, BoneDynCubeObj_GetRadius(player));
        Human_UpdatePosition(player);
        Human_NotifyPositionUpdated(player);
        // A spawn is a placement, not a step: the first move after it
        // measures from here, or the jump from where the body waited would
        // go out in the player's updates as his speed.
        h->tPrevPos = *PositionOf(player);
    }
    // The manager's mode follows the warm-up flag, so a spawn during warm-up keeps warm-up mode.
    NetGame_SetMode(NetGame_IsWarmUp() ? NETMANAGER_MODE_WARMUP : NETMANAGER_MODE_PLAY);
    h->tState.bStateSignal = signal & ~(HUMANPLAYER_SIGNAL_DEAD | HUMANPLAYER_SIGNAL_FIRE);
    p->eWeaponStatus = HUMANPLAYER_WEAPON_STATUS_FINISHED;
    p->ptRestoreWeaponType = nullptr;
    HumanPlayer_ChangeState(&h->tState, HUMANPLAYER_STATE_STAND, player);
}

// Ends any special activity by unlocking orientation and activation, dropping the activation task
// and the looping sounds, and resetting both machines to standing and idle.
void HumanPlayer_GoToDefaultState(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    p->isLockAction = 0;
    if (h->ptHumanView) HumanView_UnlockOrientation(h->ptHumanView);
    Human_UnlockOrientation(player);
    Human_UnlockActivate(player);
    Human_SetActivateTask(player, nullptr);
    Human_SetHumanCameraMode(player, 1);
    p->isProgressBar = 0;
    Human_EnableDeltaTranslationScale(player);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptRunningSoundQTaskRef);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptActivateSoundQTaskRef);
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptSlideSoundQTaskRef);
    HumanPlayer_ChangeState(&h->tState, HUMANPLAYER_STATE_STAND, player);
    HumanPlayer_ChangeState(&p->Action, HUMANPLAYER_ACTION_IDLE, player);
}

// ---- Save slots and battery ----

void HumanPlayer_SetQuickLoadSlot(QTask* player, int32_t slot) {
    // Stored as slot + 1, so slot 0 is stored as 1. Network games always store 0, which means no
    // quick-load slot.
    HumanPlayer_Get(player)->nQuickLoadSlot = IsNetworkGame() ? 0 : slot + 1;
}

// The out value is written only when a slot exists. The caller's variable is left untouched when
// the return is 0.
int32_t HumanPlayer_GetQuickLoadSlot(QTask* player, int32_t* slot) {
    const int32_t n = HumanPlayer_Get(player)->nQuickLoadSlot;
    if (n == 0) return 0;
    *slot = n - 1;
    return 1;
}

void HumanPlayer_BeginSaveToSlot(QTask* player, int32_t slot) {
    HumanPlayer* p = HumanPlayer_Get(player);
    p->nBeginSaveSlot = slot + 1;
    // Each save begun counts against the battery that GetBatteryLevel reports.
    ++p->nSavesUsed;
}

void HumanPlayer_FinishSaveToSlot(QTask* player, int32_t slot) {
    // The save itself happens in HandleSaveSlots on the next delayed tick. The saved slot also
    // becomes the quick-load slot.
    HumanPlayer_Get(player)->nSaveSlot = slot + 1;
    HumanPlayer_SetQuickLoadSlot(player, slot);
}

void HumanPlayer_LoadFromSlot(QTask* player, int32_t slot) {
    // The load is carried out by HandleSaveSlots on the next delayed tick.
    HumanPlayer_Get(player)->nLoadSlot = slot + 1;
    HumanPlayer_SetQuickLoadSlot(player, slot);
}

void HumanPlayer_QuitComputer(QTask* player) { HumanPlayer_Get(player)->isQuitComputer = 1; }

int32_t HumanPlayer_IsSaveAllowed(QTask* player) {
    const HumanPlayer* p = HumanPlayer_Get(player);
    // No save is allowed while activation or the action is locked, and only single-player games
    // allow one at all.
    if (p->isPlayerActivateLocked || p->isLockAction) return 0;
    return GameState_GetGameMode() == GAME_GAMEMODE_SINGLEPLAYER ? 1 : 0;
}

float HumanPlayer_GetBatteryLevel(QTask* player) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    const int32_t difficulty = profile ? profile->eDifficulty : -1;
    // Difficulty 1 allows 3 saves, difficulty 2 allows none, and any other level or a missing
    // profile allows 5. For example, 5 allowed with 2 used gives 0.6, and using more than allowed
    // is held at 0.
    const int32_t allowed = difficulty == 1 ? 3 : difficulty == 2 ? 0 : 5;
    if (allowed == 0) return 0.0f;
    const float level = float(allowed - HumanPlayer_Get(player)->nSavesUsed) / float(allowed);
    return level < 0.0f ? 0.0f : level;
}

// ---- In play ----

// The AI never loses the player by these tests.
int32_t HumanPlayer_IsInvisible() { return 0; }
int32_t HumanPlayer_IsInvincible() { return 0; }

int32_t HumanPlayer_isInPlay() {
    // The player counts as in play only when it exists and is displayed, which a waiting network
    // player is not.
    return HumanPlayer_t.ptQTask && HumanPlayer_Get(HumanPlayer_t.ptQTask)->isDisplayPlayer ? 1 : 0;
}

int32_t HumanPlayer_isInPlayOutsideSpawnArea() {
    return HumanPlayer_isInPlay() && !Human_isInsideSpawnArea(HumanPlayer_t.ptQTask) ? 1 : 0;
}

ScriptValue HumanPlayer_isInPlayCB(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    return Truth(HumanPlayer_isInPlay() != 0);
}

ScriptValue HumanPlayer_isDeadCB(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    QTask* player = HumanPlayer_t.ptQTask;
    // The result is true when no player exists.
    return Truth(!player || Human_Get(player)->isDead);
}

ScriptValue HumanPlayer_PrintUpdateStatsCB(ScriptContext /*context*/, ScriptArgs* /*args*/) {
    int32_t timeSends = 0, diffSends = 0;
    // A dedicated server has no player: both counts are 0.
    if (QTask* player = HumanPlayer_t.ptQTask)
        HumanPlayerInput_GetSendCounts(QTask_GetFirstChildOfType(player, HumanPlayerInput_GetQTaskType()), &timeSends,
                                       &diffSends);
    char text[256];
    // The report is formatted into a fixed 256-byte buffer and cut off at its end.
    std::snprintf(text, sizeof text, "#time-sends=%d, #diff-sends=%d", timeSends, diffSends);
    NetGame_SetEvalResponse(text);
    return ScriptValue_Int(0);
}

// Returns the module-wide general scale, not the per-player vMovementSpeedScale set each tick.
float HumanPlayer_GetDeltaTranslationScale() { return HumanPlayer_tGeneral.vMovementSpeedScale; }

void HumanPlayer_IncreaseSpottedCount(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    // A defined expression whose value truncates to nonzero suppresses the count. For example, a
    // value of 0.7 truncates to 0 and the spot is still counted.
    if (Level_LevelExpressionDefined(&p->DisableSpottedIncrease) &&
        Level_TruncateToInt32(Level_RunLevelExpression(&p->DisableSpottedIncrease, player)) != 0)
        return;
    ++p->tHuman.tMissionStats.nSpotted;
}

// ---- Damage tables ----

namespace {

// A row: the multiplier, then the part's reaction state four times, state 59
// three times and the part's state seven times.
constexpr HumanDamagePartData Row(float multiplier, int32_t s) {
    return {multiplier, {s, s, s, s, 59, 59, 59, s, s, s, s, s, s, s}};
}

}  // namespace

// There is one row per damage part, in part order. Rows left out would be zero-filled, so the
// count should match HUMANDAMAGE_NUM_PARTS.
HumanDamagePartData HumanPlayer_atDamagePartData[HUMANDAMAGE_NUM_PARTS] = {
    Row(0.5f, 58),  Row(0.75f, 58), Row(1.0f, 58), Row(0.5f, 61), Row(0.75f, 61), Row(1.0f, 61),
    Row(0.5f, 62),  Row(0.75f, 62), Row(1.0f, 62), Row(0.5f, 63), Row(0.75f, 63), Row(1.0f, 63),
    Row(1.0f, 64),  Row(1.0f, 64),  Row(1.0f, 64), Row(1.0f, 64), Row(100.0f, 64),
};

// Used in place of the single-player table when a network player is created, and handed out
// through the getter below.
HumanDamagePartData HumanPlayer_atDamagePartDataMultiplayer[HUMANDAMAGE_NUM_PARTS] = {
    Row(0.8f, 58), Row(0.6f, 58), Row(1.5f, 58), Row(0.8f, 61), Row(0.6f, 61), Row(0.6f, 61),
    Row(0.8f, 62), Row(0.6f, 62), Row(1.5f, 62), Row(0.8f, 63), Row(0.6f, 63), Row(0.6f, 63),
    Row(2.0f, 64), Row(4.0f, 64), Row(2.0f, 64), Row(4.0f, 64), Row(100.0f, 64),
};

HumanDamagePartData* HumanPlayer_GetDamagePartDataMultiplayer() { return HumanPlayer_atDamagePartDataMultiplayer; }

// The killer reference is released at spawn and at deletion, so the answer always refers to the
// current life.
QTask* HumanPlayer_GetKillerQTask(const QTask* player) {
    return QReference_GetQTask(HumanPlayer_Get(player)->ptKillerQTaskRef);
}
