/*
 * Walks the world's dynamic cube tree and its terrain cube tree together from the root down, once
 * per draw, culling each child cube against the camera's view cone and the flat-water floor. A
 * stack of WalkEntry frames drives the walk: each entry is entered once and pushes the children
 * that pass, then is climbed when it is on top again, undoing its move of the shared centre and
 * cone state in QCube_t. Objects in entered dynamic cubes get Enter calls queued by their queue
 * number. Terrain cubes past the detail limit are listed for the terrain renderer through a hash
 * that recognises cubes from the previous pass. World_Draw resets the per-draw lists, walks, and
 * then runs the queues in order between camera-cube enter and leave events.
 */
#include "presentation/qcube.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "foundation/app.h"
#include "foundation/debugconsole.h"
#include "foundation/ldebug.h"
#include "foundation/renderinfo.h"
#include "foundation/tasklist.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/cubeocclusion.h"
#include "presentation/display.h"
#include "presentation/filebytes.h"
#include "presentation/hazinglayers.h"
#include "presentation/lightsource.h"
#include "presentation/shadowvolume.h"
#include "presentation/transcontext.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldterrain.h"

// Enter calls gathered during the walk, one queue per queue number, run in queue order by
// QCube_CallHandlers.
CallQueue QCube_atCallQueues[QCUBE_CALL_QUEUES] = {};
int32_t QCube_DynCubeDetailLevel = QCUBE_DEFAULT_DETAIL_LEVEL;
// Derived each pass in QCube_TraverseWorldTree from QCube_DynCubeDetailLevel and the zoom, never
// below kMinMainDetail.
int32_t QCube_nMainDetailLevel = QCUBE_DEFAULT_DETAIL_LEVEL;
World* QCube_ptWorld = nullptr;
int32_t QCube_tOrigoInt32x3[3] = {0, 0, 0};
Real32x3 QCube_tOrigoReal32x3 = {0.0f, 0.0f, 0.0f};
Real64x3 QCube_tOrigoReal64x3 = {0.0, 0.0, 0.0};
// Enter clears this before entering a cube; if it is set once the cube's corner has been added,
// none of that cube's terrain children are looked at.
int32_t QCube_isDiscard = 0;

QTask* QCube_ptInsideSector = nullptr;
QTask* QCube_ptInsideSectorObject = nullptr;
Real64x3 QCube_tInsideSectorObjectPos = {0.0, 0.0, 0.0};
float QCube_vInsideSectorObjectRadius = 0.0f;
// World_Draw clears this when the request names a sector object and sets it back to 1 after every
// draw.
int32_t QCube_isDrawOutside = 1;
int32_t QCube_isInsideSectorObjectDrawn = 0;

// Open-addressed hash of listed terrain cubes, keyed by absolute position and stamped with the low
// 16 bits of the frame count.
CubeHashEntry QCube_atCubeHash[QCUBE_HASH_SIZE] = {};
FastTerrainCube QCube_atFastTerrainCube[QCUBE_MAX_TERRAIN_CUBES] = {};
int32_t QCube_nFastTerrainCube = 0;
// Renderer data of cubes found again from the previous pass; these cubes are not put in the fast
// list again.
void* QCube_aptDrawHashTerrainCube[QCUBE_MAX_TERRAIN_CUBES] = {};
int32_t QCube_nDrawHashTerrainCube = 0;
int32_t QCube_nDroppedTerrainCubes = 0;
// When set, a cube met again without data, or a new one with data, stops with a fatal error.
int32_t QCube_isTerrainRendererAttached = 0;

// Combines a parent orientation a with a child's stored orientation b: for a below 4 it keeps b's
// mirror bit and adds rotations, otherwise it inverts the mirror bit and subtracts, e.g. a=5, b=2
// gives 4|3 = 7.
uint8_t QCube_aabNewOrientation[8][8] = {};
// Per orientation, maps a six-bit mask of the side signs of a turned neighbour offset to the bit
// of that neighbour's index among the 27.
int32_t QCube_aanHideLUT[8][64] = {};
// Per orientation, turns a corner mask in stored child order back into walk order.
uint8_t QCube_aabCubeVertexMaskOrientation[8][256] = {};
// For each point of a 3x3x3 grid, the children touching it; the eight outer corners get 0, e.g.
// point 4 gives 0x0f and point 13 gives 0xff.
uint8_t QCube_abSubVertexBelongsToCubes[27] = {};
Real64x3 QCube_atGlobalCubePos[8] = {};

