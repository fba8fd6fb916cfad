// The agent's script functions: what a mission script reads of its agent and
// of the event it handles, the settings and tuning it changes, the hand-over
// to the squad, and the registration of every function (the functions that
// queue a behaviour live with their behaviours).
//
// Each function acts on the agent whose script runs. The same names are
// reachable from console evaluations, where no agent runs: then a function
// changes nothing and answers its neutral result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/humanai_internal.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "humans/human.h"
#include "script/script.h"
#include "script/symbol.h"
#include "weapons/stationarygun.h"
#include "world/qobj.h"

// The slot and animation arrays must hold exactly the counts that IsSlot and the animation
// functions use as bounds.
static_assert(sizeof(HumanAI::anScriptInt) / sizeof(int32_t) == HUMANAI_SCRIPT_SLOTS);
static_assert(sizeof(HumanAI::afScriptReal) / sizeof(double) == HUMANAI_SCRIPT_SLOTS);
static_assert(sizeof(HumanAI::anAnimationEntry) / sizeof(int32_t) == HUMANAI_ANIMATION_ENTRIES);
static_assert(sizeof(HumanAI::afAnimationWeight) / sizeof(double) == HUMANAI_ANIMATION_ENTRIES);

namespace {

constexpr double kMetre = 4096.0;
// Convert turns script seconds into ticks at this rate: 2 s become 60 ticks.
constexpr double kTicksPerSecond = 30.0;
// Degrees to radians for cone alphas and gammas.
constexpr double kDegree = 3.1415927 / 180.0;
// Upper clamp for the combat and idle view-cone alphas: 90°.
constexpr float kRightAngle = REAL32_PI_HALF;
// Converting a double beyond float range to float is undefined, so SetTuning clamps to these
// bounds before the cast.
constexpr float kLowest = std::numeric_limits<float>::lowest();
constexpr float kHighest = std::numeric_limits<float>::max();
// Flags bit 5: the idle view keeps its full length inside rooms.
constexpr int32_t kViewRangeUnlimited = 1 << 5;
// A response goes to the same team.
constexpr int32_t kResponseFlags = AIEVENTFLAG_SAME_TEAM;
// A backup request is range-limited, comes from a human and goes to the same team.
constexpr int32_t kBackupFlags = AIEVENTFLAG_RANGE | AIEVENTFLAG_SOURCE_HUMAN | AIEVENTFLAG_SAME_TEAM;
// A default script that hands events to the default handling again would
// never end.
constexpr int32_t kMaxDefaultDepth = 4;
// Shared by every agent; it counts how deep DefaultHandler calls are nested at this moment.
int32_t g_nDefaultDepth = 0;


// The running script's agent; null in a console evaluation.
HumanAI* Agent() { return HumanAI_ptCurrentHumanAI ? HumanAI_Get(HumanAI_ptCurrentHumanAI) : nullptr; }
// The running agent's body when it derives from Human, else null.
QTask* Body() {
    QTask* body = HumanAI_GetBody(HumanAI_ptCurrentHumanAI);
    return body && QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType()) ? body : nullptr;
}
// True only for exactly count arguments; the setters do nothing on any other count.
bool HasArgs(const ScriptArgs* args, int32_t count) { return Script_GetNumArguments(args) == count; }
HumanAIEvent* AsEvent(Node* node) { return reinterpret_cast<HumanAIEvent*>(node); }
// A null reference gives null.
QTask* Target(const QReference* ref) { return ref ? QReference_GetQTask(ref) : nullptr; }

// Slots and event kinds index fixed arrays of the agent.
bool IsSlot(int32_t slot) {
    if (slot >= 0 && slot < HUMANAI_SCRIPT_SLOTS) return true;
    Script_Warning("AI script slot %d is outside 0..%d: ignored", slot, HUMANAI_SCRIPT_SLOTS - 1);
    return false;
}
bool IsEventType(int32_t type) {
    if (type >= 0 && type < HUMANAI_NUM_EVENT_TYPES) return true;
    Script_Warning("AI event type %d is outside 0..%d: ignored", type, HUMANAI_NUM_EVENT_TYPES - 1);
    return false;
}
// Rejects NaN and infinities with a warning naming what was being set.
bool IsFinite(double value, const char* what) {
    if (std::isfinite(value)) return true;
    Script_Warning("%s: the value is not a finite number; ignored", what);
    return false;
}

double Distance(const Real64x3& a, const Real64x3& b) { return Real64x3_Distance(&a, &b); }

