// AI events: sending, the agent's filter and queues, the priority order and
// the script run for the most urgent queued kind.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/humanai_internal.h"
#include "ai/humansoldier.h"
#include "ai/humansoldier_damage.h"
#include "foundation/tasklist.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "level/gamestate.h"
#include "objects/ambientarea.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Routes AI events to the human agents that can hear them, filters each one per agent, and keeps
// them in per-kind queues drawn from a fixed pool of free nodes. HumanAI_SendEvent offers an event
// to every human through EventAudience, whose handler runs the filter and queues the event. The
// script calls HumanAI_SetEventPriority to rank the kinds it handles. Each pass of
// HumanAI_RunScript runs the script for the most urgent nonempty queues that outrank the running
// action, then empties every ranked queue. The four globals below are set only for the length of
// one script run, and HumanAI_GetEvent and the fire file's script functions read them.
QTask* HumanAI_ptCurrentHumanAI = nullptr;
// The queue of the kind being handled, so HumanAI_GetEvent returns its head while the script runs;
// null outside a run.
List* HumanAI_ptCurrentEventStack = nullptr;
// Rank of the kind being handled (0 is the most urgent), or -1 outside a run.
int32_t HumanAI_nHandlerPriority = -1;
// Collects the actions the script queues during one run; HumanAI_RunScriptEvent pushes them
// afterwards.
List* HumanAI_ptLocalActionList = nullptr;

