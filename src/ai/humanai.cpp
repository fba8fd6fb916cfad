/*
 * Implements the HumanAI agent task. It is a child of a Human body and drives that body each tick
 * through its script, an action stack, detection, and a channel array passed to the body's update
 * event. HumanAI_Open builds the editor and save parameter lists, then registers the type, its
 * events, script constants and sub-modules. HumanAI_Close releases them. Handlers and scripts may
 * delete the agent in the middle of a run. So each run pushes a HumanAIRunGuard onto a fixed stack
 * in HumanAI_t, the delete handler flags matching entries, and callers check IsDeleted before
 * touching the agent again. Saving turns patrol references into level task ids, and loading turns
 * them back and resumes any patrol.
 */
#include "ai/humanai.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ai/aigraph.h"
#include "ai/aigraphcover.h"
#include "ai/aisquad.h"
#include "ai/graph.h"
#include "ai/humanai_internal.h"
#include "ai/humansoldier.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "levelobjects/areaactivateqtask.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "script/script.h"
#include "script/symbol.h"

// The channel array must hold exactly one float per human channel. It is passed whole to the
// body's update event and cleared with memset.
static_assert(sizeof(HumanAI::avChannel) / sizeof(float) == HUMAN_NUM_CHANNELS);

HumanAIModule HumanAI_t;

namespace {

constexpr char kSendEventName[] = "HumanAISendEvent";
constexpr char kFindActivateName[] = "HumanAIFindActivate";
constexpr char kCheckFirePathName[] = "HumanAICheckFirePath";
constexpr char kDefaultScript[] = "LOCAL:common/ai/default.qsc";
constexpr char kMissionScript[] = "MISSION:AI/%d.qsc";
// An index into kAnimTypeNames, used as the start value and whenever a parsed anim type falls out
// of range.
constexpr int32_t kDefaultAnimType = 2;
constexpr float kTurnLimit = 0.081448704f;  // 4.67 degrees per tick
// Converts degrees to radians, so 45 * kDegree is about 0.785.
constexpr double kDegree = REAL64_PI_NEAREST / 180.0;
// The exclusive bound of the random scan pause set after load, so that pause lies in 0 to 149.
constexpr int32_t kIdleScanPauseLimit = 150;

// A name's index here is the value it gets as a script constant in HumanAI_RegisterConstants, and
// eAIType is parsed back to that index.
const char* const kAITypeNames[HUMANAI_NUM_TYPES] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER",
};
const char* const kAnimTypeNames[HUMANAI_NUM_ANIMTYPES] = {
    "HUMANAI_ANIMTYPE_CIVILIAN",       "HUMANAI_ANIMTYPE_KESTRA_RIFLE",         "HUMANAI_ANIMTYPE_SOLDIER_RIFLE",
    "HUMANAI_ANIMTYPE_KESTRA_PISTOL",  "HUMANAI_ANIMTYPE_SOLDIER_PISTOL",       "HUMANAI_ANIMTYPE_KESTRI_SUBMACHINEGUN",
    "HUMANAI_ANIMTYPE_SOLDIER_SUBMACHINEGUN",
};

// The labels of the three saved level task ids of each patrol walker.
char g_azWalkerLabels[HUMANAI_PATROL_STACK][3][40];

// A lazily made event stays valid only while its slot still carries our name
// (the task system reopening forgets every event).
QTaskEvent LazyEvent(QTaskEvent* event, const char* name) {
    // The name check compares pointers. Callers must therefore always pass the same constant
    // array, such as kSendEventName; a different string with equal text would make a new event on
    // every call.
    if (*event == QTASK_EVENT_NULL || QTask_GetQTaskEventName(*event) != name)
        *event = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), name);
    return *event;
}
void DeleteLazyEvent(QTaskEvent* event, const char* name) {
    // The event is deleted only when its slot still carries this name, so a slot forgotten and
    // reused under another name is left alone. The cached value is always reset.
    if (*event != QTASK_EVENT_NULL && QTask_GetQTaskEventName(*event) == name) QTask_DeleteQTaskEvent(*event);
    *event = QTASK_EVENT_NULL;
}

// The answer goes back through the context, which points at the caller's list pointer.
void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = HumanAI_t.ptParameterList;
    return nullptr;
}
void* GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = HumanAI_t.ptSerializeList;
    return nullptr;
}
void* CommunicateHandler(QTask* agent, void* context) {
    const auto* message = static_cast<const HumanAICommunication*>(context);
    // A null message, or one the agent sent itself, is ignored.
    if (!message || message->ptSender == agent) return nullptr;
    return nullptr;
}

