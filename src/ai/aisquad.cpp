/*
 * Defines a squad task type that groups soldier children into at most two teams, shares a target
 * list between them, queues AI events and runs a stack of squad states. All squads share the one
 * module record AISquad_t, which holds the type, the editor and save parameter lists, the list of
 * registered squads and the squad whose script is running. AISquad_Open must run before any squad
 * exists, and AISquad_Close tears the module down again. Each tick AISquad_RunHandler prunes
 * members, counts timers down, hands out fire orders, ages targets, lets the top state handle
 * queued events, runs that state and then runs the children. Saving flattens the state stack into
 * bytes, with task references stored as level ids; loading rebuilds the stack and rebuilds team 0
 * from the children.
 */
#include "ai/aisquad.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/aisquad_internal.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "foundation/random.h"
#include "foundation/warninglog.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/serializearray.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "models/attach.h"
#include "models/magicobj.h"
#include "script/script.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"

namespace {

// The %d receives the squad's level task id in AISquad_UpdateInternalDataHandler, and snprintf
// bounds the result to the size of zScriptFile.
constexpr char kMissionScript[] = "MISSION:AI/Squad_%d.qsc";
// The script variable name for isDead. Registration and removal must use the same name.
constexpr char kDeadField[] = "isDead";
// Converts second-based settings to ticks: an nTargetTimeout of 5 becomes 150 ticks.
constexpr int32_t kTicksPerSecond = 30;
// World units per metre: a formation distance of 2 m becomes 8192 units.
constexpr double kMetre = 4096.0;

// Module state shared by every squad. AISquad_Open fills it and AISquad_Close empties it.
struct AISquadModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    ParameterEnumList tSquadTypeEnum{};
    QTaskList* ptSquads = nullptr;
    // Set only while AISquad_SquadActionDefaultEventHandler runs a squad's script.
    // AISquad_ReceiveEvent reads it to decide whether an event goes to the pending queue.
    QTask* ptCurrent = nullptr;
    // Optional callback. AISquad_SendOrder calls it before the agent receives each order.
    AISquad_OrderObserverFn pfOrderObserver = nullptr;
    // Live script variables the squad scripts keep for themselves.
    int32_t nSquadState = 0;
    // Reset to -1 in AISquad_Open and exposed to scripts as AISquad_nEvent.
    int32_t nEvent = -1;
    // Events the squad type passes on to its children, filled in AISquad_Open. A QTASK_EVENT_NULL
    // entry is never linked.
    QTaskEvent aeForwarded[3] = {QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL};
};
AISquadModule AISquad_t;

// Passes event I of the forwarded list on to every child.
template <int I>
void* Forward(QTask* squad, void* context) {
    // The index is a template argument so that each slot gets its own plain handler function. The
    // handler signature carries no slot number.
    QTask_TriggerQTaskEventChildren(squad, AISquad_t.aeForwarded[I], context);
    return nullptr;
}
template <int I>
void* ForwardNoContext(QTask* squad) {
    QTask_TriggerQTaskEventChildrenNoContext(squad, AISquad_t.aeForwarded[I]);
    return nullptr;
}
// Chooses the context or no-context handler form to match the event, because the linking call and
// the trigger call must agree on the form.
template <int I>
void LinkForward(QTaskType type) {
    const QTaskEvent e = AISquad_t.aeForwarded[I];
    if (e == QTASK_EVENT_NULL) return;
    if (QTask_QTaskEventHasContext(e))
        QTask_LinkQTaskEventHandlerFn(type, e, Forward<I>);
    else
        QTask_LinkQTaskEventHandlerNoContextFn(type, e, ForwardNoContext<I>);
}

// Answers the get-parameter-list event by writing the shared editor list into the caller's
// pointer.
void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AISquad_t.ptParameterList;
    return nullptr;
}
void* GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AISquad_t.ptSerializeList;
    return nullptr;
}

// Each entry records an offset into AISquad, so edits and loads write straight into the squad's
// data. Every AddParameter call may return a different list pointer, so the result is always
// assigned back.
void BuildParameterLists() {
    AISquadModule& m = AISquad_t;
    const int32_t int32 = Level_GetParameterTypeint32();
    const int32_t real = Level_GetParameterTypeReal32();
    ParameterEnumList_Alloc(&m.tSquadTypeEnum);
    ParameterEnumList_AddItem(&m.tSquadTypeEnum, "AIType_*");
    // Capacity 9 matches the nine editor parameters added below.
    ParameterList* l = ParameterList_New(9);
    l = ParameterList_AddParameter(l, offsetof(AISquad, fFormationDistance), real, "Formation Distance", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AISquad, eSquadType), ParameterEnumList_GetParameterTypeEnumListInt32(),
                                   "SquadType", 7, &m.tSquadTypeEnum);
    l = ParameterList_AddParameter(l, offsetof(AISquad, nAlarmTriggerID), int32, "AlarmTriggerID", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AISquad, nAlarmControlID), int32, "AlarmControlID", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AISquad, nStationaryGunID), int32, "StationaryGunID", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AISquad, zScriptFile), Level_GetParameterTypeScriptFile(), "Script File",
                                   2, nullptr);
    l = ParameterList_AddParameter(l, offsetof(AISquad, fMaxRunDistance), real, "Max Run Distance Alarm/Gun (m)", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(AISquad, nTargetTimeout), int32, "TargetTimeout (sec)", 7, nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(l, offsetof(AISquad, nTenseTimeout), int32, "TenseTimeout (sec)", 7, nullptr);

    // Capacity 8 covers isDead, the six words and the action stack array.
    ParameterList* s = ParameterList_New(8);
    s = ParameterList_AddParameter(s, offsetof(AISquad, isDead), Level_GetParameterTypebool8(), "Dead", 7, nullptr);
    const struct {
        size_t offset;
        const char* label;
    } words[] = {{offsetof(AISquad, nFlags), "Flags"},
                 {offsetof(AISquad, nTenseTimer), "TenseTimer"},
                 {offsetof(AISquad, nRushTimer), "RushTimer"},
                 {offsetof(AISquad, nSuspicionBlockTimer), "DisallowIncreaseSuspicionTimer"},
                 {offsetof(AISquad, nSuspicionLevel), "SuspicionLevel"},
                 {offsetof(AISquad, nActions), "NumActions"}};
    for (const auto& w : words) s = ParameterList_AddParameter(s, int32_t(w.offset), int32, w.label, 7, nullptr);
    // The action stack is saved as raw bytes in abSavedActions. AISquad_EncodeActionStack must
    // fill them before a save.
    m.ptSerializeList = SerializeArray_AddParameter(s, offsetof(AISquad, abSavedActions), "ActionStack", 7,
                                                    AISQUAD_SAVED_STATE_SIZE, AISQUAD_MAX_STATES);
}

