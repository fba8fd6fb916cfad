/*
 * Registers the GraphNode editor object type, keeps a 32-slot node-criteria registry, and probes
 * the ground under a graph node. A GraphNode task stores only a node id. GraphNode_GetData
 * resolves that id through the parent task, which must derive from the graph type, so every lookup
 * goes through Graph_GetNode. The run handler deletes the object on its first tick. Both ground
 * probes run inside a ProbeScope, which swaps the node type's collision-evaluation handler for one
 * that reports no collision and puts the old handler back when the probe ends. GraphNode_Open must
 * run before the type, the event or the registry is used, and GraphNode_Close undoes it.
 */
#include "ai/graphnode.h"

#include <cstddef>

#include "ai/graph.h"
#include "environment/terrain.h"
#include "foundation/ldebug.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "script/symbol.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr double kProbeRaise = 4096.0;
constexpr double kProbeDepth = -12288.0;
constexpr uint32_t kNextZGroups = 0x98000000u;

// One registry slot. Slot index i owns the criteria bit 1 << i, so the array index, not the order
// of names, fixes each bit.
struct CriteriaSlot {
    int32_t isInUse;
    const char* zName;
};

// Module state, held in the single global GraphNode_t. eType and the parameter list are filled by
// GraphNode_Open and released by GraphNode_Close.
struct GraphNodeModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eStartsEnterHandler = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    LODVirModel* ptModel = nullptr;
    CriteriaSlot atCriteria[GRAPHNODE_CRITERIA_SLOTS]{};
};
GraphNodeModule GraphNode_t;

GraphNode* AsNode(QTask* task) { return reinterpret_cast<GraphNode*>(task); }

// The context is the node data the object is made for. It may be null, and then the id is -1.
void* GraphNode_CreateHandler(QTask* task, void* context) {
    GraphNode* g = AsNode(task);
    const auto* node = static_cast<const GraphNodeData*>(context);
    g->nNodeID = node ? node->nID : -1;
    g->ptWorld = World_ptActiveWorld;
    g->isTextsShown = 0;
    for (QTask*& t : g->aptTexts) t = nullptr;
    return nullptr;
}

// A node object lives for one tick only: its first run deletes it.
void* GraphNode_RunHandler(QTask* task) {
    QTask_Delete(task);
    return nullptr;
}

// The three text tasks are deleted only when they are flagged as shown. The flag is then cleared,
// so a second delete event does nothing.
void* GraphNode_DeleteHandler(QTask* task) {
    GraphNode* g = AsNode(task);
    if (!g->isTextsShown) return nullptr;
    for (QTask*& t : g->aptTexts) {
        if (t) QTask_Delete(t);
        t = nullptr;
    }
    g->isTextsShown = 0;
    return nullptr;
}

void* GraphNode_UpdateAttachmentHandler(QTask* task) {
    GraphNode_GetData(task);
    return nullptr;
}

// Linked to no event: the editor's hooks.
[[maybe_unused]] void* GraphNode_TraceLinesHandler(QTask* task, void* request) {
    return RigidDynCubeObj_TraceLinesHandler(task, request);
}
[[maybe_unused]] void* GraphNode_EditorDeleteHandler(QTask* task, void* context) {
    if (GraphNodeData* n = GraphNode_GetData(task)) Graph_DeleteNode(n);
    if (context) *static_cast<int32_t*>(context) = 1;
    return nullptr;
}
// Answers 1, encoded in the returned pointer, only when the proposed parent exists and its type
// derives from the graph type. Otherwise it answers 0.
[[maybe_unused]] void* GraphNode_EditorCreateHandler(QTask*, void* context) {
    // The context is the proposed parent; the answer goes back through it.
    auto* parent = static_cast<QTask**>(context);
    const bool allowed = parent && *parent && QTask_IsQTaskTypeDerived((*parent)->nType, Graph_GetQTaskType());
    return reinterpret_cast<void*>(static_cast<intptr_t>(allowed ? 1 : 0));
}
// Writes 0 into the caller's filter byte, so any node object met by a probe counts as not
// colliding.
void* GraphNode_NoCollisionHandler(QTask*, void* context) {
    if (context) *static_cast<uint8_t*>(context) = 0;
    return nullptr;
}

