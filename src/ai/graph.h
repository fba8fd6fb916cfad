// Node graph: numbered nodes (ids 0..1999) joined by undirected links, kept
// in a side file of the mission, "MISSION:graphs/graph%d.dat".
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/node.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/modelobj.h"

struct GameMaterial;
struct ParameterList;
struct Graph;

constexpr int32_t GRAPH_MAX_NODES = 2000;
constexpr int32_t GRAPH_NODE_LINKS = 64;
constexpr int32_t GRAPH_CRITERIA_TEXT = 256;
constexpr int32_t GRAPH_NODESIZE_ENTRIES = 4;

struct GraphLink {
    Node tNode;  // in the graph's link list
    int32_t nNodeID1;
    int32_t nNodeID2;
    int32_t eLinkType;  // stored and written, not interpreted
    Graph* ptGraph;
    float fLength;  // world units between the nodes when the link was made
};

struct GraphNodeData {
    int32_t nID;  // -1: a free slot
    Real64x3 vPosition;  // graph frame
    float fGamma;
    float fRadius;  // metres
    float fDiameter;
    float fLightValue;
    int32_t nOccupiedStatus;  // -1 free
    int32_t isOnTerrain;
    int32_t nCriteria;
    char zCriteria[GRAPH_CRITERIA_TEXT];
    Graph* ptGraph;
    GameMaterial* ptMaterial;
    GraphLink* aptLinks[GRAPH_NODE_LINKS];
    QTask* ptSector;
    float fWeight;
};

struct Graph {
    QTask tQTask;
    uint8_t isRelative;
    AttachLink tAttach;
    Real64x3 vGraphPosition;
    int32_t nLevelID;  // -1 until first asked
    int32_t nCapacity;
    int32_t nNodeCount;
    int32_t nLinkCount;
    int32_t nNodesToAdd;
    int32_t nUpdate;
    uint8_t isRegisterNodes;
    uint8_t isShowNodeLinks;
    float fAddDistance;
    uint8_t* pNodes;  // nCapacity records of the type's node size
    List tLinks;
};

// ---- Graph file streams ----
enum GraphStreamType : uint8_t {
    GRAPHSTREAM_UINT8,
    GRAPHSTREAM_INT8,
    GRAPHSTREAM_UINT16,
    GRAPHSTREAM_INT16,
    GRAPHSTREAM_UINT32,
    GRAPHSTREAM_INT32,
    GRAPHSTREAM_REAL32,
    GRAPHSTREAM_REAL64,
    GRAPHSTREAM_REAL64X3,
    GRAPHSTREAM_STRING,
    GRAPHSTREAM_BUFFER,
};

constexpr uint32_t GRAPHSTREAM_MAGIC = 0xFFEEDDCCu;
constexpr int32_t GRAPHSTREAM_MAX_CALLBACKS = 64;

// A whole graph file in memory: written into `aData`, or read from `pRead`
// (never past nSize). A read that would pass the end reads zeros and sets
// isEOF.
struct GraphStream {
    std::vector<uint8_t> aData;
    const uint8_t* pRead = nullptr;
    size_t nSize = 0;
    size_t nPos = 0;
    bool isEOF = false;
};

struct GraphStreamContext {
    GraphStream* ptStream;
    Graph* ptGraph;
    GraphNodeData* ptNode;  // null until created
    GraphLink* ptLink;  // null until created
    uint8_t eType;  // the value type read from the file
};

using GraphStreamCallbackFn = void (*)(GraphStreamContext* context);

struct GraphStreamCallback {
    uint32_t nHash;
    uint8_t eType;
    GraphStreamCallbackFn pfCallback;
};

struct GraphNodeStreamContext {
    GraphNodeData* ptNode;
    GraphStream* ptStream;
};

void Graph_Open();
void Graph_Close();
QTaskType Graph_GetQTaskType();
ParameterList* Graph_GetParameterList();

// Nodes and links.
GraphNodeData* Graph_CreateNode(Graph* graph, int32_t id, const Real64x3* position, float gamma, float radius,
                                GameMaterial* material, const char* criteria, float lightValue, int32_t onTerrain);
void Graph_DeleteNode(GraphNodeData* node);
GraphNodeData* Graph_GetNode(Graph* graph, int32_t id);
void Graph_GetNodePos(Real64x3* out, const GraphNodeData* node);
void Graph_UpdateNodePos(Graph* graph, int32_t id, const Real64x3* world);
void Graph_UpdateNode(Graph* graph, GraphNodeData* node);
void Graph_GetNodeOrientation(Real32x9* out, const GraphNodeData* node, uint8_t withGamma);
void Graph_TranslateWorldPosToRelativePos(const Graph* graph, Real64x3* out, const Real64x3* world);
void Graph_TranslateRelativePosToWorldPos(const Graph* graph, Real64x3* out, const Real64x3* relative);
GraphLink* Graph_CreateLink(Graph* graph, int32_t id1, int32_t id2, int32_t type);
void Graph_DeleteLink(GraphLink* link);
void Graph_AddWeightToNode(Graph* graph, int32_t id, float amount);
void Graph_SetNodeOccupiedStatus(GraphNodeData* node, int32_t value);
int32_t Graph_GetNodeOccupiedStatus(const GraphNodeData* node);
void Graph_ClearNodeOccupiedStatus(GraphNodeData* node);
void Graph_SetNodeIDOccupiedStatus(Graph* graph, int32_t id, int32_t value);
int32_t Graph_GetNodeIDOccupiedStatus(Graph* graph, int32_t id);
void Graph_ClearNodeIDOccupiedStatus(Graph* graph, int32_t id);
int32_t Graph_IsPositionOnNode(const Real64x3* position, const GraphNodeData* node, double extraRadius,
                               uint8_t checkHeight);