// ---- Tuning ----

enum class Unit : uint8_t { Raw, Percent, Seconds, Metres, Degrees };
enum class Refresh : uint8_t { None, Both, Second };  // accuracy factors to recompute

// Script values to internal units: 50 percent becomes 0.5, 3 metres 12288 world units, 90 degrees
// about 1.5708 radians; Raw passes through.
double Convert(double value, Unit unit) {
    switch (unit) {
    case Unit::Percent: return value / 100.0;
    case Unit::Seconds: return value * kTicksPerSecond;
    case Unit::Metres: return value * kMetre;
    case Unit::Degrees: return value * kDegree;
    case Unit::Raw: break;
    }
    return value;
}

// Overwrites one value of the agent's tuning copy; false when nothing changed.
bool SetTuning(ScriptArgs* args, float HumanAISettings::*field, Unit unit, float low, float high, Refresh refresh) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 1)) return false;
    const double value = Convert(Script_EvalArgFloat(args, 0), unit);
    if (!IsFinite(value, "AI tuning")) return false;
    HumanAISettings& s = a->tSettings;
    s.*field = std::clamp(float(std::clamp(value, double(kLowest), double(kHighest))), low, high);
    if (refresh == Refresh::Both)
        s.fAccuracyFactor1 =
            HumanAIConfig_CalculateAccuracyFactor(s.fMinRangeAccuracy, s.fMedRangeAccuracy, 0.0f, s.fAccuracyMedRange);
    if (refresh != Refresh::None)
        s.fAccuracyFactor2 = HumanAIConfig_CalculateAccuracyFactor(s.fMedRangeAccuracy, s.fMaxRangeAccuracy,
                                                                   s.fAccuracyMedRange, s.fAccuracyMaxRange);
    return true;
}

// One value of a view cone of the agent.
ScriptValue SetCone(ScriptArgs* args, HumanAIViewCone HumanAI::*cone, double HumanAIViewCone::*field, Unit unit) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 1)) return ScriptValue_Int(1);
    const double value = Convert(Script_EvalArgFloat(args, 0), unit);
    if (IsFinite(value, "AI view cone")) (a->*cone).*field = value;
    return ScriptValue_Int(1);
}

}  // namespace

// ---- Queries of the current event ----

ScriptValue AIFunction_GetCurrentEventType(ScriptContext, ScriptArgs*) {
    if (!Agent()) return ScriptValue_Int(-1);
    const HumanAIEvent* event = HumanAI_GetEvent();
    if (!event) {
        Script_Error("EventStack empty");
        return ScriptValue_Int(-1);
    }
    return ScriptValue_Int(event->eType);
}

// Checks every event on the current stack, not just the top: 1 as soon as one lies behind the
// body, taking the orientation's second column as forward. Example: that column (0, 1, 0), body at
// the origin, event at (0, −5, 0) gives −5, so 1.
ScriptValue AIFunction_IsEventBehind(ScriptContext, ScriptArgs*) {
    QTask* body = Body();
    if (!Agent() || !body || !HumanAI_ptCurrentEventStack) return ScriptValue_Int(0);
    const Real64x3* at = Human_GetPos(body);
    const Real32x9* m = Human_GetOrientation(body);
    for (Node* n = List_First(HumanAI_ptCurrentEventStack); n; n = Node_Next(n)) {
        const Real64x3& p = AsEvent(n)->vPosition;
        const double forward = m->m01 * (p.x - at->x) + m->m11 * (p.y - at->y) + m->m21 * (p.z - at->z);
        if (forward < 0) return ScriptValue_Int(1);
    }
    return ScriptValue_Int(0);
}

// The distance is in world units, not metres; 0 without a body.
ScriptValue AIFunction_GetEventDistance(ScriptContext, ScriptArgs*) {
    QTask* body = Body();
    if (!Agent()) return ScriptValue_Real(0.0);
    const HumanAIEvent* event = HumanAI_GetEvent();
    if (!event) {
        Script_Error("No EVENT to distance");
        return ScriptValue_Real(0.0);
    }
    return ScriptValue_Real(body ? Distance(event->vPosition, *Human_GetPos(body)) : 0.0);
}

