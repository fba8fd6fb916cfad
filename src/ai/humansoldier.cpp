/*
 * Defines the HumanSoldier task type, a Human extended with soldier fields, and links its handlers
 * for creation, deletion, editor and save lists, save games, the tick, animation triggers and
 * activation. Each tick, HumanSoldier_HumanUpdateHandler copies the incoming channel floats and
 * HumanSoldier_Update runs the state machine. The machine's signal handler packs channels and
 * animation flags into the state's signal word, and performs requested activations and weapon
 * switches. Body, view, animation, movement and weapon updates then follow. The run event only
 * defers the soldier to the delayed pass, which refreshes movement scale, visibility and sector
 * before the Human run.
 */
#include "ai/humansoldier.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ai/humanai.h"
#include "ai/humansoldier_damage.h"
#include "ai/humansoldier_states.h"
#include "foundation/ldebug.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/rundelayed.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "humans/savefields.h"
#include "models/animcontroller.h"
#include "models/animtrigger.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "objects/door.h"
#include "objects/switch.h"
#include "presentation/shadowvolume.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "weapons/gunshot.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"

namespace {

// Capacity passed to ParameterList_Derive for the two editor fields added in BuildParameterLists.
constexpr int32_t kEditorFields = 2;
// The four save fields: three int32 fields and one bool8.
constexpr int32_t kSaveFields = 4;
// The body stands 1 m high for collisions, from its feet.
constexpr float kCollisionHeight = 4096.0f;
// Starting vHitReactionThreshold of every soldier.
constexpr float kHitReactionThreshold = 0.33f;
// Level task ids and weapon ids the channels may name.
constexpr float kMaxActivationTarget = 4095.0f;
// Upper limit of the weapon ids the weapon channel may name.
constexpr float kMaxWeaponID = 99.0f;
// Animation trigger ids this type handles; any other id is warned about once.
constexpr int32_t kTriggerGrenadeRelease = 11;
constexpr int32_t kTriggerCloseCombatStrike = 12;
// Bit tested in both the lower and the upper animation flags to learn that an animation has
// finished.
constexpr int32_t kAnimFlagDone = 0x4;
// Channels whose non-zero value sets one signal bit.
struct ChannelBit {
    // Index into avChannel.
    int32_t nChannel;
    uint32_t bBit;
};
// Packed before the word is first stored, so states entered by an activation already see these
// bits.
constexpr ChannelBit kEarlyBits[] = {{2, 1u << 5},   {3, 1u << 6},   {4, 1u << 7},   {5, 1u << 8},
                                     {6, 1u << 9},   {8, 1u << 11},  {34, 1u << 29}, {24, 1u << 13},
                                     {25, 1u << 20}, {26, 1u << 21}};
// Packed after the activation and before the weapon switch.
constexpr ChannelBit kMiddleBits[] = {{29, 1u << 23}, {30, 1u << 24}};
// Packed last, after the weapon switch.
constexpr ChannelBit kLateBits[] = {{32, 1u << 25}, {33, 1u << 26}, {35, 1u << 19}};
// Trigger ids 0..255 each have one bit across eight 32-bit words.
constexpr int32_t kWarnedTriggerWords = 8;  // trigger ids 0..255 warned one by one

// Module state: the type, both parameter lists and the once-only trigger warning record.
struct HumanSoldierModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeParameterList = nullptr;
    uint32_t abWarnedTrigger[kWarnedTriggerWords] = {};
    bool isOtherTriggerWarned = false;
};

HumanSoldierModule HumanSoldier_t;

// May be null; every caller checks before using the world.
World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }

// Each listed channel that is non-zero sets its bit, and a zero channel leaves its bit clear. For
// example, channel 29 at 0.5 sets bit 23.
uint32_t Bits(const float* channel, const ChannelBit* bits, size_t count) {
    uint32_t word = 0;
    for (size_t i = 0; i < count; ++i)
        if (channel[bits[i].nChannel] != 0.0f) word |= bits[i].bBit;
    return word;
}
template <size_t N>
uint32_t Bits(const float* channel, const ChannelBit (&bits)[N]) {
    return Bits(channel, bits, N);
}

