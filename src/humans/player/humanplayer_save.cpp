/*
 * Saves and restores the local player. Saving writes the weapon task and the view as child
 * records, then lets the Human type's handler write the body's own fields. Loading runs in a fixed
 * order. It first ends the live player's transient activity: the mounted gun, the overlay, the
 * activation task and any attachment. Then it reads the body's fields, repairs out-of-range state
 * numbers, and resets motion, sounds, weapon and effects. Last, it restarts the action machine at
 * idle and the body machine in the state that matches the saved pose.
 */
#include "humans/player/humanplayer_save.h"

#include "world/gamefunctions.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "humans/player/humanplayer_weapons.h"
#include "presentation/shadow.h"
#include "presentation/uilink.h"
#include "weapons/gunshot.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

// Returned as-is by HumanPlayer_GetSerializeParameterListHandler; nothing in this file assigns it.
ParameterList* HumanPlayer_ptSerializeParameterList = nullptr;

namespace {

// Values of Human::ePose; 0 is standing, which is what the pose clamp and the state choice in the
// deserialize handler fall back to.
constexpr int32_t kPoseCrouch = 1, kPoseLie = 2;

// The handler the body type has for the event, run on the player.
void RunBodyHandler(QTaskEvent event, QTask* player, void* context) {
    // The handler comes from the Human type, not the player's type, so the body's shared fields go
    // through the base type's code; an empty pfContext does nothing.
    const QTaskHandler handler = QTask_GetHandler(event, Human_GetQTaskType());
    if (handler.pfContext) handler.pfContext(player, context);
}

// Half-open range: for count 4, the states 0 to 3 pass and both -1 and 4 fail.
bool IsInTable(int32_t state, int32_t count) { return state >= 0 && state < count; }

// Function pointers and the sequence table cannot be taken from a file, so they are rebuilt from
// the machine's own tables while the numbers are range-checked.
void CheckMachine(State* s, int32_t count, int32_t fallback, int32_t sequences, const StateSequence* table) {
    if (!IsInTable(s->nStateState, count)) s->nStateState = fallback;
    if (!IsInTable(s->nStatePreviousState, count)) s->nStatePreviousState = fallback;
    // The machine's own sequences, whatever count the save gave.
    s->nStateSequence = sequences;
    s->ptStateSequence = table;
    // With sequences 0 and a null table, i >= sequences is true for every slot, so table[i] is
    // never read and every slot is cleared.
    for (int32_t i = 0; i < STATE_MAX_SEQUENCES; ++i)
        if (i >= sequences || s->atStateSequenceWork[i].nStep >= table[i].nSteps) s->atStateSequenceWork[i] = {};
    // For sequences = 3, the values -1, 0, 1 and 2 are kept; -2 or 3 becomes -1.
    if (s->nStateCompletedSequence < -1 || s->nStateCompletedSequence >= sequences) s->nStateCompletedSequence = -1;
    // Must come after the state clamp, because nStateState indexes apfState here.
    s->pfState = s->apfState ? s->apfState[s->nStateState] : nullptr;
}

bool IsFiring(WeaponHandler* w) {
    const int32_t status = Weapon_GetStatus(w);
    // Both statuses count as firing, so loading releases both triggers before the weapon is
    // re-activated.
    return status == WEAPON_STATUS_FIRED || status == WEAPON_STATUS_SUCCESSION;
}

// The weapon in hand again; binoculars and the thermal sight give way to the
// primary weapon (or the knife).
void RestoreWeapon(HumanPlayer* p, WeaponHandler* w) {
    const WeaponType* current = Weapon_GetCurrentWeaponType(w);
    // With no current type, nothing is activated and eCurrentUpperBody keeps its value.
    if (!current) return;
    const int32_t category = current->eWeaponCategory;
    if (category == WEAPONCATEGORY_BINOCULARS || category == WEAPONCATEGORY_THERMOCHEMICAL)
        current = HumanPlayer_GetPrimaryWeaponType();
    // If the primary type is null, no weapon is activated, but the upper body is still reset to 0.
    if (current) Weapon_Activate(w, current->zWeaponID, 0);
    p->eCurrentUpperBody = 0;
}

}  // namespace

void* HumanPlayer_GetSerializeParameterListHandler(QTask* /*player*/, void* out) {
    // out may be null; the list is returned either way.
    if (out) *static_cast<ParameterList**>(out) = HumanPlayer_ptSerializeParameterList;
    return HumanPlayer_ptSerializeParameterList;
}

