// The Forest type: its data file, the BSP tree over its trees and its answers
// to the world's traces, line of sight and ground-height probes.
#include "environment/forest.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "environment/forestfile.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/random.h"
#include "foundation/vector.h"
#include "level/flowclock.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "presentation/lighting/lightmapinfo.h"
#include "presentation/clipping.h"
#include "presentation/line.h"
#include "presentation/qcube.h"
#include "presentation/rain.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// World units per metre: a 300 m area is 1,228,800 units across.
constexpr float kUnitsPerMetre = 4096.0f;
// Open seeds the random state with this value each time, so random placement repeats the same
// sequence after each Open.
constexpr int32_t kRandomSeed = 1324823;
// The data file is named by the level's task ID of the forest.
constexpr char kDataFileFormat[] = "MISSION:forest_%d.dat";
// Files under the old name are numbered by the count of live forests at creation; they are read
// once and rewritten under the new name.
constexpr char kOldDataFileFormat[] = "MISSION:forest%d.dat";
// Search margins are 1.5 tree radii beyond a node's or tree's box.
constexpr float kTraceMarginRadii = 1.5f;
// Random placement puts trees this high above the forest (500 m).
constexpr float kRandomTreeHeight = 2048000.0f;

// Module state shared by every forest: nCount counts live forests (up in Create, down in Delete),
// and ptBSPTreePool is the bump pointer into the node block during one tree build only.
struct ForestModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    uint32_t bQTaskGroup = FOREST_QTASK_GROUP;
    ParameterList* ptParameterList = nullptr;
    int32_t nCount = 0;
    Random tRandomState{};
    ForestBSPNode* ptBSPTreePool = nullptr;
    // Set once the GetNextZEvaluate handler has been linked, which happens on the first update
    // that finds the event present.
    int32_t isGetNextZEvaluateEventHandlerLinked = 0;
};

ForestModule Forest_t;

// Build comparators by depth parity: even depths split on x, odd depths on y, matching the axis
// the searches read from depth & 1.
const QVector_CompareFn pfQSortCallback[2] = {Forest_TreeObjectCompareX, Forest_TreeObjectCompareY};

// The pointer array holds tree pointers, and comparators receive pointers to those slots.
const ForestTree* TreeOf(const void* slot) { return *static_cast<const ForestTree* const*>(slot); }

int Compare(float a, float b) { return a == b ? 0 : (a > b ? 1 : -1); }

void FreeTrees(Forest* f) {
    if (f->ptTrees) Mem_DeAlloc(f->ptTrees);
    f->ptTrees = nullptr;
}

void FreeSearchStack(Forest* f) {
    if (f->ptSearchStack) Mem_DeAlloc(f->ptSearchStack);
    f->ptSearchStack = nullptr;
}

void FreeNodes(Forest* f) {
    Forest_DeleteBSPTree(f->ptBSPRoot);
    f->ptBSPRoot = nullptr;
}

// The nodes point into the tree array: they go with it.
void DropTrees(Forest* f) {
    FreeTrees(f);
    FreeNodes(f);
    FreeSearchStack(f);
    f->nMaxDepth = 0;
}

// Trees come back zeroed, so fields a loader does not set are zero.
ForestTree* NewTrees(int32_t n) {
    auto* trees = static_cast<ForestTree*>(Mem_Alloc(sizeof(ForestTree) * static_cast<size_t>(n)));
    std::memset(static_cast<void*>(trees), 0, sizeof(ForestTree) * static_cast<size_t>(n));
    return trees;
}

// Identity, unit scale, white: what a tree made without data gets.
void PlainTree(ForestTree* t) {
    Real32x9_CreateGamma(&t->mOrientation, 0.0f);
    t->vScale = Real32x3{1.0f, 1.0f, 1.0f};
    t->nLightColour = FORESTFILE_DEFAULT_COLOUR;
}

void SetDataFileName(Forest* f) {
    // The level ID is read again each time, so the name follows the level the forest belongs to
    // now.
    f->nLevelID = Level_GetLevelQTaskIDFromQTask(Forest_GetQTask(f));
    std::snprintf(f->zDataFile, sizeof f->zDataFile, kDataFileFormat, f->nLevelID);
}

// The pointer array over the tree array, in array order.
QVector* PointerArray(Forest* f) {
    // Capacity n with a growth step of n/2 + 1; the elements point into ptTrees.
    const uint32_t n = static_cast<uint32_t>(f->nTrees);
    QVector* v = QVector_New(n, n / 2 + 1, 0);
    for (int32_t i = 0; i < f->nTrees; ++i) QVector_AddElement(v, &f->ptTrees[i]);
    return v;
}

// An old-name file is saved under the new name at once and then removed; the BSP tree and its
// heights follow, and the buttons are cleared and the area size recorded so the size-change
// rebuild in UpdateInternalData does not fire.
void LoadAndBuild(Forest* f, const char* path, bool isOldFile) {
    DropTrees(f);
    Forest_LoadData(f, path);
    if (isOldFile) {
        Forest_SaveData(f);
        File_Remove(path);
    }
    Forest_CreateBSPTree(f);
    Forest_GenerateHeightDataRecursively(f, f->ptBSPRoot);
    f->isRandomizeArea = 0;
    f->isUpdate = 0;
    f->fLastAreaSize = f->fAreaSize;
}

void RandomPlacement(Forest* f) {
    DropTrees(f);
    // Density is trees per square metre times the area squared: 0.01 with a 300 m side wants 900
    // trees.
    const double wanted = static_cast<double>(f->fDensity) * f->fAreaSize * f->fAreaSize;
    // NaN and negative give none.
    const int32_t n = wanted >= 1.0 ? static_cast<int32_t>(std::min(wanted, double{FOREST_MAX_RANDOM_TREES})) : 0;
    f->nTrees = n;
    if (n <= 0) return;
    f->ptTrees = NewTrees(n);
    // Positions are spread over a square of the area's side centred on the forest origin.
    const float side = f->fAreaSize * kUnitsPerMetre;
    for (int32_t i = 0; i < n; ++i) {
        ForestTree* t = &f->ptTrees[i];
        const float x = (Random_GetRandomNumberReal32(&Forest_t.tRandomState) - 0.5f) * side;
        const float y = (Random_GetRandomNumberReal32(&Forest_t.tRandomState) - 0.5f) * side;
        t->vPosition = Real32x3{x, y, kRandomTreeHeight};
        PlainTree(t);
    }
}

// The tree radius and height from the first level's collision mesh 0.
void MeasureTreeModel(Forest* f, LODVirModel* slot) {
    // With no first level or model nothing is measured and the old measures stay.
    const VirModel* level = slot->nLevels > 0 ? slot->aptLevel[0] : nullptr;
    if (!level || !level->ptModel) return;
    const MeshHeader& header = level->ptModel->tHeader;
    if (header.nKind != 0) return;
    // Only a kind-0 mesh becomes the template's model; any other kind returns before this.
    RigidDynCubeObj_SetLODVirModel(Forest_GetTemplate(f), slot);
    if (header.nFormat != 0) LDebug_Fatal("Invalid collision mesh type for spline obj segment model");
    // Without a collision mesh no tree can be hit: nothing to measure.
    f->fTreeReach = 0.0f;
    if (!header.ptCollision || header.ptCollision[0].nVertices <= 0) return;
    const Real32x3 centre{header.vSphereCentre[0], header.vSphereCentre[1], header.vSphereCentre[2]};
    double reach = 0.0;
    // The reach is the farthest vertex of collision meshes 0 and 1 from the bounding sphere's
    // centre.
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t i = 0; i < header.ptCollision[k].nVertices; ++i) {
            const CollisionVertex& v = header.ptCollision[k].ptVertices[i];
            const double dx = v.x - centre.x, dy = v.y - centre.y, dz = v.z - centre.z;
            reach = std::max(reach, dx * dx + dy * dy + dz * dz);
        }
    f->vTreeCentre = centre;
    // A little slack for the rounding of the traces' own arithmetic.
    f->fTreeReach = static_cast<float>(std::sqrt(reach) * 1.001 + 1.0);
    // Radius and height use mesh 0 alone: its farthest vertex from the sphere centre and its z
    // span, e.g. z from -2 to 38 gives a height of 40.
    const CollisionMesh& mesh = header.ptCollision[0];
    double largest = 0.0;
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (int32_t i = 0; i < mesh.nVertices; ++i) {
        const CollisionVertex& v = mesh.ptVertices[i];
        const double dx = v.x - header.vSphereCentre[0], dy = v.y - header.vSphereCentre[1],
                     dz = v.z - header.vSphereCentre[2];
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
        lo = std::min(lo, v.z);
        hi = std::max(hi, v.z);
    }
    f->fTreeRadius = static_cast<float>(std::sqrt(largest));
    f->fTreeHeight = hi - lo;
}

// ---- Searches ----

struct Rect {
    float a[4];
};

// Half the side each way: a 300 m area gives ±614,400 units, filled as high, low, high, low.
Rect Square(const Forest* f) {
    const float hi = f->fAreaSize * 0.5f * kUnitsPerMetre;
    const float lo = f->fAreaSize * -0.5f * kUnitsPerMetre;
    return Rect{{hi, lo, hi, lo}};
}