// Soldiers whose agent is a side-kick, inside the queried area.
void SideKickCount(AreaCriteriaCount* count) {
    // Walks every human. A human adds one to the count only when it has a HumanAI child with the
    // side-kick flag and its position lies inside the queried area. The count is never reset here.
    const QTaskList* humans = Human_GetHumanQTaskList();
    if (!humans) return;
    for (uint32_t i = 0; i < QTaskList_GetCount(humans); ++i) {
        QTask* human = QTaskList_Get(humans, i);
        QTask* agent = QTask_GetFirstChildOfType(human, HumanAI_t.eQTaskType);
        if (!agent || !(HumanAI_Get(agent)->nFlags & HUMANAI_FLAG_SIDEKICK)) continue;
        if (AreaActivateQTask_IsInsideArea(count->ptArea, Human_GetPos(human))) ++count->nCount;
    }
}

void BuildParameterLists() {
    HumanAIModule& m = HumanAI_t;
    const int32_t text32 = Level_GetParameterTypeString32();
    const int32_t int32 = Level_GetParameterTypeint32();
    // The capacity of 4 matches the four fields added below. Each add returns the list to keep
    // using.
    ParameterList* l = ParameterList_New(4);
    l = ParameterList_AddParameter(l, offsetof(HumanAI, zAIType), text32, "AI Type", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HumanAI, zAnimType), text32, "Anim Type", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(HumanAI, nGraphID), int32, "Graph ID", 7, nullptr);
    m.ptParameterList =
        ParameterList_AddParameter(l, offsetof(HumanAI, zScriptFile), Level_GetParameterTypeScriptFile(), "Script File",
                                   2, nullptr);

    // The capacity matches the additions: three single fields, seven from the nodes table, and
    // three ids per patrol walker. With a stack of 4 that is 10 + 12 = 22.
    ParameterList* s = ParameterList_New(10 + 3 * HUMANAI_PATROL_STACK);
    s = ParameterList_AddParameter(s, offsetof(HumanAI, nFlags), int32, "Flags", 7, nullptr);
    s = ParameterList_AddParameter(s, offsetof(HumanAI, isFirstUpdate), Level_GetParameterTypebool8(), "FirstUpdate", 7,
                                   nullptr);
    s = ParameterList_AddParameter(s, offsetof(HumanAI, nIgnoreVisibilityFactorTimer), int32,
                                   "nIgnoreVisibilityFactorTimer", 7, nullptr);
    const struct {
        size_t offset;
        const char* label;
    } nodes[] = {{offsetof(HumanAI, nCurrentNode), "CurrentNode"},
                 {offsetof(HumanAI, nCurrentStartNode), "nCurrentStartNode"},
                 {offsetof(HumanAI, nDestinationNode), "nDestinationNode"},
                 {offsetof(HumanAI, nLegalNode1), "legalnode1"},
                 {offsetof(HumanAI, nLegalNode2), "legalnode2"},
                 {offsetof(HumanAI, isUseLegalNodes), "uselegalnodes"},
                 {offsetof(HumanAI, nPatrolPathStackPos), "nPatrolPathStackPos"}};
    for (const auto& n : nodes) s = ParameterList_AddParameter(s, int32_t(n.offset), int32, n.label, 2, nullptr);
    for (int32_t i = 0; i < HUMANAI_PATROL_STACK; ++i) {
        // The byte offset of walker i inside HumanAI. Adding a walker field offset gives that
        // field's place in walker i.
        const size_t walker = offsetof(HumanAI, atPatrolPath) + size_t(i) * sizeof(PatrolPathWalker);
        const struct {
            size_t field;
            const char* format;
        } ids[] = {{offsetof(PatrolPathWalker, nSavedCurrentCommandID), "nCurrentCommandQTaskID%d"},
                   {offsetof(PatrolPathWalker, nSavedLastEndCommandID), "nLastEndCommandQTaskID%d"},
                   {offsetof(PatrolPathWalker, nSavedPatrolPathID), "nPatroPath%d"}};
        for (int32_t k = 0; k < 3; ++k) {
            // Builds labels such as "nLastEndCommandQTaskID1" for walker 1, one per saved id.
            std::snprintf(g_azWalkerLabels[i][k], sizeof g_azWalkerLabels[i][k], ids[k].format, i);
            s = ParameterList_AddParameter(s, int32_t(walker + ids[k].field), int32, g_azWalkerLabels[i][k], 7,
                                           nullptr);
        }
    }
    m.ptSerializeList = s;
}