// Game logic asks objects for their room and their nearest vertex on the
// server too; both stay the null event outside the module's life.
QTaskEvent QCube_eGetSectorQTaskEvent = QTASK_EVENT_NULL;
QTaskEvent QCube_eGetClosestVertexQTaskEvent = QTASK_EVENT_NULL;

namespace {

// Registered in QCube_Open and deleted in QCube_Close.
constexpr QObjSystemEvent QCube_atSystemEvent[] = {
    {QTASK_EVENT_ENTER_IMMEDIATELY, "EnterImmediately"},
    {QTASK_EVENT_LEAVE_IMMEDIATELY, "LeaveImmediately"},
    {QTASK_EVENT_ENTER_CAMERA_CUBE, "EnterCameraCube"},
    {QTASK_EVENT_LEAVE_CAMERA_CUBE, "LeaveCameraCube"},
};

// A type's property word then tells at once whether it answers these two.
constexpr int32_t QCUBE_ENTER_IMMEDIATELY_BIT = 7;
constexpr int32_t QCUBE_LEAVE_IMMEDIATELY_BIT = 8;

// 2^30 is the root's half edge; corner offsets are shifted right once per level, so the root's
// children have half size 2^29.
constexpr int32_t kRootHalf = 0x40000000;
constexpr double kConeFactor = 1.7321;  // sqrt(3): a cube's corner distance per half size
// The floor used when the world has no flat water.
constexpr int32_t kNoFloor = -536870912;
// Detail levels of 69 or below are raised to this.
constexpr int32_t kMinMainDetail = 70;
constexpr float kDynamicReach = 9600.0f;  // distance measure x zoom beyond which a cube is not entered
// Terrain is descended to level 15 at most; a child failing the descent test is listed only at
// level 7 or deeper and dropped otherwise.
constexpr int32_t kDeepestTerrainDescent = 15;
constexpr int32_t kShallowestTerrainCube = 7;
constexpr int32_t kTerrainRootMask = 0xf0;  // the lower half of the terrain tree is never walked
// Queue numbers: the building the camera is in is moved to kBuildingQueue, and terrain tasks are
// triggered just before kTerrainQueue runs.
constexpr int32_t kBuildingQueue = 1;
constexpr int32_t kTerrainQueue = 2;

// Walk entry flags.
constexpr int32_t kEntered = 1 << 0;
constexpr int32_t kHasTerrain = 1 << 1;
constexpr int32_t kOrientationShift = 4;
constexpr int32_t kCornerShift = 7;
constexpr int32_t kTree0 = 1 << 10;

struct WalkEntry {
    const uint8_t* pbNode;  // terrain node, or null
    int32_t nFlags;
};

struct QCubeModule {
    // Each entry is entered once and climbed when it is on top again; entries beyond
    // QCUBE_STACK_SIZE are not pushed.
    WalkEntry atStack[QCUBE_STACK_SIZE];
    int32_t nStack;
    // The current cube of tree 0 and the current cube's centre relative to
    // the camera, in world and in view axes.
    DynCube* ptCube;
    DynCube* ptRoot;
    int32_t anWorld[3];
    int32_t anView[3];
    // -1 before the root; the root is level 0.
    int32_t nLevel;
    // Cone slack for children of the current cube: halved on each enter, doubled on each climb.
    float fKx, fKy;
    // Per pass.
    int32_t anCornerWorld[8][3];
    int32_t anCornerView[8][3];
    int32_t anCamera[3];
    int32_t nFloor;
    // Low 16 bits of this and the previous frame count, compared with hash stamps.
    int32_t nFrame, nPreviousFrame;
    float fTx, fTy;
    // Terrain records of WORLD_CUBE_RECORD_SIZE bytes; the root is record 1.
    const uint8_t* pbTree;
    const uint8_t* pbMesh;
    // Counts Enter calls that could not be queued; the walk never resets it.
    uint32_t nDroppedObjects;
};
QCubeModule QCube_t{};

// Keeps the low 32 bits in two's complement, so 0x7fffffff + 1 gives -2^31 and coordinates wrap
// around the 32-bit world.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t WrapAdd(int32_t a, int32_t b) { return Wrap(static_cast<int64_t>(a) + b); }
inline int32_t WrapSub(int32_t a, int32_t b) { return Wrap(static_cast<int64_t>(a) - b); }

// A world-axis vector turned into view axes by the camera rows, truncated.
void Turn(const int32_t w[3], int32_t v[3]) {
    const Real32x9& m = TransContext_tActiveTransContext.mCamera;
    const double x = w[0], y = w[1], z = w[2];
    // Each view axis is one camera row dotted with the vector; doubles hold the 32-bit inputs
    // exactly, and the results are truncated toward zero.
    const double r[3] = {m.m00 * x + m.m01 * y + m.m02 * z, m.m10 * x + m.m11 * y + m.m12 * z,
                         m.m20 * x + m.m21 * y + m.m22 * z};
    for (int32_t a = 0; a < 3; ++a) v[a] = Wrap(static_cast<int64_t>(r[a]));
}

// Fills the lookup tables; QCube_Open runs it before any walk, since Enter reads
// QCube_aabNewOrientation.
void BuildTables() {
    for (int32_t a = 0; a < 8; ++a)
        for (int32_t b = 0; b < 8; ++b)
            QCube_aabNewOrientation[a][b] = static_cast<uint8_t>(
                a < 4 ? (b & 4) | ((a + b) & 3) : ((~b) & 4) | ((a - b) & 3));
    std::memset(QCube_aanHideLUT, 0, sizeof QCube_aanHideLUT);
    for (int32_t o = 0; o < 8; ++o)
        for (int32_t n = 0; n < 27; ++n) {
            // The index n splits into x, y, z in -1..1 with x changing fastest.
            int32_t x = n % 3 - 1, y = n / 3 % 3 - 1;
            const int32_t z = n / 9 - 1;
            // Bit 2 mirrors x before the low two bits turn the point by quarter turns in the x-y
            // plane.
            if (o & 4) x = -x;
            const int32_t tx = x, ty = y;
            switch (o & 3) {
                case 1: x = -ty, y = tx; break;
                case 2: x = -tx, y = -ty; break;
                case 3: x = ty, y = -tx; break;
                default: break;
            }
            // One bit per side of each axis; e.g. o=0, n=0 gives (-1,-1,-1), mask 1|4|16 = 21,
            // entry 1<<0.
            const int32_t mask = (x < 0 ? 1 : 0) | (x > 0 ? 2 : 0) | (y < 0 ? 4 : 0) | (y > 0 ? 8 : 0) |
                                 (z < 0 ? 16 : 0) | (z > 0 ? 32 : 0);
            QCube_aanHideLUT[o][mask] = 1 << n;
        }
    for (int32_t o = 0; o < 8; ++o)
        for (int32_t m = 0; m < 256; ++m) {
            int32_t permuted = 0;
            for (int32_t v = 0; v < 8; ++v)
                if (m & (1 << v)) permuted |= 1 << World_GetStoredChildIndex(o, v);
            QCube_aabCubeVertexMaskOrientation[o][permuted] = static_cast<uint8_t>(m);
        }
    for (int32_t n = 0; n < 27; ++n) {
        const int32_t c[3] = {n % 3, n / 3 % 3, n / 9};
        // A point with no middle coordinate is an outer corner and belongs to no child.
        if (c[0] != 1 && c[1] != 1 && c[2] != 1) {
            QCube_abSubVertexBelongsToCubes[n] = 0;
            continue;
        }
        uint8_t set = 0;
        for (int32_t child = 0; child < 8; ++child) {
            bool inside = true;
            for (int32_t a = 0; a < 3; ++a) {
                const int32_t half = (child >> a) & 1;
                // On each axis the point lies in a child when it is in the middle or on the
                // child's own side.
                inside = inside && (c[a] == 1 || c[a] == 2 * half);
            }
            if (inside) set = static_cast<uint8_t>(set | 1 << child);
        }
        QCube_abSubVertexBelongsToCubes[n] = set;
    }
}

void EmptyQueues() {
    for (CallQueue& q : QCube_atCallQueues) CallQueue_Empty(&q);
}

// Queues the object's Enter call; a queue number outside the 16 or a full
// call pool drops the call (counted) rather than stopping the draw.
void QueueEnter(DynCubeObj* object) {
    const int32_t q = object->nDrawCallQueue;
    if (q < 0 || q >= QCUBE_CALL_QUEUES || CallQueue_GetFreeItems() == 0) {
        ++QCube_t.nDroppedObjects;
        return;
    }
    // The object's nData is passed through as the call's context value.
    void* context = reinterpret_cast<void*>(static_cast<intptr_t>(object->tQObj.nData));
    CallQueue_QueueEvent(&QCube_atCallQueues[q], &object->tQObj.tQTask, QTASK_EVENT_ENTER, context);
}

// The child of the current cube at a corner: the root is read mirrored,
// since it splits on bit 30, which is set for negative coordinates.
DynCube* ChildAt(const DynCube* cube, int32_t corner) {
    return cube->aptChild[cube == QCube_t.ptRoot ? 7 - corner : corner];
}
// Mirrors the root's mask the way ChildAt mirrors its children: bit i moves to bit 7-i, so 0x01
// becomes 0x80.
int32_t ChildMask(const DynCube* cube) {
    if (cube != QCube_t.ptRoot) return cube->bChildMask;
    int32_t mask = 0;
    for (int32_t i = 0; i < 8; ++i)
        if (cube->bChildMask & (1 << i)) mask |= 1 << (7 - i);
    return mask;
}

int32_t PatchKey() {
    // The terrain-lightmap patches keep no stack entries here: the key names none.
    return World_tImmediateStackItems.biHeightMap << 16 | 0xffff;
}

// Mixes shifted copies of each coordinate; the mask and the wrapping probe need QCUBE_HASH_SIZE to
// be a power of two. E.g. (64,0,0) goes to slot 1.
int32_t HashSlot(const int32_t p[3]) {
    return ((p[0] >> 6) ^ (p[0] >> 14) ^ (p[1] >> 6) ^ (p[1] >> 11) ^ (p[2] >> 6) ^ (p[2] >> 16)) &
           (QCUBE_HASH_SIZE - 1);
}

// A terrain cube not descended into: found again from the last pass, or
// entered anew in the hash and listed.
void EmitTerrainCube(const int32_t w[3], int32_t level, int32_t orientation, const uint8_t* node, int32_t d) {
    // The camera-relative centre is turned back into an absolute position for the key.
    const int32_t p[3] = {WrapAdd(QCube_t.anCamera[0], w[0]), WrapAdd(QCube_t.anCamera[1], w[1]),
                          WrapAdd(QCube_t.anCamera[2], w[2])};
    const int32_t first = HashSlot(p);
    CubeHashEntry* entry = nullptr;
    bool isPrevious = false;
    // Probing stops at the first empty slot or at a match stamped with the previous frame; entries
    // already stamped this pass are skipped, and if the frame count jumped by more than one, old
    // entries never match.
    for (int32_t i = 0; i < QCUBE_HASH_SIZE; ++i) {  // one pass: a full hash drops the cube
        CubeHashEntry& e = QCube_atCubeHash[(first + i) & (QCUBE_HASH_SIZE - 1)];
        if (e.nFrame == QCUBE_HASH_EMPTY) {
            entry = &e;
            break;
        }
        if (e.nFrame == QCube_t.nPreviousFrame && e.x == p[0] && e.y == p[1] && e.z == p[2]) {
            entry = &e;
            isPrevious = true;
            break;
        }
    }
    if (!entry) {
        ++QCube_nDroppedTerrainCubes;
        return;
    }
    const bool isRenderer = QCube_isTerrainRendererAttached != 0;
    if (isPrevious) {
        // The new stamp keeps the entry through the end-of-pass clear; when the draw list is full,
        // the data is silently not listed.
        entry->nFrame = QCube_t.nFrame;
        if (entry->pData) {
            if (QCube_nDrawHashTerrainCube < QCUBE_MAX_TERRAIN_CUBES)
                QCube_aptDrawHashTerrainCube[QCube_nDrawHashTerrainCube++] = entry->pData;
            return;
        }
        if (isRenderer) LDebug_Fatal("Should have allocated data for cube existing previous frame");
        // Without a renderer nothing attached data: the cube is listed again.
    } else if (entry->pData && isRenderer) {
        LDebug_Fatal("Should't have allocate hash data! ERROR!");
    }
    *entry = CubeHashEntry{p[0], p[1], p[2], d, QCube_t.nFrame, QCUBE_HASH_NEW, entry->pData};
    // When the fast list is full, the entry stays stamped but the cube is only counted.
    if (QCube_nFastTerrainCube >= QCUBE_MAX_TERRAIN_CUBES) {
        ++QCube_nDroppedTerrainCubes;
        return;
    }
    QCube_atFastTerrainCube[QCube_nFastTerrainCube++] =
        FastTerrainCube{static_cast<double>(p[0]),
                        static_cast<double>(p[1]),
                        static_cast<double>(p[2]),
                        level,
                        orientation,
                        QCube_t.pbMesh + FileBytes_U32(node + 28),
                        PatchKey(),
                        static_cast<int32_t>(World_tImmediateStackItems.biTextureModifier),
                        entry};
}

void Push(const uint8_t* node, int32_t flags) {
    // A child that does not fit is not entered.
    if (QCube_t.nStack < QCUBE_STACK_SIZE) QCube_t.atStack[QCube_t.nStack++] = WalkEntry{node, flags};
}

// Moves the centre by a corner's offset at the current level: the corner vectors shifted right by
// nLevel.
void AddCorner(int32_t corner, int32_t sign) {
    for (int32_t a = 0; a < 3; ++a) {
        const int32_t w = QCube_t.anCornerWorld[corner][a] >> QCube_t.nLevel;
        const int32_t v = QCube_t.anCornerView[corner][a] >> QCube_t.nLevel;
        QCube_t.anWorld[a] = sign > 0 ? WrapAdd(QCube_t.anWorld[a], w) : WrapSub(QCube_t.anWorld[a], w);
        QCube_t.anView[a] = sign > 0 ? WrapAdd(QCube_t.anView[a], v) : WrapSub(QCube_t.anView[a], v);
    }
}

// Undoes Enter: back to the parent cube, the centre back, the level and slack restored, and the
// entry popped.
void Climb(const WalkEntry& entry) {
    if (entry.nFlags & kTree0) QCube_t.ptCube = QCube_t.ptCube->ptParent;
    AddCorner((entry.nFlags >> kCornerShift) & 7, -1);
    --QCube_t.nLevel;
    --QCube_t.nStack;
    QCube_t.fKx *= 2.0f;
    QCube_t.fKy *= 2.0f;
}

void Enter(WalkEntry& entry) {
    entry.nFlags |= kEntered;
    const int32_t flags = entry.nFlags;
    const uint8_t* node = (flags & kHasTerrain) ? entry.pbNode : nullptr;
    const int32_t orientation = (flags >> kOrientationShift) & 7;
    // Byte 24 holds the terrain child bits in stored order.
    int32_t terrainMask = node ? node[24] : 0;
    if (node && node == QCube_t.pbTree + WORLD_CUBE_RECORD_SIZE) terrainMask &= kTerrainRootMask;
    int32_t dynamicMask = 0;
    QCube_isDiscard = 0;
    const int32_t corner = (flags >> kCornerShift) & 7;
    if (flags & kTree0) {
        // The first enter of the dynamic tree takes the root; later ones take the child at the
        // entry's corner.
        DynCube* cube = QCube_t.ptCube ? ChildAt(QCube_t.ptCube, corner) : QCube_t.ptRoot;
        QCube_t.ptCube = cube;
        dynamicMask = ChildMask(cube);
        for (DynCubeObj* o = cube->ptFirstObj; o; o = o->ptNext)
            if (!o->isInterior) QueueEnter(o);
    }
    // The level is raised before the corner is added, so the shift matches the cube being entered.
    ++QCube_t.nLevel;
    QCube_t.fKx *= 0.5f;
    QCube_t.fKy *= 0.5f;
    AddCorner(corner, +1);
    if (QCube_isDiscard) terrainMask = 0;

    // s is the children's level and h their half size, 0 from level 31 on.
    const int32_t s = QCube_t.nLevel + 1;
    const int32_t h = s < 31 ? kRootHalf >> s : 0;
    const float tx = QCube_t.fTx, ty = QCube_t.fTy, kx = QCube_t.fKx, ky = QCube_t.fKy;
    for (int32_t c = 0; c < 8; ++c) {
        // Dynamic bits are in walk order and terrain bits in stored order, so each child's stored
        // index is looked up.
        const int32_t tc = World_GetStoredChildIndex(orientation, c);
        const bool isDynamic = (dynamicMask >> c) & 1, isTerrain = (terrainMask >> tc) & 1;
        if (!isDynamic && !isTerrain) continue;
        int32_t w[3], v[3];
        for (int32_t a = 0; a < 3; ++a) {
            w[a] = WrapAdd(QCube_t.anWorld[a], QCube_t.anCornerWorld[c][a] >> s);
            v[a] = WrapAdd(QCube_t.anView[a], QCube_t.anCornerView[c][a] >> s);
        }
        const auto vx = static_cast<float>(v[0]), vy = static_cast<float>(v[1]), vz = static_cast<float>(v[2]);
        // Children whose centre is not deep enough in front of the camera are culled.
        if (vz <= 64.0f - ky) continue;
        // The half-width of the view at the child's depth plus slack for the child's size; e.g.
        // zoom 1, depth 1000 and half size 100 give about 1000 + 1.7321·1.414·100 ≈ 1245, so a
        // centre at x 1300 is culled.
        const float reachX = vz * tx + kx, reachY = vz * ty + ky;
        if (vx >= reachX || vx <= -reachX || vy >= reachY || vy <= -reachY) continue;
        // A child whose top lies below the floor is culled.
        if (static_cast<double>(w[2]) + QCube_t.anCamera[2] + h < QCube_t.nFloor) continue;
        int64_t far = 0;
        for (int32_t a = 0; a < 3; ++a) far = std::max<int64_t>(far, std::llabs(static_cast<int64_t>(w[a])));
        // Distance to the child's nearest face in the max norm, scaled by level: at s=10, far 2^22
        // and h 2^20 give (4194304-1048576)>>15 = 96.
        const auto d = static_cast<int32_t>((far - h) >> std::max(25 - s, 0));
        int32_t newFlags = 0;
        const uint8_t* newNode = nullptr;
        // Objects are entered only while distance times zoom stays under kDynamicReach.
        if (isDynamic && QCube_t.ptCube && ChildAt(QCube_t.ptCube, c) && static_cast<float>(d) * tx < kDynamicReach)
            newFlags |= kTree0;
        if (isTerrain) {
            // The child's record index is read from bytes 2·tc, and its orientation from the low
            // three bits of byte 16+tc combined with the parent's.
            const uint8_t* child =
                QCube_t.pbTree + WORLD_CUBE_RECORD_SIZE * static_cast<size_t>(FileBytes_U16(node + 2 * tc));
            const int32_t childOrientation = QCube_aabNewOrientation[orientation][node[16 + tc] & 7];
            if (d < QCube_nMainDetailLevel && s <= kDeepestTerrainDescent) {
                newNode = child;
                newFlags |= kHasTerrain | childOrientation << kOrientationShift;
            } else if (s >= kShallowestTerrainCube) {
                EmitTerrainCube(w, s, childOrientation, child, d);
            }
        }
        // Children without either flag are not pushed, e.g. a listed terrain cube with no dynamic
        // child.
        if (newFlags) Push(newNode, newFlags | c << kCornerShift);
    }
}

}  // namespace