// A zero-size box at the tree, so the caller's margin alone sets how near counts.
Rect PointRect(const ForestTree* t) {
    return Rect{{t->vPosition.x, t->vPosition.x, t->vPosition.y, t->vPosition.y}};
}

// Forest-local float coordinates; far from the forest the float loses precision.
Real32x3 Relative(const Forest* f, const Real64x3& p) {
    return Real32x3{static_cast<float>(p.x - f->vPosition.x), static_cast<float>(p.y - f->vPosition.y),
                    static_cast<float>(p.z - f->vPosition.z)};
}

// One template object stands in for every tree: each search moves it to a tree's world pose before
// asking the rigid handler.
void PlaceTemplate(Forest* f, const ForestTree* t) {
    ModelObj* o = &f->tTemplate.tModelObj;
    o->tDynCubeObj.tQObj.vPosition =
        Real64x3{f->vPosition.x + t->vPosition.x, f->vPosition.y + t->vPosition.y, f->vPosition.z + t->vPosition.z};
    o->mOrientation = t->mOrientation;
    o->vScale = t->vScale;
}

// Whether a segment passes close enough to the tree for its mesh to be
// crossed: the meshes lie within the reach of the tree's model centre, so a
// segment farther from it is left out before the costly mesh test.
bool IsWithinReach(const Forest* f, const ForestTree* t, const Real64x3& a, const Real64x3& b) {
    const Real32x3& s = t->vScale;
    // The model centre is scaled and rotated like the tree; the reach grows with the largest
    // absolute scale.
    const Real32x3 scaled{f->vTreeCentre.x * s.x, f->vTreeCentre.y * s.y, f->vTreeCentre.z * s.z};
    Real32x3 turned;
    Real32x9_MulReal32x3(&turned, &t->mOrientation, &scaled);
    const double cx = f->vPosition.x + t->vPosition.x + turned.x, cy = f->vPosition.y + t->vPosition.y + turned.y,
                 cz = f->vPosition.z + t->vPosition.z + turned.z;
    const double r = static_cast<double>(f->fTreeReach) *
                     std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double px = cx - a.x, py = cy - a.y, pz = cz - a.z;
    const double dd = dx * dx + dy * dy + dz * dz;
    // u is the closest point's place along the segment, clamped to its ends; a zero-length segment
    // uses its start. For a = (0,0,0), b = (10,0,0), centre (5,3,0), r = 2: u = 0.5, distance
    // squared 9 > 4, so the tree is out of reach.
    double u = dd > 0.0 ? (px * dx + py * dy + pz * dz) / dd : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    const double ex = px - u * dx, ey = py - u * dy, ez = pz - u * dz;
    // Not finite: left to the mesh test.
    return !(ex * ex + ey * ey + ez * ez > r * r);
}

// The near-first in-order walk shared by the three searches: the near child
// (as seen from the reference point) is searched first, then the node's own
// tree, then the far child. `enter(child, rect)` says whether a child is searched;
// `visit(tree)` tests a tree and answers true to end the search. Descending
// into a near child pushes the node; the stack holds one entry a level.
template <typename Enter, typename Visit>
void Walk(Forest* f, ForestBSPNode* node, int32_t depth, const float* rect, float rx, float ry, Enter&& enter,
          Visit&& visit) {
    // No root or no stack means no tree to search.
    if (!node || !f->ptSearchStack) return;
    ForestSearchEntry* stack = f->ptSearchStack;
    const int32_t levels = f->nMaxDepth;
    int32_t top = 0;
    Rect r;
    std::memcpy(r.a, rect, sizeof r.a);
    for (;;) {
        // Down the near side while it passes.
        const int32_t axis = depth & 1;
        // The split is the node's own tree's coordinate on the axis of this depth, as the build
        // sorted it.
        const float split = axis ? node->ptTree->vPosition.y : node->ptTree->vPosition.x;
        const float delta = split - (axis ? ry : rx);
        // A negative delta (the reference above the split) makes the upper child near; split x =
        // 100 with rx = 150 gives -50, upper near. An exact tie gives +0 and the lower child.
        const bool isUpperNear = std::signbit(delta);
        ForestBSPNode* nearChild = isUpperNear ? node->ptUpper : node->ptLower;
        if (nearChild && top < levels) {
            Rect nr = r;
            // The near child's box is the node's box cut at the split on the side facing the other
            // child.
            nr.a[axis ? (isUpperNear ? FOREST_MIN_Y : FOREST_MAX_Y) : (isUpperNear ? FOREST_MIN_X : FOREST_MAX_X)] =
                split;
            // A near child that enter rejects is not entered; the walk moves on to the node's own
            // tree without pushing.
            if (enter(nearChild, nr.a)) {
                // The node is pushed with its box and depth so its own tree and far side are
                // handled after the near subtree.
                ForestSearchEntry& e = stack[top++];
                e.ptNode = node;
                std::memcpy(e.afRect, r.a, sizeof r.a);
                e.nDepth = depth;
                node = nearChild;
                r = nr;
                ++depth;
                continue;
            }
        }
        // The node's tree, then the far side; up the stack when there is none.
        for (;;) {
            // A true answer ends the whole search, leaving any pushed entries unvisited.
            if (visit(node->ptTree)) return;
            const int32_t ax = depth & 1;
            const float s = ax ? node->ptTree->vPosition.y : node->ptTree->vPosition.x;
            // The near side is worked out again because the node may have just been popped.
            const bool upperNear = std::signbit(s - (ax ? ry : rx));
            ForestBSPNode* farChild = upperNear ? node->ptLower : node->ptUpper;
            if (farChild) {
                Rect fr = r;
                fr.a[ax ? (upperNear ? FOREST_MAX_Y : FOREST_MIN_Y) : (upperNear ? FOREST_MAX_X : FOREST_MIN_X)] = s;
                if (enter(farChild, fr.a)) {
                    node = farChild;
                    r = fr;
                    ++depth;
                    break;
                }
            }
            // An empty stack means every pushed node has been finished.
            if (top == 0) return;
            // Popping returns to the node whose near subtree has just been finished; the loop then
            // visits its tree and far side.
            const ForestSearchEntry& e = stack[--top];
            node = e.ptNode;
            std::memcpy(r.a, e.afRect, sizeof r.a);
            depth = e.nDepth;
        }
    }
}

// The rigid type's handler of an event, which answers for the template.
QTaskEventFn RigidHandler(Forest* f, QTaskEvent event) {
    // The template's type is forced to the rigid type, and that type's handler for the event is
    // returned; null when it has none.
    QTask* t = Forest_GetTemplate(f);
    t->nType = RigidDynCubeObj_GetQTaskType();
    return QTask_GetHandler(event, t->nType).pfContext;
}

// Searches need at least one tree, a root and a stack.
bool HasSearchTree(const Forest* f) { return f->nTrees >= 1 && f->ptBSPRoot && f->ptSearchStack; }

// ---- Handlers ----

void* Forest_EnterHandler(QTask*, void*);
void* Forest_DrawLightmapHandler(QTask*, void*);
void* Forest_EnumerateLightmapHandler(QTask*, void*);
void* Forest_DrawEnvmapHandler(QTask*, void*);
void* Forest_EnumerateEnvmapHandler(QTask*, void*);

}  // namespace

// The request copy of one trace batch: lines, results and the running total.
struct ForestTraceSearch {
    // The caller's request with its line pointers offset to one batch and its results redirected
    // to atResults.
    TraceLinesRequest tRequest;
    // Where this batch's results lie in the caller's array; only template hits are copied there.
    TraceLinesResult* ptCallerResults;
    float afLines[4];  // the lines' box, FOREST_MAX_X order
    // Counts the template hits copied back, checked against the batch's line count to end the
    // walk.
    int32_t nTaken;
    // Start as a copy of the caller's results, so the template's trace sees the hits already
    // found.
    TraceLinesResult atResults[FOREST_TRACE_BATCH];
};

// ---- Module ----

namespace {
void InitClipPlanes();
}  // namespace