// A channel value naming a whole number within 0..limit; anything else
// (including NaN and infinities) is not a request.
bool IsIndexInRange(float value, float limit) { return std::isfinite(value) && value >= 0.0f && value <= limit; }

// An unknown trigger is only reported the first time it is seen.
bool IsFirstWarning(int32_t trigger) {
    // Trigger 37 maps to word 1, bit 5. The first call sets the bit and returns true; later calls
    // return false.
    HumanSoldierModule& m = HumanSoldier_t;
    // Ids below 0 or at 256 and above share one flag, so only the first such id is reported.
    if (trigger < 0 || trigger >= kWarnedTriggerWords * 32) {
        const bool first = !m.isOtherTriggerWarned;
        m.isOtherTriggerWarned = true;
        return first;
    }
    uint32_t& word = m.abWarnedTrigger[trigger / 32];
    const uint32_t bit = 1u << (trigger % 32);
    const bool first = (word & bit) == 0;
    word |= bit;
    return first;
}

// The editor list extends the Human list when one exists, and otherwise starts a fresh list.
void BuildParameterLists() {
    HumanSoldierModule& m = HumanSoldier_t;
    const ParameterList* base = Human_GetParameterList();
    ParameterList* l = base ? ParameterList_Derive(base, kEditorFields) : ParameterList_New(kEditorFields);
    const int32_t i32 = Level_GetParameterTypeint32();
    l = ParameterList_AddParameter(l, offsetof(HumanSoldier, nBoneHeirachy), i32, "Bone Heirachy", 7, nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(l, offsetof(HumanSoldier, nStandAnimation), i32, "Stand Animation", 7, nullptr);
    const ParameterList* save = Human_GetSerializeParameterList();
    // A program that saves nothing has no save lists.
    if (!save) return;
    // The save list always extends the Human save list, which is present here.
    l = ParameterList_Derive(save, kSaveFields);
    // The state the lower body's animation was last chosen by.
    l = AddSaveFields(l, i32,
                      {{offsetof(Human, tAnim) + offsetof(HumanAnim, nLowerLayerState),
                        "iStateLastUsedToSetMainAnimation"},
                       {offsetof(HumanSoldier, abSeenDeadBySquadBitField0), "abSeenDeadBySquadBitField0"},
                       {offsetof(HumanSoldier, abSeenDeadBySquadBitField1), "abSeenDeadBySquadBitField1"}});
    // The camera flag is added last, as bool8.
    m.ptSerializeParameterList = AddSaveFields(
        l, Level_GetParameterTypebool8(), {{offsetof(HumanSoldier, isSeenDeadByCamera), "isSeenDeadByCamera"}});
}

// Links only events that exist; an event reported as QTASK_EVENT_NULL is left unlinked.
void LinkIfEvent(QTaskType t, QTaskEvent event, QTaskEventFn handler) {
    if (event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(t, event, handler);
}

// Releases every slot that is firing, stops all weapon sound and clears pending instant shot
// items, so no fire continues after a load.
void ReleaseWeapon(WeaponHandler* weapon) {
    if (!weapon) return;
    for (int32_t slot = 0; slot < WEAPON_SLOTS; ++slot)
        if (weapon->atSlot[slot].isFiring) Weapon_ReleaseFire(weapon, slot);
    Weapon_StopAllSound(weapon);
    if (QTask* shot = Weapon_GetGunShotQTask(weapon)) GunShot_ClearInstantItems(reinterpret_cast<GunShot*>(shot));
}

void SetDeathHandled(QTask* soldier, uint8_t isHandled) {
    // Does nothing for a soldier without an agent.
    if (QTask* agent = HumanSoldier_GetAgent(soldier)) HumanAI_Get(agent)->isDeathHandled = isHandled;
}

// Applies the flag to every lower and upper animation controller that exists.
void SetIgnoreTranslation(Human* h, int32_t flag) {
    for (QTask* c : h->tAnim.aptLowerController)
        if (c) AnimController_SetIgnoreTranslation(c, flag);
    for (QTask* c : h->tAnim.aptUpperController)
        if (c) AnimController_SetIgnoreTranslation(c, flag);
}

// A body loaded dead lies at rest in its Dead state.
void RestoreDead(QTask* soldier, HumanSoldier* s) {
    // Stops orientation changes, upper-body rotation and bone push. Ignoring the active lower
    // controller's translation keeps the corpse from sliding.
    Human* h = &s->tHuman;
    h->isBloodPoolDone = 1;
    h->isShadow = 1;
    Human_LockOrientation(soldier);
    HumanAnim_DisableUpperBodyRotation(soldier);
    Human_EnableDeltaTranslation(soldier);
    h->tBoneCollisionPush = Real32x3{};
    if (h->tAnim.ptActiveLowerController) AnimController_SetIgnoreTranslation(h->tAnim.ptActiveLowerController, 1);
    s->nDeathProgress = HUMANSOLDIER_DEAD_AT_REST;
    // The agent records the death as handled, the same as a body that died in play.
    SetDeathHandled(soldier, 1);
    h->isBodyAtRest = 1;
    HumanSoldier_ChangeState(&h->tState, HUMANSOLDIER_STATE_DEAD, soldier);
}

// A body loaded alive starts over standing, whatever state was saved.
void RestoreAlive(QTask* soldier, HumanSoldier* s) {
    Human* h = &s->tHuman;
    h->isBloodPoolDone = 0;
    h->isShadow = 0;
    // Blood stains are torn down and rebuilt, so stains from the saved state are gone.
    BoneDynCubeObj_DeInitBloodStains(soldier);
    BoneDynCubeObj_InitBloodStains(soldier);
    // The lower animation restarts from its state at time 0 before rotation and translation are
    // enabled again.
    if (h->tAnim.ptActiveLowerController) HumanAnim_SetAnimationAndTimeFromState(soldier, 0, 0, 0.0f);
    Human_UnlockOrientation(soldier);
    HumanAnim_EnableUpperBodyRotation(soldier);
    Human_EnableDeltaTranslation(soldier);
    h->tBoneCollisionPush = Real32x3{};
    h->isBodyAtRest = 0;
    s->nDeathProgress = HUMANSOLDIER_ALIVE;
    SetDeathHandled(soldier, 0);
    // Clears the translation flag on every controller, undoing a possible dead restore.
    SetIgnoreTranslation(h, 0);
    if (h->tAnim.ptActiveLowerController) HumanAnim_UpdateAnim(soldier);
    HumanSoldier_ChangeState(&h->tState, HUMANSOLDIER_STATE_STAND, soldier);
}

}  // namespace

// ---- Type ----

void HumanSoldier_Open() {
    // The soldier's anim state indexes and state functions are set up first, before the type is
    // created.
    HumanSoldierModule& m = HumanSoldier_t;
    HumanSoldier_InitAnimStateIndexes();
    HumanSoldier_InitStateFunctions();
    // Derives from the Human type, so Human must be opened first.
    const QTaskType t = QTask_NewQTaskType("HumanSoldier", sizeof(HumanSoldier), Human_GetQTaskType(), 0);
    m.eQTaskType = t;
    QTask_SetQTaskTypeGroup(t, HUMAN_QTASK_GROUP);
    Level_SetQTaskTypeSaved(t);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, HumanSoldier_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, HumanSoldier_RunHandler);
    // The delayed run, like every optional event here, is linked only when its event exists.
    if (RunDelayed_GetQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t, RunDelayed_GetQTaskEvent(), HumanSoldier_RunDelayedHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           HumanSoldier_UpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, HumanSoldier_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  HumanSoldier_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  HumanSoldier_UpdateInternalDataHandler);
    LinkIfEvent(t, ShadowVolume_GetGetShadowInfoQTaskEvent(), HumanSoldier_GetShadowInfoHandler);
    // The body takes no part in ground queries.
    if (GameFunctions_GetGetNextZEvaluateQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetNextZEvaluateQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t, Human_GetHumanUpdateQTaskEvent(), HumanSoldier_HumanUpdateHandler);
    HumanSoldier_LinkDamageHandlers(t);
    LinkIfEvent(t, AnimTrigger_GetTriggerAnimTriggerQTaskEvent(), HumanSoldier_TriggerAnimTriggerHandler);
    LinkIfEvent(t, Weapon_GetGetParentParametersQTaskEvent(), HumanSoldier_WeaponGetParentParametersHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_PARENT_CHANGED, HumanSoldier_ParentChangedQTaskEvent);
    if (Human_GetUpdateAfterCarryOverQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t, Human_GetUpdateAfterCarryOverQTaskEvent(),
                                               HumanSoldier_UpdateAfterCarryoverHandler);
    LinkIfEvent(t, GameFunctions_GetEvaluateActivateQTaskEvent(), HumanSoldier_EvaluateActivateHandler);
    LinkIfEvent(t, GameFunctions_GetGetActivateQTaskEvent(), HumanSoldier_GetActivateHandler);
    LinkIfEvent(t, GameFunctions_GetActivateQTaskEvent(), HumanSoldier_ActivateHandler);
    LinkIfEvent(t, ActionMenuScreen_GetDrawActionItemQTaskEvent(), HumanSoldier_DrawActionItemHandler);
    LinkIfEvent(t, Serialize_GetGetSerializeParameterList(), HumanSoldier_GetSerializeParameterListHandler);
    LinkIfEvent(t, Serialize_GetDeSerializeQTaskEvent(), HumanSoldier_DeSerializeHandler);
    LinkIfEvent(t, Serialize_GetSerializeQTaskEvent(), HumanSoldier_SerializeHandler);
    // Script constant for the type id; Close removes it.
    Script_RegisterConst("TASKTYPE_HUMANSOLDIER", t);
    // The lists are built last, once the type is in place.
    BuildParameterLists();
}