// Both helpers answer -1 for a null task or a null reference.
int32_t LevelID(QTask* task) { return task ? Level_GetLevelQTaskIDFromQTask(task) : -1; }
int32_t RefID(const QReference* ref) { return ref ? LevelID(QReference_GetQTask(ref)) : -1; }
// Any old reference is deleted first. An id below zero, or an id with no task, leaves the
// reference null.
void SetRef(QReference** ref, int32_t id) {
    QTask* task = id >= 0 ? Level_GetQTaskFromLevelQTaskID(id) : nullptr;
    if (*ref) QTask_DeleteQTaskRef(*ref);
    *ref = task ? QTask_NewQTaskRef(task) : nullptr;
}

// The placeholder event of a run the agent gives itself (creation, death).
int32_t RunPlaceholderEvent(QTask* agent, int32_t type, int32_t priority) {
    // The placeholder is queued on its event type's queue, so the script run sees a pending event
    // of that type. It lives on this stack frame, so it is unlinked before return. The result is
    // -1 when the run deleted the agent, and otherwise whatever HumanAI_RunScriptEvent returned.
    HumanAI* a = HumanAI_Get(agent);
    HumanAIEvent placeholder{};
    placeholder.eType = type;
    placeholder.iTeam = -1;
    List_AddTail(&a->atEventQueue[type], &placeholder.tNode);
    HumanAIRunGuard guard(agent);
    const int32_t queued = HumanAI_RunScriptEvent(agent, type, priority);
    if (guard.IsDeleted()) return -1;
    Node_Remove(&placeholder.tNode);
    return queued;
}

}  // namespace

// ---- Run guard ----

HumanAIRunGuard::HumanAIRunGuard(QTask* agent) : nIndex(-1) {
    // When every atRunning slot is taken, the guard keeps index -1. Nothing is pushed, and
    // IsDeleted then always answers false.
    HumanAIModule& m = HumanAI_t;
    if (m.nRunning >= int32_t(std::size(m.atRunning))) return;
    nIndex = m.nRunning++;
    m.atRunning[nIndex] = {agent, 0};
}
HumanAIRunGuard::~HumanAIRunGuard() {
    // Pops by resetting the count to this guard's index. This holds only because guards end in
    // reverse order of creation, as nested runs do.
    if (nIndex >= 0) HumanAI_t.nRunning = nIndex;
}
bool HumanAIRunGuard::IsDeleted() const { return nIndex >= 0 && HumanAI_t.atRunning[nIndex].isDeleted; }

// ---- Module ----

void HumanAI_Open() {
    HumanAIModule& m = HumanAI_t;
    BuildParameterLists();
    m.eQTaskType = QTask_NewQTaskType("HumanAI", sizeof(HumanAI), QTask_GetBaseQTaskType(), 0);
    const QTaskType t = m.eQTaskType;
    m.eCommunicate = QTask_NewQTaskEventFn(t, "HumanAICommunicateEvent");
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, HumanAI_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, HumanAI_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, HumanAI_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, HumanAI_GetSendEventQTaskEvent(), HumanAI_SendEventHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  HumanAI_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, m.eCommunicate, CommunicateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           HumanAI_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           HumanAI_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           HumanAI_UpdateInternalDataAfterLoadHandler);
    // The enter event is linked with a null handler.
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_ENTER, nullptr);
    // The save and load handlers are linked only when the serialize module has made its event.
    // Otherwise the agent gets none of them.
    if (Serialize_GetSerializeQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetSerializeQTaskEvent(), HumanAI_SerializeHandler);
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), HumanAI_DeSerializeHandler);
        QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), GetSerializeParameterListHandler);
    }
    Level_SetQTaskTypeSavedNoChildren(t);

    HumanAI_RegisterScriptFunctions();
    HumanAI_RegisterConstants();
    m.ptDefaultScript = Script_New(kDefaultScript);
    HumanAI_OpenActivationRegistry();
    HumanAI_OpenMovement();
    HumanAI_LinkSightResistanceHandlers();
    // -1 marks that no criteria was registered, which HumanAI_Close checks before removing it.
    m.nSideKickCriteria = AreaActivateQTask_GetQTaskType() != QTASK_TYPE_UNDEFINED
                              ? AreaActivateQTask_RegisterCriteria("CRITERIA_HUMANAI_SIDEKICK", SideKickCount)
                              : -1;
    m.nEvent = -1;
    // Scripts read the value through the dynamic symbol "HumanAI_nEvent". It starts at -1.
    Script_RegisterDynamicInt32("HumanAI_nEvent", &m.nEvent);
}