// Returns 0 for a null task or an undefined type. An undefined type occurs while a module is
// closed, and callers can pass lookup results in unchecked.
int32_t IsOfType(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

QTask* Body(QTask* agent) { return HumanAI_GetBody(agent); }
int32_t IsHumanBody(QTask* body) { return IsOfType(body, Human_GetQTaskType()); }

void ReleaseRef(QReference** ref) { AISquad_ReleaseRef(ref); }
// A null task gives a null reference instead of a reference to nothing.
QReference* NewRef(QTask* task) { return task ? QTask_NewQTaskRef(task) : nullptr; }

// Where a target stands now: objects in the world have a position; others keep
// the last one reported.
Real64x3 CurrentPosition(QTask* task, const Real64x3& last) {
    // A task that is neither a Human body nor a QObj falls back to last.
    Real64x3 at;
    return AISquad_GetTaskPosition(task, &at) ? at : last;
}

// ---- Events ----

void ReleaseEvent(AISquadEvent* e) {
    // Only the references are dropped. Kind, position and data stay in the slot until it is
    // overwritten.
    for (int32_t i = 0; i < e->nReceivers; ++i) ReleaseRef(&e->aptReceiver[i]);
    e->nReceivers = 0;
    ReleaseRef(&e->ptObject);
}

void ReleaseEvents(AISquadEvent* queue, int32_t* count) {
    for (int32_t i = 0; i < *count; ++i) ReleaseEvent(&queue[i]);
    *count = 0;
}

// Sends a zeroed event with no object and no receivers through AISquad_ReceiveEvent, so it goes
// through the same queue cap, rush filter and priority ordering as outside events.
void RaiseEvent(QTask* squad, int32_t kind, const Real64x3& at) {
    AISquadEvent e{};
    e.eKind = kind;
    e.vPosition = at;
    AISquad_ReceiveEvent(squad, &e);
}

// ---- Members ----

// Keeps the living members of the team in their order.
void KeepLivingMembers(AISquadTeam* team) {
    // Compacts in place and keeps the order. For example [A, dead B, C] becomes [A, C], B's
    // reference is released and slot 2 is nulled. A living leader in slot 0 therefore stays
    // leader.
    int32_t kept = 0;
    for (int32_t i = 0; i < team->nMembers; ++i) {
        QTask* agent = QReference_GetQTask(team->aptMember[i]);
        if (agent && !HumanAI_IsDead(agent)) {
            team->aptMember[kept++] = team->aptMember[i];
        } else {
            ReleaseRef(&team->aptMember[i]);
        }
    }
    // Nulls the vacated tail so that a later release cannot delete the same reference twice.
    for (int32_t i = kept; i < team->nMembers; ++i) team->aptMember[i] = nullptr;
    team->nMembers = kept;
}

// Releases every reference but leaves nTeams alone. Callers that refill the teams set nTeams
// themselves.
void ReleaseMembers(AISquad* s) {
    for (AISquadTeam& team : s->atTeam) {
        for (int32_t i = 0; i < team.nMembers; ++i) ReleaseRef(&team.aptMember[i]);
        team.nMembers = 0;
    }
}

// Out-of-range team or slot gives null, and so does a reference whose task no longer exists.
QTask* Member(AISquad* s, int32_t team, int32_t slot) {
    if (team < 0 || team > 1 || slot < 0 || slot >= s->atTeam[team].nMembers) return nullptr;
    return QReference_GetQTask(s->atTeam[team].aptMember[slot]);
}

template <typename Fn>
void ForEachMember(AISquad* s, Fn fn) {
    // Walks team 0 and then team 1, skipping references whose task is gone.
    for (int32_t t = 0; t < 2; ++t)
        for (int32_t i = 0; i < s->atTeam[t].nMembers; ++i)
            if (QTask* agent = QReference_GetQTask(s->atTeam[t].aptMember[i])) fn(agent);
}

void ReleaseTargets(AISquad* s) {
    for (int32_t i = 0; i < s->nTargets; ++i) ReleaseRef(&s->atTarget[i].ptTarget);
    s->nTargets = 0;
}

// Swap-removes entry i, so order is not kept: removing entry 0 of [A, B, C] leaves [C, B]. A
// caller iterating must re-examine index i instead of advancing.
void RemoveTarget(AISquad* s, int32_t i) {
    ReleaseRef(&s->atTarget[i].ptTarget);
    --s->nTargets;
    s->atTarget[i] = s->atTarget[s->nTargets];
    s->atTarget[s->nTargets] = AISquadTarget{};
}

// All members land in team 0, one per HumanSoldier child that has a HumanAI child, up to
// AISQUAD_TEAM_SIZE. This runs after loads because member references are not part of the saved
// data.
void RebuildTeamFromChildren(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    ReleaseMembers(s);
    AISquadTeam& team = s->atTeam[0];
    for (QTask* child = QTask_GetFirstChild(squad); child && team.nMembers < AISQUAD_TEAM_SIZE;
         child = QTask_GetNextSibling(child)) {
        if (!IsOfType(child, HumanSoldier_GetQTaskType())) continue;
        if (QTask* agent = QTask_GetFirstChildOfType(child, HumanAI_GetQTaskType()))
            team.aptMember[team.nMembers++] = QTask_NewQTaskRef(agent);
    }
    // With no qualifying child the squad has zero teams.
    s->nTeams = team.nMembers > 0 ? 1 : 0;
    uint32_t index = 0;
    // nListIndex is -1 when the squad is not in the module list.
    s->nListIndex = AISquad_t.ptSquads && QTaskList_IsQTaskRegistered(AISquad_t.ptSquads, &index, squad)
                        ? int32_t(index)
                        : -1;
}

// isListed makes repeat calls harmless. When the list is full the squad stays unlisted, and other
// squads' searches never see it.
void JoinList(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    QTaskList* list = AISquad_t.ptSquads;
    if (s->isListed || !list) return;
    if (QTaskList_GetCount(list) >= list->nCapacity) {
        WarningLog_Warning("AISquad: more than %d squads; this one is not listed", AISQUAD_MAX_SQUADS);
        return;
    }
    QTaskList_Register(list, squad);
    s->isListed = 1;
}
// Only a listed squad is removed, so an unlisted one never touches the list.
void LeaveList(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    if (!s->isListed) return;
    QTaskList_Remove(AISquad_t.ptSquads, squad);
    s->isListed = 0;
}

// ---- Per tick ----

void UpkeepMembers(QTask* squad) {
    // First drops dead or vanished members. If any active team is then empty, everything is merged
    // into team 0. One merge is enough because it empties team 1.
    AISquad* s = AISquad_Get(squad);
    for (AISquadTeam& team : s->atTeam) KeepLivingMembers(&team);
    for (int32_t t = 0; t < s->nTeams && t < 2; ++t) {
        if (s->atTeam[t].nMembers == 0) {
            AISquad_MakeOneTeam(squad);
            break;
        }
    }
    // isDead is also the script variable registered under kDeadField. A dead squad forgets its
    // targets at once.
    s->isDead = AISquad_GetMemberCount(squad) == 0 ? 1 : 0;
    if (s->isDead) ReleaseTargets(s);
}

// Stops at zero, so timers never go negative.
void CountDown(int32_t* timer) {
    if (*timer > 0) --*timer;
}

// The round-robin cursor cycles 0..members-1: with 3 members it goes 0, 1, 2, 0. With 0 members,
// members-1 is -1 and the cursor is reset to 0 every tick.
void RunTimers(AISquad* s, int32_t members) {
    ++s->nRoundRobin;
    if (s->nRoundRobin > members - 1) s->nRoundRobin = 0;
    CountDown(&s->nTenseTimer);
    // Counts down and then wraps back to AISQUAD_FORMATION_CYCLE, so each squad's cycle repeats.
    if (s->nFormationCycle > 0)
        --s->nFormationCycle;
    else
        s->nFormationCycle = AISQUAD_FORMATION_CYCLE;
    // The suspicion level decays only once the block timer set by AISquad_IncreaseSuspicionLevel
    // has run out.
    if (s->nSuspicionBlockTimer != 0)
        CountDown(&s->nSuspicionBlockTimer);
    else
        CountDown(&s->nSuspicionLevel);
    CountDown(&s->nRushTimer);
}

// At most one fire order per tick goes to the member at the round-robin position, counting team 0
// first and then team 1. If any member before that position is still firing, no order goes out.
// For example, with team 0 = [A, B], team 1 = [C] and a cursor of 2, C is ordered only if neither
// A nor B is firing.
void SendFireOrder(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    if (s->nTargets == 0) return;
    int32_t index = 0;
    for (int32_t t = 0; t < 2; ++t) {
        for (int32_t i = 0; i < s->atTeam[t].nMembers; ++i, ++index) {
            QTask* agent = Member(s, t, i);
            if (index < s->nRoundRobin) {
                if (agent && HumanAI_IsFiring(agent)) return;
                continue;
            }
            // A vanished member at the cursor, or a team without fire permission, ends this tick's
            // attempt.
            if (!agent || !s->atTeam[t].isFirePermitted) return;
            AISquadOrder order{};
            order.eKind = SQUADORDER_FIREONTARGET;
            // The order points at the squad's own target array, not at a snapshot of it.
            order.ptTargets = s->atTarget;
            order.nTargetCount = s->nTargets;
            AISquad_SendOrder(squad, agent, &order);
            return;
        }
    }
}

// Drops targets whose task is gone or that have gone unreported for the timeout, and ages the
// others by one tick. Only the step from some targets to none pops the members' top action items
// and raises AIEVENT_LOSTSIGHTOFENEMY at the last dropped target's position.
void UpkeepTargets(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    const int32_t hadTargets = s->nTargets;
    // With a timeout of 5 s, a target is dropped when nTicksSinceReport reaches 150. A timeout of
    // 0 drops every target on the next tick.
    const int32_t timeout = s->nTargetTimeout * kTicksPerSecond;
    Real64x3 lastForgotten{};
    // i advances only for a kept target, because RemoveTarget moves the last entry into slot i.
    for (int32_t i = 0; i < s->nTargets;) {
        AISquadTarget& t = s->atTarget[i];
        QTask* task = QReference_GetQTask(t.ptTarget);
        if (!task) {
            lastForgotten = t.vLastPosition;
            RemoveTarget(s, i);
            continue;
        }
        if (t.nTicksSinceReport >= timeout) {
            lastForgotten = CurrentPosition(task, t.vLastPosition);
            RemoveTarget(s, i);
            continue;
        }
        ++t.nTicksSinceReport;
        ++i;
    }
    if (!hadTargets || s->nTargets) return;
    // Squads of type AIType_OnVehicle keep their members' action items when sight is lost.
    if (s->eSquadType != AIType_OnVehicle) ForEachMember(s, [](QTask* agent) { HumanAI_PopTopActionStackItems(agent); });
    RaiseEvent(squad, AIEVENT_LOSTSIGHTOFENEMY, lastForgotten);
}

// While there are targets, every member that is not already combat idle receives an
// AIEVENT_SQUADCOMBATIDLE event with team -1, every tick.
void SendCombatIdle(AISquad* s) {
    if (s->nTargets == 0) return;
    ForEachMember(s, [](QTask* agent) {
        if (HumanAI_IsCombatIdle(agent)) return;
        HumanAIEventInfo info{};
        info.eType = AIEVENT_SQUADCOMBATIDLE;
        info.iTeam = -1;
        HumanAI_SendEventSpecificQTask(agent, &info);
    });
}

// ---- Receiving events ----

int32_t IsRushFiltered(int32_t kind) {
    // The event kinds ignored while nRushTimer is running.
    return kind == AIEVENT_WALK || kind == AIEVENT_GROUNDIMPACT || kind == AIEVENT_DOOR || kind == AIEVENT_GUNSHOT;
}

// Searches every other listed squad's target list, so the cost grows with squads times targets.
int32_t IsListedByOtherSquad(QTask* squad, QTask* object) {
    const QTaskList* list = AISquad_t.ptSquads;
    for (uint32_t i = 0; list && i < QTaskList_GetCount(list); ++i) {
        QTask* other = QTaskList_Get(list, i);
        if (other == squad) continue;
        AISquad* o = AISquad_Get(other);
        for (int32_t k = 0; k < o->nTargets; ++k)
            if (QReference_GetQTask(o->atTarget[k].ptTarget) == object) return 1;
    }
    return 0;
}

// A known target only gets its report age and position refreshed. A new target is appended if
// there is room. The first target of an empty list pops the members' top action items. A player
// counts as spotted at most once per squad, and only while no other squad already holds the player
// as a target.
void NoteDetection(QTask* squad, QTask* object, const Real64x3& at) {
    AISquad* s = AISquad_Get(squad);
    for (int32_t i = 0; i < s->nTargets; ++i) {
        if (QReference_GetQTask(s->atTarget[i].ptTarget) != object) continue;
        s->atTarget[i].nTicksSinceReport = 0;
        s->atTarget[i].vLastPosition = at;
        return;
    }
    // With the list full, a newly detected object is ignored.
    if (s->nTargets >= AISQUAD_MAX_TARGETS) return;
    if (s->nTargets == 0) {
        ForEachMember(s, [](QTask* agent) { HumanAI_PopTopActionStackItems(agent); });
        if (IsOfType(object, HumanPlayer_GetQTaskType()) && !(s->nFlags & AISQUAD_FLAG_PLAYER_SPOTTED) &&
            !IsListedByOtherSquad(squad, object)) {
            s->nFlags |= AISQUAD_FLAG_PLAYER_SPOTTED;
            HumanPlayer_IncreaseSpottedCount(object);
        }
    }
    AISquadTarget& t = s->atTarget[s->nTargets++];
    t.ptTarget = QTask_NewQTaskRef(object);
    t.vLastPosition = at;
    t.nTicksSinceReport = 0;
}

}  // namespace