namespace {

// How a queued event's direction is set: Pos points from the body to the event position, Copy
// takes the sender's direction and Neg reverses it.
enum class Direction : uint8_t { Pos, Copy, Neg };

// One row per event kind: its script constant name, how its direction is set, and whether queuing
// it raises the squad's suspicion.
struct EventKind {
    const char* zName;
    Direction eDirection;
    bool isSuspicious;
};

// The table's order must follow the AIEVENT_ values, because scripts see each name as its index
// while the handler indexes this table by eType.
constexpr EventKind kEventKinds[HUMANAI_NUM_EVENT_TYPES] = {
    {"AIEVENT_CREATE", Direction::Pos, false},
    {"AIEVENT_DELETE", Direction::Pos, false},
    {"AIEVENT_DEAD", Direction::Pos, false},
    {"AIEVENT_ANIMATION", Direction::Pos, false},
    {"AIEVENT_IDLE", Direction::Pos, false},
    {"AIEVENT_ALERT", Direction::Pos, false},
    {"AIEVENT_ALERT_RESPONSE", Direction::Pos, false},
    {"AIEVENT_ALARMON", Direction::Pos, false},
    {"AIEVENT_ALARMOFF", Direction::Pos, false},
    {"AIEVENT_WALK", Direction::Pos, true},
    {"AIEVENT_GROUNDIMPACT", Direction::Pos, true},
    {"AIEVENT_DOOR", Direction::Pos, true},
    {"AIEVENT_FENCE", Direction::Pos, true},
    {"AIEVENT_LADDER", Direction::Pos, true},
    {"AIEVENT_TAKINGDAMAGE", Direction::Copy, false},
    {"AIEVENT_GUNSHOT", Direction::Neg, false},
    {"AIEVENT_GRENADETHROWN", Direction::Pos, false},
    {"AIEVENT_GRENADELAND", Direction::Pos, false},
    {"AIEVENT_FLASHBANG", Direction::Pos, false},
    {"AIEVENT_GUNSHOTMISS", Direction::Neg, true},
    {"AIEVENT_EXPLOSION", Direction::Pos, false},
    {"AIEVENT_ENEMYDETECTION", Direction::Pos, false},
    {"AIEVENT_FRIENDLYDETECTION", Direction::Pos, false},
    {"AIEVENT_FRIENDLY_GUNSHOT", Direction::Copy, true},
    {"AIEVENT_DEATH_CRY", Direction::Copy, false},
    {"AIEVENT_BACKUP_REQUEST", Direction::Pos, false},
    {"AIEVENT_SEENSOMETHING", Direction::Pos, true},
    {"AIEVENT_LOSTSIGHTOFENEMY", Direction::Pos, false},
    {"AIEVENT_SQUADCOMMAND", Direction::Pos, false},
    {"AIEVENT_INQUIRETIMEOUT", Direction::Pos, false},
    {"AIEVENT_SQUADCOMBATIDLE", Direction::Pos, false},
    {"AIEVENT_WOUNDED_CRY", Direction::Copy, true},
    {"AIEVENT_PATROLCOMMANDPROCESSED", Direction::Pos, false},
    {"AIEVENT_ENEMYDETECTION_NO_LOF", Direction::Pos, false},
    {"AIEVENT_FRIENDLY_DYING", Direction::Copy, false},
    {"AIEVENT_DESTROYED_CAMERA", Direction::Pos, false},
    {"AIEVENT_FRIENDLY_DAMAGE_SEEN", Direction::Pos, false},
    {"AIEVENT_GRENADESHOUT", Direction::Pos, false},
    {"AIEVENT_DANGERSTATETIMEOUT", Direction::Pos, false},
    {"AIEVENT_VISUAL_GUNSHOT", Direction::Pos, false},
    {"AIEVENT_DONELOOKING", Direction::Pos, false},
    {"AIEVENT_DISTRESSCALL", Direction::Pos, true},
    {"AIEVENT_BULLETIMPACT", Direction::Copy, true},
    {"AIEVENT_SEARCHOVER", Direction::Pos, false},
    {"AIEVENT_HANDLEWEAPON", Direction::Pos, true},
    {"AIEVENT_CAMERAALARMUPDATE", Direction::Pos, false},
    {"AIEVENT_REACTTOSUSPICION", Direction::Pos, false},
};

struct NamedConst {
    const char* zName;
    int32_t nValue;
};
// Extra script constants registered and removed alongside the event kinds.
constexpr NamedConst kConstants[] = {
    {"AIACTIONFLAG_NONE", AIACTIONFLAG_NONE},
    {"AIACTIONFLAG_PUSHABLE", AIACTIONFLAG_PUSHABLE},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_SILENCED_RANGE", 20480},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_PISTOL_RANGE", 204800},
    {"HUMANAI_DETECTIONEVENT_GUNSHOT_RANGE", 409600},
    {"HUMANAI_DETECTIONEVENT_CANNON_RANGE", 409600},
    {"HUMANAI_ANIMTYPE_KESTRA", 1},
    {"HUMANAI_ANIMTYPE_SOLDIER", 2},
    {"AIALARMACCESS_BEFORECOMBAT", AIALARMACCESS_BEFORECOMBAT},
    {"AIALARMACCESS_AFTERCOMBAT", AIALARMACCESS_AFTERCOMBAT},
    {"AILOOKAROUND_PATTERN_180_CLOCKWISE", 0},
    {"AILOOKAROUND_PATTERN_90_CLOCKWISE_QUICK", 1},
    {"AILOOKAROUND_PATTERN_180_COUNTERCLOCKWISE", 3},
    {"AILOOKAROUND_PATTERN_360_SLOW", 4},
    {"AILOOKAROUND_PATTERN_360_FAST", 5},
};

// Ground and solid objects block the hearing agent's sight of a position.
constexpr uint32_t kSightGroups = 0x98000000u;