void Forest_Open() {
    ForestModule& t = Forest_t;
    // Resets the module so the tree pool, count and linked flag start clear.
    t = ForestModule{};
    t.eQTaskType = QTask_NewQTaskType("Forest", sizeof(Forest), DynCubeObj_GetQTaskType(), 0);
    const QTaskType type = t.eQTaskType;
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Forest_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Forest_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Forest_RunHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, Forest_EnterHandler);
    for (QTaskEventFn unused : {Forest_DrawLightmapHandler, Forest_EnumerateLightmapHandler, Forest_DrawEnvmapHandler,
                                Forest_EnumerateEnvmapHandler})
        QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_NULL, unused);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_NEXT_Z, Forest_GetNextZHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_TRACE_LINES, Forest_TraceLinesHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_LINE_OF_SIGHT, Forest_GetLineOfSightHandler);
    // The GetNextZEvaluate handler is linked from UpdateInternalData, once GameFunctions reports
    // that event.
    t.isGetNextZEvaluateEventHandlerLinked = 0;
    // The group is allocated before the type is put in it and is freed with the type in Close.
    QTask_AllocateSystemGroup(t.bQTaskGroup);
    QTask_SetQTaskTypeGroup(type, t.bQTaskGroup);
    // Without the level's parameter modules (tools that open only the world)
    // the type has no parameters to edit or save.
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                      Forest_UpdateInternalDataHandler);
        QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(),
                                      Forest_GetParameterListHandler);
        if (Level_GetSaveQTaskEvent() != QTASK_EVENT_NULL)
            QTask_LinkQTaskEventHandlerFn(type, Level_GetSaveQTaskEvent(), Forest_SaveQTaskHandler);
        Level_SetQTaskTypeSaved(type);
        const int32_t r32 = Level_GetParameterTypeReal32(), i32 = Level_GetParameterTypeint32();
        const int32_t b8 = Level_GetParameterTypebool8(), button = Level_GetParameterTypePushButton();
        // 18 slots for the 18 parameters added below.
        ParameterList* l = ParameterList_New(18);
        l = ParameterList_AddParameter(l, offsetof(Forest, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                       nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, zModel), Level_GetParameterTypeString16(), "Model", 7,
                                       nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, fAreaSize), r32, "Area size", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, isRandomizeArea), button, "Randomize area", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, isUpdate), button, "Update", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, isCalculateLight), button, "Calculate light", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, fDensity), r32, "Density of trees [1/m^2]", 7, nullptr);
        l = ParameterList_AddParameterMinMax(l, offsetof(Forest, fRotationRange), r32, "Random rotation range", 7, 0.0,
                                             1.0);
        l = ParameterList_AddParameterMinMax(l, offsetof(Forest, fXScaleRange), r32, "Random X-scale range", 7, 0.0,
                                             1.0);
        l = ParameterList_AddParameterMinMax(l, offsetof(Forest, fYScaleRange), r32, "Random Y-scale range ", 7, 0.0,
                                             1.0);
        l = ParameterList_AddParameterMinMax(l, offsetof(Forest, fZScaleRange), r32, "Random Z-scale range", 7, 0.0,
                                             1.0);
        l = ParameterList_AddParameter(l, offsetof(Forest, isIsotropicScaling), b8, "Isotropic scaling", 7, nullptr);
        // The saved tree count is the number of records LoadData reads back.
        l = ParameterList_AddParameter(l, offsetof(Forest, nTrees), i32, "Number of trees", 3, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, fBrushSize), r32, "Brush size (m)", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, isBrushDrawDelete), b8, "Brush draw/delete", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, fViewCutoff), r32,
                                       "View cutoff (m) (limited by object lod settings)", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Forest, isNormalizeToGround), b8, "Normalize objects to ground", 7,
                                       nullptr);
        l = ParameterList_AddParameterMinMax(l, offsetof(Forest, nWindLODs), i32, "Number of LODs affected by the wind",
                                             7, 0.0, 5.0);
        t.ptParameterList = l;
    }
    // Seeded each Open, so placements repeat between runs.
    Random_InitState(&t.tRandomState);
    Random_RandomizeState(&t.tRandomState, kRandomSeed);
    // Aims the clip-plane view at the drawing state before any draw.
    InitClipPlanes();
}

// Frees what the open made, the group last.
void Forest_Close() {
    ForestModule& t = Forest_t;
    if (t.ptParameterList) ParameterList_Delete(t.ptParameterList);
    if (t.eQTaskType != QTASK_TYPE_UNDEFINED) {
        QTask_DeleteQTaskType(t.eQTaskType);
        QTask_FreeGroup(t.bQTaskGroup);
    }
    t = ForestModule{};
    // The clip planes point at nothing again until the next Open.
    Forest_tClipPlanes = ForestClipPlanes{nullptr, FOREST_CLIP_PLANES};
}

QTaskType Forest_GetQTaskType() { return Forest_t.eQTaskType; }
uint32_t Forest_GetQTaskGroup() { return Forest_t.bQTaskGroup; }

// ---- Life cycle ----

void* Forest_CreateHandler(QTask* task, void*) {
    Forest* f = Forest_Get(task);
    World* world = World_ptActiveWorld;
    f->ptWorld = world;
    // The forest itself is a rigid object; its own model radius gives the first registration
    // radius.
    RigidDynCubeObj_Init(world, task, nullptr);
    QTask* tmpl = Forest_GetTemplate(f);
    *tmpl = QTask{};
    List_Init(&tmpl->tChildren);
    List_Init(&tmpl->tReferences);
    RigidDynCubeObj_Init(world, tmpl, nullptr);
    tmpl->nType = RigidDynCubeObj_GetQTaskType();
    ModelObj* own = &f->tRigid.tModelObj;
    Real32x9_CreateGamma(&own->mOrientation, 0.0f);
    const Real64x3 origin{0.0, 0.0, 0.0};
    const float radius = Mesh3D_GetLODVirModelRadius(own->ptLODVirModel) *
                         std::max({own->vScale.x, own->vScale.y, own->vScale.z});
    if (world) World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, radius, f->tRigid.nTreeCategory);
    f->vPosition = origin;
    f->vBrushPosition = origin;
    f->zModel[0] = 0;
    f->zDataFile[0] = 0;
    f->fAreaSize = 300.0f;
    f->fLastAreaSize = 0.0f;
    f->fBrushSize = 10.0f;
    f->fDensity = 0.0f;
    // 500 m in world units (500 x 4096), matching fViewCutoff until the next update recomputes it.
    f->fViewCutoffUnits = 2048000.0f;
    f->fViewCutoff = 500.0f;
    f->fRotationRange = f->fXScaleRange = f->fYScaleRange = f->fZScaleRange = 0.0f;
    f->fTreeRadius = f->fTreeHeight = f->fTreeReach = 0.0f;
    f->vTreeCentre = Real32x3{0.0f, 0.0f, 0.0f};
    f->nLevelID = Level_GetLevelQTaskIDFromQTask(task);
    f->nTrees = 0;
    f->nMaxDepth = 0;
    f->nWindLODs = 0;
    f->isCalculateLight = f->isUpdate = f->isRandomizeArea = 0;
    f->isNormalizeToGround = f->isIsotropicScaling = 0;
    f->isBrushDraw = 0;
    f->isBrushDrawDelete = 1;
    f->isEditorDelete = 0;
    // The data file is read on the first update that finds the model.
    f->isLoadPending = 1;
    f->ptBSPRoot = nullptr;
    f->ptSearchStack = nullptr;
    f->ptTrees = nullptr;
    // The first live forest looks for forest0.dat, the next for forest1.dat, by the count at
    // creation.
    std::snprintf(f->zOldDataFile, sizeof f->zOldDataFile, kOldDataFileFormat, Forest_t.nCount);
    ++Forest_t.nCount;
    f->isOldFile = File_Exists(f->zOldDataFile) ? 1 : 0;
    return nullptr;
}

void* Forest_UpdateInternalDataHandler(QTask* task, void*) {
    Forest* f = Forest_Get(task);
    ForestModule& t = Forest_t;
    // Linked at most once per Open, and only after the event exists.
    if (!t.isGetNextZEvaluateEventHandlerLinked &&
        GameFunctions_GetGetNextZEvaluateQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t.eQTaskType, GameFunctions_GetGetNextZEvaluateQTaskEvent(),
                                      Forest_GetNextZEvaluateHandler);
        t.isGetNextZEvaluateEventHandlerLinked = 1;
    }
    // The world radius is the full side in units, twice the square's half-width.
    if (f->ptWorld) World_MoveDynCubeObjRadius(f->ptWorld, task, &f->vPosition, f->fAreaSize * kUnitsPerMetre);
    // Isotropic scaling copies the z range onto x and y.
    if (f->isIsotropicScaling) f->fXScaleRange = f->fYScaleRange = f->fZScaleRange;
    f->zModel[FOREST_MODEL_NAME_SIZE - 1] = 0;
    // Without the model nothing below runs, so a pending load waits for an update that finds it.
    LODVirModel* slot = MTP_GetLODVirModelExists(f->zModel);
    if (!slot) return nullptr;
    MeasureTreeModel(f, slot);
    if (f->isLoadPending) {
        SetDataFileName(f);
        // The new-name file wins; the old-name file is read only when no new one exists, and then
        // once.
        if (File_Exists(f->zDataFile)) {
            LoadAndBuild(f, f->zDataFile, false);
        } else if (f->isOldFile) {
            LoadAndBuild(f, f->zOldDataFile, true);
            f->isOldFile = 0;
        }
        f->isLoadPending = 0;
    }
    // Random placement replaces every tree and builds a fresh search tree; both buttons clear and
    // the area is recorded.
    if (f->isRandomizeArea) {
        RandomPlacement(f);
        Forest_CreateBSPTree(f);
        Forest_UpdateForest(f);
        f->isRandomizeArea = 0;
        f->isUpdate = 0;
        f->fLastAreaSize = f->fAreaSize;
    }
    if (f->isUpdate) {
        Forest_UpdateForest(f);
        f->isUpdate = 0;
    }
    // The button stays set: every update lights the trees again.
    if (f->isCalculateLight) Forest_LightForest(f);
    // A new area size rebuilds the tree, and the rebuild drops trees outside the new square.
    if (f->ptTrees && f->fAreaSize != f->fLastAreaSize) {
        Forest_CreateBSPTree(f);
        f->fLastAreaSize = f->fAreaSize;
    }
    f->fViewCutoffUnits = f->fViewCutoff * kUnitsPerMetre;
    // The last present level stays drawn up to the slot's cut-off.
    for (int32_t i = std::max(slot->nLevels - 1, 0); i <= 3; ++i) slot->avDistance[i] = slot->avDistance[4];
    return nullptr;
}