void* HumanPlayer_SerializeHandler(QTask* player, void* writer) {
    Human* h = Human_Get(player);
    // Children are written before the body handler runs, so they precede the player's own record
    // in the save.
    if (h->ptWeapon) Serialize_SerializeChild(player, &h->ptWeapon->tQTask, writer);
    if (h->ptHumanView) Serialize_SerializeChild(player, h->ptHumanView, writer);
    RunBodyHandler(Serialize_GetSerializeQTaskEvent(), player, writer);
    return nullptr;
}

void HumanPlayer_CheckRestoredStates(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    CheckMachine(&h->tState, HUMANPLAYER_NUM_STATES, HUMANPLAYER_STATE_STAND, HUMANPLAYER_NUM_SEQUENCES,
                 HumanPlayer_atSequence);
    // The action machine has no sequences, so all of its sequence work is cleared.
    CheckMachine(&p->Action, HUMANPLAYER_NUM_ACTIONS, HUMANPLAYER_ACTION_IDLE, 0, nullptr);
    if (h->ePose < 0 || h->ePose > kPoseLie) h->ePose = 0;
}

void* HumanPlayer_DeSerializeHandler(QTask* player, void* reader) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* w = h->ptWeapon;

    // A manned mounted gun lets go of the player first.
    QTask* activate = Human_GetActivateTask(player);
    const QTaskType gun = StationaryGun_GetQTaskType();
    // The derived-type check skips this when the gun type is undefined, and also when the
    // activation task is of another kind.
    if (activate && gun != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(activate->nType, gun)) {
        StationaryGun_Unpause(activate, player);
        StationaryGun_Deactivate(activate);
    }
    if (w) Weapon_SetOverlayStatus(w, 0);
    p->ptRestoreWeaponType = nullptr;
    Human_SetActivateTask(player, nullptr);
    Human_DetachFromTask(player);

    // Runs only after the teardown above, so that teardown acts on the pre-load objects.
    RunBodyHandler(Serialize_GetDeSerializeQTaskEvent(), player, reader);
    // Must precede every HumanPlayer_ChangeState below, because ChangeState indexes the exit and
    // init tables by the restored state numbers.
    HumanPlayer_CheckRestoredStates(player);

    p->isQuitComputer = 0;
    if (h->ptHumanView) HumanView_UnlockOrientation(h->ptHumanView);
    Human_UnlockOrientation(player);
    // Zeroed so the loaded player does not keep speed left over from before the load.
    p->tGroundMoveSpeed = Real32x3{};
    h->tMoveSpeed = h->tMoveDelta = Real32x3{};
    h->isBloodPoolDone = 0;
    if (h->ptShadow)
        if (GameTextureItem* shadow = GameFunctions_RegisterGameTexture("shadow1.tex"))
            Shadow_ResetTexture(h->ptShadow, &shadow->tTexture);
    // De-initialise and then initialise, so stains from before the load are dropped and the set is
    // rebuilt.
    BoneDynCubeObj_DeInitBloodStains(player);
    BoneDynCubeObj_InitBloodStains(player);

    if (w) {
        if (IsFiring(w)) {
            Weapon_ReleaseFire(w, 0);
            Weapon_ReleaseFire(w, 1);
        }
        Weapon_StopAllSound(w);
    }
    // Runs after the weapon's own sounds are stopped.
    HumanPlayer_DeleteSoundTasks(player);
    if (w) {
        RestoreWeapon(p, w);
        if (QTask* shot = Weapon_GetGunShotQTask(w)) GunShot_ClearInstantItems(reinterpret_cast<GunShot*>(shot));
    }
    h->tBoneCollisionPush = Real32x3{};
    h->isBodyAtRest = 0;
    ActionMenuScreen_ClearHistory(ActionMenuScreen_GetQTask());

    // The action machine goes to idle before the body state is chosen. ePose 1 gives crouch, 2
    // gives flat, and 0 gives stand, because the clamp left only 0 to 2.
    HumanPlayer_ChangeState(&p->Action, HUMANPLAYER_ACTION_IDLE, player);
    const int32_t state = h->ePose == kPoseCrouch ? HUMANPLAYER_STATE_CROUCH
                          : h->ePose == kPoseLie  ? HUMANPLAYER_STATE_FLAT
                                                  : HUMANPLAYER_STATE_STAND;
    HumanPlayer_ChangeState(&h->tState, state, player);
    return nullptr;
}