// Answers the event's related task, if any, with an alert response; the result is always 0.
ScriptValue AIFunction_SendResponse(ScriptContext, ScriptArgs*) {
    if (!Agent()) return ScriptValue_Int(0);
    const HumanAIEvent* event = HumanAI_GetEvent();
    if (!event) {
        Script_Error("No EVENT to respond");
        return ScriptValue_Int(0);
    }
    if (QTask* related = Target(event->ptRelated))
        HumanAI_SendEventNoContextSpecificQTask(related, AIEVENT_ALERT_RESPONSE, kResponseFlags);
    return ScriptValue_Int(0);
}

// Hands the current event to the agent's squad as a squad event with the current handler priority
// and the agent as its only receiver. The object is the event's source, else its related task when
// that is a human. Kind, position, direction and data are copied. Both references are made for
// this call only and deleted as soon as AISquad_ReceiveEvent returns. Answers 0 in every case.
ScriptValue AIFunction_PassEventOnToSquad(ScriptContext, ScriptArgs*) {
    QTask* agent = HumanAI_ptCurrentHumanAI;
    QTask* body = Body();
    QTask* squad = AISquad_GetSquadOfBody(body);
    const HumanAIEvent* event = HumanAI_GetEvent();
    if (!agent || !squad || !event || HumanAI_IsDead(agent)) return ScriptValue_Int(0);
    QTask* object = Target(event->ptSource);
    if (!object) {
        QTask* related = Target(event->ptRelated);
        if (related && QTask_IsQTaskTypeDerived(related->nType, Human_GetQTaskType())) object = related;
    }
    AISquadEvent passed{};
    passed.eKind = event->eType;
    passed.nPriority = HumanAI_nHandlerPriority;
    passed.nReceivers = 1;
    passed.aptReceiver[0] = QTask_NewQTaskRef(agent);
    passed.ptObject = object ? QTask_NewQTaskRef(object) : nullptr;
    passed.vPosition = event->vPosition;
    passed.vDirection = event->vDirection;
    std::memcpy(passed.anData, event->anData, sizeof passed.anData);
    AISquad_ReceiveEvent(squad, &passed);
    QTask_DeleteQTaskRef(passed.aptReceiver[0]);
    if (passed.ptObject) QTask_DeleteQTaskRef(passed.ptObject);
    return ScriptValue_Int(0);
}

// ---- Queries of the agent ----

ScriptValue AIFunction_HasTarget(ScriptContext, ScriptArgs*) {
    if (!Agent()) return ScriptValue_Int(0);
    // Asks about the kind-1 target, the same kind the cover search uses.
    return ScriptValue_Int(HumanAI_HasTargetQTask(HumanAI_ptCurrentHumanAI, 1));
}

ScriptValue AIFunction_HasSeenDeadFriendlyBefore(ScriptContext, ScriptArgs*) {
    const HumanAI* a = Agent();
    // Returns the masked bit itself, so a true answer may be any nonzero value.
    return ScriptValue_Int(a ? a->nFlags & HUMANAI_FLAG_SEEN_DEAD_FRIENDLY : 0);
}

// The argument scales a random real drawn from the game's random state; a wrong argument count
// answers integer 1.
ScriptValue AIFunction_GetRandomValue(ScriptContext, ScriptArgs* args) {
    if (!Agent()) return ScriptValue_Real(0.0);
    if (!HasArgs(args, 1)) return ScriptValue_Int(1);
    const double maximum = Script_EvalArgFloat(args, 0);
    return ScriptValue_Real(maximum * Random_GetRandomNumberReal64(GameState_GetRandomState()));
}

// -1 without an agent.
ScriptValue AIFunction_GetGunnerID(ScriptContext, ScriptArgs*) {
    const HumanAI* a = Agent();
    return ScriptValue_Int(a ? a->nGunnerID : -1);
}

// 1 only when the stored level id names a stationary gun that is activated; -1 or any other task
// gives 0.
ScriptValue AIFunction_GetGunnerStatus(ScriptContext, ScriptArgs*) {
    const HumanAI* a = Agent();
    if (!a || a->nGunnerID == -1) return ScriptValue_Int(0);
    QTask* gun = Level_GetQTaskFromLevelQTaskID(a->nGunnerID);
    const QTaskType type = StationaryGun_GetQTaskType();
    if (!gun || type == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(gun->nType, type)) return ScriptValue_Int(0);
    return ScriptValue_Int(StationaryGun_IsActivated(gun) ? 1 : 0);
}

ScriptValue AIFunction_SetGunnerID(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    // The id is stored unchecked; GetGunnerStatus checks what it names when read.
    if (a && HasArgs(args, 1)) a->nGunnerID = Script_EvalArgInt(args, 0);
    return ScriptValue_Int(1);
}