// Writes the trees when no file holds them (a forest placed at random), then
// frees them and leaves the world.
void* Forest_DeleteHandler(QTask* task) {
    Forest* f = Forest_Get(task);
    // An editor delete skips the save and clears its flag.
    if (f->isEditorDelete) {
        f->isEditorDelete = 0;
    } else if (!File_Exists(f->zDataFile) && f->nTrees > 0) {
        Forest_SaveData(f);
    }
    --Forest_t.nCount;
    DropTrees(f);
    RigidDynCubeObj_SetLODVirModel(Forest_GetTemplate(f), nullptr);
    // Removed from the world only while it sits in a cube.
    if (DynCube* cube = DynCubeObj_Get(task)->ptCube) World_RemoveDynCubeObj(cube->ptWorld, task);
    return nullptr;
}

void* Forest_RunHandler(QTask*) { return nullptr; }

void* Forest_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Forest_t.ptParameterList;
    return nullptr;
}

void* Forest_SaveQTaskHandler(QTask* task, void*) {
    Forest_SaveData(Forest_Get(task));
    return nullptr;
}

void* Forest_EditorDeleteEventHandler(QTask* task, void* context) {
    Forest_Get(task)->isEditorDelete = 1;
    // Tells the caller, through the int it passes, that the delete was taken.
    if (context) *static_cast<int32_t*>(context) = 1;
    return nullptr;
}

// ---- Data file ----

void Forest_LoadData(Forest* f, const char* path) {
    // The tree count set before loading bounds how many records are read; zero reads nothing.
    if (f->nTrees == 0 || !File_Exists(path)) return;
    int32_t size = 0;
    auto* data = static_cast<uint8_t*>(File_Load(path, &size));
    if (!data) return;
    ForestFileInfo info{};
    const ForestFileScan scan = ForestFile_Scan(data, size, &info);
    // The loaded image is released before the fatal report.
    if (scan == FORESTFILE_SCAN_UNKNOWN) {
        File_Flush(data);
        LDebug_Fatal("Forest data file %s version unknown", path);
    }
    // Other scan results load nothing and leave the trees as they were.
    if (scan == FORESTFILE_SCAN_OK) Forest_LoadDataImage(f, data, &info);
    File_Flush(data);
}

void Forest_LoadDataImage(Forest* f, const uint8_t* data, const ForestFileInfo* info) {
    // Never more trees than records: a huge count allocates nothing.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(std::max(f->nTrees, 0), info->nRecords));
    DropTrees(f);
    f->ptTrees = n > 0 ? NewTrees(n) : nullptr;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        ForestFileRecord r;
        // Unreadable records are skipped and the kept ones packed to the front, so nTrees ends as
        // the kept count.
        if (!ForestFile_ReadRecord(data, info, i, &r)) continue;
        ForestTree* t = &f->ptTrees[kept++];
        t->vPosition = r.vPosition;
        Real32x9_Create(&t->mOrientation, r.afAngles[0], r.afAngles[1], r.afAngles[2]);
        t->vScale = r.vScale;
        t->nLightColour = r.nLightColour;
    }
    f->nTrees = kept;
    if (kept == 0) FreeTrees(f);
}

void Forest_SaveData(Forest* f) {
    // With no trees nothing is written, and any existing file is left as it is.
    if (!f->ptTrees || f->nTrees <= 0) return;
    // The name is refreshed so the file follows the forest's current level ID.
    SetDataFileName(f);
    File* file = File_New(f->zDataFile, "w+");
    if (!file) return;
    const int64_t size = ForestFile_ImageSize(f->nTrees);
    auto* records = static_cast<ForestFileRecord*>(Mem_Alloc(sizeof(ForestFileRecord) * static_cast<size_t>(f->nTrees)));
    for (int32_t i = 0; i < f->nTrees; ++i) {
        const ForestTree& t = f->ptTrees[i];
        ForestFileRecord& r = records[i];
        r.vPosition = t.vPosition;
        // The matrix is stored as its three angles, the form the loader turns back into a matrix.
        Real32x9_GetAngles(&t.mOrientation, &r.afAngles[0], &r.afAngles[1], &r.afAngles[2]);
        r.vScale = t.vScale;
        r.nLightColour = t.nLightColour;
    }
    auto* image = static_cast<uint8_t*>(Mem_Alloc(static_cast<size_t>(size)));
    ForestFile_Write(image, records, f->nTrees);
    File_Write(file, image, static_cast<int32_t>(size));
    File_Delete(file);
    Mem_DeAlloc(image);
    Mem_DeAlloc(records);
}

// ---- BSP tree ----

void Forest_CreateBSPTree(Forest* f) {
    if (f->nTrees <= 0 || !f->ptTrees) return;
    QVector* trees = PointerArray(f);
    // Starts at -1 so that after the build the +1 below gives the number of levels: 3 trees reach
    // depth 1, giving 2.
    f->nMaxDepth = -1;
    FreeNodes(f);
    const size_t bytes = sizeof(ForestBSPNode) * static_cast<size_t>(f->nTrees);
    // One block with a node per tree; the root is its first node, so freeing the root frees every
    // node.
    auto* block = static_cast<ForestBSPNode*>(Mem_Alloc(bytes));
    std::memset(static_cast<void*>(block), 0, bytes);
    Forest_t.ptBSPTreePool = block;
    const int32_t before = f->nTrees;
    // Trees outside the square leave both the pointer array and the count.
    Forest_RemoveOutsiders(f, trees);
    // Survivors are copied into a new array, because nodes must point into ptTrees and the old
    // pointers would not survive freeing the old array.
    if (f->nTrees != before) {
        ForestTree* kept = f->nTrees > 0 ? NewTrees(f->nTrees) : nullptr;
        for (int32_t i = 0; i < f->nTrees; ++i) kept[i] = *static_cast<ForestTree*>(QVector_GetElement(trees, i));
        FreeTrees(f);
        f->ptTrees = kept;
        QVector_Delete(trees);
        trees = PointerArray(f);
    }
    if (f->nTrees > 0) {
        Forest_BuildBSPTree(f, &f->ptBSPRoot, trees, f->fTreeRadius, 0, 0, f->nTrees);
    } else {
        // Nothing left: the block is freed, the root stays null and the level count ends at 0.
        Mem_DeAlloc(block);
    }
    Forest_t.ptBSPTreePool = nullptr;
    f->nMaxDepth += 1;
    // One stack entry per level, so a walk can push a node at each depth.
    FreeSearchStack(f);
    if (f->nMaxDepth > 0)
        f->ptSearchStack =
            static_cast<ForestSearchEntry*>(Mem_Alloc(sizeof(ForestSearchEntry) * static_cast<size_t>(f->nMaxDepth)));
    QVector_Delete(trees);
}

void Forest_BuildBSPTree(Forest* f, ForestBSPNode** slot, QVector* trees, float radius, int32_t depth, int32_t start,
                         int32_t count) {
    if (count < 1) return;
    if (depth > f->nMaxDepth) f->nMaxDepth = depth;
    // Only this slice is sorted, by x at even depths and y at odd ones.
    QVector_QSortPart(trees, static_cast<uint32_t>(start), static_cast<uint32_t>(count), pfQSortCallback[depth & 1]);
    ForestBSPNode* node = Forest_t.ptBSPTreePool++;
    const int32_t h = count >> 1;
    // The median is the node's tree: with count 5, h = 2 puts start + 2 here, start + 3 to start +
    // 4 in the upper child and start to start + 1 in the lower.
    node->ptTree = static_cast<ForestTree*>(QVector_GetElement(trees, static_cast<uint32_t>(start + h)));
    *slot = node;
    Forest_BuildBSPTree(f, &node->ptUpper, trees, radius, depth + 1, start + h + 1, count - h - 1);
    Forest_BuildBSPTree(f, &node->ptLower, trees, radius, depth + 1, start, h);
}

void Forest_RemoveOutsiders(Forest* f, QVector* trees) {
    // Half the side in units; a tree exactly on the border stays.
    const float limit = static_cast<float>(static_cast<double>(f->fAreaSize) * 0.5 * kUnitsPerMetre);
    uint32_t i = 0;
    while (i < QVector_GetSize(trees)) {
        const auto* t = static_cast<const ForestTree*>(QVector_GetElement(trees, i));
        if (std::fabs(t->vPosition.x) > limit || std::fabs(t->vPosition.y) > limit) {
            // i is not advanced, so the element moved into this slot is checked next.
            QVector_RemoveElement(trees, i);
            --f->nTrees;
        } else {
            ++i;
        }
    }
}

int Forest_TreeObjectCompareX(const void* a, const void* b) {
    return Compare(TreeOf(a)->vPosition.x, TreeOf(b)->vPosition.x);
}

int Forest_TreeObjectCompareY(const void* a, const void* b) {
    return Compare(TreeOf(a)->vPosition.y, TreeOf(b)->vPosition.y);
}

int Forest_TreeObjectCompareGeometricMean(const void* a, const void* b) {
    const Real32x3& p = TreeOf(a)->vPosition;
    const Real32x3& q = TreeOf(b)->vPosition;
    // Distance from the forest origin, used by ValidateData to bring close trees next to each
    // other.
    return Compare(std::sqrt(p.x * p.x + p.y * p.y), std::sqrt(q.x * q.x + q.y * q.y));
}