bool IsFinite(const Real64x3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool IsHumanTask(const QTask* task) {
    return task && QTask_IsQTaskTypeDerived(task->nType, Human_GetQTaskType());
}
// When the soldier type is not registered, no task counts as a soldier.
bool IsSoldier(const QTask* task) {
    return task && HumanSoldier_GetQTaskType() != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(task->nType, HumanSoldier_GetQTaskType());
}
double Distance(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Casts a sight ray from the agent's eye. With no world from the game state or the active world,
// sight is assumed and the event is kept. A nonzero result from World_LineOfSight means the way is
// clear.
bool HasLineOfSight(QTask* agent, const Real64x3& from, const Real64x3& to) {
    World* world = GameState_GetWorld();
    if (!world) world = World_ptActiveWorld;
    if (!world) return true;
    QTask* body = HumanAI_GetBody(agent);
    AIDetectionLineOfSightFilter filter{1, body, body, nullptr};
    LineOfSightResult result{};
    return World_LineOfSight(world, &from, &to, AIDetection_GetLineOfSightQTaskEvent(), &filter, kSightGroups,
                             0xFFFFFFFFu, &result) != 0;
}

// The filter's team test: whether the event's team flags let the body's team have it.
bool IsForTeam(const HumanAIEventInfo* info, QTask* body) {
    // Both flags set can never pass, since the team would have to be both equal and unequal;
    // neither flag set always passes.
    const int32_t team = Human_GetTeam(body);
    if ((info->nFlags & AIEVENTFLAG_SAME_TEAM) && info->iTeam != team) return false;
    if ((info->nFlags & AIEVENTFLAG_OTHER_TEAM) && info->iTeam == team) return false;
    return true;
}

// The filter tests of the flags, in their fixed order; true keeps the event.
bool PassesFilter(QTask* agent, const HumanAIEventInfo* info) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    int32_t flags = info->nFlags;
    const Real64x3* position = info->pvPosition;
    const int32_t positionBits = AIEVENTFLAG_INSIDE_VIEW | AIEVENTFLAG_RANGE | AIEVENTFLAG_LINE_OF_SIGHT |
                                 AIEVENTFLAG_INSIDE_VIEW_ANGLES;
    // A test that needs a place has none to go by.
    if ((flags & positionBits) && !position) return false;
    if (flags & AIEVENTFLAG_NOT_SELF) {
        if (info->ptSource == body) return false;
        flags &= ~AIEVENTFLAG_NOT_SELF;
    }
    // The distance runs from the eye, not the feet. With noise, the louder of the two spots
    // shrinks the range. Example: range 1000, noise 0.25, hearing factor 1.0 gives 750, so an
    // event 800 away passes the first test and fails the second. Full noise (1.0) rejects every
    // event.
    if (flags & AIEVENTFLAG_RANGE) {
        const double distance = Distance(a->vEyePosition1, *position);
        if (distance > double(info->fRange)) return false;
        if (flags & AIEVENTFLAG_NOISE) {
            float noise = std::max(AmbientArea_GetNoiseLevelAtPosition(position),
                                   AmbientArea_GetNoiseLevelAtPosition(Human_GetPos(body)));
            noise = std::min(noise, 1.0f);
            if (distance > double(info->fRange) * double(1.0f - noise) * double(a->fHearingFactor)) return false;
        }
        flags &= ~(AIEVENTFLAG_RANGE | AIEVENTFLAG_NOISE);
    }
    // Mode 0 tests the whole view and mode 1 only its angles; the view is built only when one of
    // the two is asked for.
    if (flags & (AIEVENTFLAG_INSIDE_VIEW | AIEVENTFLAG_INSIDE_VIEW_ANGLES)) {
        HumanAIView view;
        HumanAI_GetView(agent, &view);
        if ((flags & AIEVENTFLAG_INSIDE_VIEW) && !HumanAI_IsPositionInsideView(&view, position, 0)) return false;
        if ((flags & AIEVENTFLAG_INSIDE_VIEW_ANGLES) && !HumanAI_IsPositionInsideView(&view, position, 1))
            return false;
        flags &= ~(AIEVENTFLAG_INSIDE_VIEW | AIEVENTFLAG_INSIDE_VIEW_ANGLES);
    }
    const bool isHumanSource = IsHumanTask(info->ptSource);
    if (flags & AIEVENTFLAG_SOURCE_HUMAN) {
        if (!isHumanSource) return false;
        flags &= ~AIEVENTFLAG_SOURCE_HUMAN;
    }
    // Only a human source can count as dead, so every non-human source counts as not dead.
    const bool isDeadSource = isHumanSource && Human_IsDead(info->ptSource);
    if ((flags & AIEVENTFLAG_SOURCE_DEAD) && isDeadSource) return false;
    if ((flags & AIEVENTFLAG_SOURCE_ALIVE) && !isDeadSource) return false;
    if (!IsForTeam(info, body)) return false;
    // Line of sight goes last, so the ray is cast only once every other test has passed.
    if ((flags & AIEVENTFLAG_LINE_OF_SIGHT) && !HasLineOfSight(agent, a->vEyePosition1, *position)) return false;
    return true;
}

// A gunshot seen: the shooter becomes a detected target at once.
void SeeShooter(QTask* agent, HumanAIEvent* event, QTask* source) {
    // The visibility timer is set even when the shooter cannot be marked, so a null or
    // undetectable source still gets it.
    HumanAI* a = HumanAI_Get(agent);
    a->nIgnoreVisibilityFactorTimer = HUMANAI_IGNORE_VISIBILITY_TICKS;
    if (!source || !a->isDetectionInitialised || !AIDetection_IsQTaskInDetectionList(source)) return;
    // Whether an item existed is read before NewListItem, so the countdowns are set only for a
    // shooter that was not listed before.
    const bool isNew = AIDetection_GetListItemFromQTask(&a->tDetection, source) == nullptr;
    AIDetectionListItem* item = AIDetection_NewListItem(&a->tDetection, &a->tDetection.tOtherTeamList, source);
    if (!item) return;
    for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) item->aisInView[i] = item->aisVisible[i] = 1;
    item->isSeen = 1;
    item->isReported = 1;
    if (isNew) item->nViewCountdown = item->nSightCountdown = HUMANAI_VISUAL_GUNSHOT_COUNTDOWN;
    if (IsHumanTask(source))
        HumanView_GetOriginalViewPosition(&item->vLastSeenPosition, source);
    else
        item->vLastSeenPosition = QObj_Get(source)->vPosition;
    // The queued event takes the shooter's last seen place instead of the sender's position, and
    // the suspicion raise that follows uses this place.
    event->vPosition = item->vLastSeenPosition;
}

