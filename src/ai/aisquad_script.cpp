// The squad scripts: their constants and functions, the default squad script
// and the voices members speak for their squad.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/aigraph.h"
#include "ai/aisquad.h"
#include "ai/aisquad_internal.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "levelobjects/levelflow.h"
#include "humans/human.h"
#include "objects/alarmcontrol.h"
#include "script/script.h"
#include "script/symbol.h"
#include "weapons/stationarygun.h"
#include "world/qobj.h"

namespace {

// Loaded by AISquad_OpenScripts into the module's default script, which AISquad_DefaultHandler
// runs for the current squad.
constexpr char kDefaultScript[] = "LOCAL:common/ai/squaddefault.qsc";

// Registered as script constants valued by their index, so the order must stay Defensive,
// Offensive, OnVehicle to match the AIType_ values.
const char* const kTypeNames[] = {"AIType_Defensive", "AIType_Offensive", "AIType_OnVehicle"};
// The index of each name is the value it is registered with, so the order must follow the
// AISquadState_ ids, from Idle at 0 to Danger at 9.
const char* const kStateNames[AISQUAD_NUM_STATES] = {
    "AISquadState_Idle",   "AISquadState_HoldArea", "AISquadState_Inquire",
    "AISquadState_SearchArea", "AISquadState_Move", "AISquadState_Leapfrog",
    "AISquadState_Patrol", "AISquadState_MoveSearchInDirection", "AISquadState_LookSearchInDirection",
    "AISquadState_Danger"};

// Counted against one tick per voice in the module, so a voice played by one squad also blocks it
// for every other squad.
constexpr int32_t kVoiceCooldown = 150;  // ticks between two plays of one voice, any squad
// World units per metre; kGrenadeRange is 50 × 4096 = 204800, and distances in metres from squads
// and scripts are multiplied by it.
constexpr double kMetre = 4096.0;
constexpr double kGrenadeRange = 204800.0;  // 50 m
// ThrowGrenade stops sending orders once this many members have one.
constexpr int32_t kMaxGrenadiers = 2;
// Passed unchanged as the flags of the distress call that TriggerEvent sends.
constexpr int32_t kDistressFlags = 1314;
// Played at the runner by TriggerAlarm, and only when team 0 has more than one member.
constexpr char kAlarmCall[] = "gv_22_03";

// A voice's index in kVoices is its id and its script constant; one of the four variants is picked
// at random and suffixed with the speaker's voice set.
struct Voice {
    const char* zName;
    const char* azVariant[4];
    bool isNotAlone;  // never in a squad of one member
};
// Positions must match the AIVOICE_ constants the states use: SearchArea at 3, Engaging at 11,
// LostTarget at 13.
const Voice kVoices[AISQUAD_NUM_VOICES] = {
    {"AIVoice_HurryUp", {"GV_01", "GV_02", "GV_01", "GV_02"}, true},
    {"AIVoice_Acknowledge", {"GV_05", "GV_06", "GV_07", "GV_05"}, true},
    {"AIVoice_HoldArea", {"GV_11", "GV_11", "GV_11", "GV_11"}, true},
    {"AIVoice_SearchArea", {"GV_13", "GV_13", "GV_13", "GV_13"}, true},
    {"AIVoice_RaiseAlarm", {"GV_15", "GV_16", "GV_17", "GV_15"}, false},
    {"AIVoice_ManStationaryGun", {"GV_19", "GV_19", "GV_19", "GV_19"}, true},
    {"AIVoice_EnemySpotted", {"GV_26", "GV_27", "GV_26", "GV_27"}, false},
    {"AIVoice_EnemyFound", {"GV_30", "GV_31", "GV_30", "GV_31"}, false},
    {"AIVoice_EnemyDetected", {"GV_34", "GV_35", "GV_36", "GV_34"}, false},
    {"AIVoice_GunShotHeard", {"GV_40", "GV_41", "GV_40", "GV_41"}, false},
    {"AIVoice_WhatsThat", {"GV_47", "GV_48", "GV_47", "GV_48"}, false},
    {"AIVoice_Engaging", {"GV_62", "GV_63", "GV_64", "GV_66"}, true},
    {"AIVoice_Grenade", {"GV_75", "GV_76", "GV_75", "GV_76"}, true},
    {"AIVoice_LostTarget", {"GV_80", "GV_81", "GV_82", "GV_80"}, false},
    {"AIVoice_TakeCover", {"GV_84", "GV_84", "GV_84", "GV_84"}, true},
    {"AIVoice_Stop", {"GV_49", "GV_49", "GV_49", "GV_49"}, false},
    {"AIVoice_BackToIdle", {"GV_87", "GV_88", "GV_89", "GV_90"}, false},
    {"AIVoice_FalseAlarm", {"GV_91", "GV_92", "GV_93", "GV_94"}, false},
    {"AIVoice_ManDown", {"GV_60", "GV_60", "GV_60", "GV_60"}, false},
};

// The default script exists from AISquad_OpenScripts to AISquad_CloseScripts; the ticks are
// module-wide and shared by all squads.
struct AISquadScriptModule {
    Script* ptDefaultScript = nullptr;
    int32_t anVoiceLastPlayed[AISQUAD_NUM_VOICES] = {};
};
AISquadScriptModule AISquadScript_t;

// Removes a script symbol by name only when it is registered, so removing twice or removing what
// never registered does nothing; functions are removed this way too.
void RemoveConst(const char* name) {
    Symbol* symbol = nullptr;
    if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
}

}  // namespace