// Builds the tables, registers the system events and their property bits, and readies the call
// queues; QCube_Close undoes these in reverse order.
void QCube_Open() {
    BuildTables();
    QObj_NewSystemEvents(QCube_atSystemEvent);
    QTask_AllocateSystemPropertyBit(QTASK_EVENT_ENTER_IMMEDIATELY, QCUBE_ENTER_IMMEDIATELY_BIT);
    QTask_AllocateSystemPropertyBit(QTASK_EVENT_LEAVE_IMMEDIATELY, QCUBE_LEAVE_IMMEDIATELY_BIT);
    QCube_eGetSectorQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetSector");
    QCube_eGetClosestVertexQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GetClosestVertex");
    for (CallQueue& q : QCube_atCallQueues) CallQueue_Init(&q);
}

void QCube_Close() {
    QTask_DeleteQTaskEvent(QCube_eGetClosestVertexQTaskEvent);
    QTask_DeleteQTaskEvent(QCube_eGetSectorQTaskEvent);
    QCube_eGetClosestVertexQTaskEvent = QCube_eGetSectorQTaskEvent = QTASK_EVENT_NULL;
    QTask_FreePropertyBit(QTASK_EVENT_LEAVE_IMMEDIATELY);
    QTask_FreePropertyBit(QTASK_EVENT_ENTER_IMMEDIATELY);
    QObj_DeleteSystemEvents(QCube_atSystemEvent);
}