// ---- Script slots ----

ScriptValue AIFunction_GetScriptIntegerValue(ScriptContext, ScriptArgs* args) {
    const HumanAI* a = Agent();
    if (!a) return ScriptValue_Int(0);
    const int32_t slot = Script_EvalArgInt(args, 0);
    return ScriptValue_Int(IsSlot(slot) ? a->anScriptInt[slot] : 0);
}

ScriptValue AIFunction_GetScriptRealValue(ScriptContext, ScriptArgs* args) {
    const HumanAI* a = Agent();
    if (!a) return ScriptValue_Real(0.0);
    const int32_t slot = Script_EvalArgInt(args, 0);
    return ScriptValue_Real(IsSlot(slot) ? a->afScriptReal[slot] : 0.0);
}

ScriptValue AIFunction_SetScriptIntegerValue(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 2)) return ScriptValue_Int(1);
    // Both arguments are evaluated before the slot is checked; an invalid slot stores nothing.
    const int32_t slot = Script_EvalArgInt(args, 0);
    const int32_t value = Script_EvalArgInt(args, 1);
    if (IsSlot(slot)) a->anScriptInt[slot] = value;
    return ScriptValue_Int(1);
}

ScriptValue AIFunction_SetScriptRealValue(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 2)) return ScriptValue_Int(1);
    const int32_t slot = Script_EvalArgInt(args, 0);
    const double value = Script_EvalArgFloat(args, 1);
    if (IsSlot(slot)) a->afScriptReal[slot] = value;
    return ScriptValue_Int(1);
}

// ---- Event handling ----

ScriptValue AIFunction_DefaultHandler(ScriptContext, ScriptArgs*) {
    if (!Agent() || !HumanAI_t.ptDefaultScript) return ScriptValue_Int(1);
    if (g_nDefaultDepth >= kMaxDefaultDepth) {
        Script_Warning("AIFunction_DefaultHandler: nested too deep; ignored");
        return ScriptValue_Int(1);
    }
    ++g_nDefaultDepth;
    Script_Execute(HumanAI_t.ptDefaultScript);
    --g_nDefaultDepth;
    return ScriptValue_Int(1);
}

ScriptValue AIFunction_SetEventPriority(ScriptContext, ScriptArgs* args) {
    if (!Agent() || !HasArgs(args, 1)) return ScriptValue_Int(1);
    const int32_t type = Script_EvalArgInt(args, 0);
    // Invalid kinds are warned about and leave the priorities alone.
    if (IsEventType(type)) HumanAI_SetEventPriority(HumanAI_ptCurrentHumanAI, type);
    return ScriptValue_Int(1);
}

// The alarm scripts remove what the alarm queued: the actions carrying the
// rank of the alarm-on kind.
ScriptValue AIFunction_RemoveAlarmActions(ScriptContext, ScriptArgs*) {
    // Needs an agent; a negative alarm-on rank leaves the stack untouched.
    QTask* agent = HumanAI_ptCurrentHumanAI;
    if (!agent) return ScriptValue_Int(1);
    const int32_t rank = HumanAI_GetEventPriority(agent, AIEVENT_ALARMON);
    if (rank < 0) return ScriptValue_Int(1);
    // An exit may change the stack: search afresh after each pop.
    for (int32_t popped = 0; popped < HUMANAI_MAX_ACTIONS; ++popped) {
        HumanAIActionStackItem* found = nullptr;
        for (Node* n = List_First(&HumanAI_Get(agent)->tActionStack); n && !found; n = Node_Next(n))
            if (reinterpret_cast<HumanAIActionStackItem*>(n)->nPriority == rank)
                found = reinterpret_cast<HumanAIActionStackItem*>(n);
        if (!found) break;
        HumanAI_PopActionStackItem(agent, found);
    }
    return ScriptValue_Int(1);
}

// ---- Animations ----

// Nothing uses the interval; the draw keeps the random sequence as scripts expect.
ScriptValue AIFunction_SetAnimationInterval(ScriptContext, ScriptArgs* args) {
    if (!Agent() || !HasArgs(args, 2)) return ScriptValue_Int(1);
    // The first argument is evaluated only for its side effects.
    Script_EvalArgFloat(args, 0);
    const int32_t range = Script_RealToInt(Script_EvalArgFloat(args, 1) * kTicksPerSecond);
    // A negative range becomes 0 before the unsigned cast; the number drawn is discarded.
    Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), uint32_t(std::max(range, 0)));
    return ScriptValue_Int(2);
}