// Which humans of the list an AI event can reach: most events of a fight go
// to every human, and a body with no agent under it answers with nothing.
// What is known of a list entry holds while the entry, its handler and the
// task tree stay as they were when it was learnt; anything else is learnt
// again just before the entry is asked.
class EventAudience {
public:
    // Calls the event's handler on each human of the list. For the first 256 entries it first
    // checks a cached answer to whether that human hears the event, and skips it when not.
    void Send(const QTaskList* humans, QTaskEvent event, HumanAIEventInfo* info) {
        // A different event makes every cached answer stale, so all entries are cleared.
        if (event != eEvent_) {
            eEvent_ = event;
            for (Entry& e : atEntry_) e = Entry{};
        }
        for (uint32_t i = 0; i < humans->nCount; ++i) {
            QTask* task = humans->aptQTask[i];
            const QTaskEventFn fn = QTask_GetHandler(event, QTaskType(task->nType)).pfContext;
            if (!fn) continue;
            // Entries past 256 are never cached and always get the call.
            if (i < kMaxHumans) {
                Entry& e = atEntry_[i];
                const uint32_t generation = QTask_GetTreeGeneration();
                // The cached answer is reused only when the human, its handler and the tree
                // generation all match; otherwise it is computed again.
                if (e.ptHuman != task || e.pfn != fn || e.nGeneration != generation) {
                    // Only the body's own handler is known to pass the event to its children alone.
                    e = Entry{task, fn, generation, fn != Human_AISendEventHandler || Human_IsAIEventHeard(task)};
                }
                // A human whose body handler reports no AI under it is skipped without a call.
                if (!e.isHeard) continue;
            }
            fn(task, info);
        }
    }

private:
    static constexpr uint32_t kMaxHumans = 256;
    struct Entry {
        QTask* ptHuman = nullptr;
        QTaskEventFn pfn = nullptr;
        uint32_t nGeneration = 0;
        bool isHeard = false;
    };
    QTaskEvent eEvent_ = QTASK_EVENT_NULL;
    Entry atEntry_[kMaxHumans];
};
EventAudience HumanAI_tEventAudience;