QTaskEvent QCube_GetGetSectorQTaskEvent() { return QCube_eGetSectorQTaskEvent; }
QTaskEvent QCube_GetGetClosestVertexQTaskEvent() { return QCube_eGetClosestVertexQTaskEvent; }

// Marks every slot empty and drops its data pointer.
void QCube_AllocHashCubeData() {
    for (CubeHashEntry& e : QCube_atCubeHash) {
        e.nFrame = QCUBE_HASH_EMPTY;
        e.pData = nullptr;
    }
}
void QCube_FreeHashCubeData() { QCube_AllocHashCubeData(); }
// Unlike QCube_AllocHashCubeData, this keeps pData, so a reused slot still holds its old data.
void QCube_EmptyHash() {
    for (CubeHashEntry& e : QCube_atCubeHash) e.nFrame = QCUBE_HASH_EMPTY;
}

void QCube_SetDynCubeDetailLevel(int32_t level) { QCube_DynCubeDetailLevel = level; }

// Manual objects are queued directly, without the walk's culling.
void World_DrawManualDynCubeObj(QTask* object) { QueueEnter(DynCubeObj_Get(object)); }

void World_Draw(World* world, int32_t walkFlag, const GetSectorRequest* request) {
    // Emptying first means only this draw's calls can run.
    EmptyQueues();
    CubeOcclusion_ResetList();
    Lightsource_ResetList();
    Hazinglayers_ResetList();
    if (TransContext_tActiveTransContext.isDraw && world) {
        if (walkFlag && request) {
            QCube_ptInsideSector = request->ptSector;
            QCube_ptInsideSectorObject = request->ptSectorObject;
            if (QTask* building = request->ptSectorObject) DynCubeObj_Get(building)->nDrawCallQueue = kBuildingQueue;
            QCube_tInsideSectorObjectPos = request->vCentre;
            QCube_vInsideSectorObjectRadius = request->fRadius;
            if (QTask* room = request->ptSector) {
                DebugConsole_PushActiveConsole(RenderInfo_GetFrameInfoConsoleID());
                if (DebugConsole_IsActiveConsoleRead()) {
                    const char* name = RigidDynCubeObj_GetModelName(room);
                    DebugConsole_printf("Camera sector: %s\n\n", name ? name : "");
                }
                DebugConsole_PopActiveConsole();
            }
            if (request->ptSectorObject) QCube_isDrawOutside = 0;
        }
        if (walkFlag) QCube_TraverseWorldTree(world);
        for (DynCubeObj* o = world->ptFirstManualObj; o; o = o->ptNext) World_DrawManualDynCubeObj(&o->tQObj.tQTask);
        // Without a walk the queued manual objects are discarded, so no Enter calls run.
        if (walkFlag)
            QCube_CallHandlers(world);
        else
            EmptyQueues();
    }
    // The inside-sector state lasts only for this draw.
    QCube_ptInsideSector = nullptr;
    QCube_ptInsideSectorObject = nullptr;
    QCube_isInsideSectorObjectDrawn = 0;
    QCube_isDrawOutside = 1;
}