const LevelObjectType GraphNode_tType = {
    "GraphNode", sizeof(GraphNode), EditorRigidObj_GetQTaskType, LEVELOBJECT_NOT_SAVED,
    GraphNode_CreateHandler, GraphNode_RunHandler, GraphNode_DeleteHandler, QTask_NullHandler,
    nullptr, nullptr, &GraphNode_t.ptParameterList, nullptr,
};

// Node objects stay out of the probe while it runs.
class ProbeScope {
public:
    // Saves the handler function currently linked for collision evaluation, then links the
    // no-collision handler. The destructor relinks the saved one. Copying is deleted so that the
    // restore happens exactly once.
    ProbeScope() : previous_(QTask_GetHandler(QTASK_EVENT_COLLISION_EVAL, GraphNode_t.eType).pfContext) {
        QTask_LinkQTaskEventHandlerFn(GraphNode_t.eType, QTASK_EVENT_COLLISION_EVAL, GraphNode_NoCollisionHandler);
    }
    ~ProbeScope() { QTask_LinkQTaskEventHandlerFn(GraphNode_t.eType, QTASK_EVENT_COLLISION_EVAL, previous_); }
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;

private:
    QTaskEventFn previous_;
};

// Starts at the node's position as returned by Graph_GetNodePos and raises it by kProbeRaise on z.
Real64x3 ProbeStart(const GraphNodeData* node) {
    Real64x3 at;
    Graph_GetNodePos(&at, node);
    at.z += kProbeRaise;
    return at;
}

// The front-face material is preferred. The back-face material is used only when the front one is
// null.
GameMaterial* HitMaterial(const TraceLinesResult& r) {
    return r.ptFrontMaterial ? r.ptFrontMaterial : r.ptBackMaterial;
}

}  // namespace

void GraphNode_Open() {
    GraphNodeModule& m = GraphNode_t;
    // The editor sees exactly one parameter, "Node ID", stored at the nNodeID offset.
    m.ptParameterList = ParameterList_AddParameter(ParameterList_New(1), offsetof(GraphNode, nNodeID),
                                                   Level_GetParameterTypeint32(), "Node ID", 2, nullptr);
    const QTaskType t = m.eType = LevelObject_NewType<GraphNode_tType>();
    QTask_SetQTaskTypeGroup(t, GRAPHNODE_GROUP);
    m.eStartsEnterHandler = QTask_NewQTaskEventFn(t, "GraphNode_StartsEnterHandlerEvent");
    QTask_LinkQTaskEventHandlerFn(t, Graph_GetUpdateNodeQTaskEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), GraphNode_UpdateAttachmentHandler);
    // The attach event is linked with a null handler.
    QTask_LinkQTaskEventHandlerFn(t, Attach_GetAttachEvent(), nullptr);
    m.ptModel = MTP_GetLODVirModelExists("ai-box");
    // Every criteria slot starts free, so the first registration after Open gets bit 1.
    for (CriteriaSlot& s : m.atCriteria) s = CriteriaSlot{0, nullptr};
}

void GraphNode_Close() {
    GraphNodeModule& m = GraphNode_t;
    // The event is deleted only if Open made it, then reset so a repeated Close skips it.
    if (m.eStartsEnterHandler != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eStartsEnterHandler);
    m.eStartsEnterHandler = QTASK_EVENT_NULL;
    m.ptModel = nullptr;
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, nullptr);
}

QTaskType GraphNode_GetQTaskType() { return GraphNode_t.eType; }
QTaskEvent GraphNode_GetNodeStartsEnterHandlerEvent() { return GraphNode_t.eStartsEnterHandler; }

