// The weapon handler's firing state machine: presses and releases, bursts and
// automatic fire, reloads, zoom and switching weapons.
#include "weapons/weapon.h"

#include <algorithm>
#include <cstdio>

#include "foundation/qreference.h"
#include "level/flowclock.h"
#include "humans/human.h"
#include "level/netgame.h"
#include "weapons/weapon_internal.h"
#include "weapons/weapontype.h"

using namespace weapon;

namespace {

// Cook-tick sound period for Weapon_RunStep: after each decrement, the sound plays when the
// remaining cook ticks are a nonzero multiple of 30. For example, with 65 ticks left it plays at
// 60 and at 30.
constexpr int32_t kGrenadeTickPeriod = 30;
// Compared whole against the old weapon's ID when switching away. Its current weapon stays enabled
// while its clip still holds a round, even when the pool is empty.
constexpr char kRpg18[] = "WEAPON_ID_RPG18";

// Fills *out only when the owner exists and its type answers the parent-parameters event. The
// record is zeroed with isSpread set to 1 before the owner's handler runs. On false, *out is left
// untouched.
bool GetParentParameters(WeaponHandler* h, WeaponParentParameters* out) {
    QTask* owner = Owner(h);
    const QTaskEvent e = Weapon_t.aeOther[EV_PARENT_PARAMETERS];
    if (!owner || !Answers(owner->nType, e)) return false;
    *out = WeaponParentParameters{};
    out->isSpread = 1;
    QTask_TriggerQTaskEvent(owner, e, out);
    return true;
}

// A fresh message of the current weapon for the slot, with the owner's
// parent parameters.
bool BuildMessage(WeaponHandler* h, int32_t slot, WeaponMessage* m) {
    *m = WeaponMessage{};
    // With no current weapon the message stays zeroed and false is returned. A false from the
    // parent parameters below leaves the weapon fields already filled in.
    if (!h->ptCurrent) return false;
    m->iWeaponID = h->ptCurrent->iWeaponTypeID;
    m->iSlot = slot;
    m->iFireMode = h->ptCurrent->iFireMode;
    // snprintf truncates the ID to the field and always terminates it.
    std::snprintf(m->zWeaponID, sizeof m->zWeaponID, "%s", h->ptCurrent->ptWeaponType->zWeaponID);
    WeaponParentParameters p;
    if (!GetParentParameters(h, &p)) return false;
    m->vPosition = p.vPosition;
    m->tOrientation = p.tOrientation;
    return true;
}

// Absolute distance from the clock, so a tick ahead of the clock still yields a positive count.
// With the clock at 100 and tick 40 the result is 60.
int32_t TicksSince(int32_t tick) {
    const int32_t held = FlowClock_GetTicks() - tick;
    return held < 0 ? -held : held;
}

// Force-reload slots draw from the ammo pool, preferring the current item's pool, and never add to
// the succession count. Clip-fed slots floor at zero: a clip of 2 minus 3 rounds gives 0.
void TakeRounds(WeaponHandler* h, WeaponItem* item, int32_t slot, int32_t rounds, bool addsToSuccession) {
    const WeaponTypeFireSlot& fs = item->ptWeaponType->atSlot[slot];
    if (fs.isForceReload) {
        // A weapon that fires from its pool keeps it with unlimited ammunition,
        // as a reload does: an AI soldier's pistol would otherwise run dry.
        if (h->isUnlimitedAmmo) return;
        if (AmmoItem* pool = SlotPool(h, h->ptCurrent ? h->ptCurrent : item, slot)) pool->nAmmoCount -= rounds;
        return;
    }
    item->anClip[slot] = std::max(0, item->anClip[slot] - rounds);
    if (addsToSuccession) h->atSlot[slot].nShotsInSuccession += rounds;
}

// What a fire type's fire and release handlers both learn of the shot.
template <class Context>
void FillShotContext(Context* c, WeaponHandler* h, const WeaponMessage* m, QTask* parameters, WeaponType* type) {
    // The operator is resolved through its reference. Only a human task yields a human record;
    // otherwise the context gets null.
    QTask* op = QReference_GetQTask(h->ptOperator);
    c->ptHandler = h;
    c->ptOwner = Owner(h);
    c->ptOperator = IsHumanTask(op) ? Human_Get(op) : nullptr;
    c->vPosition = m->vPosition;
    c->tOrientation = m->tOrientation;
    c->nTicksHeld = m->nTicksHeld;
    c->ptParameters = parameters;
    c->ptWeaponType = type;
    // Read before TakeRounds adds this shot's rounds, so the first shot of a press sees 0.
    c->nShotsInSuccession = h->atSlot[m->iSlot].nShotsInSuccession;
}

}  // namespace