// Each constant gets its table index, e.g. AISquadState_Danger becomes 9 and AIVoice_ManDown 18.
void AISquad_RegisterScriptConstants() {
    for (int32_t i = 0; i < 3; ++i) Script_RegisterConst(kTypeNames[i], i);
    for (int32_t i = 0; i < AISQUAD_NUM_STATES; ++i) Script_RegisterConst(kStateNames[i], i);
    for (int32_t i = 0; i < AISQUAD_NUM_VOICES; ++i) Script_RegisterConst(kVoices[i].zName, i);
}

void AISquad_RemoveScriptConstants() {
    for (const char* name : kTypeNames) RemoveConst(name);
    for (const char* name : kStateNames) RemoveConst(name);
    for (const Voice& v : kVoices) RemoveConst(v.zName);
}

// Resetting the ticks to 0 means each voice counts as played at tick 0, so none plays before level
// tick 150.
void AISquad_OpenScripts() {
    AISquad_RegisterScriptFunctions();
    AISquadScript_t.ptDefaultScript = Script_New(kDefaultScript);
    AISquad_ClearVoiceLastPlayed();
}

// The pointer is nulled so DefaultHandler skips running the script after close.
void AISquad_CloseScripts() {
    Script_Delete(AISquadScript_t.ptDefaultScript);
    AISquadScript_t.ptDefaultScript = nullptr;
    AISquad_RemoveScriptFunctions();
}

void AISquad_ClearVoiceLastPlayed() {
    for (int32_t& tick : AISquadScript_t.anVoiceLastPlayed) tick = 0;
}

// ---- Playing sounds ----

namespace {
// Removes by swap: the last entry moves into slot i and the old last slot is zeroed, so list order
// is not kept. With isDeleteSound the sound task is stopped first if it still exists; both
// references are then released.
void RemoveSound(AISquad* s, int32_t i, int32_t isDeleteSound) {
    AISquadSound& entry = s->atSound[i];
    if (isDeleteSound && QReference_GetQTask(entry.ptSound))
        QTask_DeleteQTaskAndQTaskRefSafe(&entry.ptSound);
    if (entry.ptSound) QTask_DeleteQTaskRef(entry.ptSound);
    if (entry.ptSpeaker) QTask_DeleteQTaskRef(entry.ptSpeaker);
    --s->nSounds;
    entry = s->atSound[s->nSounds];
    s->atSound[s->nSounds] = AISquadSound{};
}
}  // namespace