// Human bodies are tried before QObj. On false, out is left untouched.
bool AISquad_GetTaskPosition(QTask* task, Real64x3* out) {
    if (IsHumanBody(task)) {
        *out = *Human_GetPos(task);
        return true;
    }
    if (IsOfType(task, QObj_GetQTaskType())) {
        *out = QObj_Get(task)->vPosition;
        return true;
    }
    return false;
}

// Null-safe, and it nulls the pointer, so releasing the same slot twice does nothing.
void AISquad_ReleaseRef(QReference** ref) {
    if (*ref) QTask_DeleteQTaskRef(*ref);
    *ref = nullptr;
}

// ---- Module ----

void AISquad_Open() {
    AISquadModule& m = AISquad_t;
    m.ptSquads = QTaskList_New(AISQUAD_MAX_SQUADS);
    AISquad_RegisterScriptConstants();
    BuildParameterLists();
    // Each task of this type carries an AISquad as its data, which is what AISquad_Get reads.
    m.eQTaskType = QTask_NewQTaskType("AISquad", sizeof(AISquad), QTask_GetBaseQTaskType(), 0);
    const QTaskType t = m.eQTaskType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, AISquad_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, AISquad_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, AISquad_DeleteHandler);
    // The squad passes parent changes to its children without a context.
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_PARENT_CHANGED, [](QTask* squad, void*) -> void* {
        QTask_TriggerQTaskEventChildren(squad, QTASK_EVENT_PARENT_CHANGED, nullptr);
        return nullptr;
    });
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  AISquad_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           AISquad_UpdateInternalDataAfterLoadHandler);
    // Register and remove events are linked only when they exist. Between them the squad is in the
    // module list, which is what other squads' searches see.
    if (DynCubeObj_GetRegisterQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), [](QTask* squad, void* c) -> void* {
            JoinList(squad);
            QTask_TriggerQTaskEventChildren(squad, DynCubeObj_GetRegisterQTaskEvent(), c);
            return nullptr;
        });
    if (DynCubeObj_GetRemoveQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), [](QTask* squad, void* c) -> void* {
            LeaveList(squad);
            QTask_TriggerQTaskEventChildren(squad, DynCubeObj_GetRemoveQTaskEvent(), c);
            return nullptr;
        });
    // The squad itself is not in the world: these go on to its soldiers.
    m.aeForwarded[0] = MagicObj_GetMagicObjEnterEvent();
    m.aeForwarded[1] = ComputerObject_GetDrawComputerObjectQTaskEvent();
    m.aeForwarded[2] = Attach_GetUpdateAttachmentEvent();
    LinkForward<0>(t);
    LinkForward<1>(t);
    LinkForward<2>(t);
    // The flag keeps isDead from being registered twice and stops a removal that was never matched
    // by a registration.
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(), [](QTask* squad) -> void* {
        AISquad* s = AISquad_Get(squad);
        if (s->isScriptSymbolsRegistered) return nullptr;
        s->isScriptSymbolsRegistered = 1;
        Level_RegisterLevelScriptVariable(squad, kDeadField, LEVEL_VARIABLE_INT8, &s->isDead);
        return nullptr;
    });
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(), [](QTask* squad) -> void* {
        AISquad* s = AISquad_Get(squad);
        if (!s->isScriptSymbolsRegistered) return nullptr;
        Level_RemoveLevelScriptVariable(squad, kDeadField, &s->isDead);
        s->isScriptSymbolsRegistered = 0;
        return nullptr;
    });
    // The save handlers and the save parameter list are linked only when the serialize event
    // exists.
    if (Serialize_GetSerializeQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetSerializeQTaskEvent(), AISquad_SerializeHandler);
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), AISquad_DeSerializeHandler);
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), GetSerializeParameterListHandler);
    }
    Level_SetQTaskTypeSaved(t);
    m.nSquadState = 0;
    m.nEvent = -1;
    // Scripts read and write these module fields directly, so they must be removed before the
    // module goes away, as AISquad_Close does.
    Script_RegisterDynamicInt32("AISquad_nSquadState", &m.nSquadState);
    Script_RegisterDynamicInt32("AISquad_nEvent", &m.nEvent);
    AISquad_OpenScripts();
}