void HumanAI_Close() {
    HumanAIModule& m = HumanAI_t;
    Symbol* symbol = nullptr;
    // The symbol is removed only while it can still be found.
    if (Symbol_Find("HumanAI_nEvent", &symbol)) Script_RemoveDynamicSymbol("HumanAI_nEvent");
    if (m.nSideKickCriteria >= 0) AreaActivateQTask_RemoveCriteria(m.nSideKickCriteria);
    m.nSideKickCriteria = -1;
    HumanAI_CloseMovement();
    HumanAI_CloseActivationRegistry();
    Script_Delete(m.ptDefaultScript);
    m.ptDefaultScript = nullptr;
    HumanAI_RemoveConstants();
    HumanAI_RemoveScriptFunctions();
    // The lazily made events are deleted only if their slots still carry these names.
    DeleteLazyEvent(&m.eSendEvent, kSendEventName);
    DeleteLazyEvent(&m.eFindActivate, kFindActivateName);
    DeleteLazyEvent(&m.eCheckFirePath, kCheckFirePathName);
    HumanAI_DeleteSightResistanceQTaskEvent();
    if (m.eCommunicate != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eCommunicate);
    m.eCommunicate = QTASK_EVENT_NULL;
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    m.ptSerializeList = m.ptParameterList = nullptr;
}

QTaskType HumanAI_GetQTaskType() { return HumanAI_t.eQTaskType; }
QTaskEvent HumanAI_GetSendEventQTaskEvent() { return LazyEvent(&HumanAI_t.eSendEvent, kSendEventName); }
QTaskEvent HumanAI_GetFindActivateQTaskEvent() { return LazyEvent(&HumanAI_t.eFindActivate, kFindActivateName); }
QTaskEvent HumanAI_GetCheckFirePathQTaskEvent() { return LazyEvent(&HumanAI_t.eCheckFirePath, kCheckFirePathName); }
QTaskEvent HumanAI_GetCommunicationQTaskEvent() { return HumanAI_t.eCommunicate; }

// The body is the agent's parent task, so an agent without a parent has no body and counts as
// alive.
QTask* HumanAI_GetBody(QTask* agent) { return agent ? agent->ptParent : nullptr; }
int32_t HumanAI_IsDead(QTask* agent) {
    QTask* body = HumanAI_GetBody(agent);
    return body ? Human_IsDead(body) : 0;
}
// Returns null for any id outside 0 to HUMANAI_NUM_TYPES − 1.
const char* HumanAI_GetAITypeFromID(int32_t type) {
    return type >= 0 && type < HUMANAI_NUM_TYPES ? kAITypeNames[type] : nullptr;
}

void HumanAI_RegisterConstants() {
    for (int32_t i = 0; i < HUMANAI_NUM_TYPES; ++i) Script_RegisterConst(kAITypeNames[i], i);
    for (int32_t i = 0; i < HUMANAI_NUM_ANIMTYPES; ++i) Script_RegisterConst(kAnimTypeNames[i], i);
    HumanAI_RegisterEventConstants();
}
void HumanAI_RemoveConstants() {
    Symbol* symbol = nullptr;
    for (const char* name : kAITypeNames)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    for (const char* name : kAnimTypeNames)
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    HumanAI_RemoveEventConstants();
}

// ---- Lifecycle ----