// Walks from the end because RemoveSound moves the last entry into the freed slot, and that entry
// has already been checked. A finished sound is only dropped; a sound whose speaker is gone or
// dead is also stopped.
void AISquad_MaintainSounds(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    for (int32_t i = s->nSounds - 1; i >= 0; --i) {
        if (!QReference_GetQTask(s->atSound[i].ptSound)) {
            RemoveSound(s, i, 0);
            continue;
        }
        QTask* speaker = QReference_GetQTask(s->atSound[i].ptSpeaker);
        if (!speaker || HumanAI_IsDead(speaker)) RemoveSound(s, i, 1);
    }
}

// Removing from the end means no entry is moved, and every sound still playing is stopped.
void AISquad_ReleaseSounds(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    while (s->nSounds > 0) RemoveSound(s, s->nSounds - 1, 1);
}

// ---- Voices ----

namespace {

// Null unless the agent exists and its body derives from Human, so callers may use Human_ calls on
// the result.
QTask* BodyOf(QTask* agent) {
    QTask* body = agent ? HumanAI_GetBody(agent) : nullptr;
    return body && QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType()) ? body : nullptr;
}

// 1 or 2, from the digits of the speaker's level task id, so that one agent
// always speaks with the same set.
int32_t VoiceSet(QTask* speaker) {
    int32_t id = Level_GetLevelQTaskIDFromQTask(speaker);
    int32_t sum = 0;
    // Digit sum of the id: 1234 gives 10, so set 1; 58 gives 13, so set 2. A negative id counts as
    // 0 and gives set 1.
    for (id = id < 0 ? 0 : id; id > 0; id /= 10) sum += id % 10;
    return 1 + sum % 2;
}

// Keeps the sound among the squad's playing sounds; with the list full the
// sound is stopped and null returned.
QTask* KeepSound(AISquad* s, QTask* sound, QTask* speaker) {
    if (!sound) return nullptr;
    // With five sounds kept, the new sound is the one stopped; the older ones keep playing.
    if (s->nSounds >= AISQUAD_MAX_SOUNDS) {
        QTask_Delete(sound);
        return nullptr;
    }
    AISquadSound& entry = s->atSound[s->nSounds++];
    entry.ptSound = QTask_NewQTaskRef(sound);
    entry.ptSpeaker = speaker ? QTask_NewQTaskRef(speaker) : nullptr;
    return sound;
}

}  // namespace

int32_t AISquad_GetVoiceSet(QTask* speaker) { return VoiceSet(speaker); }

// Rejects in order: bad arguments or no level flow, the 150-tick cooldown, a not-alone voice in a
// squad of one, and a soldier speaker whose death has begun.
QTask* AISquad_SelectAndPlaySoundAtMembersPos(QTask* squad, int32_t voice, QTask* speaker) {
    if (!squad || !speaker || !LevelFlow_ptLevelFlow || voice < 0 || voice >= AISQUAD_NUM_VOICES) return nullptr;
    const int32_t now = LevelFlow_ptLevelFlow->nTick;
    int32_t& last = AISquadScript_t.anVoiceLastPlayed[voice];
    // E.g. a voice played at tick 1000 can next play at tick 1150.
    if (now - last < kVoiceCooldown) return nullptr;
    if (kVoices[voice].isNotAlone && AISquad_GetMemberCount(squad) == 1) return nullptr;
    QTask* body = BodyOf(speaker);
    if (body && HumanSoldier_IsSoldier(body) && HumanSoldier_GetDeathProgress(body) != 0) return nullptr;
    // Stamped after every check passes but before playing, so a rejected request does not restart
    // the cooldown; a play that yields no sound task still does.
    last = now;
    Random* random = GameState_GetRandomState();
    // Variant 0..3; without a random state the first variant is always used.
    const uint32_t variant = random ? Random_GetRandomNumberBelowLimit(random, 4) : 0;
    char name[48];
    // E.g. variant "GV_05" spoken by voice set 2 gives "GV_05_02".
    std::snprintf(name, sizeof name, "%s_%.2d", kVoices[voice].azVariant[variant], VoiceSet(speaker));
    // The sound is returned only if it fits in the squad's list; otherwise it is stopped and null
    // returned.
    return KeepSound(AISquad_Get(squad), HumanAI_PlaySoundAtPosition(speaker, name, 1), speaker);
}