// Builds an event with no position, source or range. Its team is the current agent's body's team,
// or -1 when that body is not a human.
HumanAIEventInfo NoContextInfo(int32_t type, int32_t flags) {
    HumanAIEventInfo info{};
    info.eType = type;
    info.nFlags = flags;
    QTask* body = HumanAI_GetBody(HumanAI_ptCurrentHumanAI);
    info.iTeam = IsHumanTask(body) ? Human_GetTeam(body) : -1;
    return info;
}

}  // namespace

// ---- Constants ----

void HumanAI_RegisterEventConstants() {
    // Each kind is registered under its index, so a script's AIEVENT_ value equals the eType it
    // compares against.
    for (int32_t i = 0; i < HUMANAI_NUM_EVENT_TYPES; ++i) Script_RegisterConst(kEventKinds[i].zName, i);
    for (const NamedConst& c : kConstants) Script_RegisterConst(c.zName, c.nValue);
}
void HumanAI_RemoveEventConstants() {
    Symbol* symbol = nullptr;
    // Only names found in the symbol table are removed, so removing twice, or before registering,
    // is harmless.
    for (const EventKind& k : kEventKinds)
        if (Symbol_Find(k.zName, &symbol)) Script_RemoveSymbol(k.zName);
    for (const NamedConst& c : kConstants)
        if (Symbol_Find(c.zName, &symbol)) Script_RemoveSymbol(c.zName);
}

// ---- Sending ----

void HumanAI_SendEvent(HumanAIEventInfo* info) {
    QTaskList* humans = Human_GetHumanQTaskList();
    // A null event or a missing human list sends nothing.
    if (!info || !humans) return;
    HumanAI_tEventAudience.Send(humans, HumanAI_GetSendEventQTaskEvent(), info);
}

void HumanAI_SendEventSpecificQTask(QTask* task, HumanAIEventInfo* info) {
    if (task && info) QTask_TriggerQTaskEvent(task, HumanAI_GetSendEventQTaskEvent(), info);
}

void HumanAI_SendEventNoContext(int32_t type, int32_t flags) {
    HumanAIEventInfo info = NoContextInfo(type, flags);
    HumanAI_SendEvent(&info);
}

void HumanAI_SendEventNoContextSpecificQTask(QTask* task, int32_t type, int32_t flags) {
    HumanAIEventInfo info = NoContextInfo(type, flags);
    HumanAI_SendEventSpecificQTask(task, &info);
}

// Announces a grenade at a position to every human, with the throwing body as source and its team
// as the event's team. The filter flags are a fixed mask.
void HumanAI_SendGrenadeShout(QTask* body, const Real64x3* at) {
    constexpr float kRange = 40960.0f;  // 10 m
    constexpr int32_t kFlags = 1314;
    HumanAIEventInfo info{};
    info.eType = AIEVENT_GRENADESHOUT;
    info.iTeam = Human_GetTeam(body);
    info.nFlags = kFlags;
    info.fRange = kRange;
    info.pvPosition = at;
    info.ptSource = body;
    HumanAI_SendEvent(&info);
}

// ---- Receiving ----

