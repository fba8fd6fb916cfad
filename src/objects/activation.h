// What the activatable objects share: the level tick their in-use stamps
// count, the band in front of an activate point from which a human may use
// it, and the in-use flag that holds while Activate events keep coming.
#pragma once
#include <cstdint>

#include "foundation/real.h"

constexpr double OBJECTACTIVATION_SIDE = 3072.0;  // 0.75 m either side
constexpr int32_t OBJECTACTIVATION_GRACE_TICKS = 2;

// The level flow's tick, 0 without one.
int32_t ObjectActivation_LevelTick();
// Whether the position stands in front of the point (the object's y axis)
// and less than 0.75 m to its side.
bool ObjectActivation_IsInFront(const Real64x3* point, const Real32x9* orientation, const Real64x3* position);
// An Activate event: in use from now.
void ObjectActivation_Use(uint8_t* isInUse, int32_t* lastInUseTick);
// The end of a run: no longer in use once the grace has passed.
void ObjectActivation_EndRun(uint8_t* isInUse, uint8_t* isLastInUse, int32_t lastInUseTick);

// ---- The server's judgement of players' activation messages ----

struct QTask;

// What a kind's check is told of one "ACTI" from a player.
struct ObjectActivationClaim {
    int32_t nSender;
    int32_t nKind;
    int32_t nLevelID;
    int32_t nA;
    int32_t nB;  // 0 started, 1 finished
};
using ObjectActivationCheckFn = bool (*)(const ObjectActivationClaim* claim);

constexpr int32_t OBJECTACTIVATION_KINDS = 16;
// The session's area activations, which players may not send.
constexpr int32_t OBJECTACTIVATION_KIND_AREA = 14;
constexpr int32_t OBJECTACTIVATION_SENDERS = 64;
constexpr double OBJECTACTIVATION_REACH = 16384.0;  // twice the activation range
constexpr int32_t OBJECTACTIVATION_SLACK_TICKS = 15;

// A kind's check; null removes it. Kinds without one are refused.
void ObjectActivation_RegisterCheck(int32_t kind, ObjectActivationCheckFn check);
// Asked once per player's "ACTI" before it is applied or relayed. A give-up
// (kind 0) passes from a living sender naming the object of his remembered
// start, and forgets the start; area numbers (kind 14) pass to the session's
// handler; other kinds need their check.
bool ObjectActivation_ServerAccepts(const ObjectActivationClaim* claim);
// The check terminals and timed objects share: the object is active and not
// exploded, the sender's living body has its eye within reach of the point, a
// start is remembered and a finish follows the sender's start on the same
// object by the activation time less half a second.
bool ObjectActivation_CheckTimed(const ObjectActivationClaim* claim, QTask* object, bool isActive,
                                 const Real64x3* point, float seconds);
// The parts of that check: the sender's living body has its eye within reach
// of the point; a start is remembered; a finish follows the sender's start on
// the same object (and forgets it).
bool ObjectActivation_CheckReach(const ObjectActivationClaim* claim, const Real64x3* point);
// The sender's living body, or null.
QTask* ObjectActivation_GetLivingSender(const ObjectActivationClaim* claim);
void ObjectActivation_RememberStart(const ObjectActivationClaim* claim);
bool ObjectActivation_FollowsStart(const ObjectActivationClaim* claim, float seconds);
// Forgets every remembered start (a new session or level).
void ObjectActivation_Reset();