// Appends a weighted animation; once the table is full further entries are dropped silently.
// Answers 2.
ScriptValue AIFunction_AddAnimationEntry(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 2)) return ScriptValue_Int(1);
    const int32_t animation = Script_EvalArgInt(args, 0);
    const double weight = Script_EvalArgFloat(args, 1);
    if (a->nAnimationEntries < HUMANAI_ANIMATION_ENTRIES) {
        a->anAnimationEntry[a->nAnimationEntries] = animation;
        a->afAnimationWeight[a->nAnimationEntries] = weight;
        ++a->nAnimationEntries;
    }
    return ScriptValue_Int(2);
}

// Weighted pick among the entries. A weight sum under 0.01, or NaN, falls back to a uniform pick.
// Otherwise r is drawn in 0..sum and each weight subtracted in turn; the first entry that brings r
// to 0 or below wins. Example: weights 1 and 3, draw 0.5: r = 2, then 1, then −2, so entry 1. The
// last entry catches rounding. -1 with no entries or no agent.
ScriptValue AIFunction_GetAnimationToPlay(ScriptContext, ScriptArgs*) {
    const HumanAI* a = Agent();
    // The stored count is clamped so a bad count can't index past the arrays.
    const int32_t count = a ? std::clamp(a->nAnimationEntries, 0, HUMANAI_ANIMATION_ENTRIES) : 0;
    if (count == 0) return ScriptValue_Int(-1);
    Random* random = GameState_GetRandomState();
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += a->afAnimationWeight[i];
    if (!(sum >= 0.01))
        return ScriptValue_Int(a->anAnimationEntry[Random_GetRandomNumberBelowLimit(random, uint32_t(count))]);
    double r = sum * Random_GetRandomNumberReal64(random);
    for (int32_t i = 0; i < count; ++i) {
        r -= a->afAnimationWeight[i];
        if (r <= 0.0) return ScriptValue_Int(a->anAnimationEntry[i]);
    }
    return ScriptValue_Int(a->anAnimationEntry[count - 1]);
}

ScriptValue AIFunction_SetDeathAnimation(ScriptContext, ScriptArgs* args) {
    // The argument is evaluated and nothing is stored.
    if (Agent() && HasArgs(args, 1)) Script_EvalArgInt(args, 0);
    return ScriptValue_Int(1);
}

ScriptValue AIFunction_SetStandActionAnimation(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 1)) return ScriptValue_Int(1);
    // The buffer starts zeroed and its last byte is forced to 0, so an overlong name is cut short
    // and still ends in a terminator.
    char name[HUMANAI_SOUND_NAME_SIZE] = {};
    Script_EvalArgString(args, 0, name, sizeof name);
    name[sizeof name - 1] = 0;
    std::memcpy(a->zStandAnim, name, sizeof a->zStandAnim);
    return ScriptValue_Int(1);
}

// ---- Settings ----

ScriptValue AIFunction_SetSideKick(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 1)) return ScriptValue_Int(1);
    // Nonzero sets the sidekick flag, zero clears it.
    if (Script_EvalArgInt(args, 0))
        a->nFlags |= HUMANAI_FLAG_SIDEKICK;
    else
        a->nFlags &= ~HUMANAI_FLAG_SIDEKICK;
    return ScriptValue_Int(1);
}

// Nonzero limits the view by clearing the unlimited bit; zero sets it. Answers 0, unlike the other
// setters.
ScriptValue AIFunction_LimitViewRange(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 1)) return ScriptValue_Int(1);
    if (Script_EvalArgInt(args, 0))
        a->nFlags &= ~kViewRangeUnlimited;
    else
        a->nFlags |= kViewRangeUnlimited;
    return ScriptValue_Int(0);
}

ScriptValue AIFunction_SetInvulnerability(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    // Stored as a byte: only the argument's low 8 bits count.
    if (a && HasArgs(args, 1)) a->isInvulnerable = uint8_t(Script_EvalArgInt(args, 0));
    return ScriptValue_Int(1);
}

ScriptValue AIFunction_SetInstantDeath(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    // Inverted: an argument of 0 turns instant death off.
    if (a && HasArgs(args, 1)) a->isInstantDeathOff = Script_EvalArgInt(args, 0) == 0 ? 1 : 0;
    return ScriptValue_Int(1);
}