void HumanSoldier_Close() {
    HumanSoldierModule& m = HumanSoldier_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.ptSerializeParameterList) ParameterList_Delete(m.ptSerializeParameterList);
    // The constant is removed only when the type was created, as it is registered only then.
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) {
        Script_RemoveSymbol("TASKTYPE_HUMANSOLDIER");
        QTask_DeleteQTaskType(m.eQTaskType);
    }
    m = HumanSoldierModule{};
}

QTaskType HumanSoldier_GetQTaskType() { return HumanSoldier_t.eQTaskType; }

int32_t HumanSoldier_IsSoldier(const QTask* task) {
    const QTaskType t = HumanSoldier_t.eQTaskType;
    // Counts derived types too. Gives 0 for a null task or before Open.
    return task && t != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, t) ? 1 : 0;
}

// The agent pointer comes from the Human part and may be null.
QTask* HumanSoldier_GetAgent(const QTask* soldier) { return Human_Get(soldier)->ptHumanAI; }

// ---- Accessors ----

int32_t HumanSoldier_IsFullBody(const QTask* soldier) {
    return (HumanSoldier_Get(soldier)->bSoldierFlags & HUMANSOLDIER_FLAG_FULL_BODY) ? 1 : 0;
}
void HumanSoldier_SetFullBody(QTask* soldier, int32_t isOn) {
    uint32_t& flags = HumanSoldier_Get(soldier)->bSoldierFlags;
    // Sets or clears only the full-body bit, leaving other flags as they are.
    flags = isOn ? (flags | HUMANSOLDIER_FLAG_FULL_BODY) : (flags & ~HUMANSOLDIER_FLAG_FULL_BODY);
}
int32_t HumanSoldier_GetWalkMode(const QTask* soldier) { return HumanSoldier_Get(soldier)->isWalk; }
// Any non-zero value is stored as 1.
void HumanSoldier_SetWalkMode(QTask* soldier, int32_t isOn) { HumanSoldier_Get(soldier)->isWalk = isOn ? 1 : 0; }
int32_t HumanSoldier_GetStandActionRepeat(const QTask* soldier) {
    return HumanSoldier_Get(soldier)->isStandActionRepeat;
}
void HumanSoldier_SetStandActionRepeat(QTask* soldier, int32_t isOn) {
    // Any non-zero value is stored as 1.
    HumanSoldier_Get(soldier)->isStandActionRepeat = isOn ? 1 : 0;
}
float HumanSoldier_GetMovementSpeedScale(const QTask* soldier) {
    return HumanSoldier_Get(soldier)->vMovementSpeedScale;
}
void HumanSoldier_SetMovementSpeedScale(QTask* soldier, float scale) {
    HumanSoldier_Get(soldier)->vMovementSpeedScale = scale;
}
int32_t HumanSoldier_GetDeathProgress(const QTask* soldier) { return HumanSoldier_Get(soldier)->nDeathProgress; }
void HumanSoldier_SetDeathProgress(QTask* soldier, int32_t progress) {
    HumanSoldier_Get(soldier)->nDeathProgress = progress;
}
float HumanSoldier_GetAimYaw(const QTask* soldier) { return HumanSoldier_Get(soldier)->vAimYaw; }
float HumanSoldier_GetAimPitch(const QTask* soldier) { return HumanSoldier_Get(soldier)->vAimPitch; }