Graph* Graph_GetGraph(int32_t levelID);
Graph* Graph_GetGraphFromParent(const QTask* task);
void Graph_SetGraphNodeDataSize(QTaskType type, int32_t size);
int32_t Graph_GetGraphNodeDataSize(const Graph* graph);

// The hook events a derived graph type answers.
QTaskEvent Graph_GetInitDataQTaskEvent();
QTaskEvent Graph_GetCreateNodeQTaskEvent();
QTaskEvent Graph_GetSaveGraphQTaskEvent();
QTaskEvent Graph_GetSaveNodeQTaskEvent();
QTaskEvent Graph_GetLoadNodeQTaskEvent();
QTaskEvent Graph_GetLoadGraphQTaskEvent();
QTaskEvent Graph_GetUpdateNodeQTaskEvent();
QTaskEvent Graph_GetUpdateDataQTaskEvent();
QTaskEvent Graph_GetDisplayRouteQTaskEvent();
QTaskEvent Graph_GetPrintNodeQTaskEvent();

// Parameter-event handlers of the parameter type "Graph": each gets the
// field's value (the graph) and the event's context record.
int32_t Graph_GetNumberOfArgumentsGraphHandler(void* value, void* context);
int32_t Graph_ParseGraphHandler(void* value, void* context);
int32_t Graph_PrintGraphHandler(void* value, void* context);

// ---- Graph files ----
void Graph_SaveGraphStream(Graph* graph, const char* path);
void Graph_ParseGraphStream(Graph* graph, const char* path);
// Reads a file image already in memory (either form).
void Graph_ParseGraphStreamImage(Graph* graph, const uint8_t* data, size_t size);
void Graph_LoadOldGraph(Graph* graph, GraphStream* stream);
uint32_t Graph_CalculateHash(const char* name);
void Graph_SaveGraphStreamItem(GraphStream* stream, const char* name, uint8_t type, const void* value, int32_t size);
// The items of one node as the writer puts them.
void Graph_SaveGraphStreamNodeItems(GraphStream* stream, int32_t id, const Real64x3* position, float gamma,
                                    float radius, int32_t materialID, float lightValue, int32_t onTerrain,
                                    const char* criteria);
void Graph_SaveGraphStreamLinkItems(GraphStream* stream, int32_t id1, int32_t id2, int32_t type);
void Graph_AddGraphStreamCallback(const char* name, uint8_t type, GraphStreamCallbackFn callback);
const GraphStreamCallback* Graph_GetCallbackFromList(uint32_t hash);

int32_t GraphStream_Adduint8(GraphStream* stream, uint8_t value);
int32_t GraphStream_Addint8(GraphStream* stream, int8_t value);
int32_t GraphStream_Adduint16(GraphStream* stream, uint16_t value);
int32_t GraphStream_Addint16(GraphStream* stream, int16_t value);
int32_t GraphStream_Adduint32(GraphStream* stream, uint32_t value);
int32_t GraphStream_Addint32(GraphStream* stream, int32_t value);
int32_t GraphStream_Addreal32(GraphStream* stream, float value);
int32_t GraphStream_Addreal64(GraphStream* stream, double value);
int32_t GraphStream_Addreal64x3(GraphStream* stream, const Real64x3* value);
int32_t GraphStream_AddString(GraphStream* stream, const char* text);
int32_t GraphStream_AddBuffer(GraphStream* stream, const void* data, int32_t size);

// Readers: each checks the tag against the value type and, on a mismatch,
// skips the value by its own tag and leaves the destination as it was
// (result 0). Getuint32 also answers 0 when the read reached the end.
int32_t GraphStream_Getuint8(GraphStream* stream, uint8_t* value);
int32_t GraphStream_Getint8(GraphStream* stream, int8_t* value);
int32_t GraphStream_Getuint16(GraphStream* stream, uint16_t* value);
int32_t GraphStream_Getint16(GraphStream* stream, int16_t* value);
int32_t GraphStream_Getuint32(GraphStream* stream, uint32_t* value);
int32_t GraphStream_Getint32(GraphStream* stream, int32_t* value);
int32_t GraphStream_Getreal32(GraphStream* stream, float* value);
int32_t GraphStream_Getreal64(GraphStream* stream, double* value);
int32_t GraphStream_Getreal64x3(GraphStream* stream, Real64x3* value);
// At most size − 1 characters and a zero (size ≥ 1).
int32_t GraphStream_GetString(GraphStream* stream, char* text, int32_t size);
// The buffer's bytes, at most size; the rest of a longer buffer is skipped.
int32_t GraphStream_GetBuffer(GraphStream* stream, void* data, int32_t size);
int32_t GraphStream_GetNextItemType(GraphStream* stream);
void GraphStream_SkipStreamItems(GraphStream* stream, int32_t n);
// One value of the context's type into the destination of `size` bytes.
int32_t GraphStream_LoadParameter(GraphStreamContext* context, void* destination, int32_t size);