int Forest_TreeObjectCompareSimpleMean(const void* a, const void* b) {
    const Real32x3& p = TreeOf(a)->vPosition;
    const Real32x3& q = TreeOf(b)->vPosition;
    return Compare((p.x + p.y) / 2.0f, (q.x + q.y) / 2.0f);
}

void Forest_DeleteBSPTree(ForestBSPNode* root) {
    if (root) Mem_DeAlloc(root);
}

void Forest_UpdateForest(Forest* f) {
    if (f->nTrees <= 0 || !f->ptTrees) return;
    for (int32_t i = 0; i < f->nTrees; ++i) Forest_UpdateTree(f, &f->ptTrees[i]);
    // Heights are regenerated after every tree update so node boxes follow the trees.
    Forest_GenerateHeightDataRecursively(f, f->ptBSPRoot);
}

void Forest_UpdateTree(Forest*, ForestTree*) {}

void Forest_GenerateHeightDataRecursively(Forest* f, ForestBSPNode* node) {
    if (!node) return;
    float base = FLT_MAX, top = -FLT_MAX;
    for (ForestBSPNode* child : {node->ptUpper, node->ptLower}) {
        if (!child) continue;
        Forest_GenerateHeightDataRecursively(f, child);
        base = std::min(base, child->fLowestBase);
        top = std::max(top, child->fHighestTop);
    }
    const ForestTree* t = node->ptTree;
    // A node's base is the lowest tree foot in its subtree, and its top the highest tree top: a
    // tree at z = 100 with height 40 and z-scale 1.5 reaches 160.
    node->fLowestBase = std::min(base, t->vPosition.z);
    node->fHighestTop = std::max(top, t->vPosition.z + f->fTreeHeight * t->vScale.z);
}

void Forest_ValidateData(Forest* f) {
    // Fewer than two trees cannot overlap.
    if (f->nTrees < 2 || !f->ptTrees) return;
    QVector* trees = PointerArray(f);
    const float step = f->fTreeRadius / 10.0f;  // a tenth, divided: x 0.1 rounds differently
    // Each pass sorts by distance from the origin and pushes the later of each too-close pair one
    // step away on both axes; passes stop when none moved, or after 50000.
    for (int32_t pass = 0; pass < 50000; ++pass) {
        QVector_QSort(trees, Forest_TreeObjectCompareGeometricMean);
        bool isMoved = false;
        for (uint32_t i = 1; i < QVector_GetSize(trees); ++i) {
            const auto* a = static_cast<const ForestTree*>(QVector_GetElement(trees, i - 1));
            auto* b = static_cast<ForestTree*>(QVector_GetElement(trees, i));
            const float dx = b->vPosition.x - a->vPosition.x, dy = b->vPosition.y - a->vPosition.y;
            if (std::fabs(dx) < step && std::fabs(dy) < step) {
                // With radius 20 the step is 2: dx = 0.5 moves x by +2, and dx = 0 moves it by -2.
                b->vPosition.x += dx > 0.0f ? step : -step;
                b->vPosition.y += dy > 0.0f ? step : -step;
                isMoved = true;
            }
        }
        if (!isMoved) break;
    }
    QVector_Delete(trees);
}

void Forest_TreesUnderBrush(Forest* f, QVector* trees) {
    if (!f->ptTrees) return;
    // The brush is a square of half-side fBrushSize metres around the brush position, relative to
    // the forest.
    const double reach = static_cast<double>(f->fBrushSize) * kUnitsPerMetre;
    const double bx = f->vBrushPosition.x - f->vPosition.x, by = f->vBrushPosition.y - f->vPosition.y;
    for (int32_t i = 0; i < f->nTrees; ++i) {
        ForestTree* t = &f->ptTrees[i];
        if (std::fabs(t->vPosition.x - bx) < reach && std::fabs(t->vPosition.y - by) < reach)
            QVector_AddElement(trees, t);
    }
}

void Forest_DrawBrush(Forest* f) { f->isBrushDraw = 0; }

// ---- Node tests ----

int32_t Forest_IsRectIntersection(const float* r, const float* box, float m) {
    // Boxes overlap when r grown by m on every side and box overlap strictly; e.g. r x in [0, 10],
    // m = 2, box x in [11, 20] passes on x since 12 > 11.
    return box[FOREST_MAX_X] > r[FOREST_MIN_X] - m && r[FOREST_MAX_X] + m > box[FOREST_MIN_X] &&
                   box[FOREST_MAX_Y] > r[FOREST_MIN_Y] - m && r[FOREST_MAX_Y] + m > box[FOREST_MIN_Y]
               ? 1
               : 0;
}

int32_t Forest_PointOutCode(float left, float bottom, float right, float top) {
    // One bit per side the point is beyond: 1 left, 2 below, 4 right, 8 above; -0 counts as
    // beyond.
    return (std::signbit(left) ? 1 : 0) | (std::signbit(bottom) ? 2 : 0) | (std::signbit(right) ? 4 : 0) |
           (std::signbit(top) ? 8 : 0);
}

int32_t Forest_IsLineOutOfNode(const float* r, float m, float x0, float y0, float x1, float y1) {
    const float L = r[FOREST_MIN_X] - m, R = r[FOREST_MAX_X] + m;
    const float B = r[FOREST_MIN_Y] - m, T = r[FOREST_MAX_Y] + m;
    const int32_t c0 = Forest_PointOutCode(x0 - L, y0 - B, R - x0, T - y0);
    const int32_t c1 = Forest_PointOutCode(x1 - L, y1 - B, R - x1, T - y1);
    // An endpoint inside means the line meets the box.
    if (c0 == 0 || c1 == 0) return 0;
    // Both beyond the same side means the line cannot meet it.
    if (c0 & c1) return 1;
    // Otherwise the segment is cut with each side line the start is beyond, and the box is met
    // when a crossing falls strictly inside the other axis's range.
    if (c0 & 1) {
        y0 = y0 + (L - x0) * (y1 - y0) / (x1 - x0);
        if (B < y0 && y0 < T) return 0;
    }
    if (c0 & 2) {
        x0 = x0 + (B - y0) * (x1 - x0) / (y1 - y0);
        if (L < x0 && x0 < R) return 0;
    }
    if (c0 & 4) {
        y0 = y0 + (R - x0) * (y1 - y0) / (x1 - x0);
        if (B < y0 && y0 < T) return 0;
    }
    if (c0 & 8) {
        x0 = x0 + (T - y0) * (x1 - x0) / (y1 - y0);
        if (L < x0 && x0 < R) return 0;
    }
    return 1;
}

int32_t Forest_IsPointOutOfNode(const float* r, float mx, float my, float x, float y) {
    // Unlike the rectangle test, the edges count as inside here.
    return r[FOREST_MIN_X] - mx <= x && x <= r[FOREST_MAX_X] + mx && r[FOREST_MIN_Y] - my <= y &&
                   y <= r[FOREST_MAX_Y] + my
               ? 0
               : 1;
}

// ---- Searches ----

void Forest_TraceLineTrees_Optimized(Forest* f, ForestTraceSearch* s, ForestBSPNode* node, int32_t depth,
                                     const float* rect) {
    QTask* tmpl = Forest_GetTemplate(f);
    QTask* self = Forest_GetQTask(f);
    const QTaskEventFn trace = RigidHandler(f, QTASK_EVENT_TRACE_LINES);
    if (!trace) return;
    // 1.5 tree radii, so a trunk near a box edge is not missed.
    const float m = kTraceMarginRadii * f->fTreeRadius;
    // The first line's start is the walk's reference, so trees near it are tried first.
    const Real32x3 ref = Relative(f, s->tRequest.ptFrom[0]);
    const int32_t lines = s->tRequest.nLines;
    Walk(
        f, node, depth, rect, ref.x, ref.y, [&](const ForestBSPNode*, const float* r) { return Forest_IsRectIntersection(r, s->afLines, m) != 0; },
        [&](const ForestTree* t) {
            const Rect p = PointRect(t);
            if (!Forest_IsRectIntersection(p.a, s->afLines, m)) return false;
            bool isNear = false;
            for (int32_t i = 0; i < lines && !isNear; ++i)
                isNear = IsWithinReach(f, t, s->tRequest.ptFrom[i], s->tRequest.ptTo[i]);
            if (!isNear) return false;
            PlaceTemplate(f, t);
            // The template's trace runs on the whole batch and writes into atResults.
            trace(tmpl, &s->tRequest);
            for (int32_t i = 0; i < lines; ++i) {
                TraceLinesResult& r = s->atResults[i];
                // Only hits on the template are new; they are given to the forest and their model
                // hit point moved from tree-local to forest-local.
                if (!r.isHit || r.ptHitObject != tmpl) continue;
                r.ptHitObject = self;
                r.vModelHitPoint.x += t->vPosition.x;
                r.vModelHitPoint.y += t->vPosition.y;
                r.vModelHitPoint.z += t->vPosition.z;
                s->ptCallerResults[i] = r;
                ++s->nTaken;
            }
            // The walk ends once as many hits have been taken as the batch has lines.
            return s->nTaken == lines;
        });
}