// Scripts close first. Each dynamic symbol is removed only if it is found, so closing after a
// partial open does not fail on missing names.
void AISquad_Close() {
    AISquadModule& m = AISquad_t;
    AISquad_CloseScripts();
    Symbol* symbol = nullptr;
    for (const char* name : {"AISquad_nSquadState", "AISquad_nEvent"})
        if (Symbol_Find(name, &symbol)) Script_RemoveDynamicSymbol(name);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    m.ptSerializeList = m.ptParameterList = nullptr;
    ParameterEnumList_DeAlloc(&m.tSquadTypeEnum);
    AISquad_RemoveScriptConstants();
    // The squad list is deleted last, and ptCurrent is cleared so no stale squad stays current.
    if (m.ptSquads) QTaskList_Delete(m.ptSquads);
    m.ptSquads = nullptr;
    m.ptCurrent = nullptr;
}

QTaskType AISquad_GetQTaskType() { return AISquad_t.eQTaskType; }
QTask* AISquad_GetCurrentSquad() { return AISquad_t.ptCurrent; }
const QTaskList* AISquad_GetSquadList() { return AISquad_t.ptSquads; }
void AISquad_SetOrderObserver(AISquad_OrderObserverFn fn) { AISquad_t.pfOrderObserver = fn; }

// ---- Lifecycle ----

void* AISquad_CreateHandler(QTask* squad, void*) {
    AISquad* s = AISquad_Get(squad);
    for (AISquadTeam& team : s->atTeam) team.isFirePermitted = 1;
    s->nListIndex = -1;
    // The squad's address picks the start of its formation cycle, so different squads wrap on
    // different ticks.
    s->nFormationCycle = int32_t(reinterpret_cast<uintptr_t>(squad) % AISQUAD_FORMATION_CYCLE);
    s->fInquireTime = 5.0f;
    s->fDangerTime = 10.0f;
    s->eSquadType = AIType_Offensive;
    s->nAlarmControlID = s->nAlarmTriggerID = s->nStationaryGunID = -1;
    s->nTargetTimeout = 5;
    s->nTenseTimeout = 60;
    s->fFormationDistance = 2.0f;
    s->fMaxRunDistance = 30.0f;
    JoinList(squad);
    return nullptr;
}

// Sounds are released before the action stack is cleared, the stack is cleared with members
// popped, and sounds are released again for any voice a state's exit started.
void* AISquad_DeleteHandler(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    AISquad_ReleaseSounds(squad);
    LeaveList(squad);
    AISquad_ClearActionStack(squad, 1, 0);
    // A state left may have started a voice; it goes with the squad.
    AISquad_ReleaseSounds(squad);
    ReleaseMembers(s);
    Script_Delete(s->ptScript);
    s->ptScript = nullptr;
    ReleaseTargets(s);
    ReleaseEvents(s->atEvent, &s->nEvents);
    ReleaseEvents(s->atPendingEvent, &s->nPendingEvents);
    // The script variable is removed only when the squad still has a level id and registered it.
    if (Level_GetLevelQTaskIDFromQTask(squad) >= 0 && s->isScriptSymbolsRegistered) {
        Level_RemoveLevelScriptVariable(squad, kDeadField, &s->isDead);
        s->isScriptSymbolsRegistered = 0;
    }
    // A squad deleted while current must not stay in ptCurrent.
    if (AISquad_t.ptCurrent == squad) AISquad_t.ptCurrent = nullptr;
    AISquad_ClearVoiceLastPlayed();
    return nullptr;
}