// ---- Creation and deletion ----

void* HumanSoldier_CreateHandler(QTask* task, void* context) {
    // Zeroes only the bytes after the Human part, before the Human handler sets up that part. This
    // relies on tHuman leading HumanSoldier.
    HumanSoldier* s = HumanSoldier_Get(task);
    std::memset(reinterpret_cast<uint8_t*>(s) + sizeof(Human), 0, sizeof(HumanSoldier) - sizeof(Human));
    Human_CreateHandler(task, context);
    Human* h = &s->tHuman;
    // A network game's players live once they spawn; a level soldier never
    // spawns: the server and every client run it from the level file.
    h->isDead = 0;
    h->isActive = 1;
    h->tUpperBodyOrientation = Quat32{};
    // Registered at the origin; its movement takes it where it stands.
    if (World* world = WorldOf(task)) {
        const Real64x3 origin{};
        // Registered at the origin with the body's radius.
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, BoneDynCubeObj_GetRadius(task), 2);
    }
    // The state machine starts in Stand, with HumanSoldier_StateSignalHandler building the signal
    // word on each run.
    State_Init(&h->tState, HumanSoldier_StateSignalHandler, HumanSoldier_apfState, HumanSoldier_apfExitState,
               HUMANSOLDIER_STATE_STAND, 0, nullptr);
    h->ptStateAnimData = HumanSoldier_atStateData;
    h->nStateAnimDataCount = HUMANSOLDIER_NUM_STATES;
    h->vCollisionZOffset = 0.0f;
    // The ground offset equals the 1 m collision height.
    h->vGroundZOffset = kCollisionHeight;
    h->isObjectCollision = 0;
    s->nBoneHeirachy = 1;
    s->nStandAnimation = -1;
    s->isStandActionRepeat = 0;
    s->isHeavyHitPlayed = 0;
    s->isWalk = 1;
    s->abSeenDeadBySquadBitField0 = s->abSeenDeadBySquadBitField1 = 0;
    s->isSeenDeadByCamera = 0;
    // A soldier's weapon is set to unlimited ammunition.
    if (h->ptWeapon) Weapon_SetUnlimitedAmmoStatus(h->ptWeapon, 1);
    s->vDamageTaken = 0.0f;
    s->vHitReactionThreshold = kHitReactionThreshold;
    // Stays 0 until the first delayed run sets it to 1.
    s->vMovementSpeedScale = 0.0f;
    s->bSoldierFlags = 0;
    // The upper body starts idle; HumanSoldier_MaintainUpperBodyState calls this handler every
    // tick.
    s->pfUpperBodyState = HumanSoldier_IdleUpperBodySignalHandler;
    s->nDeathProgress = HUMANSOLDIER_ALIVE;
    s->vAimPitch = s->vAimYaw = 0.0f;
    s->vKillingHitDamage = 0.0f;
    return nullptr;
}