namespace weapon {

// A clip-fed slot needs at least nRoundsPerShot in the clip: with 3 per shot and a clip of 2 the
// fire is refused as empty. A force-reload slot needs the pool to cover a shot, or unlimited ammo.
// A slot with no ammo type passes only when a shot costs nothing.
const char* ReadyRefusal(WeaponHandler* h, WeaponItem* item, int32_t s, const QTask* parameters, int32_t* status) {
    WeaponType* type = item->ptWeaponType;
    const WeaponTypeAmmoInfoEntry ammo = SlotAmmo(type, s);
    const int32_t n = ammo.nRoundsPerShot;
    const bool isForce = type->atSlot[s].isForceReload != 0;
    bool hasRounds;
    if (!isForce) hasRounds = item->anClip[s] >= n;
    else if (ammo.ptAmmoType) {
        const AmmoItem* pool = AmmoItemOf(h, ammo.ptAmmoType);
        hasRounds = h->isUnlimitedAmmo || (pool && pool->nAmmoCount >= n);
    } else hasRounds = n == 0;
    if (!hasRounds) {
        *status = WEAPON_STATUS_EMPTY;
        return "fire of an empty weapon";
    }
    // Zoom-type fire types are exempt from the busy check, so zoom works during a delay.
    if (h->nBusyTicks > 0 && !IsZoomType(parameters)) {
        *status = WEAPON_STATUS_BUSY;
        return "fire while the weapon is busy";
    }
    return nullptr;
}

}  // namespace weapon

// Local press: validates, then sends the fire event. Rounds are taken only by
// Weapon_SingleFireHandler. The owner must answer the parent-parameters event because BuildMessage
// needs it.
void Weapon_Fire(WeaponHandler* handler, int32_t slot) {
    WeaponHandler* h = Handler(handler);
    if (!h || slot < 0 || slot >= WEAPON_SLOTS) return;
    if (IsNetworkGame() && !h->isMayFire) return;
    WeaponItem* item = h->ptCurrent;
    QTask* owner = Owner(h);
    if (!item || !owner || !Answers(owner->nType, Weapon_t.aeOther[EV_PARENT_PARAMETERS])) return;
    WeaponType* type = item->ptWeaponType;
    QTask* parameters = SlotParameters(type, slot);
    if (!parameters) return;
    // An empty clip only sets the empty status; no message is sent.
    if (item->anClip[slot] == 0) {
        h->nStatus = WEAPON_STATUS_EMPTY;
        return;
    }
    WeaponSlotState& st = h->atSlot[slot];
    // The fire mode is clamped to a valid index. A rounds-in-succession value of 0 skips all three
    // checks below.
    const int32_t r = type->anFiremodeRoundsInSuccession[std::clamp(item->iFireMode, 0, WEAPONTYPE_FIRE_MODES - 1)];
    if (r != 0) {
        if (h->nBusyTicks > 0 && !IsZoomType(parameters)) return;
        // In single-shot mode, or on slot 1, a repeated call is dropped while isFiring is set.
        // isFiring is set at the first press and cleared by the fire handler.
        if ((r == 1 || slot == 1) && st.isFiring) return;
        // Burst cap: with r=3, once three shots are counted further presses stop until the counter
        // is reset on release.
        if (st.nShotsInSuccession >= r) {
            st.isFiring = 0;
            h->nStatus = WEAPON_STATUS_SUCCESSION;
            return;
        }
    }
    // The press tick is set only on the first call of a press. Repeated calls while held keep it,
    // so nTicksHeld grows.
    if (!st.isPressed) {
        st.nPressTick = FlowClock_GetTicks();
        st.isFiring = st.isPressed = 1;
    }
    WeaponMessage m;
    if (!BuildMessage(h, slot, &m)) return;
    // Masked to the low 8 bits: 300 ticks held becomes 44.
    m.nTicksHeld = TicksSince(st.nPressTick) & 0xFF;
    Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_FIRE], &m);
}