// The script is rebuilt from the squad's level id, so any earlier zScriptFile value is
// overwritten. A squad without an id gets no script. The formation distance is clamped to 0..10 m,
// and the negated test also turns NaN into 0.
void* AISquad_UpdateInternalDataHandler(QTask* squad, void*) {
    AISquad* s = AISquad_Get(squad);
    Script_Delete(s->ptScript);
    s->ptScript = nullptr;
    const int32_t id = Level_GetLevelQTaskIDFromQTask(squad);
    if (id >= 0) {
        std::snprintf(s->zScriptFile, sizeof s->zScriptFile, kMissionScript, id);
        s->ptScript = Script_New(s->zScriptFile);
    }
    if (!(s->fFormationDistance >= 0.0f)) s->fFormationDistance = 0.0f;
    if (s->fFormationDistance > 10.0f) s->fFormationDistance = 10.0f;
    return nullptr;
}

void* AISquad_UpdateInternalDataAfterLoadHandler(QTask* squad) {
    RebuildTeamFromChildren(squad);
    return nullptr;
}

// Member upkeep and sounds run even for a dead squad. Everything else runs only while the squad is
// alive. Children run last, every tick.
void* AISquad_RunHandler(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    UpkeepMembers(squad);
    AISquad_MaintainSounds(squad);
    if (!s->isDead) {
        // Guarantees a state on the stack before the timers, order code and state queries run.
        if (s->nActions == 0) AISquad_PushIdleOntoActionStack(squad);
        RunTimers(s, AISquad_GetMemberCount(squad));
        SendFireOrder(squad);
        UpkeepTargets(squad);
        SendCombatIdle(s);
        // The top state's event handler may pop or push states, so idle is pushed again if the
        // stack came out empty.
        if (s->nEvents > 0 && s->nActions > 0 && s->atAction[s->nActions - 1].pfEvent)
            s->atAction[s->nActions - 1].pfEvent(squad);
        if (s->nActions == 0) AISquad_PushIdleOntoActionStack(squad);
        AISquad_RunActionStack(squad);
    }
    QTask_TriggerQTaskEventChildrenNoContext(squad, QTASK_EVENT_RUN);
    return nullptr;
}

// ---- Saving ----

