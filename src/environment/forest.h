// Forests: many instances of one tree model over a square around the forest's
// position. The instances live in a data file of their own ("MISSION:
// forest_<level id>.dat"); a BSP tree over them, split alternately on x and y
// at the median tree, lets the world's traces, line of sight and ground-height
// probes test only the trees near the query, each through a rigid template
// object placed on the tree in turn.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"

struct QVector;
struct World;

// The task group of forests, for world query masks in which trees count.
constexpr uint32_t FOREST_QTASK_GROUP = 2;
constexpr int32_t FOREST_MODEL_NAME_SIZE = 16;
constexpr int32_t FOREST_FILE_NAME_SIZE = 64;
// The most lines one search answers at a time; longer requests go in batches.
constexpr int32_t FOREST_TRACE_BATCH = 256;
// The collision-material id that tree traces never take as a hit.
constexpr int32_t FOREST_EXCLUDED_MATERIAL = 32;
// Random placement makes at most this many trees.
constexpr int32_t FOREST_MAX_RANDOM_TREES = 1 << 22;

struct ForestTree {
    Real32x3 vPosition;  // world units, relative to the forest's position
    Real32x9 mOrientation;
    Real32x3 vScale;
    int32_t nLightColour;  // 24 significant bits
};

struct ForestBSPNode {
    ForestTree* ptTree;  // the tree the node splits at
    float fLowestBase;   // smallest tree z of the subtree
    float fHighestTop;   // largest tree z + tree height × z-scale of the subtree
    int32_t nClipWord;   // drawing's plane bookkeeping
    ForestBSPNode* ptLower;  // trees before the split tree on the node's axis
    ForestBSPNode* ptUpper;  // trees after it
};

// A node's rectangle: maximum x, minimum x, maximum y, minimum y
// (forest-relative world units).
enum : int32_t { FOREST_MAX_X = 0, FOREST_MIN_X = 1, FOREST_MAX_Y = 2, FOREST_MIN_Y = 3 };

struct ForestSearchEntry {
    ForestBSPNode* ptNode;
    float afRect[4];
    int32_t nDepth;
};

struct Forest {
    RigidDynCubeObj tRigid;     // the forest's own object fields
    RigidDynCubeObj tTemplate;  // placed on one tree after another; never in the world
    ForestBSPNode* ptBSPRoot;   // the first node of the node block, or null
    ForestSearchEntry* ptSearchStack;  // one entry per level of the BSP tree
    ForestTree* ptTrees;
    World* ptWorld;
    Real64x3 vPosition;  // origin of the square and of every tree
    Real64x3 vBrushPosition;
    char zModel[FOREST_MODEL_NAME_SIZE];  // the tree model's level-of-detail slot
    char zOldDataFile[FOREST_FILE_NAME_SIZE];
    char zDataFile[FOREST_FILE_NAME_SIZE];
    float fAreaSize;      // metres: side of the square
    float fLastAreaSize;  // the area size the BSP tree was built for
    float fBrushSize;
    float fDensity;  // trees per square metre
    float fViewCutoffUnits;
    float fViewCutoff;  // metres
    float fRotationRange;
    float fXScaleRange, fYScaleRange, fZScaleRange;
    float fTreeRadius;  // of the collision mesh around its bounding-sphere centre
    float fTreeHeight;  // vertical extent of the collision mesh
    // Both collision meshes lie within this reach of the model point
    // vTreeCentre: a line farther from it cannot hit the tree. 0: no mesh.
    Real32x3 vTreeCentre;
    float fTreeReach;
    int32_t nLevelID;   // -1: none
    int32_t nTrees;
    int32_t nMaxDepth;  // after a build: the number of levels
    int32_t nWindLODs;
    uint8_t isCalculateLight;  // push buttons
    uint8_t isUpdate;
    uint8_t isNormalizeToGround;
    uint8_t isBrushDrawDelete;
    uint8_t isIsotropicScaling;
    uint8_t isRandomizeArea;
    int32_t isBrushDraw;
    int32_t isEditorDelete;  // the editor deleted the forest: no data file is written
    int32_t isLoadPending;
    int32_t isOldFile;  // a data file under the old name exists
};