// No behaviour depends on the alarm access; the argument is still evaluated.
ScriptValue AIFunction_SetAlarmAccess(ScriptContext, ScriptArgs* args) {
    if (Agent() && HasArgs(args, 1)) Script_EvalArgInt(args, 0);
    return ScriptValue_Int(1);
}

ScriptValue AIFunction_SetHearingRangeFactor(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    if (!a || !HasArgs(args, 1)) return ScriptValue_Int(1);
    const double factor = Script_EvalArgFloat(args, 0);
    // Clamped to 0..1; NaN fails the >= test and becomes 0.
    a->fHearingFactor = !(factor >= 0.0) ? 0.0f : factor > 1.0 ? 1.0f : float(factor);
    return ScriptValue_Int(1);
}

ScriptValue AIFunction_UseCombatView(ScriptContext, ScriptArgs*) {
    // Without an agent nothing is switched.
    if (Agent()) HumanAI_UseCombatView(HumanAI_ptCurrentHumanAI);
    return ScriptValue_Int(1);
}

ScriptValue AIFunction_UseIdleView(ScriptContext, ScriptArgs*) {
    if (Agent()) HumanAI_UseIdleView(HumanAI_ptCurrentHumanAI);
    return ScriptValue_Int(1);
}

// ---- View cones ----

ScriptValue AIFunction_SetViewLength(ScriptContext, ScriptArgs* args) {
    // Primary cone length in metres; the alpha and gamma setters take degrees, and the Secondary
    // setters act the same way on the second cone.
    return SetCone(args, &HumanAI::tPrimaryCone, &HumanAIViewCone::fLength, Unit::Metres);
}
ScriptValue AIFunction_SetViewAlpha(ScriptContext, ScriptArgs* args) {
    return SetCone(args, &HumanAI::tPrimaryCone, &HumanAIViewCone::fAlpha, Unit::Degrees);
}
ScriptValue AIFunction_SetViewGamma(ScriptContext, ScriptArgs* args) {
    return SetCone(args, &HumanAI::tPrimaryCone, &HumanAIViewCone::fGamma, Unit::Degrees);
}
ScriptValue AIFunction_SetSecondaryViewLength(ScriptContext, ScriptArgs* args) {
    return SetCone(args, &HumanAI::tSecondaryCone, &HumanAIViewCone::fLength, Unit::Metres);
}
ScriptValue AIFunction_SetSecondaryViewAlpha(ScriptContext, ScriptArgs* args) {
    return SetCone(args, &HumanAI::tSecondaryCone, &HumanAIViewCone::fAlpha, Unit::Degrees);
}
ScriptValue AIFunction_SetSecondaryViewGamma(ScriptContext, ScriptArgs* args) {
    return SetCone(args, &HumanAI::tSecondaryCone, &HumanAIViewCone::fGamma, Unit::Degrees);
}

// ---- Tuning setters ----

// One setter per tuning value: (function, value, unit, lowest, highest,
// accuracy factors to recompute).
#define AI_TUNING_SETTER(name, field, unit, low, high, refresh)                                           \
    ScriptValue name(ScriptContext, ScriptArgs* args) {                                                  \
        SetTuning(args, &HumanAISettings::field, Unit::unit, low, high, Refresh::refresh);               \
        return ScriptValue_Int(1);                                                                                \
    }