namespace {

// Writes little-endian regardless of the host: 0x01020304 is stored as 04 03 02 01. GetWord reads
// it back the same way.
void PutWord(uint8_t* at, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint32_t GetWord(const uint8_t* at) {
    uint32_t value = 0;
    for (int32_t i = 0; i < 4; ++i) value |= uint32_t(at[i]) << (8 * i);
    return value;
}

// Byte offset of the state id word inside each saved state record.
constexpr int32_t kSavedStateID = 264;
// Byte offsets inside a state's data where Move and Leapfrog keep the level id of their referenced
// task.
constexpr int32_t kMoveLeaderID = 4;
constexpr int32_t kLeapfrogTargetID = 16;

// Where a state keeps the level task id of its in-memory reference; -1 for none.
int32_t SavedRefOffset(int32_t state) {
    if (state == AISquadState_Move) return kMoveLeaderID;
    if (state == AISquadState_Leapfrog) return kLeapfrogTargetID;
    return -1;
}

}  // namespace

// The buffer is zeroed first, so unused records and unwritten fields are saved as 0. The state id
// is written after the data copy, into its own word.
void AISquad_EncodeActionStack(AISquad* s) {
    std::memset(s->abSavedActions, 0, sizeof s->abSavedActions);
    // At most AISQUAD_MAX_STATES records are written.
    for (int32_t i = 0; i < s->nActions && i < AISQUAD_MAX_STATES; ++i) {
        uint8_t* out = s->abSavedActions + i * AISQUAD_SAVED_STATE_SIZE;
        // The state data is kept in its saved byte layout already; the four
        // handler words and the wait reference stay 0.
        AISquadActionStackItem& item = s->atAction[i];
        if (const int32_t at = SavedRefOffset(item.eState); at >= 0) {
            QTask* task = QReference_GetQTask(item.ptDataRef);
            // A vanished task or one without a level id is saved as -1. The id is also left in the
            // live item's data.
            const int32_t id = task ? Level_GetLevelQTaskIDFromQTask(task) : -1;
            AISquadData_SetInt32(&item, at, id < 0 ? -1 : id);
        }
        std::memcpy(out, item.abData, AISQUAD_STATE_DATA_SIZE);
        PutWord(out + kSavedStateID, uint32_t(item.eState));
    }
}

// nActions is clamped to 0..AISQUAD_MAX_STATES. Every slot, used or not, has its references
// released and is reset, so unused slots hold no stale handlers.
void AISquad_DecodeActionStack(AISquad* s) {
    if (s->nActions < 0) s->nActions = 0;
    if (s->nActions > AISQUAD_MAX_STATES) s->nActions = AISQUAD_MAX_STATES;
    for (int32_t i = 0; i < AISQUAD_MAX_STATES; ++i) {
        AISquadActionStackItem& item = s->atAction[i];
        ReleaseRef(&item.ptWait);
        ReleaseRef(&item.ptDataRef);
        item = AISquadActionStackItem{};
        if (i >= s->nActions) continue;
        const uint8_t* in = s->abSavedActions + i * AISQUAD_SAVED_STATE_SIZE;
        std::memcpy(item.abData, in, AISQUAD_STATE_DATA_SIZE);
        const auto state = int32_t(GetWord(in + kSavedStateID));
        // A saved id below 0 or at least AISQUAD_NUM_STATES loads as Idle. Handlers are reattached
        // from the state because function pointers are not saved.
        item.eState = state >= 0 && state < AISQUAD_NUM_STATES ? state : AISquadState_Idle;
        AISquad_SetStateHandlers(&item);
        if (const int32_t at = SavedRefOffset(item.eState); at >= 0) {
            const int32_t id = AISquadData_GetInt32(&item, at);
            // A negative id or one with no matching level task leaves the state without a
            // reference.
            QTask* task = id >= 0 ? Level_GetQTaskFromLevelQTaskID(id) : nullptr;
            item.ptDataRef = task ? QTask_NewQTaskRef(task) : nullptr;
        }
    }
}

// Encodes first so the ActionStack save parameter holds the current stack.
void* AISquad_SerializeHandler(QTask* squad, void* writer) {
    AISquad_EncodeActionStack(AISquad_Get(squad));
    return Serialize_SerializeHandler(squad, writer);
}

void* AISquad_DeSerializeHandler(QTask* squad, void* reader) {
    AISquad* s = AISquad_Get(squad);
    // The old stack is cleared silently without popping members. Targets, sounds and both event
    // queues are emptied before the saved values are read. Teams are rebuilt from the children
    // afterwards.
    AISquad_ClearActionStack(squad, 0, 1);
    AISquad_ClearVoiceLastPlayed();
    ReleaseTargets(s);
    AISquad_ReleaseSounds(squad);
    ReleaseEvents(s->atEvent, &s->nEvents);
    ReleaseEvents(s->atPendingEvent, &s->nPendingEvents);
    Serialize_DeSerializeHandler(squad, reader);
    AISquad_DecodeActionStack(s);
    RebuildTeamFromChildren(squad);
    return nullptr;
}

// ---- Events ----

void AISquad_ReceiveEvent(QTask* squad, const AISquadEvent* event) {
    if (!squad || !event) return;
    AISquad* s = AISquad_Get(squad);
    // Only the squad whose script is running holds events back; another squad
    // takes them at once, or they would wait for an event of its own to come.
    const int32_t isPending = AISquad_t.ptCurrent == squad;
    AISquadEvent* queue = isPending ? s->atPendingEvent : s->atEvent;
    int32_t& count = isPending ? s->nPendingEvents : s->nEvents;
    // A full queue drops the whole event, including its tense-timer reset and target note.
    if (count >= AISQUAD_MAX_EVENTS) return;
    const int32_t kind = event->eKind;
    if (kind == AIEVENT_ENEMYDETECTION || kind == AIEVENT_TAKINGDAMAGE || kind == AIEVENT_FRIENDLYDETECTION)
        s->nTenseTimer = s->nTenseTimeout * kTicksPerSecond;
    if (s->nRushTimer > 0 && IsRushFiltered(kind)) return;
    QTask* object = QReference_GetQTask(event->ptObject);
    if (kind == AIEVENT_ENEMYDETECTION && object) NoteDetection(squad, object, event->vPosition);

    // Only an event with a receiver can merge. If a queued event has the same kind, the new
    // receiver is added to it (up to AISQUAD_MAX_RECEIVERS) and the new event's other data is
    // dropped.
    QTask* receiver = event->nReceivers > 0 ? QReference_GetQTask(event->aptReceiver[0]) : nullptr;
    if (receiver) {
        for (int32_t i = 0; i < count; ++i) {
            AISquadEvent& e = queue[i];
            if (e.eKind != kind) continue;
            if (e.nReceivers < AISQUAD_MAX_RECEIVERS) e.aptReceiver[e.nReceivers++] = QTask_NewQTaskRef(receiver);
            return;
        }
    }
    AISquadEvent& e = queue[count];
    e = AISquadEvent{};
    e.eKind = kind;
    e.nPriority = event->nPriority;
    // The queue takes its own references, so the caller keeps and must release its own.
    e.ptObject = NewRef(object);
    if (receiver) {
        e.aptReceiver[0] = QTask_NewQTaskRef(receiver);
        e.nReceivers = 1;
    }
    e.vPosition = event->vPosition;
    e.vDirection = event->vDirection;
    std::memcpy(e.anData, event->anData, sizeof e.anData);
    // Highest value first: the queue is handled from its end.
    int32_t at = count++;
    // Insertion moves the new event forward past lower priorities and stops at an equal one. For
    // example, priorities [5, 3] plus a new 4 gives [5, 4, 3], and the 3 is handled first. Among
    // equal priorities the newest is nearer the end.
    while (at > 0 && queue[at - 1].nPriority < queue[at].nPriority) {
        const AISquadEvent swap = queue[at - 1];
        queue[at - 1] = queue[at];
        queue[at] = swap;
        --at;
    }
}

// The current event is the last queue entry, or null when the queue is empty.
AISquadEvent* AISquad_GetCurrentEvent(QTask* squad) {
    if (!squad) return nullptr;
    AISquad* s = AISquad_Get(squad);
    return s->nEvents > 0 ? &s->atEvent[s->nEvents - 1] : nullptr;
}

// While the script runs, this squad is current, so events it raises wait in the pending queue. The
// previous current squad is restored afterwards, so nested calls unwind correctly. Always returns
// 0.
int32_t AISquad_SquadActionDefaultEventHandler(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    QTask* previous = AISquad_t.ptCurrent;
    AISquad_t.ptCurrent = squad;
    while (s->nEvents > 0) {
        // Without a script of its own the squad has nothing to run: the event goes unseen.
        if (s->ptScript) Script_Execute(s->ptScript);
        // If the script left events queued, the last one is released and dropped, so the loop
        // always ends.
        if (s->nEvents == 0) break;
        ReleaseEvent(&s->atEvent[--s->nEvents]);
    }
    AISquad_t.ptCurrent = previous;
    // Pending events are appended in their stored order without re-sorting against the main queue.
    // Any that do not fit are released.
    for (int32_t i = 0; i < s->nPendingEvents; ++i) {
        if (s->nEvents < AISQUAD_MAX_EVENTS)
            s->atEvent[s->nEvents++] = s->atPendingEvent[i];
        else
            ReleaseEvent(&s->atPendingEvent[i]);
        s->atPendingEvent[i] = AISquadEvent{};
    }
    s->nPendingEvents = 0;
    return 0;
}

// ---- Suspicion ----

void AISquad_IncreaseSuspicionLevel(QTask* squad, const Real64x3* position) {
    if (!squad) return;
    AISquad* s = AISquad_Get(squad);
    if (s->nSuspicionBlockTimer != 0) return;
    s->nSuspicionBlockTimer = AISQUAD_SUSPICION_BLOCK_TICKS;
    s->nSuspicionLevel += AISQUAD_SUSPICION_STEP;
    if (s->nSuspicionLevel <= AISQUAD_SUSPICION_REACT) return;
    if (s->nSuspicionLevel > AISQUAD_SUSPICION_CAP) s->nSuspicionLevel = AISQUAD_SUSPICION_CAP;
    RaiseEvent(squad, AIEVENT_REACTTOSUSPICION, position ? *position : Real64x3{});
}

// ---- Queries ----

QTask* AISquad_GetSquadOfBody(QTask* body) {
    // Only the direct parent is checked.
    QTask* parent = body ? body->ptParent : nullptr;
    return IsOfType(parent, AISquad_t.eQTaskType) ? parent : nullptr;
}

int32_t AISquad_GetState(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    // An empty stack reads as Idle.
    return s->nActions > 0 ? s->atAction[s->nActions - 1].eState : AISquadState_Idle;
}
int32_t AISquad_GetSquadState(QTask* squad) { return AISquad_GetState(squad); }
int32_t AISquad_GetTenseTimer(QTask* squad) { return AISquad_Get(squad)->nTenseTimer; }
int32_t AISquad_GetSquadType(QTask* squad) { return AISquad_Get(squad)->eSquadType; }
int32_t AISquad_GetListIndex(QTask* squad) { return AISquad_Get(squad)->nListIndex; }
// A null squad gives -1 for each of these ids.
int32_t AISquad_GetAlarmTriggerID(QTask* squad) { return squad ? AISquad_Get(squad)->nAlarmTriggerID : -1; }
int32_t AISquad_GetAlarmControlID(QTask* squad) { return squad ? AISquad_Get(squad)->nAlarmControlID : -1; }
int32_t AISquad_GetStationaryGunID(QTask* squad) { return squad ? AISquad_Get(squad)->nStationaryGunID : -1; }

QTask* AISquad_GetTeamLeader(QTask* squad, int32_t team) {
    // The leader is slot 0. An empty or invalid team gives null.
    return squad ? Member(AISquad_Get(squad), team, 0) : nullptr;
}

int32_t AISquad_IsTeamLeader(QTask* squad, QTask* agent) {
    if (!squad || !agent) return 0;
    return AISquad_GetTeamLeader(squad, 0) == agent || AISquad_GetTeamLeader(squad, 1) == agent ? 1 : 0;
}

// Counts member slots, including references whose task is gone.
int32_t AISquad_GetMemberCount(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    return s->atTeam[0].nMembers + s->atTeam[1].nMembers;
}

// Flattens team 0 and then team 1: with 3 members in team 0, index 4 is team 1, slot 1.
QTask* AISquad_GetMember(QTask* squad, int32_t i) {
    AISquad* s = AISquad_Get(squad);
    if (i < 0) return nullptr;
    if (i < s->atTeam[0].nMembers) return Member(s, 0, i);
    return Member(s, 1, i - s->atTeam[0].nMembers);
}

void AISquad_SetMemberFlags(QTask* squad, int32_t bits) {
    ForEachMember(AISquad_Get(squad), [bits](QTask* agent) { HumanAI_Get(agent)->nFlags |= bits; });
}

void AISquad_TakeLeaderSettings(QTask* squad, float dangerTimeout, float inquireTimeout) {
    if (!squad) return;
    AISquad* s = AISquad_Get(squad);
    s->fDangerTime = dangerTimeout;
    s->fInquireTime = inquireTimeout;
}

// Returns 1 only for a valid index. out is optional.
int32_t AISquad_GetLastTargetPosition(QTask* squad, int32_t i, Real64x3* out) {
    if (!squad) return 0;
    AISquad* s = AISquad_Get(squad);
    if (i < 0 || i >= s->nTargets) return 0;
    if (out) *out = s->atTarget[i].vLastPosition;
    return 1;
}

void AISquad_ClearTargetList(QTask* squad) {
    if (squad) ReleaseTargets(AISquad_Get(squad));
}

QTask* AISquad_GetTargetQTask(QTask* squad, int32_t i) {
    AISquad* s = AISquad_Get(squad);
    return i >= 0 && i < s->nTargets ? QReference_GetQTask(s->atTarget[i].ptTarget) : nullptr;
}

int32_t AISquad_GetNumberOfMembersInPose(QTask* squad, int32_t pose) {
    int32_t n = 0;
    ForEachMember(AISquad_Get(squad), [&n, pose](QTask* agent) {
        QTask* body = Body(agent);
        // Only members whose body is a Human are compared by pose.
        if (IsHumanBody(body) && Human_Get(body)->ePose == pose) ++n;
    });
    return n;
}

int32_t AISquad_GetTeamFromMember(QTask* squad, QTask* agent) {
    for (int32_t t = 0; t < 2; ++t)
        if (AISquad_GetMemberIndex(squad, t, agent) >= 0) return t;
    return -1;
}

// Only followers are checked, from slot 1 on. An invalid team counts as in formation.
int32_t AISquad_IsTeamInFormation(QTask* squad, int32_t team) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1) return 1;
    for (int32_t i = 1; i < s->atTeam[team].nMembers; ++i) {
        QTask* agent = Member(s, team, i);
        if (agent && HumanAI_Get(agent)->nDestinationNode != HumanAI_Get(agent)->nCurrentNode) return 0;
    }
    return 1;
}