void* HumanAI_SendEventHandler(QTask* agent, void* context) {
    // The per-agent receiver. Checks run from cheapest to costliest, and any failure drops the
    // event silently. It always returns null. A kept event is built from the agent's free pool,
    // given its direction and queued at the tail of its kind's queue.
    const auto* info = static_cast<const HumanAIEventInfo*>(context);
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    // A kind outside the table is dropped before it can index kEventKinds or the queues.
    if (!info || info->eType < 0 || info->eType >= HUMANAI_NUM_EVENT_TYPES) return nullptr;
    // A position with NaN or infinity is dropped so it never reaches distance or direction math.
    if (info->pvPosition && !IsFinite(*info->pvPosition)) return nullptr;
    if (a->isDeathHandled || !IsHumanTask(body) || !Human_IsActive(body) || !a->ptScript) return nullptr;
    // Most events of a fight are meant for one team: the filter's team test,
    // first. Only the damage reaction is set before the filter is reached.
    if (info->eType != AIEVENT_GUNSHOTMISS && info->eType != AIEVENT_TAKINGDAMAGE && !IsForTeam(info, body))
        return nullptr;
    QTask* squad = AISquad_GetSquadOfBody(body);
    if (!squad) return nullptr;
    // Before the agent's first update only CREATE is accepted, and the rank check is skipped for
    // it. Afterwards only kinds the script has ranked are kept.
    if (!a->isFirstUpdate) {
        if (info->eType != AIEVENT_CREATE) return nullptr;
    } else if (!a->aisRanked[info->eType]) {
        return nullptr;
    }
    QTask* source = info->ptSource;
    // Once the squad has marked a soldier as seen dead, any further event from that soldier is
    // ignored.
    if (IsSoldier(source) && HumanSoldier_IsSeenDeadBySquad(source, squad)) return nullptr;
    // Gunshot misses and damage start the reaction countdown here, before the own-cry check and
    // the filter, so the countdown runs even when the event itself is dropped.
    if (info->eType == AIEVENT_GUNSHOTMISS || info->eType == AIEVENT_TAKINGDAMAGE)
        a->nDamageReactionCountdown = HUMANAI_DAMAGE_REACTION_TICKS;
    // An agent ignores its own death and dying cries.
    if ((info->eType == AIEVENT_DEATH_CRY || info->eType == AIEVENT_FRIENDLY_DYING) && source == body) return nullptr;
    // An event with no flags skips the filter entirely.
    if (info->nFlags && !PassesFilter(agent, info)) return nullptr;

    // With the free pool empty the event is dropped.
    HumanAIEvent* event = HumanAI_CreateEvent(agent, info);
    if (!event) return nullptr;
    // Example: with the body at the origin, a Pos event at (4096, 0, 0) gets direction (4096, 0,
    // 0), not normalised. A Neg event sent with (1, 0, 0) gets (-1, 0, 0). A Pos event with no
    // position gets zero.
    switch (kEventKinds[info->eType].eDirection) {
    case Direction::Copy: event->vDirection = info->vDirection; break;
    case Direction::Neg:
        event->vDirection = Real32x3{-info->vDirection.x, -info->vDirection.y, -info->vDirection.z};
        break;
    case Direction::Pos:
        if (info->pvPosition) {
            const Real64x3* at = Human_GetPos(body);
            event->vDirection = Real32x3{float(info->pvPosition->x - at->x), float(info->pvPosition->y - at->y),
                                         float(info->pvPosition->z - at->z)};
        } else {
            event->vDirection = Real32x3{};
        }
        break;
    }
    // Marks the source for this squad, so the check at the top of this handler drops that
    // soldier's later events.
    if (IsSoldier(source) && (info->eType == AIEVENT_FRIENDLYDETECTION || info->eType == AIEVENT_FRIENDLY_DYING))
        HumanSoldier_MarkSeenDeadBySquad(source, squad);
    if (info->eType == AIEVENT_VISUAL_GUNSHOT) SeeShooter(agent, event, source);
    // Suspicious kinds raise the squad's suspicion at the event's queued place.
    if (kEventKinds[info->eType].isSuspicious) AISquad_IncreaseSuspicionLevel(squad, &event->vPosition);
    List_AddTail(&a->atEventQueue[info->eType], &event->tNode);
    return nullptr;
}