void QCube_TraverseWorldTree(World* world) {
    World_ptExternalCube = -1;
    QCube_ptWorld = world;
    for (int32_t a = 0; a < 3; ++a) QCube_tOrigoInt32x3[a] = world->anOrigin[a];
    QCube_tOrigoReal32x3 = Real32x3{static_cast<float>(world->anOrigin[0]), static_cast<float>(world->anOrigin[1]),
                                    static_cast<float>(world->anOrigin[2])};
    QCube_tOrigoReal64x3 = Real64x3{static_cast<double>(world->anOrigin[0]), static_cast<double>(world->anOrigin[1]),
                                    static_cast<double>(world->anOrigin[2])};
    const float zoom = TransContext_tActiveTransContext.fZoom;
    int32_t level = QCube_DynCubeDetailLevel;
    // A zoom in (0,1] raises the level by 1/sqrt(zoom), e.g. 100 at zoom 0.25 gives 200; other
    // zooms keep the base level.
    if (!(zoom > 1.0f) && zoom > 0.0f)
        level = static_cast<int32_t>(static_cast<float>(QCube_DynCubeDetailLevel) / std::sqrt(zoom));
    QCube_nMainDetailLevel = level <= kMinMainDetail - 1 ? kMinMainDetail : level;
    QCube_ProcessCube(world);
}