// Only marks the release; Weapon_UpdateStatus sends the release event later.
void Weapon_ReleaseFire(WeaponHandler* handler, int32_t slot) {
    WeaponHandler* h = Handler(handler);
    if (!h || slot < 0 || slot >= WEAPON_SLOTS) return;
    h->atSlot[slot].isReleased = 1;
    h->nStatus = WEAPON_STATUS_READY;
}

// Each released slot gets a release event and has its press state cleared. Slot 0 in an unfinished
// burst is the exception: with r=3, one shot fired and a 30-round clip, the release is deferred
// and burst continuation is flagged. Weapon_RunStep then keeps firing and sets isReleased again
// once the burst ends.
void Weapon_UpdateStatus(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        WeaponSlotState& st = h->atSlot[s];
        if (!st.isReleased) continue;
        if (s == 0 && h->ptCurrent) {
            const WeaponItem* item = h->ptCurrent;
            const int32_t r = item->ptWeaponType->anFiremodeRoundsInSuccession[std::clamp(item->iFireMode, 0, 2)];
            const int32_t clip = SlotAmmo(item->ptWeaponType, 0).nRoundsPerClip;
            // A burst at least as large as the clip is not continued.
            if (r > 1 && st.nShotsInSuccession > 0 && st.nShotsInSuccession < r && r < clip) {
                h->aisBurstContinue[0] = 1;
                st.isReleased = 0;
                continue;
            }
        }
        h->aisBurstContinue[s] = 0;
        WeaponMessage m;
        if (BuildMessage(h, s, &m)) {
            m.nTicksHeld = TicksSince(st.nPressTick);
            Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_RELEASE], &m);
        }
        // All three are cleared together so the next Weapon_Fire starts a new press with a fresh
        // tick.
        st.isPressed = st.isReleased = st.nShotsInSuccession = 0;
    }
}

// The message is empty; the reload handler ignores it.
void Weapon_Reload(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    WeaponMessage m{};
    if (h) Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_RELOAD], &m);
}

void Weapon_Zoom(WeaponHandler* handler, float zoom) {
    WeaponHandler* h = Handler(handler);
    WeaponMessage m{};
    m.fZoom = zoom;
    if (h) Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_ZOOM], &m);
}

// When isLocal is set the switch is applied directly through the handler, and no event is sent.
void Weapon_Activate(WeaponHandler* handler, const char* weaponID, int32_t isLocal) {
    WeaponHandler* h = Handler(handler);
    if (!h || !weaponID) return;
    WeaponMessage m{};
    std::snprintf(m.zWeaponID, sizeof m.zWeaponID, "%s", weaponID);
    // Applied here at once (in single player the event's own handler does the same).
    if (isLocal) {
        Weapon_SingleActivateHandler(&h->tQTask, &m);
        return;
    }
    Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_ACTIVATE], &m);
}