void* HumanAI_CreateHandler(QTask* agent, void*) {
    HumanAI* a = HumanAI_Get(agent);
    // The agent registers itself with its body only when the parent derives from Human.
    if (QTask* body = HumanAI_GetBody(agent); body && QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType()))
        Human_SetHumanAIQTask(body, agent);
    // Both cones share the first angle of 45 degrees and the value 4096.0. The secondary cone's
    // second angle is wider, 80 degrees against 50, and all angles are stored in radians.
    a->tPrimaryCone = HumanAIViewCone{45 * kDegree, 50 * kDegree, 4096.0};
    a->tSecondaryCone = HumanAIViewCone{45 * kDegree, 80 * kDegree, 4096.0};
    List_Init(&a->tMovementQueue);
    List_Init(&a->tFreeEvents);
    for (List& queue : a->atEventQueue) List_Init(&queue);
    // Every event and every action context starts on its free list, taken from the agent's fixed
    // arrays.
    for (HumanAIEvent& e : a->atEvent) List_AddTail(&a->tFreeEvents, &e.tNode);
    List_Init(&a->tActionStack);
    List_Init(&a->tFreeActionContexts);
    for (HumanAIActionContext& c : a->atActionContext) List_AddTail(&a->tFreeActionContexts, &c.tNode);
    for (HumanAIActionStackItem& item : a->atAction) item.isInUse = 0;
    for (PatrolPathWalker& w : a->atPatrolPath) w = PatrolPathWalker{};
    AIGraphAStarSearch_InitSearchData(&a->tSearch);
    a->nCoverNode = a->nLegalNode1 = a->nLegalNode2 = -1;
    a->nGraphID = -1;
    a->nThrowWeaponID = -1;
    a->nGunnerID = -1;
    // -1 means no node throughout the node fields.
    a->nPreviousNode = a->nCurrentNode = a->nDestinationNode = a->nCurrentStartNode = -1;
    a->nLoadNode = -1;
    a->eAnimType = kDefaultAnimType;
    a->fHearingFactor = 1.0f;
    a->fAlphaTurnLimit = a->fGammaTurnLimit = kTurnLimit;
    a->tSettings.fAnimSpeed = 1.0f;
    // The type texts get valid defaults, which HumanAI_UpdateInternalDataHandler later parses back
    // into indices.
    std::snprintf(a->zAIType, sizeof a->zAIType, "%s", kAITypeNames[0]);
    std::snprintf(a->zAnimType, sizeof a->zAnimType, "%s", kAnimTypeNames[kDefaultAnimType]);
    std::snprintf(a->zStandAnim, sizeof a->zStandAnim, "%s", "stand");
    return nullptr;
}

void* HumanAI_UpdateInternalDataHandler(QTask* agent, void*) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* previous = HumanAI_ptCurrentHumanAI;
    // The agent is made current while its type texts are parsed. The previous value is put back,
    // so a nested call leaves the outer agent current.
    HumanAI_ptCurrentHumanAI = agent;
    a->eAIType = Script_ParseLineInt32(a->zAIType);
    a->eAnimType = Script_ParseLineInt32(a->zAnimType);
    HumanAI_ptCurrentHumanAI = previous;
    // An unknown AI type becomes 0 and an unknown anim type becomes kDefaultAnimType. For example,
    // a parsed anim type of 9 becomes 2.
    if (a->eAIType < 0 || a->eAIType >= HUMANAI_NUM_TYPES) a->eAIType = 0;
    if (a->eAnimType < 0 || a->eAnimType >= HUMANAI_NUM_ANIMTYPES) a->eAnimType = kDefaultAnimType;
    // The old script is always dropped. A new one is loaded only when the agent has a level id,
    // from a path made from that id: id 12 gives "MISSION:AI/12.qsc". This also overwrites the
    // Script File field and resets priorities and rankings.
    Script_Delete(a->ptScript);
    a->ptScript = nullptr;
    const int32_t id = Level_GetLevelQTaskIDFromQTask(agent);
    if (id >= 0) {
        std::snprintf(a->zScriptFile, sizeof a->zScriptFile, kMissionScript, id);
        a->ptScript = Script_New(a->zScriptFile);
        a->nPriorities = 0;
        std::memset(a->aisRanked, 0, sizeof a->aisRanked);
    }
    QTask* body = HumanAI_GetBody(agent);
    // Detection is cleared before it is set up again, so repeated updates do not stack state. The
    // team is -1 when there is no body.
    if (a->isDetectionInitialised) AIDetection_ClearDetection(&a->tDetection);
    AIDetection_InitDetection(&a->tDetection, body ? Human_GetTeam(body) : -1,
                              AIDETECTION_RELATION_SAME_INACTIVE | AIDETECTION_RELATION_OTHER_ACTIVE,
                              Human_GetAIDetectionQTaskMask(), 4, 8);
    a->isDetectionInitialised = 1;
    return nullptr;
}