void Forest_LineOfSightTrees_Optimized(Forest* f, LineOfSightRequest* rq, ForestBSPNode* node, int32_t depth,
                                       const float* rect) {
    QTask* tmpl = Forest_GetTemplate(f);
    const QTaskEventFn sight = RigidHandler(f, QTASK_EVENT_LINE_OF_SIGHT);
    if (!sight) return;
    const float m = kTraceMarginRadii * f->fTreeRadius;
    const Real32x3 a = Relative(f, *rq->ptFrom);
    const Real32x3 b = Relative(f, *rq->ptTo);
    Walk(
        f, node, depth, rect, a.x, a.y,
        [&](const ForestBSPNode*, const float* r) { return Forest_IsLineOutOfNode(r, m, a.x, a.y, b.x, b.y) == 0; },
        [&](const ForestTree* t) {
            const Rect p = PointRect(t);
            if (Forest_IsLineOutOfNode(p.a, m, a.x, a.y, b.x, b.y)) return false;
            if (!IsWithinReach(f, t, *rq->ptFrom, *rq->ptTo)) return false;
            // The nearest crossing before this tree, to see whether the tree came closer.
            const float noted = rq->fNearestFraction;
            PlaceTemplate(f, t);
            sight(tmpl, rq);
            if (rq->isBlocked && rq->fNearestFraction < noted) {
                // The nearest crossing so far is a tree: it blocks whatever its material.
                rq->fVisibility = 0.0f;
                rq->ptNearestObject = Forest_GetQTask(f);
                return true;
            }
            // Fully blocked already: no later tree can change the answer.
            return rq->isBlocked && rq->fVisibility == 0.0f;
        });
}

void Forest_GetNextZTrees_Optimized(Forest* f, TraceLinesRequest* rq, ForestBSPNode* node, int32_t depth,
                                    const float* rect) {
    QTask* tmpl = Forest_GetTemplate(f);
    QTask* self = Forest_GetQTask(f);
    const QTaskEventFn probe = RigidHandler(f, QTASK_EVENT_GET_NEXT_Z);
    if (!probe) return;
    // The margin widens the radius by half the random scale range: range 0.4 and radius 20 give
    // 24.
    const float mx = (f->fXScaleRange * 0.5f + 1.0f) * f->fTreeRadius;
    const float my = (f->fYScaleRange * 0.5f + 1.0f) * f->fTreeRadius;
    const Real32x3 p = Relative(f, rq->ptFrom[0]);
    Walk(
        f, node, depth, rect, p.x, p.y, [&](const ForestBSPNode*, const float* r) { return Forest_IsPointOutOfNode(r, mx, my, p.x, p.y) == 0; },
        [&](const ForestTree* t) {
            const Rect pr = PointRect(t);
            // The point must lie within the tree's own radius, scaled per axis.
            if (Forest_IsPointOutOfNode(pr.a, f->fTreeRadius * t->vScale.x, f->fTreeRadius * t->vScale.y, p.x, p.y))
                return false;
            PlaceTemplate(f, t);
            probe(tmpl, rq);
            const bool isFirstHit = rq->ptResults[0].isHit && rq->ptResults[0].ptHitObject == tmpl;
            // Every answer of the template is the forest's.
            for (int32_t i = 0; i < rq->nLines; ++i)
                if (rq->ptResults[i].ptHitObject == tmpl) rq->ptResults[i].ptHitObject = self;
            // The walk ends when the first line's hit is this tree.
            return isFirstHit;
        });
}

void Forest_GetNextZTrees(Forest* f, TraceLinesRequest* rq, ForestBSPNode* node, int32_t depth, const float* rect) {
    // Without the walk's stack: every subtree whose box holds the point, lower then upper, then
    // the node's own tree.
    if (!node) return;
    const Real32x3 p = Relative(f, rq->ptFrom[0]);
    if (Forest_IsPointOutOfNode(rect, 0.0f, 0.0f, p.x, p.y)) return;
    const int32_t axis = depth & 1;
    const ForestTree* t = node->ptTree;
    const float split = axis ? t->vPosition.y : t->vPosition.x;
    Rect lower, upper;
    std::memcpy(lower.a, rect, sizeof lower.a);
    upper = lower;
    lower.a[axis ? FOREST_MAX_Y : FOREST_MAX_X] = split;
    upper.a[axis ? FOREST_MIN_Y : FOREST_MIN_X] = split;
    Forest_GetNextZTrees(f, rq, node->ptLower, depth + 1, lower.a);
    Forest_GetNextZTrees(f, rq, node->ptUpper, depth + 1, upper.a);
    if (const QTaskEventFn probe = RigidHandler(f, QTASK_EVENT_GET_NEXT_Z)) {
        QTask* tmpl = Forest_GetTemplate(f);
        // Only the position is set; the template keeps whatever orientation and scale it last had.
        ModelObj_Get(tmpl)->tDynCubeObj.tQObj.vPosition = Real64x3{
            f->vPosition.x + t->vPosition.x, f->vPosition.y + t->vPosition.y, f->vPosition.z + t->vPosition.z};
        probe(tmpl, rq);
        for (int32_t i = 0; i < rq->nLines; ++i)
            if (rq->ptResults[i].ptHitObject == tmpl) rq->ptResults[i].ptHitObject = Forest_GetQTask(f);
    }
}

void* Forest_TraceLinesHandler(QTask* task, void* context) {
    Forest* f = Forest_Get(task);
    const auto* rq = static_cast<const TraceLinesRequest*>(context);
    if (!HasSearchTree(f) || rq->nLines < 1) return nullptr;
    // The template is made rigid before the walk asks for its handler.
    Forest_GetTemplate(f)->nType = RigidDynCubeObj_GetQTaskType();
    const Rect square = Square(f);
    ForestTraceSearch s;
    // Lines go in batches of FOREST_TRACE_BATCH so the fixed result array suffices; each batch
    // copies the request with its line pointers offset.
    for (int32_t first = 0; first < rq->nLines; first += FOREST_TRACE_BATCH) {
        const int32_t n = std::min(rq->nLines - first, FOREST_TRACE_BATCH);
        s.tRequest = *rq;
        s.tRequest.ptFrom = rq->ptFrom + first;
        s.tRequest.ptTo = rq->ptTo + first;
        s.tRequest.nLines = n;
        s.tRequest.nExcludedMaterial = FOREST_EXCLUDED_MATERIAL;
        s.tRequest.ptResults = s.atResults;
        s.ptCallerResults = rq->ptResults + first;
        // Preloads the batch's results with the caller's, so the template only reports hits nearer
        // than those already found.
        std::memcpy(static_cast<void*>(s.atResults), s.ptCallerResults, sizeof(TraceLinesResult) * n);
        s.nTaken = 0;
        const Real32x3 start = Relative(f, s.tRequest.ptFrom[0]);
        // The batch's 2D box in forest-local coordinates over every start and end, seeded with the
        // first start.
        float* box = s.afLines;
        box[FOREST_MAX_X] = box[FOREST_MIN_X] = start.x;
        box[FOREST_MAX_Y] = box[FOREST_MIN_Y] = start.y;
        for (int32_t i = 0; i < n; ++i) {
            for (const Real64x3* q : {&s.tRequest.ptFrom[i], &s.tRequest.ptTo[i]}) {
                const Real32x3 r = Relative(f, *q);
                box[FOREST_MAX_X] = std::max(box[FOREST_MAX_X], r.x);
                box[FOREST_MIN_X] = std::min(box[FOREST_MIN_X], r.x);
                box[FOREST_MAX_Y] = std::max(box[FOREST_MAX_Y], r.y);
                box[FOREST_MIN_Y] = std::min(box[FOREST_MIN_Y], r.y);
            }
        }
        Forest_TraceLineTrees_Optimized(f, &s, f->ptBSPRoot, 0, square.a);
    }
    return nullptr;
}

void* Forest_GetLineOfSightHandler(QTask* task, void* context) {
    Forest* f = Forest_Get(task);
    if (!HasSearchTree(f)) return nullptr;
    Forest_GetTemplate(f)->nType = RigidDynCubeObj_GetQTaskType();
    const Rect square = Square(f);
    Forest_LineOfSightTrees_Optimized(f, static_cast<LineOfSightRequest*>(context), f->ptBSPRoot, 0, square.a);
    return nullptr;
}

void* Forest_GetNextZHandler(QTask* task, void* context) {
    Forest* f = Forest_Get(task);
    auto* rq = static_cast<TraceLinesRequest*>(context);
    if (!HasSearchTree(f) || rq->nLines < 1) return nullptr;
    // The request's filter can exclude the forest before any tree is probed.
    if (!World_PassesFilter(task, rq->eFilterEvent, rq->pFilterArgument)) return nullptr;
    const Rect square = Square(f);
    Forest_GetNextZTrees_Optimized(f, rq, f->ptBSPRoot, 0, square.a);
    return nullptr;
}

void* Forest_GetNextZEvaluateHandler(QTask*, void* argument) {
    auto* filter = static_cast<CollisionFilter*>(argument);
    if (!filter) return nullptr;
    const QTask* asking = filter->ptSkip;
    const QTaskType rain = Rain_GetQTaskType();
    const bool isRain = asking && rain != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(asking->nType, rain);
    // A rain-derived asker gets no hit and every other asker, a null one included, gets a hit.
    filter->isHit = isRain ? 0 : 1;
    return nullptr;
}