HumanAIEvent* HumanAI_CreateEvent(QTask* agent, const HumanAIEventInfo* info) {
    HumanAI* a = HumanAI_Get(agent);
    // Events come only from the agent's free list, so the number queued at once is bounded by that
    // pool.
    Node* node = List_RemHead(&a->tFreeEvents);
    if (!node) return nullptr;
    // The node is cast straight to the event, and removal casts back, so tNode must stay the first
    // member of HumanAIEvent.
    auto* event = reinterpret_cast<HumanAIEvent*>(node);
    event->eType = info->eType;
    event->iTeam = info->iTeam;
    event->vPosition = info->pvPosition ? *info->pvPosition : Real64x3{};
    event->vDirection = Real32x3{};
    // Source and related tasks are held through refs, which HumanAI_RemoveEvent releases; each
    // created event must therefore leave through it.
    event->ptRelated = info->ptRelated ? QTask_NewQTaskRef(info->ptRelated) : nullptr;
    event->ptSource = info->ptSource ? QTask_NewQTaskRef(info->ptSource) : nullptr;
    for (int32_t i = 0; i < 6; ++i) event->anData[i] = info->anData[i];
    ++a->nEventsInUse;
    return event;
}

// Unlinks the event from its queue, releases both refs and returns the node to the free pool.
void HumanAI_RemoveEvent(QTask* agent, HumanAIEvent* event) {
    HumanAI* a = HumanAI_Get(agent);
    Node_Remove(&event->tNode);
    if (event->ptRelated) QTask_DeleteQTaskRef(event->ptRelated);
    if (event->ptSource) QTask_DeleteQTaskRef(event->ptSource);
    event->ptRelated = event->ptSource = nullptr;
    List_AddTail(&a->tFreeEvents, &event->tNode);
    --a->nEventsInUse;
}

// Drains every queue through HumanAI_RemoveEvent, whatever its rank.
void HumanAI_RemoveEvents(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    for (List& queue : a->atEventQueue)
        while (Node* node = List_First(&queue)) HumanAI_RemoveEvent(agent, reinterpret_cast<HumanAIEvent*>(node));
}

void HumanAI_RemoveEventsOfType(QTask* agent, int32_t type) {
    HumanAI* a = HumanAI_Get(agent);
    for (List& queue : a->atEventQueue) {
        Node* node = List_First(&queue);
        while (node) {
            // The next node is taken first because removal relinks this node onto the free list.
            Node* next = Node_Next(node);
            if (reinterpret_cast<HumanAIEvent*>(node)->eType == type)
                HumanAI_RemoveEvent(agent, reinterpret_cast<HumanAIEvent*>(node));
            node = next;
        }
    }
}

// The rank is the position in the order of SetEventPriority calls. A kind never ranked returns -1.
int32_t HumanAI_GetEventPriority(QTask* agent, int32_t type) {
    const HumanAI* a = HumanAI_Get(agent);
    for (int32_t r = 0; r < a->nPriorities; ++r)
        if (a->aePriority[r] == type) return r;
    return -1;
}

// The first call ranks highest; repeats and out-of-range kinds are ignored, so nPriorities never
// exceeds the number of kinds. Example: calls with 5, 2, 5 give the order {5, 2}, and
// GetEventPriority for 2 returns 1.
void HumanAI_SetEventPriority(QTask* agent, int32_t type) {
    HumanAI* a = HumanAI_Get(agent);
    if (type < 0 || type >= HUMANAI_NUM_EVENT_TYPES || a->aisRanked[type]) return;
    a->aisRanked[type] = 1;
    a->aePriority[a->nPriorities++] = type;
}

// The head of the queue being handled, or null outside a script run or when that queue is empty.
HumanAIEvent* HumanAI_GetEvent() {
    Node* node = HumanAI_ptCurrentEventStack ? List_First(HumanAI_ptCurrentEventStack) : nullptr;
    return reinterpret_cast<HumanAIEvent*>(node);
}

// ---- Dispatch ----