// Out-of-range voices read 0.
int32_t AISquad_GetVoiceLastPlayed(int32_t voice) {
    return voice >= 0 && voice < AISQUAD_NUM_VOICES ? AISquadScript_t.anVoiceLastPlayed[voice] : 0;
}

// ---- Script functions ----

namespace {


AISquad* Current() {
    QTask* squad = AISquad_GetCurrentSquad();
    return squad ? AISquad_Get(squad) : nullptr;
}
QTask* CurrentTask() { return AISquad_GetCurrentSquad(); }


// Distance from the agent's body; -1 when it has no human body, so callers skip negative results.
double Distance(QTask* agent, const Real64x3& at) {
    QTask* body = BodyOf(agent);
    return body ? Real64x3_Distance(Human_GetPos(body), &at) : -1.0;
}

// The existing receivers of the current event.
template <typename Fn>
void ForEachReceiver(AISquadEvent* e, Fn fn) {
    for (int32_t i = 0; e && i < e->nReceivers; ++i)
        if (QTask* agent = QReference_GetQTask(e->aptReceiver[i])) fn(agent);
}

QTask* Leader(QTask* squad) { return AISquad_GetTeamLeader(squad, 0); }

// Idle when no squad script is running.
ScriptValue GetState(ScriptContext, ScriptArgs*) {
    return ScriptValue_Int(CurrentTask() ? AISquad_GetState(CurrentTask()) : AISquadState_Idle);
}

// -1 when there is no squad or its event queue is empty.
ScriptValue GetEvent(ScriptContext, ScriptArgs*) {
    AISquadEvent* e = AISquad_GetCurrentEvent(CurrentTask());
    return ScriptValue_Int(e ? e->eKind : -1);
}

// Takes a state and an optional voice, spoken by team 0's leader. Always returns 1, even for a bad
// argument count.
ScriptValue SwitchState(ScriptContext, ScriptArgs* args) {
    QTask* squad = CurrentTask();
    const int32_t n = Script_GetNumArguments(args);
    if (!squad || (n != 1 && n != 2)) return ScriptValue_Int(1);
    const int32_t state = Script_EvalArgInt(args, 0);
    QTask* sound = nullptr;
    if (n == 2) {
        const int32_t voice = Script_EvalArgInt(args, 1);
        if (voice >= 0 && voice < AISQUAD_NUM_VOICES) {
            // Clearing the voice's tick lets Inquire bypass the cooldown, but only once at least
            // 150 level ticks have passed.
            if (state == AISquadState_Inquire) AISquadScript_t.anVoiceLastPlayed[voice] = 0;
            sound = AISquad_SelectAndPlaySoundAtMembersPos(squad, voice, Leader(squad));
        }
    }
    AISquadTransition t{};
    t.eNext = state;
    t.isPopMembers = 1;
    // The current state is exited with a transition naming the next state, then the rest of the
    // stack is cleared and members popped.
    AISquad_PopActionStack(squad, &t);
    AISquad_ClearActionStack(squad, 1, 0);
    // Out-of-range ids and Patrol leave the stack empty; Patrol is entered through AISquad_Patrol,
    // which stores its path id.
    if (state < 0 || state >= AISQUAD_NUM_STATES || state == AISquadState_Patrol) return ScriptValue_Int(1);
    AISquadActionStackItem item{};
    item.eState = state;
    AISquad_SetStateHandlers(&item);
    // The new state holds a reference to the voice so its run handler waits while the sound
    // exists.
    item.ptWait = sound ? QTask_NewQTaskRef(sound) : nullptr;
    AISquad_PushOntoActionStack(CurrentTask(), &item, &t);
    return ScriptValue_Int(1);
}

// -1 when no squad script is running.
ScriptValue GetSquadType(ScriptContext, ScriptArgs*) {
    AISquad* s = Current();
    return ScriptValue_Int(s ? s->eSquadType : -1);
}

ScriptValue HasTarget(ScriptContext, ScriptArgs*) {
    AISquad* s = Current();
    return ScriptValue_Int(s && s->nTargets > 0 ? 1 : 0);
}

// Every receiver looks at the event, or around its direction.
void ReceiversLook(int32_t kind) {
    QTask* squad = CurrentTask();
    AISquadEvent* e = AISquad_GetCurrentEvent(squad);
    ForEachReceiver(e, [squad, e, kind](QTask* agent) {
        AISquadOrder order{};
        order.eKind = kind;
        order.nDelay = AISquad_GetOrderDelay(squad);
        order.vPosition = e->vPosition;
        order.nPriority = HumanAI_GetEventPriority(agent, AIEVENT_REACTTOSUSPICION);
        if (kind == SQUADORDER_LOOKINAPPROXDIRECTION) {
            order.nDuration = 450;
            order.nCount = 6;
        }
        AISquad_SendOrder(squad, agent, &order);
    });
}
ScriptValue ReceiverLookAtEvent(ScriptContext, ScriptArgs*) {
    ReceiversLook(SQUADORDER_LOOKATEVENT);
    return ScriptValue_Int(1);
}
ScriptValue ReceiverLookInApproxEventDirection(ScriptContext, ScriptArgs*) {
    ReceiversLook(SQUADORDER_LOOKINAPPROXDIRECTION);
    return ScriptValue_Int(1);
}

// nTaskID is the level task id of the thing to activate: the alarm trigger or the mounted gun.
void SendActivate(QTask* squad, QTask* agent, int32_t taskID) {
    AISquadOrder order{};
    order.eKind = SQUADORDER_ACTIVATE;
    order.nTaskID = taskID;
    AISquad_SendOrder(squad, agent, &order);
}

// Always returns 1. Does nothing when an id is -1, the control is not an alarm control, or the
// alarm is already on.
ScriptValue TriggerAlarm(ScriptContext, ScriptArgs*) {
    QTask* squad = CurrentTask();
    AISquad* s = Current();
    if (!s || s->nAlarmControlID == -1 || s->nAlarmTriggerID == -1) return ScriptValue_Int(1);
    QTask* control = Level_GetQTaskFromLevelQTaskID(s->nAlarmControlID);
    if (!control || !QTask_IsQTaskTypeDerived(control->nType, AlarmControl_GetQTaskType()) ||
        AlarmControl_GetAlarm(control))
        return ScriptValue_Int(1);
    QTask* trigger = Level_GetQTaskFromLevelQTaskID(s->nAlarmTriggerID);
    Real64x3 at{};
    if (!AISquad_GetTaskPosition(trigger, &at)) return ScriptValue_Int(1);
    // The runner is the team 0 member closest to the trigger.
    const int32_t runnerSlot = AISquad_GetClosestMember(squad, 0, &at);
    if (runnerSlot < 0) return ScriptValue_Int(1);
    // Read from its slot before the leader change below, which may reorder team 0.
    QTask* runner = QReference_GetQTask(s->atTeam[0].aptMember[runnerSlot]);
    // The runner does not lead: the first other member does.
    if (runnerSlot == 0 && s->atTeam[0].nMembers > 1) AISquad_MakeTeamLeader(squad, 0, 1);
    // E.g. a run limit of 30 m allows 30 × 4096 = 122880 units; no order is sent to a runner
    // already activating something.
    if (!runner || Distance(runner, at) > double(s->fMaxRunDistance) * kMetre || HumanAI_IsActivating(runner))
        return ScriptValue_Int(1);
    SendActivate(squad, runner, s->nAlarmTriggerID);
    if (s->atTeam[0].nMembers > 1) KeepSound(s, HumanAI_PlaySoundAtPosition(runner, kAlarmCall, 0), runner);
    return ScriptValue_Int(1);
}

// Picks the nearest team 0 member not already on a gun whose target lies on the non-negative side
// of the gun along its frame's first column (m00, m10, m20).
ScriptValue ManStationaryGun(ScriptContext, ScriptArgs*) {
    QTask* squad = CurrentTask();
    AISquad* s = Current();
    if (!s || s->nStationaryGunID == -1) return ScriptValue_Int(1);
    QTask* gun = Level_GetQTaskFromLevelQTaskID(s->nStationaryGunID);
    if (!gun || !QTask_IsQTaskTypeDerived(gun->nType, StationaryGun_GetQTaskType()) ||
        StationaryGun_IsActivated(gun))
        return ScriptValue_Int(1);
    Real64x3 gunAt{};
    Real32x9 frame{};
    StationaryGun_GetGunPosAndOrientation(gun, &gunAt, &frame);
    QTask* best = nullptr;
    double bestDistance = 0.0;
    for (int32_t i = 0; i < s->atTeam[0].nMembers; ++i) {
        QTask* agent = QReference_GetQTask(s->atTeam[0].aptMember[i]);
        if (!agent || HumanAI_IsUsingStationaryGun(agent)) continue;
        Real64x3 targetAt{};
        // Members whose target has no known position are skipped.
        if (!AISquad_GetTaskPosition(HumanAI_GetTargetQTask(agent, 1), &targetAt)) continue;
        const double side = double(frame.m00) * (targetAt.x - gunAt.x) + double(frame.m10) * (targetAt.y - gunAt.y) +
                            double(frame.m20) * (targetAt.z - gunAt.z);
        const double d = Distance(agent, gunAt);
        if (side < 0.0 || d < 0.0) continue;
        if (!best || d < bestDistance) {
            best = agent;
            bestDistance = d;
        }
    }
    // Limits apply only to the nearest candidate: if that one is too far or busy, nobody is sent.
    if (best && bestDistance <= double(s->fMaxRunDistance) * kMetre && !HumanAI_IsActivating(best))
        SendActivate(squad, best, s->nStationaryGunID);
    return ScriptValue_Int(1);
}

// Replaces the stack with the state, its data block starting with the word.
void PushWithWord(QTask* squad, int32_t state, int32_t word, AISquadTransition* t) {
    AISquad_ClearActionStack(squad, 1, 0);
    AISquadActionStackItem item{};
    item.eState = state;
    // The state reads this word back: the node id for Move, the path id for Patrol, read by
    // GetCurrentPatrolID.
    AISquadData_SetInt32(&item, 0, word);
    AISquad_SetStateHandlers(&item);
    AISquad_PushOntoActionStack(squad, &item, t);
}

// Returns 0 without a leader, with a wrong argument count, or for a node missing from the leader's
// graph; returns 1 with no state change when the leader already stands on the node.
ScriptValue MoveToNode(ScriptContext, ScriptArgs* args) {
    QTask* squad = CurrentTask();
    QTask* leader = squad ? Leader(squad) : nullptr;
    if (!leader || Script_GetNumArguments(args) != 1) return ScriptValue_Int(0);
    const int32_t node = Script_EvalArgInt(args, 0);
    AIGraph* graph = HumanAI_Get(leader)->ptGraph;
    GraphNodeData* data = graph ? Graph_GetNode(&graph->tGraph, node) : nullptr;
    if (!data) return ScriptValue_Int(0);
    if (HumanAI_Get(leader)->nCurrentNode == node) return ScriptValue_Int(1);
    AISquadTransition t{};
    t.eNext = AISquadState_Move;
    // The node's position goes to the Move state in the transition, while the node id goes in its
    // data word.
    Graph_GetNodePos(&t.vPosition, data);
    t.isPopMembers = 1;
    PushWithWord(squad, AISquadState_Move, node, &t);
    return ScriptValue_Int(1);
}

// The path id is not checked here; it goes both into the transition and into the state's first
// data word.
ScriptValue Patrol(ScriptContext, ScriptArgs* args) {
    QTask* squad = CurrentTask();
    if (!squad || !Leader(squad) || Script_GetNumArguments(args) != 1) return ScriptValue_Int(0);
    AISquadTransition t{};
    t.eNext = AISquadState_Patrol;
    t.nPatrolPathID = Script_EvalArgInt(args, 0);
    t.isPopMembers = 1;
    PushWithWord(squad, AISquadState_Patrol, t.nPatrolPathID, &t);
    return ScriptValue_Int(1);
}

// Walks members over both teams in team order; returns 0 only when there is no leader, 1 even when
// nobody was ordered.
ScriptValue ThrowGrenade(ScriptContext, ScriptArgs*) {
    QTask* squad = CurrentTask();
    if (!squad || !Leader(squad)) return ScriptValue_Int(0);
    int32_t ordered = 0;
    for (int32_t i = 0; i < AISquad_GetMemberCount(squad) && ordered < kMaxGrenadiers; ++i) {
        QTask* agent = AISquad_GetMember(squad, i);
        QTask* body = BodyOf(agent);
        if (!body || !HumanAI_Get(agent)->hasGrenade) continue;
        Real64x3 at{};
        HumanAI_GetTargetPosition(&at, agent);
        // A target position of all zeros counts as no target; beyond 50 m the member is skipped.
        if ((at.x == 0 && at.y == 0 && at.z == 0) || Real64x3_Distance(Human_GetPos(body), &at) > kGrenadeRange)
            continue;
        AISquadOrder order{};
        order.eKind = SQUADORDER_THROWGRENADE;
        AISquad_SendOrder(squad, agent, &order);
        ++ordered;
    }
    return ScriptValue_Int(1);
}

ScriptValue GetCurrentPatrolID(ScriptContext, ScriptArgs*) {
    AISquad* s = Current();
    // Only the top of the stack is checked; -1 when it is not Patrol.
    if (!s || s->nActions == 0 || s->atAction[s->nActions - 1].eState != AISquadState_Patrol) return ScriptValue_Int(-1);
    return ScriptValue_Int(AISquadData_GetInt32(&s->atAction[s->nActions - 1], 0));
}

ScriptValue GetEventSpecificInt32(ScriptContext, ScriptArgs*) {
    AISquadEvent* e = AISquad_GetCurrentEvent(CurrentTask());
    // First event-specific word; -1 when there is no event.
    return ScriptValue_Int(e ? e->anData[0] : -1);
}

// Nearest receiver to the event, truncated to whole metres: 10000 units gives 2. -1 when there is
// no event or no receiver with a body.
ScriptValue GetDistanceToEvent(ScriptContext, ScriptArgs*) {
    AISquadEvent* e = AISquad_GetCurrentEvent(CurrentTask());
    double best = -1.0;
    ForEachReceiver(e, [&best, e](QTask* agent) {
        const double d = Distance(agent, e->vPosition);
        if (d >= 0.0 && (best < 0.0 || d < best)) best = d;
    });
    return ScriptValue_Int(best < 0.0 ? -1 : int32_t(best / kMetre));
}

// The default script runs for the current squad and does nothing outside squad scripts.
ScriptValue DefaultHandler(ScriptContext, ScriptArgs*) {
    if (CurrentTask() && AISquadScript_t.ptDefaultScript) Script_Execute(AISquadScript_t.ptDefaultScript);
    return ScriptValue_Int(1);
}

// 1 only when every existing receiver has a target, visible unless the squad rides a vehicle, or
// is identifying one; 0 without a squad, event or receivers.
ScriptValue ReceiverHasTarget(ScriptContext, ScriptArgs*) {
    AISquad* s = Current();
    AISquadEvent* e = AISquad_GetCurrentEvent(CurrentTask());
    if (!s || !e || e->nReceivers == 0) return ScriptValue_Int(0);
    const int32_t isVisibleOnly = s->eSquadType == AIType_OnVehicle ? 0 : 1;
    int32_t has = 1;
    ForEachReceiver(e, [&has, isVisibleOnly](QTask* agent) {
        if (!HumanAI_HasTargetQTask(agent, isVisibleOnly) && !HumanAI_IsIdentifyingTarget(agent)) has = 0;
    });
    return ScriptValue_Int(has);
}

// The receiver nearest the event speaks. Returns 1 only for a wrong argument count, otherwise 0.
ScriptValue PlaySoundAtReceiversPos(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 1) return ScriptValue_Int(1);
    QTask* squad = CurrentTask();
    AISquadEvent* e = AISquad_GetCurrentEvent(squad);
    int32_t voice = Script_EvalArgInt(args, 0);
    if (!e) return ScriptValue_Int(0);
    QTask* speaker = nullptr;
    double best = 0.0;
    ForEachReceiver(e, [&](QTask* agent) {
        const double d = Distance(agent, e->vPosition);
        if (d >= 0.0 && (!speaker || d < best)) {
            speaker = agent;
            best = d;
        }
    });
    if (!speaker) return ScriptValue_Int(0);
    // Clamped to a valid voice: 25 becomes 18 and -3 becomes 0.
    voice = voice < 0 ? 0 : voice >= AISQUAD_NUM_VOICES ? AISQUAD_NUM_VOICES - 1 : voice;
    AISquad_SelectAndPlaySoundAtMembersPos(squad, voice, speaker);
    return ScriptValue_Int(0);
}