void AISquad_RefreshTeamFormationPositions(QTask* squad, int32_t team) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1) return;
    // Followers are spaced by the squad's formation distance converted to world units.
    const auto distance = float(double(s->fFormationDistance) * kMetre);
    for (int32_t i = 1; i < s->atTeam[team].nMembers; ++i)
        if (QTask* agent = Member(s, team, i)) HumanAI_RefreshFormationPosition(agent, distance);
}

namespace {
// Whether every child body is dead, and, when asked, none is active.
int32_t ChildrenDead(QTask* squad, int32_t isInactiveToo) {
    for (QTask* child = QTask_GetFirstChild(squad); child; child = QTask_GetNextSibling(child)) {
        if (!IsHumanBody(child)) continue;
        if (!Human_IsDead(child)) return 0;
        if (isInactiveToo && Human_IsActive(child)) return 0;
    }
    return 1;
}
}  // namespace

int32_t AISquad_SquadIsDead(QTask* squad) { return ChildrenDead(squad, 0); }
int32_t AISquad_SquadIsDeadAndInactive(QTask* squad) { return ChildrenDead(squad, 1); }

int32_t AISquad_GetNumberOfMembersWithVisibleTargets(QTask* squad, int32_t team) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < s->atTeam[team].nMembers; ++i)
        if (QTask* agent = Member(s, team, i); agent && HumanAI_GetNumberOfVisibleTargets(agent) > 0) ++n;
    return n;
}

// Returns the slot of the nearest member with a Human body. Ties keep the earlier slot. -1 when
// none qualifies.
int32_t AISquad_GetClosestMember(QTask* squad, int32_t team, const Real64x3* position) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1 || !position) return -1;
    int32_t best = -1;
    double bestDistance = 0.0;
    for (int32_t i = 0; i < s->atTeam[team].nMembers; ++i) {
        QTask* body = Body(Member(s, team, i));
        if (!IsHumanBody(body)) continue;
        const double d = Real64x3_Distance(Human_GetPos(body), position);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void AISquad_MakeMemberQTaskTeamLeader(QTask* squad, int32_t team, QTask* agent) {
    const int32_t slot = AISquad_GetMemberIndex(squad, team, agent);
    // Slot 0 is already leader, and -1 means the agent is not in that team, so both are skipped.
    if (slot > 0) AISquad_MakeTeamLeader(squad, team, slot);
}

void AISquad_SendOrder(QTask* squad, QTask* agent, const AISquadOrder* order) {
    if (!agent || !order) return;
    if (AISquad_t.pfOrderObserver) AISquad_t.pfOrderObserver(squad, agent, order);
    HumanAIContent_ReceiveSquadOrder(agent, order);
}

void AISquad_SendOrderToTeam(QTask* squad, int32_t team, const AISquadOrder* order) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1) return;
    for (int32_t i = 0; i < s->atTeam[team].nMembers; ++i)
        if (QTask* agent = Member(s, team, i)) AISquad_SendOrder(squad, agent, order);
}

void AISquad_ClearMembersEventLists(QTask* squad) {
    ForEachMember(AISquad_Get(squad), [](QTask* agent) { HumanAI_RemoveEvents(agent); });
}