int32_t HumanAI_RunScript(QTask* agent) {
    // Returns 1 when a script run queued actions. Ranks are tried from most urgent. Scripts keep
    // running for later nonempty queues until one queues actions, so several kinds may run in one
    // pass.
    HumanAI* a = HumanAI_Get(agent);
    if (!a->ptScript) return 0;
    const HumanAIActionStackItem* top = HumanAI_GetTopActionStackItem(agent);
    // Only kinds ranked strictly above the running action's priority may run; with no action,
    // every ranked kind may. Example: top priority 3 lets ranks 0 to 2 run.
    const int32_t limit = top ? top->nPriority : HUMANAI_NUM_EVENT_TYPES;
    HumanAIRunGuard guard(agent);
    int32_t isQueued = 0;
    for (int32_t r = 0; r < a->nPriorities; ++r) {
        const int32_t kind = a->aePriority[r];
        List* queue = &a->atEventQueue[kind];
        if (r < limit && !isQueued && !List_IsEmpty(queue)) {
            isQueued = HumanAI_RunScriptEvent(agent, kind, r);
            // The script removed this agent, so its queues must not be touched again.
            if (guard.IsDeleted()) return isQueued;
        }
        // Counted as they are let go: letting one go reads no count.
        int32_t count = 0;
        // Every ranked queue is emptied each pass, handled or not. The count is written after the
        // script run, so that run still sees the count from the previous pass.
        for (; Node* node = List_First(queue); ++count) HumanAI_RemoveEvent(agent, reinterpret_cast<HumanAIEvent*>(node));
        a->anEventCount[kind] = count;
    }
    return isQueued;
}

// Runs the agent's script once for one queued kind. The script reads the event and its rank
// through the globals and adds its actions to a local list. Returns 1 when at least one action was
// queued.
int32_t HumanAI_RunScriptEvent(QTask* agent, int32_t type, int32_t priority) {
    HumanAI* a = HumanAI_Get(agent);
    if (!a->ptScript || type < 0 || type >= HUMANAI_NUM_EVENT_TYPES) return 0;
    List local;
    List_Init(&local);
    // The previous values are kept so a nested run, for example one started while another script
    // runs, hands back the outer context.
    QTask* const previousAgent = HumanAI_ptCurrentHumanAI;
    List* const previousStack = HumanAI_ptCurrentEventStack;
    const int32_t previousPriority = HumanAI_nHandlerPriority;
    List* const previousList = HumanAI_ptLocalActionList;
    HumanAI_ptCurrentHumanAI = agent;
    HumanAI_ptCurrentEventStack = &a->atEventQueue[type];
    HumanAI_nHandlerPriority = priority;
    HumanAI_ptLocalActionList = &local;
    HumanAIRunGuard guard(agent);
    Script_Execute(a->ptScript);
    // Restored before the deleted check, so the globals never keep pointing into a removed agent.
    HumanAI_ptCurrentHumanAI = previousAgent;
    HumanAI_ptCurrentEventStack = previousStack;
    HumanAI_nHandlerPriority = previousPriority;
    HumanAI_ptLocalActionList = previousList;
    // The queued items lived in the agent; a script that removed it leaves nothing to push.
    if (guard.IsDeleted()) return 0;
    // Two or more actions are pushed as one list, a single one as an item, and none leaves the
    // stack as it was.
    const int32_t count = List_Length(&local);
    if (count >= 2) {
        HumanAI_PushActionStackList(agent, &local);
    } else if (count == 1) {
        Node* node = List_RemHead(&local);
        HumanAI_PushActionStackItem(agent, reinterpret_cast<HumanAIActionStackItem*>(node));
    }
    return count > 0 ? 1 : 0;
}

// Sends the communication event to the agent of each human that has one. Nothing is sent when that
// event is unset or the human list is missing.
void HumanAI_TriggerCommunicationEventOnHumanAIs(void* message) {
    const QTaskList* humans = Human_GetHumanQTaskList();
    if (!humans || HumanAI_t.eCommunicate == QTASK_EVENT_NULL) return;
    for (uint32_t i = 0; i < QTaskList_GetCount(humans); ++i)
        if (QTask* agent = Human_Get(QTaskList_Get(humans, i))->ptHumanAI)
            QTask_TriggerQTaskEvent(agent, HumanAI_t.eCommunicate, message);
}