void* HumanSoldier_DeleteHandler(QTask* task) {
    // Leaves the world before the Human part is torn down.
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    return Human_DeleteHandler(task);
}

void* HumanSoldier_GetParameterListHandler(QTask*, void* context) {
    // Writes the list into the caller's slot when one is given, and also returns it.
    if (context) *static_cast<ParameterList**>(context) = HumanSoldier_t.ptParameterList;
    return HumanSoldier_t.ptParameterList;
}
void* HumanSoldier_GetSerializeParameterListHandler(QTask*, void* context) {
    if (context) *static_cast<ParameterList**>(context) = HumanSoldier_t.ptSerializeParameterList;
    return HumanSoldier_t.ptSerializeParameterList;
}

// Bone callbacks need a LOD model. A bone index below 0 means the skeleton lacks that bone, so it
// is skipped.
void* HumanSoldier_UpdateInternalDataHandler(QTask* task, void* context) {
    Human_UpdateInternalDataHandler(task, context);
    Human* h = Human_Get(task);
    if (h->tBoneDynCubeObj.tModelObj.ptLODVirModel) {
        const HumanAnim& a = h->tAnim;
        const struct {
            int32_t nBone;
            BoneCallbackFn pfCallback;
        } callbacks[] = {{a.nShouldersBone, HumanSoldier_ShouldersCallback},
                         {a.nLowerBodyBone, HumanSoldier_LowerBackCallback},
                         {a.nUpperBodyBone, HumanSoldier_UpperBackCallback},
                         {a.nHeadBone, HumanSoldier_HeadCallback}};
        for (const auto& c : callbacks)
            if (c.nBone >= 0) BoneDynCubeObj_SetBoneCallback(task, c.nBone, c.pfCallback);
    }
    return nullptr;
}