// Every member must use the same nGraphID. On a mismatch the warning is logged and the squad type
// is left unchecked. Otherwise a type outside Defensive..OnVehicle becomes Offensive.
void AISquad_Validate(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    int32_t graph = -1;
    int32_t isSame = 1;
    int32_t isFirst = 1;
    ForEachMember(s, [&](QTask* agent) {
        const int32_t id = HumanAI_Get(agent)->nGraphID;
        if (!isFirst && id != graph) isSame = 0;
        graph = id;
        isFirst = 0;
    });
    if (!isSame) {
        WarningLog_Warning("AISquad: the members of squad %d use different navigation graphs",
                           Level_GetLevelQTaskIDFromQTask(squad));
        return;
    }
    if (s->eSquadType < AIType_Defensive || s->eSquadType > AIType_OnVehicle) s->eSquadType = AIType_Offensive;
}

int32_t AISquad_GetOrderDelay(QTask* squad) {
    Random* random = GameState_GetRandomState();
    const double r = random ? Random_GetRandomNumberReal64(random) : 0.0;
    // For r from 0 up to below 1, a busy squad gets 6..17 and an idle one gets 15..29. Without a
    // random state, r is 0, giving 6 or 15.
    if (AISquad_GetState(squad) != AISquadState_Idle) return 6 + int32_t(r * 12.0);
    return 15 + int32_t(r * 15.0);
}

// Uses the first target's current position, or its last known one. Returns -1 when the leader has
// no Human body, there is no target or the target is gone.
double AISquad_GetDistanceToTarget(QTask* squad, int32_t team) {
    AISquad* s = AISquad_Get(squad);
    QTask* body = Body(AISquad_GetTeamLeader(squad, team));
    if (!IsHumanBody(body) || s->nTargets == 0) return -1.0;
    QTask* target = QReference_GetQTask(s->atTarget[0].ptTarget);
    if (!target) return -1.0;
    const Real64x3 at = CurrentPosition(target, s->atTarget[0].vLastPosition);
    return Real64x3_Distance(Human_GetPos(body), &at);
}

// ---- Team operations ----

void AISquad_MakeOneTeam(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    AISquadTeam& a = s->atTeam[0];
    AISquadTeam& b = s->atTeam[1];
    for (int32_t i = 0; i < b.nMembers; ++i) {
        if (a.nMembers < AISQUAD_TEAM_SIZE)
            a.aptMember[a.nMembers++] = b.aptMember[i];
        else
            ReleaseRef(&b.aptMember[i]);
        b.aptMember[i] = nullptr;
    }
    b.nMembers = 0;
    s->nTeams = 1;
}

// After merging, the last half (rounded down) of team 0 moves to team 1 in reverse. For example A
// B C D E splits into A B C and E D, making E team 1's leader.
void AISquad_MakeTwoTeams(QTask* squad) {
    AISquad_MakeOneTeam(squad);
    AISquad* s = AISquad_Get(squad);
    AISquadTeam& a = s->atTeam[0];
    AISquadTeam& b = s->atTeam[1];
    const int32_t half = a.nMembers / 2;
    while (b.nMembers < half) {
        b.aptMember[b.nMembers++] = a.aptMember[a.nMembers - 1];
        a.aptMember[--a.nMembers] = nullptr;
    }
    s->nTeams = 2;
}

// Swaps the leader with the given slot. Slot 0 changes nothing.
void AISquad_MakeTeamLeader(QTask* squad, int32_t team, int32_t slot) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1 || slot < 0 || slot >= s->atTeam[team].nMembers) return;
    QReference*& leader = s->atTeam[team].aptMember[0];
    QReference*& other = s->atTeam[team].aptMember[slot];
    QReference* swap = leader;
    leader = other;
    other = swap;
}

int32_t AISquad_GetMemberIndex(QTask* squad, int32_t team, QTask* agent) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1 || !agent) return -1;
    for (int32_t i = 0; i < s->atTeam[team].nMembers; ++i)
        if (Member(s, team, i) == agent) return i;
    return -1;
}

namespace {
// Returns the first member whose having a visible target matches isWithTarget, or -1.
int32_t FirstMember(QTask* squad, int32_t team, int32_t isWithTarget) {
    AISquad* s = AISquad_Get(squad);
    if (team < 0 || team > 1) return -1;
    for (int32_t i = 0; i < s->atTeam[team].nMembers; ++i) {
        QTask* agent = Member(s, team, i);
        if (agent && (HumanAI_GetNumberOfVisibleTargets(agent) > 0) == (isWithTarget != 0)) return i;
    }
    return -1;
}
}  // namespace

int32_t AISquad_GetFirstMemberWithVisibleTarget(QTask* squad, int32_t team) { return FirstMember(squad, team, 1); }
int32_t AISquad_GetFirstMemberWithoutVisibleTarget(QTask* squad, int32_t team) {
    return FirstMember(squad, team, 0);
}

// ---- The state stack ----

void AISquad_PushOntoActionStack(QTask* squad, const AISquadActionStackItem* item, AISquadTransition* transition) {
    // On a full stack the item is dropped without running its init. Otherwise the copy is already
    // on top when pfInit runs.
    AISquad* s = AISquad_Get(squad);
    if (!item || s->nActions >= AISQUAD_MAX_STATES) return;
    AISquadActionStackItem& slot = s->atAction[s->nActions++];
    slot = *item;
    if (slot.pfInit) slot.pfInit(squad, transition);
}

// pfExit runs while the item is still on top. Its references are released before the count drops.
void AISquad_PopActionStack(QTask* squad, AISquadTransition* transition) {
    AISquad* s = AISquad_Get(squad);
    if (s->nActions <= 0) return;
    AISquadActionStackItem& top = s->atAction[s->nActions - 1];
    if (top.pfExit) top.pfExit(squad, transition);
    ReleaseRef(&top.ptWait);
    ReleaseRef(&top.ptDataRef);
    --s->nActions;
}

// Every pop gets a fresh transition carrying the same two flags.
void AISquad_ClearActionStack(QTask* squad, int32_t isPopMembers, int32_t isSilent) {
    AISquad* s = AISquad_Get(squad);
    while (s->nActions > 0) {
        AISquadTransition t{};
        t.isPopMembers = isPopMembers;
        t.isSilent = isSilent;
        AISquad_PopActionStack(squad, &t);
    }
}

// Entering idle asks that members be popped.
void AISquad_PushIdleOntoActionStack(QTask* squad) {
    AISquadActionStackItem item{};
    item.eState = AISquadState_Idle;
    AISquad_SetStateHandlers(&item);
    AISquadTransition t{};
    t.isPopMembers = 1;
    AISquad_PushOntoActionStack(squad, &item, &t);
}

// A top state with a wait reference does not run. Once the waited-on task is gone, the reference
// is released and the state runs from the next tick.
void AISquad_RunActionStack(QTask* squad) {
    AISquad* s = AISquad_Get(squad);
    if (s->nActions <= 0) return;
    AISquadActionStackItem& top = s->atAction[s->nActions - 1];
    if (top.ptWait) {
        if (!QReference_GetQTask(top.ptWait)) ReleaseRef(&top.ptWait);
        return;
    }
    if (top.pfRun) top.pfRun(squad);
}