// Clears isFiring so a single-shot weapon accepts its next press. A multi-round fire mode on slot
// 0 turns on automatic fire, which Weapon_RunStep repeats every step.
void* Weapon_SingleFireHandler(QTask* task, void* message) {
    WeaponHandler* h = Handler(task);
    auto* m = static_cast<WeaponMessage*>(message);
    if (!h || !m || m->iSlot < 0 || m->iSlot >= WEAPON_SLOTS) return nullptr;
    const int32_t s = m->iSlot;
    h->atSlot[s].isFiring = 0;
    h->iLastSlot = s;
    if (h->ptCurrent && s == 0 &&
        h->ptCurrent->ptWeaponType->anFiremodeRoundsInSuccession[std::clamp(h->ptCurrent->iFireMode, 0, 2)] > 1)
        h->isAutomaticFire = 1;
    // The item is looked up by the message's weapon ID, not taken from the current weapon.
    WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, m->iWeaponID);
    if (!item) return nullptr;
    WeaponType* type = item->ptWeaponType;
    QTask* parameters = SlotParameters(type, s);
    if (!parameters || !Answers(parameters->nType, Weapon_t.aeEvent[EV_FIRE])) return nullptr;
    // The fire tick and object number are recorded before the readiness check, so refused shots
    // still record them.
    h->atSlot[s].nLastFireTick = FlowClock_GetTicks();
    h->anObjectNumber[s] = m->nObjectNumber;
    int32_t status = 0;
    if (ReadyRefusal(h, item, s, parameters, &status)) {
        h->nStatus = status;
        return nullptr;
    }
    WeaponFireContext c{};
    FillShotContext(&c, h, m, parameters, type);
    c.nObjectNumber = m->nObjectNumber;
    c.fCrosshairDamping = 1.0f;
    c.nFireTimeStamp = m->nTimeStamp;
    // The fire type's handler fills rounds used, delay ticks and kick values into the context.
    QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeEvent[EV_FIRE], &c);
    h->nTotalRoundsFired += c.nRoundsUsed;
    // A shot using no rounds and no delay leaves the previous busy count as it was.
    if (c.nRoundsUsed != 0 || c.nDelayTicks != 0) {
        h->nBusyTicks = c.nDelayTicks;
        if (c.nRoundsUsed != 0) {
            TakeRounds(h, item, s, c.nRoundsUsed, true);
            Weapon_UpdateOwnersMissionScoreShots(h, s, c.nRoundsUsed);
        }
    }
    // Set to fired even when the fire type used no rounds.
    h->nStatus = WEAPON_STATUS_FIRED;
    Weapon_SetKickBack(h, c.fKickAlpha, c.fKickGamma, c.fKickDamping, c.fCrosshairDamping);
    return nullptr;
}

// Stops automatic fire for slot 0. The release context reuses the object number the fire handler
// stored for the slot.
void* Weapon_SingleReleaseHandler(QTask* task, void* message) {
    WeaponHandler* h = Handler(task);
    auto* m = static_cast<WeaponMessage*>(message);
    if (!h || !m || m->iSlot < 0 || m->iSlot >= WEAPON_SLOTS) return nullptr;
    const int32_t s = m->iSlot;
    if (s == 0) h->isAutomaticFire = 0;
    h->iLastSlot = s;
    WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, m->iWeaponID);
    QTask* parameters = item ? SlotParameters(item->ptWeaponType, s) : nullptr;
    // A current weapon is required here even though the item was found by ID.
    if (!parameters || !Answers(parameters->nType, Weapon_t.aeEvent[EV_RELEASE]) || !h->ptCurrent) return nullptr;
    WeaponReleaseContext c{};
    FillShotContext(&c, h, m, parameters, item->ptWeaponType);
    c.nObjectNumber = h->anObjectNumber[s];
    QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeEvent[EV_RELEASE], &c);
    if (c.nRoundsUsed != 0) {
        h->nBusyTicks = c.nDelayTicks;
        TakeRounds(h, item, s, c.nRoundsUsed, true);
    }
    h->nStatus = WEAPON_STATUS_READY;
    return nullptr;
}