// Accuracies are percentages; min and med stay within 1%..100%, max within 0..100%; both accuracy
// ranges are at least one world unit after conversion. Changing min or med accuracy or the med
// range recomputes both accuracy factors, max accuracy or max range only the second. Combat and
// idle alphas are clamped to 0..90°; the investigate values and the rest keep any finite value.
AI_TUNING_SETTER(AIFunction_SetMinRangeAccuracy, fMinRangeAccuracy, Percent, 0.01f, 1.0f, Both)
AI_TUNING_SETTER(AIFunction_SetMedRangeAccuracy, fMedRangeAccuracy, Percent, 0.01f, 1.0f, Both)
AI_TUNING_SETTER(AIFunction_SetMaxRangeAccuracy, fMaxRangeAccuracy, Percent, 0.0f, 1.0f, Second)
AI_TUNING_SETTER(AIFunction_SetAccuracyMedRange, fAccuracyMedRange, Metres, 1.0f, kHighest, Both)
AI_TUNING_SETTER(AIFunction_SetAccuracyMaxRange, fAccuracyMaxRange, Metres, 1.0f, kHighest, Second)
AI_TUNING_SETTER(AIFunction_SetPercentageFiredPerBurst, fPercentFiredPerBurst, Percent, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetEvasiveActionProb, fEvasiveActionProb, Percent, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetMinDelayBetweenFiring, fMinFireInterval, Seconds, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetTrackingTimeout, fMaxTrackingTime, Seconds, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetTrackingMaxDistance, fMaxTrackingDist, Metres, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetGrenadeThrowProb, fGrenadeThrowProb, Percent, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetGrenadeDetonationTimer, fGrenadeTimer, Seconds, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetGrenadeLandingReactionProb, fGrenadeReactionProb, Percent, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetCloseCombatDamage, fCloseCombatDamage, Raw, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetHitRecoilThreshold, fHitAnimThreshold, Raw, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetCombatViewCone1Alpha, fCombatView1Alpha, Degrees, 0.0f, kRightAngle, None)
AI_TUNING_SETTER(AIFunction_SetCombatViewCone1Length, fCombatView1Length, Metres, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetCombatViewCone2Alpha, fCombatView2Alpha, Degrees, 0.0f, kRightAngle, None)
AI_TUNING_SETTER(AIFunction_SetCombatViewCone2Length, fCombatView2Length, Metres, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetIdleViewCone1Alpha, fIdleView1Alpha, Degrees, 0.0f, kRightAngle, None)
AI_TUNING_SETTER(AIFunction_SetIdleViewCone1Length, fIdleView1Length, Metres, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetIdleViewCone2Alpha, fIdleView2Alpha, Degrees, 0.0f, kRightAngle, None)
AI_TUNING_SETTER(AIFunction_SetIdleViewCone2Length, fIdleView2Length, Metres, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetIdleAnimationFrequency, fIdleAnimFreq, Seconds, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetInvestigateViewCone1Alpha, fInvView1Alpha, Degrees, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetInvestigateViewCone1Length, fInvView1Length, Metres, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetInvestigateViewCone2Alpha, fInvView2Alpha, Degrees, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetInvestigateViewCone2Length, fInvView2Length, Metres, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetInvestigateShoutFrequency, fInvShoutFreq, Seconds, kLowest, kHighest, None)
AI_TUNING_SETTER(AIFunction_SetAnimSpeedFactor, fAnimSpeed, Raw, kLowest, kHighest, None)
#undef AI_TUNING_SETTER

// The script's hit points count as the body's maximum damage as they stand:
// unlike the tuning file's, they are not divided by 100.
ScriptValue AIFunction_SetHitPoints(ScriptContext, ScriptArgs* args) {
    // The body's maximum damage is set only when the tuning value changed, and from the stored,
    // already clamped value.
    if (SetTuning(args, &HumanAISettings::fHitPoints, Unit::Raw, kLowest, kHighest, Refresh::None))
        if (QTask* body = Body()) Human_Get(body)->Damage.vMaxDamage = Agent()->tSettings.fHitPoints;
    return ScriptValue_Int(1);
}

// ---- Backup ----

ScriptValue AIAction_CallForBackup(ScriptContext, ScriptArgs* args) {
    HumanAI* a = Agent();
    QTask* body = Body();
    if (!a || !body || !HasArgs(args, 1)) return ScriptValue_Int(1);
    const double metres = Script_EvalArgFloat(args, 0);
    AIDetectionListItem* item = a->isDetectionInitialised ? AIDetection_GetFirstListItem(&a->tDetection) : nullptr;
    if (!item) return ScriptValue_Int(1);
    QTask* object = Target(item->ptTarget);
    if (!object || !QTask_IsQTaskTypeDerived(object->nType, QObj_GetQTaskType())) return ScriptValue_Int(0);
    const Real64x3 at = QObj_Get(object)->vPosition;
    HumanAIEventInfo info{};
    info.eType = AIEVENT_BACKUP_REQUEST;
    info.iTeam = Human_GetTeam(body);
    info.nFlags = kBackupFlags;
    info.fRange = float(metres * kMetre);
    // Points at the local copy, which lives until HumanAI_SendEvent returns.
    info.pvPosition = &at;
    info.ptRelated = object;
    info.ptSource = body;
    HumanAI_SendEvent(&info);
    return ScriptValue_Int(1);
}

// ---- Registration ----