inline Forest* Forest_Get(QTask* task) { return reinterpret_cast<Forest*>(task); }
inline QTask* Forest_GetQTask(Forest* forest) { return &forest->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
inline QTask* Forest_GetTemplate(Forest* forest) { return &forest->tTemplate.tModelObj.tDynCubeObj.tQObj.tQTask; }

void Forest_Open();
void Forest_Close();
QTaskType Forest_GetQTaskType();
uint32_t Forest_GetQTaskGroup();

// The update every edit and the level loader send (UpdateInternalData).
void* Forest_UpdateInternalDataHandler(QTask* task, void* context);
void* Forest_CreateHandler(QTask* task, void* context);
void* Forest_DeleteHandler(QTask* task);
void* Forest_RunHandler(QTask* task);
void* Forest_GetParameterListHandler(QTask* task, void* context);
void* Forest_SaveQTaskHandler(QTask* task, void* context);
void* Forest_EditorDeleteEventHandler(QTask* task, void* context);

// Replaces the tree array with the records of the file, at most the number of
// trees of them; records with a value that is not finite are left out, and
// the number of trees becomes what was read. A missing or too short file
// changes nothing. A header of neither version is fatal.
void Forest_LoadData(Forest* forest, const char* path);
// The same from a scanned image (ForestFile_Scan gave FORESTFILE_SCAN_OK).
struct ForestFileInfo;
void Forest_LoadDataImage(Forest* forest, const uint8_t* data, const ForestFileInfo* info);
// Writes the data file (version 3.0) when there are trees.
void Forest_SaveData(Forest* forest);

void Forest_CreateBSPTree(Forest* forest);
void Forest_BuildBSPTree(Forest* forest, ForestBSPNode** slot, QVector* trees, float treeRadius, int32_t depth,
                         int32_t start, int32_t count);
void Forest_RemoveOutsiders(Forest* forest, QVector* trees);
int Forest_TreeObjectCompareX(const void* slotA, const void* slotB);
int Forest_TreeObjectCompareY(const void* slotA, const void* slotB);
int Forest_TreeObjectCompareGeometricMean(const void* slotA, const void* slotB);
int Forest_TreeObjectCompareSimpleMean(const void* slotA, const void* slotB);
void Forest_DeleteBSPTree(ForestBSPNode* root);
void Forest_UpdateForest(Forest* forest);
void Forest_UpdateTree(Forest* forest, ForestTree* tree);
void Forest_GenerateHeightDataRecursively(Forest* forest, ForestBSPNode* node);
void Forest_ValidateData(Forest* forest);
// Adds every tree within the brush size of the brush position in x and y.
void Forest_TreesUnderBrush(Forest* forest, QVector* trees);
void Forest_DrawBrush(Forest* forest);
// ---- Drawing ----
struct TransContext;
enum : int32_t { FOREST_DRAW_NORMAL = 0, FOREST_DRAW_LIGHTMAP = 1, FOREST_DRAW_ENVMAP = 2 };
enum : int32_t { FOREST_PHASE_BEGIN = 0, FOREST_PHASE_TREE = 1, FOREST_PHASE_END = 2 };
constexpr int32_t FOREST_CLIP_PLANES = 7;
// A plane of the view; a point p lies outside when (p - point) . normal > 0.
struct ForestClipPlane {
    Real32x3 vPoint;  // world units
    Real32x3 vNormal;
};
struct ForestClipPlanes {
    ForestClipPlane* ptPlanes;  // FOREST_CLIP_PLANES, allocated at open
    int32_t nPlanes;            // 7, or 5 for lightmap drawing
};
extern ForestClipPlanes Forest_tClipPlanes;
// The transform context the current drawing uses.
extern const TransContext* Forest_ptTransContext;
// What the "DrawForest" method is handed.
struct ForestDrawRecord {
    QTask* ptTemplate;
    const TransContext* ptTransContext;
    int32_t nTrees;  // begin and end calls
    int32_t nLevelID;
    int32_t nWindLODs;
    int32_t nPhase;
    int32_t eMode;
    int32_t nLightColour;  // tree calls
};
void Forest_DrawTrees(Forest* forest, int32_t mode);
void Forest_SetUpClippingPlanes(Forest* forest, int32_t mode);
// rect in the FOREST_MAX_X order; the walk from a node at its depth.
void Forest_DrawTrees1_Optimized(Forest* forest, int32_t mode, ForestBSPNode* node, int32_t depth, const float* rect);
// 1 when the box (rectangle grown by the margin, heights relative to the
// forest) lies wholly outside one plane. With bookkeeping the node's plane
// hint and its children's inside bits are kept.
int32_t Forest_IsAABBOutOfSight(Forest* forest, ForestBSPNode* node, const float* rect, const float* heights,
                                float margin, int32_t bookkeeping);
// Debug drawing of the search tree from a node: links to the children and
// squares around the trees, drawn at once.
void Forest_DrawBSPTree(Forest* forest, ForestBSPNode* node);
// The lighting pass of "Calculate light": every tree's colour keeps 24 bits.
void Forest_LightForest(Forest* forest);
void Forest_LightUpTree(Forest* forest, ForestTree* tree, int32_t* colour);

// ---- Queries ----
void* Forest_TraceLinesHandler(QTask* task, void* request);
void* Forest_GetLineOfSightHandler(QTask* task, void* request);
void* Forest_GetNextZHandler(QTask* task, void* request);
// The ground-height filter: trees do not stop rain.
void* Forest_GetNextZEvaluateHandler(QTask* task, void* argument);

// Node tests on rectangles in the FOREST_MAX_X order. 1 when the rectangle
// grown by the margin overlaps the box (all comparisons strict).
int32_t Forest_IsRectIntersection(const float* rect, const float* box, float margin);
// Bits 0 to 3 for the sign bits of the differences x − left, y − bottom,
// right − x, top − y.
int32_t Forest_PointOutCode(float left, float bottom, float right, float top);
// 1 when the segment misses the rectangle grown by the margin.
int32_t Forest_IsLineOutOfNode(const float* rect, float margin, float x0, float y0, float x1, float y1);
// 1 when the point lies outside the rectangle grown by mx and my (borders in).
int32_t Forest_IsPointOutOfNode(const float* rect, float mx, float my, float x, float y);

// The searches, from a node at its depth with its rectangle: the trace with
// its request copy and the lines' box, line of sight and ground height with
// the caller's request.
struct ForestTraceSearch;
struct LineOfSightRequest;
struct TraceLinesRequest;
void Forest_TraceLineTrees_Optimized(Forest* forest, ForestTraceSearch* search, ForestBSPNode* node, int32_t depth,
                                     const float* rect);
void Forest_LineOfSightTrees_Optimized(Forest* forest, LineOfSightRequest* request, ForestBSPNode* node,
                                       int32_t depth, const float* rect);
void Forest_GetNextZTrees_Optimized(Forest* forest, TraceLinesRequest* request, ForestBSPNode* node, int32_t depth,
                                    const float* rect);
// The plain recursive ground-height search (no caller).
void Forest_GetNextZTrees(Forest* forest, TraceLinesRequest* request, ForestBSPNode* node, int32_t depth,
                          const float* rect);