namespace {

// Draws the forest while the traversal draws the outside; a dedicated server
// never sends Enter.
void* Forest_EnterHandler(QTask* task, void*) {
    if (!QCube_isDrawOutside) return nullptr;
    Forest* f = Forest_Get(task);
    // The drawing reads the camera through this global, which the lightmap handler aims elsewhere.
    Forest_ptTransContext = &TransContext_tActiveTransContext;
    if (f->nTrees > 0) Forest_DrawTrees(f, FOREST_DRAW_NORMAL);
    return nullptr;
}

}  // namespace

// ---- Drawing ----

ForestClipPlanes Forest_tClipPlanes{nullptr, FOREST_CLIP_PLANES};
const TransContext* Forest_ptTransContext = nullptr;

namespace {

struct ForestDrawState {
    // Planes as normal and point in world space; a point is outside a plane where its offset along
    // the normal is positive.
    ForestClipPlane atPlanes[FOREST_CLIP_PLANES];
    // The view matrix's transpose, rebuilt with the planes.
    Real32x9 mInverse;  // of the view matrix at the last build
    Real32x3 vViewPoint;
    // The camera time stamp the planes were built for.
    uint32_t nTimeStamp = 0;
    int32_t isBuilt = 0;
};
ForestDrawState Forest_tDraw;

// The planes live in the drawing state; the first draw builds them.
void InitClipPlanes() {
    // Clears the planes and the built flag, so the first draw builds them.
    Forest_tDraw = ForestDrawState{};
    Forest_tClipPlanes = ForestClipPlanes{Forest_tDraw.atPlanes, FOREST_CLIP_PLANES};
}

// The view's horizontal and vertical factors: the half extents of the clip
// rectangle over the projection scales (tan of the half angles).
void ViewFactors(const TransContext& tc, float* t, float* u) {
    const RenderContext& rc = RenderContext_tActiveRenderContext;
    *t = tc.fScaleX > 0.0f ? rc.fClipHalfWidth / tc.fScaleX : 1.0f;
    *u = tc.fScaleY > 0.0f ? rc.fClipHalfHeight / tc.fScaleY : 1.0f;
}

// The normal arrives by value and is normalised, then rotated into world space; the point is
// rotated and moved by the eye.
void ToWorld(ForestClipPlane* plane, const Real32x3& point, Real32x3 normal) {
    const ForestDrawState& d = Forest_tDraw;
    Real32x3_Normalize(&normal);
    Real32x9_MulReal32x3(&plane->vNormal, &d.mInverse, &normal);
    Real32x3 offset;
    Real32x9_MulReal32x3(&offset, &d.mInverse, &point);
    plane->vPoint = Real32x3{d.vViewPoint.x + offset.x, d.vViewPoint.y + offset.y, d.vViewPoint.z + offset.z};
}

void CallDrawForest(Forest* f, int32_t phase, int32_t mode, int32_t colour) {
    // Everything the render mode's forest method needs: the placed template, camera, counts and
    // the phase, mode and colour.
    ForestDrawRecord r{Forest_GetTemplate(f), Forest_ptTransContext, f->nTrees, f->nLevelID, f->nWindLODs,
                       phase, mode, colour};
    RenderMode_CallActive(Mesh3D_GetDrawForestRenderModeMethod(), &r);
}

}  // namespace

void Forest_SetUpClippingPlanes(Forest* f, int32_t mode) {
    ForestDrawState& d = Forest_tDraw;
    const TransContext& tc = *Forest_ptTransContext;
    Forest_tClipPlanes.ptPlanes = d.atPlanes;
    Forest_tClipPlanes.nPlanes = FOREST_CLIP_PLANES;
    float t, u;
    ViewFactors(tc, &t, &u);
    // Rebuilt on the first draw, when the camera's time stamp changes, and on any non-normal mode,
    // whose camera may differ.
    if (!d.isBuilt || tc.nTimeStamp != d.nTimeStamp || mode != FOREST_DRAW_NORMAL) {
        d.isBuilt = 1;
        d.nTimeStamp = tc.nTimeStamp;
        // The camera rows are orthonormal: the inverse is the transpose.
        const Real32x9& m = tc.mCamera;
        d.mInverse = Real32x9{m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22, 0};
        d.vViewPoint = Real32x3{static_cast<float>(tc.vCamera.x), static_cast<float>(tc.vCamera.y),
                                static_cast<float>(tc.vCamera.z)};
        const Real32x3 origin{0.0f, 0.0f, 0.0f};
        const ClippingPlane* view = Clipping_GetClipPlanes();
        // The clipping module's first four planes are used when it has them; otherwise side planes
        // come from the view factors, e.g. with t = 1 the point (2, 0, 1) is beyond plane 0 since
        // 2 - 1 > 0.
        if (Clipping_tClipData.nPlanes >= 4) {
            for (int32_t i = 0; i < 4; ++i) ToWorld(&d.atPlanes[i], view[i].vPoint, view[i].vNormal);
        } else {
            ToWorld(&d.atPlanes[0], origin, Real32x3{1.0f, 0.0f, -t});
            ToWorld(&d.atPlanes[1], origin, Real32x3{-1.0f, 0.0f, -t});
            ToWorld(&d.atPlanes[2], origin, Real32x3{0.0f, 1.0f, -u});
            ToWorld(&d.atPlanes[3], origin, Real32x3{0.0f, -1.0f, -u});
        }
        // The fifth: the plane through the eye across the view, behind it outside.
        ToWorld(&d.atPlanes[4], origin, Real32x3{0.0f, 0.0f, -1.0f});
    }
    // Lightmap drawing uses only the five view planes, with no distance cut-off.
    if (mode == FOREST_DRAW_LIGHTMAP) {
        Forest_tClipPlanes.nPlanes = 5;
        return;
    }
    // c is the cosine of the half angle; nx and nz are the sine and cosine of half of that,
    // tilting two far planes through the cut-off point ahead. With t = 1: c = 0.7071, nx = 0.3827,
    // nz = 0.9239, and ahead equals the cut-off.
    const float c = 1.0f / std::sqrt(t * t + 1.0f);
    const float ahead = f->fViewCutoffUnits / t;
    const float nx = std::sqrt((1.0f - c) * 0.5f), nz = std::sqrt((1.0f + c) * 0.5f);
    ToWorld(&d.atPlanes[5], Real32x3{0.0f, 0.0f, ahead}, Real32x3{nx, 0.0f, nz});
    ToWorld(&d.atPlanes[6], Real32x3{0.0f, 0.0f, ahead}, Real32x3{-nx, 0.0f, nz});
}

int32_t Forest_IsAABBOutOfSight(Forest* f, ForestBSPNode* node, const float* rect, const float* heights, float margin,
                                int32_t bookkeeping) {
    // Bits 8 to 14 are planes an ancestor lay wholly inside, so they are skipped; all seven set
    // means the box is within sight without a test.
    const int32_t inside = (node->nClipWord >> 8) & 0x7F;
    int32_t mask = 0x7F;
    if (inside != 0x7F) {
        const float x0 = static_cast<float>(f->vPosition.x) + rect[FOREST_MIN_X] - margin;
        const float x1 = static_cast<float>(f->vPosition.x) + rect[FOREST_MAX_X] + margin;
        const float y0 = static_cast<float>(f->vPosition.y) + rect[FOREST_MIN_Y] - margin;
        const float y1 = static_cast<float>(f->vPosition.y) + rect[FOREST_MAX_Y] + margin;
        const float z0 = static_cast<float>(f->vPosition.z) + heights[0];
        const float z1 = static_cast<float>(f->vPosition.z) + heights[1];
        const int32_t n = Forest_tClipPlanes.nPlanes;
        // The low byte is the plane that culled this node last.
        const int32_t hint = node->nClipWord & 0xFF;
        // The plane that culled the node last comes first, then those below, then those above.
        for (int32_t k = 0; k < n + 1; ++k) {
            const int32_t p = k == 0 ? hint : (k <= hint ? hint - k : k);
            if (p < 0 || p >= n || (k > 0 && p == hint) || (inside >> p & 1)) continue;
            const ForestClipPlane& pl = Forest_tClipPlanes.ptPlanes[p];
            int32_t out = 0;
            for (int32_t i = 0; i < 8; ++i) {
                const float x = (i & 1 ? x1 : x0) - pl.vPoint.x, y = (i & 2 ? y1 : y0) - pl.vPoint.y,
                            z = (i & 4 ? z1 : z0) - pl.vPoint.z;
                if (x * pl.vNormal.x + y * pl.vNormal.y + z * pl.vNormal.z > 0.0f) ++out;
            }
            // All eight corners outside one plane cull the box, and that plane is remembered first
            // for next time.
            if (out == 8) {
                if (bookkeeping) node->nClipWord = (node->nClipWord & ~0xFF) | p;
                return 1;
            }
            // A plane with some corners out is removed from the mask; those with none stay set, so
            // children skip them.
            if (out) mask &= ~(1 << p);
        }
    }
    if (bookkeeping)
        for (ForestBSPNode* child : {node->ptLower, node->ptUpper})
            if (child) child->nClipWord = (child->nClipWord & 0xFF) | (mask << 8);
    return 0;
}