void* HumanAI_UpdateInternalDataAfterLoadHandler(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    // The graph is kept only if it derives from AIGraph. The agent is then placed on the node
    // closest to its body, which is also recorded in nLoadNode.
    if (a->nGraphID != -1) {
        Graph* graph = Graph_GetGraph(a->nGraphID);
        if (graph && QTask_IsQTaskTypeDerived(graph->tQTask.nType, AIGraph_GetQTaskType())) {
            a->ptGraph = reinterpret_cast<AIGraph*>(graph);
            GraphNodeData* node = nullptr;
            if (body && AIGraph_GetClosestNode(&node, a->ptGraph, Human_GetPos(body), 1) && node) {
                HumanAI_SetCurrentNode(agent, node->nID);
                a->nLoadNode = node->nID;
            }
        }
    }
    if (body) {
        const Real32x9* o = Human_GetOrientation(body);
        // The initial facing is the second column of the body's orientation matrix.
        a->vInitialFacing = Real32x3{o->m01, o->m11, o->m21};
        HumanAIConfig_SetAISettingsFromConfig(&a->tSettings, a->eAIType, &Human_Get(body)->Damage);
    }
    if (Random* random = GameState_GetRandomState())
        a->nScanPause = int32_t(Random_GetRandomNumberBelowLimit(random, kIdleScanPauseLimit));
    // Only the squad's team leader passes its danger and inquire timeouts to the squad.
    if (QTask* squad = AISquad_GetSquadOfBody(body); squad && AISquad_GetTeamLeader(squad) == agent)
        AISquad_TakeLeaderSettings(squad, a->tSettings.fDangerTimeout, a->tSettings.fInquireTimeout);
    return nullptr;
}

namespace {

void RefreshBodyView(HumanAI* a, QTask* body) {
    Human* h = Human_Get(body);
    const HumanView* view = h->ptHumanView ? HumanView_Get(h->ptHumanView) : nullptr;
    // With a view override, both eye positions and orientations take the override. Otherwise they
    // come from the head bone and the body orientation.
    if (view && view->isOverride) {
        a->vEyePosition1 = a->vEyePosition2 = view->tOverridePos;
        a->mEyeOrientation1 = a->mEyeOrientation2 = view->tOverrideOrientation;
        return;
    }
    HumanSoldier_GetCheapHeadBonePosition(body, &a->vEyePosition1);
    a->vEyePosition2 = a->vEyePosition1;
    a->mEyeOrientation1 = a->mEyeOrientation2 = *Human_GetOrientation(body);
}

void SendSelfIdle(QTask* agent, QTask* body) {
    QTask* squad = AISquad_GetSquadOfBody(body);
    HumanAIEventInfo info{};
    // When the squad's state is not idle, a squad-combat idle event is sent instead of a plain
    // idle.
    info.eType = squad && AISquad_GetSquadState(squad) != AISquadState_Idle ? AIEVENT_SQUADCOMBATIDLE : AIEVENT_IDLE;
    info.iTeam = -1;
    HumanAI_SendEventSpecificQTask(agent, &info);
}

void UpdateBody(HumanAI* a, QTask* body) {
    QTask_TriggerQTaskEvent(body, Human_GetHumanUpdateQTaskEvent(), a->avChannel);
}

void CountDown(int32_t* counter) {
    // Stops at zero and never goes below it.
    if (*counter) --*counter;
}

}  // namespace