// For each slot with an ammo type, the clip is topped up from the pool. With a 30-round clip
// holding 12 and a pool of 10, 18 are needed but only 10 move: the clip becomes 22 and the pool 0.
// With unlimited ammo the clip fills and the pool is untouched.
void* Weapon_SingleReloadHandler(QTask* task, void*) {
    WeaponHandler* h = Handler(task);
    if (!h || !h->ptCurrent) return nullptr;
    WeaponItem* item = h->ptCurrent;
    // A reload ends any remaining delay.
    h->nBusyTicks = 0;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        const WeaponTypeAmmoInfoEntry e = SlotAmmo(item->ptWeaponType, s);
        if (!e.ptAmmoType) continue;
        int32_t needed = e.nRoundsPerClip - item->anClip[s];
        // The succession count is reset before the skip below, so force-reload slots are reset
        // too.
        h->atSlot[s].nShotsInSuccession = 0;
        const WeaponTypeFireSlot& fs = item->ptWeaponType->atSlot[s];
        if (fs.isForceReload || needed == 0) continue;
        // Individually reloaded slots gain one round per reload.
        if (fs.isReloadIndividually) needed = 1;
        if (!h->isUnlimitedAmmo) {
            AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
            needed = std::min(needed, pool ? std::max(0, pool->nAmmoCount) : 0);
            if (pool) pool->nAmmoCount -= needed;
        }
        item->anClip[s] += needed;
    }
    // Only the empty status returns to ready; other statuses are kept.
    if (h->nStatus == WEAPON_STATUS_EMPTY) h->nStatus = WEAPON_STATUS_READY;
    return nullptr;
}

// The zoom goes to every slot whose fire type answers the zoom event.
void* Weapon_SingleZoomHandler(QTask* task, void* message) {
    WeaponHandler* h = Handler(task);
    auto* m = static_cast<WeaponMessage*>(message);
    if (!h || !m || !h->ptCurrent) return nullptr;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        QTask* parameters = SlotParameters(h->ptCurrent->ptWeaponType, s);
        if (!parameters || !Answers(parameters->nType, Weapon_t.aeEvent[EV_ZOOM])) continue;
        WeaponZoomContext c{h, Owner(h), parameters, m->fZoom};
        QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeEvent[EV_ZOOM], &c);
    }
    return nullptr;
}

void* Weapon_SingleActivateHandler(QTask* task, void* message) {
    WeaponHandler* h = Handler(task);
    auto* m = static_cast<WeaponMessage*>(message);
    if (!h || !m) return nullptr;
    // The ID is terminated inside its field before lookup, since the message may have arrived from
    // the wire.
    m->zWeaponID[sizeof m->zWeaponID - 1] = '\0';
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(h, m->zWeaponID);
    if (!item) {
        NetGame_LogMessage("Weapon_SingleActivateHandler: weapontypeitem not found\n");
        return nullptr;
    }
    if (!item->isActive) {
        NetGame_LogMessage("Weapon_SingleActivateHandler: weapontypeitem not active\n");
        return nullptr;
    }
    QTask* owner = Owner(h);
    // Switching away: each slot of the old type that answers deactivate learns both types, then
    // the overlay is turned off. An old grenade, proximity mine or RPG-18 with an empty pool is
    // disabled. The RPG-18 is spared while its clip holds a round.
    if (WeaponItem* old = h->ptCurrent) {
        WeaponType* oldType = old->ptWeaponType;
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
            QTask* parameters = SlotParameters(oldType, s);
            if (!parameters || !Answers(parameters->nType, Weapon_t.aeOther[EV_DEACTIVATE])) continue;
            WeaponSwitchContext c{h, owner, item->ptWeaponType, oldType};
            QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeOther[EV_DEACTIVATE], &c);
        }
        Weapon_SetOverlayStatus(h, 0);
        const bool isRpg = SameName(oldType->zWeaponID, sizeof oldType->zWeaponID, kRpg18);
        if (oldType->eWeaponType == WEAPONTYPE_GRENADE || oldType->eWeaponType == WEAPONTYPE_PROXIMITYMINE || isRpg) {
            const AmmoItem* pool = SlotPool(h, old, 0);
            const bool isPoolEmpty = !pool || pool->nAmmoCount <= 0;
            if (isPoolEmpty && !(isRpg && old->anClip[0] > 0)) Weapon_DisableWeaponType(h, oldType->zWeaponID, 1);
        }
    }
    MakeCurrent(h, item);
    // The chained assignment zeroes all four counters.
    h->nBusyTicks = h->isCookGrenade = h->nCookTicks = h->nTotalRoundsFired = 0;
    h->nStatus = WEAPON_STATUS_READY;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        QTask* parameters = SlotParameters(item->ptWeaponType, s);
        if (parameters && Answers(parameters->nType, Weapon_t.aeEvent[EV_ACTIVATE]))
            QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeEvent[EV_ACTIVATE], m);
    }
    return nullptr;
}