// Takes the first free slot i and returns 1 << i, which is also registered as a script constant
// under the name. For example, with slots 0 and 1 taken the result is 4. Only the name pointer is
// stored in the slot, and it is used later by RemoveCriteria. When all 32 slots are taken, this is
// fatal.
int32_t GraphNode_RegisterCriteria(const char* name) {
    for (int32_t i = 0; i < GRAPHNODE_CRITERIA_SLOTS; ++i) {
        CriteriaSlot& s = GraphNode_t.atCriteria[i];
        if (s.isInUse) continue;
        s = CriteriaSlot{1, name};
        const int32_t bit = static_cast<int32_t>(1u << i);
        Script_RegisterConst(name, bit);
        return bit;
    }
    LDebug_Fatal("Unable to register NodeCriteria %s", name);
}

// One mask can free several slots: each set bit whose slot is in use loses its script symbol and
// is cleared. Bits of free slots are ignored.
void GraphNode_RemoveCriteria(int32_t mask) {
    for (int32_t i = 0; i < GRAPHNODE_CRITERIA_SLOTS; ++i) {
        CriteriaSlot& s = GraphNode_t.atCriteria[i];
        if (!((static_cast<uint32_t>(mask) >> i) & 1u) || !s.isInUse) continue;
        Script_RemoveSymbol(s.zName);
        s = CriteriaSlot{0, nullptr};
    }
}

// Returns the index of the lowest set bit, so 0x0C gives 2. A mask of zero is fatal.
int32_t GraphNode_GetCriteriaBitPosition(int32_t mask) {
    for (int32_t i = 0; i < GRAPHNODE_CRITERIA_SLOTS; ++i)
        if ((static_cast<uint32_t>(mask) >> i) & 1u) return i;
    LDebug_Fatal("No criteria matching bit position found");
}

// Returns null when the object has no parent or the parent is not a graph.
GraphNodeData* GraphNode_GetData(QTask* graphNode) {
    QTask* parent = graphNode->ptParent;
    if (!parent || !QTask_IsQTaskTypeDerived(parent->nType, Graph_GetQTaskType())) return nullptr;
    return Graph_GetNode(reinterpret_cast<Graph*>(parent), AsNode(graphNode)->nNodeID);
}

float GraphNode_GetScaleInterval() { return 0.1f; }
void GraphNode_PrintText() {}

// Traces one line from the raised start straight down. The end z is start z − kProbeRaise +
// kProbeDepth, which equals the node's z plus kProbeDepth. The result is null with no active world
// or no hit.
GameMaterial* GraphNode_GetMaterialUnderNode(const GraphNodeData* node) {
    if (!World_ptActiveWorld) return nullptr;
    const Real64x3 from = ProbeStart(node);
    const Real64x3 to{from.x, from.y, from.z - kProbeRaise + kProbeDepth};
    TraceLinesResult hit{};
    uint8_t filter = 1;
    ProbeScope scope;
    World_TraceLines(World_ptActiveWorld, &hit, &from, &to, 1, QTASK_EVENT_COLLISION_EVAL, &filter, 0xFFFFFFFFu);
    return hit.isHit ? HitMaterial(hit) : nullptr;
}

// Uses World_GetNextZ with the kNextZGroups mask from the same raised start. With no world, no
// hit, or a hit without an object, the node gets no material, light 0 and counts as on terrain.
void GraphNode_UpdateNodeGroundInfo(GraphNodeData* node) {
    TraceLinesResult hit{};
    if (World_ptActiveWorld) {
        const Real64x3 from = ProbeStart(node);
        const double depth = kProbeDepth;
        uint8_t filter = 1;
        ProbeScope scope;
        World_GetNextZ(World_ptActiveWorld, &hit, &from, 1, &depth, QTASK_EVENT_COLLISION_EVAL, &filter,
                       kNextZGroups);
    }
    if (!hit.isHit || !hit.ptHitObject) {
        node->ptMaterial = nullptr;
        node->fLightValue = 0.0f;
        node->isOnTerrain = 1;
        return;
    }
    node->ptMaterial = HitMaterial(hit);
    node->fLightValue = hit.fLight;
    node->isOnTerrain = QTask_IsQTaskTypeDerived(hit.ptHitObject->nType, Terrain_GetQTaskType()) ? 1 : 0;
}