void* HumanAI_RunHandler(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    // Does nothing unless the parent is a Human.
    if (!body || !QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType())) return nullptr;
    Human* h = Human_Get(body);
    HumanAI_UpdateIdleViewConeRotation(agent);
    HumanAI_FindCurrentSectorFromNodes(agent);
    h->vAnimTimeScale = a->tSettings.fAnimSpeed;
    CountDown(&a->nDamageReactionCountdown);
    CountDown(&a->nRollCountdown);
    CountDown(&a->nSoundCountdown);
    CountDown(&a->nSteeringCountdown);
    a->isDetection = HumanAI_HasTargetQTask(agent, 1);
    ++a->nTickCounter;
    // Channel 22 is cleared every tick before any later step sets it.
    a->avChannel[HUMANAI_CHANNEL_22] = 0.0f;
    HumanAI_MaintainSoundQueue(agent);
    HumanAI_UpdateAlertedStatus(agent);
    // The combat view and a tense channel of 1 are used when the agent is alerted, or when it is
    // identifying a target visible in its primary cone.
    if ((a->nFlags & HUMANAI_FLAG_ALERTED) ||
        (HumanAI_IsIdentifyingTarget(agent) && HumanAI_IsTargetVisibleInPrimaryView(agent))) {
        HumanAI_UseCombatView(agent);
        a->avChannel[HUMANAI_CHANNEL_TENSE] = 1.0f;
    } else {
        HumanAI_UseIdleView(agent);
    }
    RefreshBodyView(a, body);
    // Perception runs for every agent. The script, actions and detection need both a script and a
    // graph.
    if (!a->ptScript || !a->ptGraph) return nullptr;

    HumanAIRunGuard guard(agent);
    // On the first update, the body is updated and weapons are found before the create event runs.
    // isFirstUpdate is set before that event, so a re-entrant run does not create again.
    if (!a->isFirstUpdate) {
        UpdateBody(a, body);
        HumanAI_FindWeapons(agent);
        a->isFirstUpdate = 1;
        if (RunPlaceholderEvent(agent, AIEVENT_CREATE, -1) < 0) return nullptr;
    } else {
        HumanAI_RunDeathChecks(agent);
        if (guard.IsDeleted()) return nullptr;
        // With an empty action stack, the agent sends itself an idle event every tick.
        if (List_IsEmpty(&a->tActionStack)) SendSelfIdle(agent, body);
    }
    // The script and the action stack can each delete the agent, so the guard is checked after
    // each before the next step.
    HumanAI_RunScript(agent);
    if (guard.IsDeleted()) return nullptr;
    HumanAI_RunActionStack(agent);
    if (guard.IsDeleted()) return nullptr;
    HumanAI_RunDetection(agent);
    // Channels are sent to the body and cleared only while the body is active. Otherwise they
    // carry over to the next tick.
    if (Human_IsActive(body)) {
        UpdateBody(a, body);
        std::memset(a->avChannel, 0, sizeof a->avChannel);
    }
    return nullptr;
}

void HumanAI_RunDeathChecks(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    QTask* body = HumanAI_GetBody(agent);
    if (!body || !Human_IsDead(body)) return;
    // The death work runs once. If the death event's run deleted the agent, the function returns
    // before the flag is set.
    if (!a->isDeathHandled) {
        HumanAI_ClearActionStack(agent);
        if (RunPlaceholderEvent(agent, AIEVENT_DEAD, HumanAI_GetEventPriority(agent, AIEVENT_DEAD)) < 0) return;
        a->isDeathHandled = 1;
        if (a->isDetectionInitialised) AIDetection_ClearDetection(&a->tDetection);
        if (a->ptGraph && a->nCurrentNode >= 0) AIGraph_UnlockCoverNode(a->ptGraph, a->nCurrentNode);
        HumanAI_RemoveEvents(agent);
    }
    // Once the death animation is done, movement and activation data are cleared on every tick
    // while the body is active.
    if (Human_IsActive(body) && Human_Get(body)->isDeathAnimationDone) {
        HumanAI_ClearMovementData(agent);
        for (HumanAIActivationEntry*& entry : a->aptActivation) {
            HumanAI_ClearActivationEntry(entry);
            entry = nullptr;
        }
    }
}

void* HumanAI_DeleteHandler(QTask* agent) {
    HumanAI* a = HumanAI_Get(agent);
    // Flags every running entry of this agent, so each nested caller sees the deletion.
    for (int32_t i = 0; i < HumanAI_t.nRunning; ++i)
        if (HumanAI_t.atRunning[i].ptAgent == agent) HumanAI_t.atRunning[i].isDeleted = 1;
    // Detaches from the body only when the body still points at this agent.
    if (QTask* body = HumanAI_GetBody(agent);
        body && QTask_IsQTaskTypeDerived(body->nType, Human_GetQTaskType()) && Human_Get(body)->ptHumanAI == agent)
        Human_SetHumanAIQTask(body, nullptr);
    a->ptGraph = nullptr;
    HumanAI_ClearMovementData(agent);
    if (a->ptDoor) QTask_DeleteQTaskRef(a->ptDoor);
    a->ptDoor = nullptr;
    Script_Delete(a->ptScript);
    a->ptScript = nullptr;
    HumanAI_CleanUpMovement(agent);
    HumanAI_RemoveEvents(agent);
    for (HumanAIActivationEntry*& entry : a->aptActivation) {
        HumanAI_ClearActivationEntry(entry);
        entry = nullptr;
    }
    // Script symbols are removed only for agents with a level id.
    if (Level_GetLevelQTaskIDFromQTask(agent) >= 0) HumanAI_RemoveScriptSymbolsHandler(agent);
    HumanAI_ClearActionStack(agent);
    for (PatrolPathWalker& w : a->atPatrolPath) PatrolPath_ReleasePatrolPathWalker(&w);
    AIGraphAStarSearch_Clear(&a->tSearch);
    if (a->isDetectionInitialised) AIDetection_ClearDetection(&a->tDetection);
    a->isDetectionInitialised = 0;
    return nullptr;
}