// The human keeps its attachments across a new parent.
void* HumanSoldier_ParentChangedQTaskEvent(QTask* task, void* context) {
    // Passes the parent change to the base type's handler.
    return QTask_TriggerBaseHandler(task, HumanSoldier_t.eQTaskType, QTASK_EVENT_PARENT_CHANGED, context);
}

void* HumanSoldier_UpdateAfterCarryoverHandler(QTask* task) {
    Human_RunWeaponLine(task, 1);
    return nullptr;
}

// The player's action menu shows the silent kill offered by this body.
constexpr int32_t kSilentKillIcon = 19;
void* HumanSoldier_DrawActionItemHandler(QTask*, void* context) {
    ActionMenuScreen_DrawActionItem(ActionMenuScreen_GetQTask(), StatusScreen_GetActivateIcon(kSilentKillIcon), context);
    return nullptr;
}

// ---- Save games ----

void* HumanSoldier_SerializeHandler(QTask* task, void* writer) {
    // A soldier adds nothing of its own to the base type's save.
    return QTask_TriggerBaseHandler(task, HumanSoldier_t.eQTaskType, Serialize_GetSerializeQTaskEvent(), writer);
}

void* HumanSoldier_DeSerializeHandler(QTask* task, void* reader) {
    HumanSoldier* s = HumanSoldier_Get(task);
    Human* h = &s->tHuman;
    // A soldier loaded while using a stationary gun leaves it before its state is replaced.
    QTask* activated = Human_GetActivateTask(task);
    if (activated && StationaryGun_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
        QTask_IsQTaskTypeDerived(activated->nType, StationaryGun_GetQTaskType()))
        HumanSoldier_DeactivateStationaryGun(task);
    // Orientation and vGamma are zeroed, so the orientation is rebuilt from the loaded vGamma
    // alone.
    Real32x9* orientation = &h->tBoneDynCubeObj.tModelObj.mOrientation;
    *orientation = Real32x9{};
    h->vGamma = 0.0f;
    void* result =
        QTask_TriggerBaseHandler(task, HumanSoldier_t.eQTaskType, Serialize_GetDeSerializeQTaskEvent(), reader);
    Real32x9_CreateGamma(orientation, h->vGamma);
    ReleaseWeapon(h->ptWeapon);
    // Walk mode, flags, upper-body handler and damage taken are reset after a load, whatever the
    // save held.
    s->isWalk = 0;
    s->bSoldierFlags = 0;
    s->pfUpperBodyState = HumanSoldier_IdleUpperBodySignalHandler;
    s->vDamageTaken = 0.0f;
    // isDead comes from the loaded base data.
    if (h->isDead)
        RestoreDead(task, s);
    else
        RestoreAlive(task, s);
    return result;
}

// ---- The tick ----

void* HumanSoldier_RunHandler(QTask* task) {
    // All of a soldier's work happens in the delayed run.
    RunDelayed_DelayQTask(task);
    return nullptr;
}

void* HumanSoldier_HumanUpdateHandler(QTask* task, void* channels) {
    Human* h = Human_Get(task);
    // While channels are locked, both the current and last arrays keep their values. Otherwise the
    // old values move to avLastChannel, and a null source zeroes every channel.
    if (!h->isLockChannel) {
        std::memcpy(h->avLastChannel, h->avChannel, sizeof h->avChannel);
        if (channels)
            std::memcpy(h->avChannel, channels, sizeof h->avChannel);
        else
            std::memset(h->avChannel, 0, sizeof h->avChannel);
    }
    HumanSoldier_Update(task);
    return nullptr;
}