void Forest_DrawTrees1_Optimized(Forest* f, int32_t mode, ForestBSPNode* node, int32_t depth, const float* rect) {
    if (!node) return;
    // The margin widens boxes by half the larger random scale range, so scaled trees are not
    // culled early.
    const float margin = (std::max(f->fXScaleRange, f->fYScaleRange) * 0.5f + 1.0f) * f->fTreeRadius;
    // The root's inherited mask is cleared so each draw tests every plane again, keeping the hint.
    if (f->ptBSPRoot) f->ptBSPRoot->nClipWord &= 0xFF;
    const TransContext& tc = *Forest_ptTransContext;
    // The camera, relative to the forest, is the reference, so near trees are drawn first.
    const auto rx = static_cast<float>(tc.vCamera.x - f->vPosition.x);
    const auto ry = static_cast<float>(tc.vCamera.y - f->vPosition.y);
    // A scratch node with an empty mask and hint 0, used because a tree's box tests the planes
    // without bookkeeping.
    ForestBSPNode single{};  // a tree's own box has no bookkeeping
    Walk(
        f, node, depth, rect, rx, ry,
        [&](ForestBSPNode* child, const float* r) {
            const float heights[2] = {child->fLowestBase, child->fHighestTop};
            return Forest_IsAABBOutOfSight(f, child, r, heights, margin, 1) == 0;
        },
        [&](ForestTree* t) {
            const float ex = f->fTreeRadius * t->vScale.x, ey = f->fTreeRadius * t->vScale.y;
            const float box[4] = {t->vPosition.x + ex, t->vPosition.x - ex, t->vPosition.y + ey, t->vPosition.y - ey};
            const float heights[2] = {t->vPosition.z, t->vPosition.z + f->fTreeHeight * t->vScale.z};
            if (Forest_IsAABBOutOfSight(f, &single, box, heights, 0.0f, 0) == 0) {
                PlaceTemplate(f, t);
                // The template's radius is the unscaled tree radius.
                f->tTemplate.tModelObj.tDynCubeObj.tQObj.fRadius = f->fTreeRadius;
                CallDrawForest(f, FOREST_PHASE_TREE, mode, t->nLightColour);
            }
            // Never ends early: every tree in sight is drawn.
            return false;
        });
}

void Forest_DrawTrees(Forest* f, int32_t mode) {
    if (!Forest_ptTransContext || !HasSearchTree(f)) return;
    const TransContext& tc = *Forest_ptTransContext;
    Forest_SetUpClippingPlanes(f, mode);
    float t, u;
    ViewFactors(tc, &t, &u);
    // The sine of the horizontal half angle; the horizontal factor serves both axes.
    const float s = t / std::sqrt(t * t + 1.0f);
    const Real32x3 forward{tc.mCamera.m20, tc.mCamera.m21, tc.mCamera.m22};
    const double half = static_cast<double>(f->fAreaSize) * 4096.0 * 0.5;
    const Real64x3& c = tc.vCamera;
    // Beyond a side of the square and looking away from it: nothing to draw.
    if ((c.x > f->vPosition.x + half && forward.x > s) || (c.x < f->vPosition.x - half && -forward.x > s) ||
        (c.y > f->vPosition.y + half && forward.y > s) || (c.y < f->vPosition.y - half && -forward.y > s))
        return;
    // Begin and end phases bracket the trees so the render mode can set up and close its batch.
    CallDrawForest(f, FOREST_PHASE_BEGIN, mode, 0);
    const auto h = static_cast<float>(half);
    const float square[4] = {h, -h, h, -h};
    Forest_DrawTrees1_Optimized(f, mode, f->ptBSPRoot, 0, square);
    CallDrawForest(f, FOREST_PHASE_END, mode, 0);
}

namespace {
Real64x3 TreeWorldPosition(const Forest* f, const ForestTree* tree, double dx = 0.0, double dy = 0.0) {
    // The optional offsets move only x and y, for the debug squares.
    return Real64x3{f->vPosition.x + tree->vPosition.x + dx, f->vPosition.y + tree->vPosition.y + dy,
                    f->vPosition.z + tree->vPosition.z};
}
}  // namespace

// Debug view of the search tree: a link to each child and a square of the
// tree's radius around the node's tree, drawn at once. The tree is balanced,
// so the recursion is as deep as its levels.
void Forest_DrawBSPTree(Forest* f, ForestBSPNode* node) {
    if (!f || !node || !node->ptTree) return;
    const Real32x3 colour{1.0f, 1.0f, 0.0f};
    const Real64x3 at = TreeWorldPosition(f, node->ptTree);
    const double r = f->fTreeRadius;
    const Real64x3 corners[4] = {TreeWorldPosition(f, node->ptTree, -r, -r), TreeWorldPosition(f, node->ptTree, r, -r),
                                 TreeWorldPosition(f, node->ptTree, r, r), TreeWorldPosition(f, node->ptTree, -r, r)};
    for (ForestBSPNode* child : {node->ptLower, node->ptUpper}) {
        if (!child || !child->ptTree) continue;
        const Real64x3 to = TreeWorldPosition(f, child->ptTree);
        Line_DrawLine3D(&at, &to, &colour, 1.0f, &colour, 1.0f);
        for (int32_t i = 0; i < 4; ++i) Line_DrawLine3D(&corners[i], &corners[(i + 1) % 4], &colour, 1.0f, &colour, 1.0f);
        Forest_DrawBSPTree(f, child);
    }
}

// ---- Lightmap and environment-map drawing (linked to the null event) ----

namespace {
// Requests of the lightmap and environment-map passes as these handlers read them.
struct ForestLightmapRequest {
    int32_t isRequested;  // the request asks for forests
    const TransContext* ptCamera;  // the lightmap camera
    void* ptTarget;  // null: nothing to draw into
    int32_t isIncludeUnregistered;
    std::vector<QTask*>* ptList;
};
struct ForestEnvmapRequest {
    int32_t nFlags;
    std::vector<QTask*>* ptList;
    std::vector<int32_t>* ptKinds;
};
// A copy of the lightmap camera, so the global pointer stays valid after the request is gone.
TransContext Forest_tLightmapContext;
// Set for the whole of Forest_LightForest; both lightmap handlers do nothing while it is.
int32_t Forest_isCalculatingLight = 0;

void* Forest_DrawLightmapHandler(QTask* task, void* context) {
    auto* rq = static_cast<ForestLightmapRequest*>(context);
    // Draws only when forests are asked for and a target and camera are given.
    if (Forest_isCalculatingLight || !rq || !rq->isRequested || !rq->ptTarget || !rq->ptCamera) return nullptr;
    Forest_tLightmapContext = *rq->ptCamera;
    Forest_ptTransContext = &Forest_tLightmapContext;
    Forest_DrawTrees(Forest_Get(task), FOREST_DRAW_LIGHTMAP);
    return nullptr;
}

void* Forest_EnumerateLightmapHandler(QTask* task, void* context) {
    auto* rq = static_cast<ForestLightmapRequest*>(context);
    if (Forest_isCalculatingLight || !rq || !rq->ptList) return nullptr;
    // Unregistered forests are listed only when the request asks for them.
    if (DynCubeObj_IsRegistered(task) || rq->isIncludeUnregistered) rq->ptList->push_back(task);
    return nullptr;
}

void* Forest_DrawEnvmapHandler(QTask* task, void*) {
    Forest_DrawTrees(Forest_Get(task), FOREST_DRAW_ENVMAP);
    return nullptr;
}

void* Forest_EnumerateEnvmapHandler(QTask* task, void* context) {
    auto* rq = static_cast<ForestEnvmapRequest*>(context);
    if (!rq || !(rq->nFlags & 8) || !rq->ptList) return nullptr;
    rq->ptList->push_back(task);
    // The kind list, when given, grows with the task list so the two stay index-aligned.
    if (rq->ptKinds) rq->ptKinds->push_back(3);
    return nullptr;
}
}  // namespace

// ---- Lighting ----

// The sample point only: nothing samples the hemicube here, so the colour
// place is left as it was.
void Forest_LightUpTree(Forest* forest, ForestTree* tree, int32_t* /*colour*/) {
    const Real64x3 sample{forest->vPosition.x + tree->vPosition.x, forest->vPosition.y + tree->vPosition.y,
                          forest->vPosition.z + tree->vPosition.z + forest->fTreeHeight * 0.5};
    (void)sample;
}

void Forest_LightForest(Forest* forest) {
    if (!forest->ptTrees || forest->nTrees <= 0) return;
    // The flow clock is suspended for the whole pass and resumed at the end.
    FlowClock_SuspendTiming();
    Forest_isCalculatingLight = 1;
    // Each tree's colour starts as its own, so an unsampled tree keeps it.
    std::vector<int32_t> colours(static_cast<size_t>(forest->nTrees));
    for (int32_t i = 0; i < forest->nTrees; ++i) colours[static_cast<size_t>(i)] = forest->ptTrees[i].nLightColour;
    LightmapHemicube* hemicube = LightmapInfo_NewHemicube(64);
    for (int32_t i = 0; i < forest->nTrees; ++i)
        Forest_LightUpTree(forest, &forest->ptTrees[i], &colours[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < forest->nTrees; ++i)
        forest->ptTrees[i].nLightColour = colours[static_cast<size_t>(i)] & 0xFFFFFF;
    LightmapInfo_DeleteHemicube(hemicube);
    Forest_isCalculatingLight = 0;
    FlowClock_ResumeTiming();
}