void QCube_ProcessCube(World* world) {
    QCubeModule& m = QCube_t;
    m.nFloor = world->ptFlatWater ? World_GetInt32FromReal64(world->ptFlatWater->fHeight) : kNoFloor;
    const int32_t frame = Display_GetFrameCount();
    // Stamps keep 16 bits, so frame 0x10000 has stamp 0 and previous stamp 0xffff.
    m.nFrame = frame & 0xffff;
    m.nPreviousFrame = (frame - 1) & 0xffff;
    World_ClearImmediateStackItems();
    QCube_nFastTerrainCube = 0;
    QCube_nDrawHashTerrainCube = 0;
    QCube_nDroppedTerrainCubes = 0;
    const TransContext& t = TransContext_tActiveTransContext;
    m.fTx = t.fZoom;
    m.fTy = t.fDerivedScale;
    constexpr float kRoot = static_cast<float>(kRootHalf);
    // The slack is sqrt(3)·sqrt(1+t²)·2^30: the root corner radius widened for a view slope t.
    m.fKx = static_cast<float>(kConeFactor / std::cos(std::atan(static_cast<double>(m.fTx)))) * kRoot;
    m.fKy = static_cast<float>(kConeFactor / std::cos(std::atan(static_cast<double>(m.fTy)))) * kRoot;
    for (int32_t a = 0; a < 3; ++a) m.anCamera[a] = World_GetInt32FromReal64((&t.vCamera.x)[a]);
    for (int32_t c = 0; c < 8; ++c) {
        // Bit a of c picks the sign on axis a, e.g. c=5 gives (+,-,+).
        for (int32_t a = 0; a < 3; ++a) m.anCornerWorld[c][a] = (c >> a) & 1 ? kRootHalf : -kRootHalf;
        Turn(m.anCornerWorld[c], m.anCornerView[c]);
    }
    // The walk starts above the root, as if the root were corner 0 of a parent.
    int32_t rootWorld[3], rootView[3];
    // The root centre, minus the world origin, made relative to the camera.
    for (int32_t a = 0; a < 3; ++a)
        rootWorld[a] = WrapSub(Wrap(-static_cast<int64_t>(world->anOrigin[a])), m.anCamera[a]);
    Turn(rootWorld, rootView);
    for (int32_t a = 0; a < 3; ++a) {
        m.anWorld[a] = WrapSub(rootWorld[a], m.anCornerWorld[0][a]);
        m.anView[a] = WrapSub(rootView[a], m.anCornerView[0][a]);
    }
    m.nLevel = -1;
    m.ptRoot = world->ptRoot;
    m.ptCube = nullptr;
    m.nStack = 0;
    m.pbTree = static_cast<const uint8_t*>(world->ptCubeTree);
    m.pbMesh = static_cast<const uint8_t*>(world->ptCubeMesh);
    const uint8_t* terrainRoot = m.pbTree ? m.pbTree + WORLD_CUBE_RECORD_SIZE : nullptr;
    // The first entry has corner 0 and walks whichever trees exist.
    Push(terrainRoot, (m.ptRoot ? kTree0 : 0) | (terrainRoot ? kHasTerrain : 0));
    while (m.nStack > 0) {
        WalkEntry& top = m.atStack[m.nStack - 1];
        if (top.nFlags & kEntered)
            Climb(top);
        else
            Enter(top);
    }
    // Entries this pass did not use are free for the next.
    for (CubeHashEntry& e : QCube_atCubeHash)
        if (e.nFrame != m.nFrame) e.nFrame = QCUBE_HASH_EMPTY;
}

void QCube_CallHandlers(World* world) {
    const Real64x3* camera = &TransContext_tActiveTransContext.vCamera;
    // The camera-cube enter event comes before every queue and the leave event after them all.
    World_TriggerQTaskEventXyz(world, QTASK_EVENT_ENTER_CAMERA_CUBE, nullptr, camera, QTASK_GROUP_ALL);
    for (int32_t q = 0; q < QCUBE_CALL_QUEUES; ++q) {
        // Network work runs between queues; terrain tasks get Enter before queue kTerrainQueue's
        // own calls, and shadow volumes are flushed after each queue.
        App_RunNetworkInterrupt();
        if (q == kTerrainQueue && world->ptTerrainQTaskList)
            for (uint32_t i = 0; i < QTaskList_GetCount(world->ptTerrainQTaskList); ++i)
                QTask_TriggerQTaskEvent(QTaskList_Get(world->ptTerrainQTaskList, i), QTASK_EVENT_ENTER, nullptr);
        CallQueue_CallHandlers(&QCube_atCallQueues[q]);
        ShadowVolume_Flush();
    }
    World_TriggerQTaskEventXyz(world, QTASK_EVENT_LEAVE_CAMERA_CUBE, nullptr, camera, QTASK_GROUP_ALL);
}