// ---- Saving ----

void* HumanAI_SerializeHandler(QTask* agent, void* writer) {
    // Each walker's references become level task ids, or -1, before the generic serializer writes
    // the fields named in the serialize list.
    HumanAI* a = HumanAI_Get(agent);
    for (PatrolPathWalker& w : a->atPatrolPath) {
        w.nSavedPatrolPathID = RefID(w.ptPatrolPath);
        w.nSavedCurrentCommandID = RefID(w.ptCurrentCommand);
        w.nSavedLastEndCommandID = RefID(w.ptLastEndCommand);
    }
    return Serialize_SerializeHandler(agent, writer);
}

void* HumanAI_DeSerializeHandler(QTask* agent, void* reader) {
    HumanAI* a = HumanAI_Get(agent);
    // Detection, events and actions are cleared before reading, so none of them mixes with the
    // loaded state.
    if (a->isDetectionInitialised) AIDetection_ClearDetection(&a->tDetection);
    HumanAI_RemoveEvents(agent);
    HumanAI_ClearActionStack(agent);
    a->nCurrentNode = -1;
    Serialize_DeSerializeHandler(agent, reader);
    a->isFirstUpdate = 0;
    // Clamps the stack position to 0 through HUMANAI_PATROL_STACK, so a saved -3 becomes 0.
    if (a->nPatrolPathStackPos < 0 || a->nPatrolPathStackPos > HUMANAI_PATROL_STACK) a->nPatrolPathStackPos = 0;
    // The saved node becomes current again through the occupancy weights.
    const int32_t current = a->nCurrentNode;
    a->nCurrentNode = -1;
    if (current >= 0) HumanAI_SetCurrentNode(agent, current);
    HumanAI_ResetActionChannelIndices(agent);
    HumanAI_UseIdleView(agent);
    a->tDetection.bFlags &= ~AIDETECTION_FLAG_IGNORE_VISIBILITY;
    // The destination is read before movement data is cleared, so the patrol below can resume
    // towards it.
    const int32_t destination = a->nDestinationNode;
    HumanAI_ClearMovementData(agent);
    HumanAI_CleanUpMovement(agent);
    a->nSounds = 0;
    a->isUseLegalNodes = 0;
    for (PatrolPathWalker& w : a->atPatrolPath) {
        SetRef(&w.ptPatrolPath, w.nSavedPatrolPathID);
        SetRef(&w.ptCurrentCommand, w.nSavedCurrentCommandID);
        SetRef(&w.ptLastEndCommand, w.nSavedLastEndCommandID);
    }
    // A patrol resumes only when the stack is not empty and both the current and destination nodes
    // are valid. The top walker is at index stack position − 1.
    if (a->nPatrolPathStackPos > 0 && a->nCurrentNode >= 0 && destination >= 0) {
        HumanAIActionStackItem* item = HumanAI_GetFreeActionStackItem(agent);
        if (item) {
            item->nPriority = HumanAI_GetEventPriority(agent, AIEVENT_SQUADCOMMAND);
            item->nFlags = AIACTIONFLAG_NONE;
            item->pfInit = HumanAI_PatrolActionInit;
            item->ptData = HumanAI_CreateActionContext(agent);
            // The path's level id goes into the first bytes of the action's data. Without a
            // context, the action is still added but carries no id.
            if (item->ptData) {
                const int32_t path = RefID(a->atPatrolPath[a->nPatrolPathStackPos - 1].ptPatrolPath);
                std::memcpy(item->ptData->abData, &path, sizeof path);
            }
            HumanAI_AddAction(agent, item);
        }
        HumanAI_ResumeRoute(agent, destination);
    }
    return nullptr;
}

// ---- Movement and vision: later modules fill these ----

// The looking actions set the cones.
void HumanAI_UseCombatView(QTask* agent) { HumanAIContent_UseCombatView(agent); }
void HumanAI_UseIdleView(QTask* agent) { HumanAIContent_UseIdleView(agent); }