// Only distress calls are sent; they come from the body of the first receiver slot, on that body's
// team, with range metres × 4096, e.g. 20 m gives 81920.
ScriptValue TriggerEvent(ScriptContext, ScriptArgs* args) {
    if (Script_GetNumArguments(args) != 2) return ScriptValue_Int(1);
    const int32_t kind = Script_EvalArgInt(args, 0);
    const double metres = Script_EvalArgFloat(args, 1);
    AISquadEvent* e = AISquad_GetCurrentEvent(CurrentTask());
    if (kind != AIEVENT_DISTRESSCALL || !e || e->nReceivers == 0) return ScriptValue_Int(0);
    QTask* body = BodyOf(QReference_GetQTask(e->aptReceiver[0]));
    if (!body) return ScriptValue_Int(0);
    HumanAIEventInfo info{};
    info.eType = AIEVENT_DISTRESSCALL;
    info.iTeam = Human_GetTeam(body);
    info.nFlags = kDistressFlags;
    info.fRange = float(metres * kMetre);
    info.pvPosition = Human_GetPos(body);
    info.ptSource = body;
    HumanAI_SendEvent(&info);
    return ScriptValue_Int(0);
}

// The count is the argument count given to the script system; SwitchState's -1 accepts a variable
// count, checked in the function as one or two.
constexpr ScriptExport kFunctions[] = {
    {"AISquad_GetState", GetState, 0},
    {"AISquad_GetEvent", GetEvent, 0},
    {"AISquad_SwitchState", SwitchState, -1},
    {"AISquad_GetSquadType", GetSquadType, 0},
    {"AISquad_HasTarget", HasTarget, 0},
    {"AISquad_ReceiverLookAtEvent", ReceiverLookAtEvent, 0},
    {"AISquad_ReceiverLookInApproxEventDirection", ReceiverLookInApproxEventDirection, 0},
    {"AISquad_TriggerAlarm", TriggerAlarm, 0},
    {"AISquad_ManStationaryGun", ManStationaryGun, 0},
    {"AISquad_MoveToNode", MoveToNode, 1},
    {"AISquad_Patrol", Patrol, 1},
    {"AISquad_ThrowGrenade", ThrowGrenade, 0},
    {"AISquad_GetCurrentPatrolID", GetCurrentPatrolID, 0},
    {"AISquad_GetEventSpecificInt32", GetEventSpecificInt32, 0},
    {"AISquad_GetDistanceToEvent", GetDistanceToEvent, 0},
    {"AISquad_DefaultHandler", DefaultHandler, 0},
    {"AISquad_ReceiverHasTarget", ReceiverHasTarget, 0},
    {"AISquad_PlaySoundAtReceiversPos", PlaySoundAtReceiversPos, 1},
    {"AISquad_TriggerEvent", TriggerEvent, 2},
};
// Keeps the table at nineteen entries.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 19);

}  // namespace

void AISquad_RegisterScriptFunctions() {
    // Each table entry is registered under its name with its argument count.
    for (const ScriptExport& f : kFunctions) Script_RegisterIntFunction(f.zName, f.pf, 0, f.nArgs);
}

void AISquad_RemoveScriptFunctions() {
    // Functions are script symbols too, so the same name-based removal serves.
    for (const ScriptExport& f : kFunctions) RemoveConst(f.zName);
}

// Linear search by exact name; null for names not in the table.
ScriptFn AISquad_GetScriptFunction(const char* name) {
    for (const ScriptExport& f : kFunctions)
        if (std::strcmp(f.zName, name) == 0) return f.pf;
    return nullptr;
}