namespace {

// The script name is the function's own identifier.
#define AI_FN(name, args, kind) ScriptExport{#name, name, args, kind}
// Script name, function, argument count and result kind for each exported function; registration
// and removal both walk this one table.
constexpr ScriptExport kFunctions[] = {
    AI_FN(AIFunction_GetCurrentEventType, 0, SCRIPT_EXPORT_INT),
    AI_FN(AIFunction_IsEventBehind, 0, SCRIPT_EXPORT_INT),
    AI_FN(AIFunction_GetEventDistance, 0, SCRIPT_EXPORT_REAL),
    AI_FN(AIFunction_HasTarget, 0, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_HasSeenDeadFriendlyBefore, 0, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_GetRandomValue, 1, SCRIPT_EXPORT_REAL),
    AI_FN(AIFunction_GetGunnerID, 0, SCRIPT_EXPORT_INT),
    AI_FN(AIFunction_GetGunnerStatus, 0, SCRIPT_EXPORT_INT),
    AI_FN(AIFunction_GetScriptIntegerValue, 1, SCRIPT_EXPORT_INT),
    AI_FN(AIFunction_GetScriptRealValue, 1, SCRIPT_EXPORT_REAL),
    AI_FN(AIFunction_SetScriptIntegerValue, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetScriptRealValue, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_DefaultHandler, 0, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetEventPriority, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SendResponse, 0, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_PassEventOnToSquad, 0, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_RemoveAlarmActions, 0, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetAnimationInterval, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_AddAnimationEntry, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_GetAnimationToPlay, 0, SCRIPT_EXPORT_INT),
    AI_FN(AIFunction_SetSideKick, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_LimitViewRange, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetInvulnerability, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetInstantDeath, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetDeathAnimation, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetAlarmAccess, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetGunnerID, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetStandActionAnimation, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetHearingRangeFactor, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_UseCombatView, 0, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_UseIdleView, 0, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetViewLength, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetViewAlpha, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetViewGamma, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetSecondaryViewLength, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetSecondaryViewAlpha, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetSecondaryViewGamma, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetMinRangeAccuracy, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetMedRangeAccuracy, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetMaxRangeAccuracy, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetAccuracyMedRange, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetAccuracyMaxRange, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetPercentageFiredPerBurst, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetEvasiveActionProb, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetMinDelayBetweenFiring, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetTrackingTimeout, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetTrackingMaxDistance, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetGrenadeThrowProb, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetGrenadeDetonationTimer, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetGrenadeLandingReactionProb, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetCloseCombatDamage, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetHitPoints, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetHitRecoilThreshold, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetCombatViewCone1Alpha, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetCombatViewCone1Length, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetCombatViewCone2Alpha, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetCombatViewCone2Length, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetIdleViewCone1Alpha, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetIdleViewCone1Length, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetIdleViewCone2Alpha, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetIdleViewCone2Length, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetIdleAnimationFrequency, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetInvestigateViewCone1Alpha, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetInvestigateViewCone1Length, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetInvestigateViewCone2Alpha, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetInvestigateViewCone2Length, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetInvestigateShoutFrequency, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIFunction_SetAnimSpeedFactor, 1, SCRIPT_EXPORT_PLAIN),
    // The actions take their flags last.
    AI_FN(AIAction_DelayedEventPassOn, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_Patrol, 3, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_Dead, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_FallFlat, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_Activate, 3, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_WalkToNode, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_RunToNode, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_FireAtNode, 5, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_FireAtTask, 5, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_PlayAnimation, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_PlaySound, 3, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_MoveToEvent, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_LookAtEvent, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_LookInApproximateEventDirection, 3, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_Stunned, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_KickGrenade, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_RunPanicking, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_Idle, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_CombatIdle, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_LookAround, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_EnemyDetection, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_LookAtNode, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_FriendlyDetection, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_RunToCover, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_Wait, 2, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_OffensiveCombat, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_DefensiveCombat, 1, SCRIPT_EXPORT_PLAIN),
    AI_FN(AIAction_CallForBackup, 1, SCRIPT_EXPORT_PLAIN),
};
#undef AI_FN
// Adding or removing an entry means updating this count.
static_assert(std::size(kFunctions) == 96);

}  // namespace

// Registers each table entry in order.
void HumanAI_RegisterScriptFunctions() {
    for (const ScriptExport& f : kFunctions) Script_RegisterExport(&f);
}

// Removes only the names found in the symbol table and skips the rest.
void HumanAI_RemoveScriptFunctions() {
    Symbol* symbol = nullptr;
    for (const ScriptExport& f : kFunctions)
        if (Symbol_Find(f.zName, &symbol)) Script_RemoveSymbol(f.zName);
}