// Deactivation does its work in the activate handler, so this handler does nothing.
void* Weapon_SingleDeActivateHandler(QTask*, void*) { return nullptr; }

// Per step: counts down busy ticks and runs the grenade cook. When the cook reaches zero, slot 0
// is fired and released. Pending automatic or burst fire calls the fire handler directly,
// bypassing Weapon_Fire's network and isFiring checks.
void Weapon_RunStep(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    if (WeaponItem* item = h->ptCurrent) {
        if (h->nBusyTicks > 0) --h->nBusyTicks;
        if (h->isCookGrenade && h->nCookTicks > 0) {
            if (--h->nCookTicks == 0) {
                Weapon_Fire(h, 0);
                Weapon_ReleaseFire(h, 0);
                h->nStatus = WEAPON_STATUS_COOKED;
            } else if (h->nCookTicks % kGrenadeTickPeriod == 0) {
                Weapon_PlaySound(h, 1, "grenade_tick");
            }
        }
        bool isDue;
        if (h->isAutomaticFire) {
            ++h->nAutoFireTicks;
            isDue = true;
        } else {
            h->nAutoFireTicks = 0;
            isDue = h->aisBurstContinue[h->iLastSlot] != 0;
        }
        const int32_t s = h->iLastSlot;
        if (isDue && h->ptCurrent) {
            item = h->ptCurrent;
            WeaponMessage m;
            // The message is built for slot 0, while the press tick and stop checks use the last
            // fired slot.
            if (BuildMessage(h, 0, &m)) {
                m.nTicksHeld = TicksSince(h->atSlot[s].nPressTick) & 0xFF;
                Weapon_SingleFireHandler(&h->tQTask, &m);
            }
            const int32_t r = item->ptWeaponType->anFiremodeRoundsInSuccession[std::clamp(item->iFireMode, 0, 2)];
            // With r=3, the third shot reaches the cap. isReleased is set so the next
            // Weapon_UpdateStatus sends the release.
            if (item->anClip[s] == 0 || h->atSlot[s].nShotsInSuccession >= r) {
                h->isAutomaticFire = 0;
                h->aisBurstContinue[s] = 0;
                h->atSlot[s].isReleased = 1;
                h->atSlot[s].nShotsInSuccession = 0;
            }
        }
        Weapon_MaintainSoundSequence(h);
        // A busy status becomes ready once the busy ticks run out.
        if (h->nStatus == WEAPON_STATUS_BUSY && h->nBusyTicks == 0) h->nStatus = WEAPON_STATUS_READY;
    }
    // Child tasks get the run event even when no weapon is current.
    QTask_TriggerQTaskEventChildrenNoContext(&h->tQTask, QTASK_EVENT_RUN);
}