void HumanSoldier_Update(QTask* task) {
    Human* h = Human_Get(task);
    // The states run before the walk toggle and the upper-body handler, on this tick's channels.
    State_Run(&h->tState, task);
    // A plain human driven through here has no soldier part.
    if (HumanSoldier_IsSoldier(task)) {
        HumanSoldier* s = HumanSoldier_Get(task);
        // The toggle flips walk mode on every tick its channel is non-zero, not only on the first.
        if (h->avChannel[HUMANSOLDIER_CHANNEL_WALK_TOGGLE] != 0.0f) s->isWalk = s->isWalk ? 0 : 1;
        HumanSoldier_MaintainUpperBodyState(task);
    }
    // The hit signal lasts through one state run and is cleared before the body update.
    h->tState.bStateSignal &= ~HUMANSOLDIER_SIGNAL_HIT;
    Human_UpdateBody(task);
    if (h->ptHumanView) HumanView_UpdateView(h->ptHumanView, task);
    HumanAnim_UpdateAnim(task);
    // An attached soldier follows its attach task instead of moving on its own.
    if (Human_GetAttachTask(task))
        Human_Attach(task);
    else
        Human_Move(task);
    if (h->ptHumanView) HumanView_UpdateBody(h->ptHumanView, task, 1);
    if (h->ptWeapon) Weapon_UpdateStatus(h->ptWeapon);
    Human_Notify(task);
}

void* HumanSoldier_RunDelayedHandler(QTask* task) {
    Human* h = Human_Get(task);
    // Animation time scale and movement speed scale are reset to 1 on every delayed run.
    if (h->tAnim.ptActiveLowerController) HumanAnim_ScaleAnimationTimeStep(task, 1.0f);
    HumanSoldier_Get(task)->vMovementSpeedScale = 1.0f;
    HumanSoldier_UpdateVisibilityFactor(task);
    HumanSoldier_UpdateSector(task);
    return Human_RunHandler(task);
}

// Only the carried bit survives from the previous word; every other bit is rebuilt from this
// tick's channels and animation flags.
uint32_t HumanSoldier_StateSignalHandler(State* state, void* owner) {
    QTask* task = static_cast<QTask*>(owner);
    HumanSoldier* s = HumanSoldier_Get(task);
    Human* h = &s->tHuman;
    float* c = h->avChannel;
    uint32_t word = state->bStateSignal & HUMANSOLDIER_SIGNAL_CARRIED;
    // Channels 36 and 37 set the two top bits.
    if (c[36] != 0.0f) word |= 1u << 30;
    if (c[37] != 0.0f) word |= 1u << 31;
    if (HumanAnim_GetFlags(task) & kAnimFlagDone) word |= HUMANSOLDIER_SIGNAL_ANIM_DONE;
    if (h->tAnim.ptActiveUpperController && (HumanAnim_GetUpperBodyFlags(task) & kAnimFlagDone))
        word |= HUMANSOLDIER_SIGNAL_UPPER_ANIM_DONE;
    if (s->isWalk) word |= HUMANSOLDIER_SIGNAL_WALK;
    word |= Bits(c, kEarlyBits);
    // The activation and the weapon switch may change state at once: the word
    // must already hold what those states test.
    state->bStateSignal = word;
    // A reference, so the request is consumed. Outside the stationary gun state, a non-zero value
    // is zeroed even when out of range, so each request acts once. In that state the channel is
    // left untouched.
    float& activate = c[HUMANSOLDIER_CHANNEL_ACTIVATE];
    if (activate != 0.0f && state->nStateState != HUMANSOLDIER_STATE_STATIONARY_GUN) {
        if (IsIndexInRange(activate, kMaxActivationTarget)) {
            // Truncates, so 12.7 names level task 12.
            s->nActivationTarget = static_cast<int32_t>(activate);
            HumanSoldier_HandleActivation(task);
        }
        activate = 0.0f;
    }
    word |= Bits(c, kMiddleBits);
    const float weapon = c[HUMANSOLDIER_CHANNEL_WEAPON];
    // Ids 1..99 activate the matching weapon type; an unknown id does nothing.
    if (weapon != 0.0f && h->ptWeapon && IsIndexInRange(weapon, kMaxWeaponID)) {
        if (WeaponType* type = WeaponType_GetWeaponTypeFromID(static_cast<int32_t>(weapon)))
            Weapon_Activate(h->ptWeapon, type->zWeaponID, 0);
    }
    word |= Bits(c, kLateBits);
    // Stored again so the final word holds all three groups.
    state->bStateSignal = word;
    return word;
}

