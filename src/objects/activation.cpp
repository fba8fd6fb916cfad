/*
 * Gives activatable objects their shared in-front test and in-use timing, and lets the server
 * judge each player's activation claim before it takes effect. Judgement keeps two tables: a check
 * function per kind, filled through RegisterCheck, and one remembered start per sender slot. A
 * kind's check can call CheckTimed, which on a start claim records the sender's start and on a
 * finish claim accepts only one that follows that start by long enough, then forgets it. Reset
 * empties every slot, and a start made under another level flow never matches.
 */
#include "objects/activation.h"

#include "foundation/qreference.h"
#include "level/level.h"
#include "level/netgame.h"
#include "levelobjects/levelflow.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "objects/explodeobject.h"

int32_t ObjectActivation_LevelTick() { return LevelFlow_ptLevelFlow ? LevelFlow_ptLevelFlow->nTick : 0; }

bool ObjectActivation_IsInFront(const Real64x3* point, const Real32x9* orientation, const Real64x3* position) {
    const Real64x3 offset{position->x - point->x, position->y - point->y, position->z - point->z};
    Real64x3 local;
    // The transposed orientation brings the offset into the object's frame, where y is ahead and x
    // sideways; local (1000, 5000) passes, (4000, 5000) fails the 3072 side limit.
    Real32x9_MulTransposedReal64x3(&local, orientation, &offset);
    return local.y > 0.0 && local.x > -OBJECTACTIVATION_SIDE && local.x < OBJECTACTIVATION_SIDE;
}

void ObjectActivation_Use(uint8_t* isInUse, int32_t* lastInUseTick) {
    *isInUse = 1;
    *lastInUseTick = ObjectActivation_LevelTick();
}

void ObjectActivation_EndRun(uint8_t* isInUse, uint8_t* isLastInUse, int32_t lastInUseTick) {
    // With the last use at tick 100 and a grace of 2, the flag survives through tick 102 and drops
    // at 103, so events a tick or two apart keep it set.
    if (ObjectActivation_LevelTick() > lastInUseTick + OBJECTACTIVATION_GRACE_TICKS) *isInUse = 0;
    *isLastInUse = *isInUse;
}

namespace {

struct PendingStart {
    const void* ptLevel = nullptr;  // the level flow it was made in: another level's start counts for nothing
    int32_t nKind = 0;
    int32_t nLevelID = -1;
    int32_t nTick = 0;
};

struct ObjectActivationModule {
    ObjectActivationCheckFn apfCheck[OBJECTACTIVATION_KINDS] = {};
    PendingStart atStart[OBJECTACTIVATION_SENDERS] = {};
};
ObjectActivationModule ObjectActivation_t;

}  // namespace

void ObjectActivation_RegisterCheck(int32_t kind, ObjectActivationCheckFn check) {
    if (kind >= 0 && kind < OBJECTACTIVATION_KINDS) ObjectActivation_t.apfCheck[kind] = check;
}

void ObjectActivation_Reset() {
    for (PendingStart& s : ObjectActivation_t.atStart) s = PendingStart{};
}

bool ObjectActivation_ServerAccepts(const ObjectActivationClaim* claim) {
    const int32_t sender = claim->nSender;
    if (sender < 0 || sender >= OBJECTACTIVATION_SENDERS) return false;
    if (claim->nKind == 0) {
        // A give-up ends the sender's own start on the object he names.
        PendingStart& start = ObjectActivation_t.atStart[sender];
        // The start counts only under the current level flow, for the same object, and while that
        // object still exists; the slot is cleared whether or not the give-up passes.
        const bool isStarted = start.ptLevel == LevelFlow_ptLevelFlow && start.nLevelID == claim->nLevelID &&
                               Level_GetQTaskFromLevelQTaskID(claim->nLevelID);
        start = PendingStart{};
        return isStarted && ObjectActivation_GetLivingSender(claim);
    }
    // Area numbers are the session's own, refused from players by its handler.
    if (claim->nKind == OBJECTACTIVATION_KIND_AREA) return true;
    // Kinds no player sends, without a check, would reach everybody for nothing.
    if (claim->nKind < 0 || claim->nKind >= OBJECTACTIVATION_KINDS) return false;
    const ObjectActivationCheckFn check = ObjectActivation_t.apfCheck[claim->nKind];
    return check && check(claim);
}

QTask* ObjectActivation_GetLivingSender(const ObjectActivationClaim* claim) {
    QTask* body = NetGame_GetClientHuman(claim->nSender);
    if (!body || !QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType()) || Human_Get(body)->isDead) return nullptr;
    return body;
}

bool ObjectActivation_CheckReach(const ObjectActivationClaim* claim, const Real64x3* point) {
    QTask* body = ObjectActivation_GetLivingSender(claim);
    if (!body) return false;
    HumanViewEye eye;
    HumanView_GetEye(&eye, body);
    return Real64x3_Distance(&eye.vPosition, point) <= OBJECTACTIVATION_REACH;
}

void ObjectActivation_RememberStart(const ObjectActivationClaim* claim) {
    if (claim->nSender < 0 || claim->nSender >= OBJECTACTIVATION_SENDERS) return;
    ObjectActivation_t.atStart[claim->nSender] =
        PendingStart{LevelFlow_ptLevelFlow, claim->nKind, claim->nLevelID, ObjectActivation_LevelTick()};
}

bool ObjectActivation_FollowsStart(const ObjectActivationClaim* claim, float seconds) {
    if (claim->nSender < 0 || claim->nSender >= OBJECTACTIVATION_SENDERS) return false;
    PendingStart& start = ObjectActivation_t.atStart[claim->nSender];
    // Seconds become ticks at 30 per second, less the slack: 2 seconds need 60 - 15 = 45 ticks, so
    // a start at tick 100 allows a finish from tick 145.
    const float least = seconds * 30.0f - OBJECTACTIVATION_SLACK_TICKS;
    const bool isFollowing = start.ptLevel == LevelFlow_ptLevelFlow && start.nKind == claim->nKind &&
                             start.nLevelID == claim->nLevelID &&
                             static_cast<float>(ObjectActivation_LevelTick() - start.nTick) >= least;
    // A refused finish leaves the start in place, so a later finish may still pass; an accepted
    // one consumes it.
    if (isFollowing) start = PendingStart{};
    return isFollowing;
}

bool ObjectActivation_CheckTimed(const ObjectActivationClaim* claim, QTask* object, bool isActive,
                                 const Real64x3* point, float seconds) {
    if (!object || !isActive || ExplodeObject_Get(object)->isExploded) return false;
    // Reach is checked before anything is remembered, so a start from out of reach leaves the slot
    // untouched; any nB other than 1 is taken as a start.
    if (!ObjectActivation_CheckReach(claim, point)) return false;
    if (claim->nB != 1) {
        ObjectActivation_RememberStart(claim);
        return true;
    }
    return ObjectActivation_FollowsStart(claim, seconds);
}