void HumanSoldier_HandleActivation(QTask* task) {
    Human* h = Human_Get(task);
    // An unknown task id ends the activation with nothing changed.
    QTask* target = Level_GetQTaskFromLevelQTaskID(HumanSoldier_Get(task)->nActivationTarget);
    if (!target) return;
    Human_SetActivateTask(task, target);
    // kind stays NONE when the target does not answer.
    int32_t kind = GAMEFUNCTIONS_ACTIVATE_NONE;
    if (GameFunctions_GetGetActivateQTaskEvent() != QTASK_EVENT_NULL)
        QTask_TriggerQTaskEvent(target, GameFunctions_GetGetActivateQTaskEvent(), &kind);
    switch (kind) {
        case GAMEFUNCTIONS_ACTIVATE_DOOR:
            // Only a door's record may be toggled; another object may answer the door's kind.
            if (QTask_IsQTaskTypeDerived(target->nType, Door_GetQTaskType())) Door_ToggleOpenDoor(target);
            HumanSoldier_ChangeState(&h->tState, HUMANSOLDIER_STATE_DOOR, task);
            break;
        case GAMEFUNCTIONS_ACTIVATE_STATIONARY_GUN:
            HumanSoldier_ChangeState(&h->tState, HUMANSOLDIER_STATE_STATIONARY_GUN, task);
            break;
        case GAMEFUNCTIONS_ACTIVATE_SWITCH:
            // A switch is pressed without a state change.
            Switch_Pressed(target, 0);
            break;
        default:
            break;
    }
    // The activate request goes only to targets whose type has a context handler for it, and it
    // carries both channel arrays.
    if (QTask_GetHandler(GameFunctions_GetActivateQTaskEvent(), target->nType).pfContext) {
        ActivateRequest request{};
        request.ptActivator = task;
        request.vActivatorPosition = *Human_GetPos(task);
        request.apHumanReference[0] = h->avChannel;
        request.apHumanReference[1] = h->avLastChannel;
        request.nActivateTime = 0;
        QTask_TriggerQTaskEvent(target, GameFunctions_GetActivateQTaskEvent(), &request);
    }
    // Counts every activation that found its target, whatever its kind.
    ++h->nActivateTime;
}

// Called for the type with no task: the soldier is the animated object.
void* HumanSoldier_TriggerAnimTriggerHandler(QTask*, void* context) {
    const auto* trigger = static_cast<const AnimTriggerRequest*>(context);
    QTask* task = trigger ? trigger->ptObject : nullptr;
    // Ignores requests without a trigger or for objects that are not soldiers.
    if (!trigger || !HumanSoldier_IsSoldier(task)) return nullptr;
    uint32_t& word = Human_Get(task)->tState.bStateSignal;
    if (trigger->nID == kTriggerGrenadeRelease) {
        word |= HUMANSOLDIER_SIGNAL_GRENADE_RELEASE;
    } else if (trigger->nID == kTriggerCloseCombatStrike) {
        word |= HUMANSOLDIER_SIGNAL_CLOSE_COMBAT_STRIKE;
    } else if (IsFirstWarning(trigger->nID)) {
        // Animations are data: a stray trigger in one must not stop the server.
        LDebug_Warning("Unknown animtrigger for humansoldier: %d", trigger->nID);
    }
    return nullptr;
}

// ---- Upper body ----

void HumanSoldier_MaintainUpperBodyState(QTask* soldier) {
    // A null handler is skipped.
    if (HumanSoldierUpperBodyFn f = HumanSoldier_Get(soldier)->pfUpperBodyState) f(soldier);
}

