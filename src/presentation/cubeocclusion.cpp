/*
 * Keeps a 64 by 48 one-bit coverage buffer, rasterises triangles into it and builds lookup masks
 * from constant tables. CubeOcclusion_Open registers the "OcclusionDraw" event on the base task
 * type, clears the buffer and derives the mask tables. CubeOcclusion_ResetList clears the buffer
 * again and takes view scales from the active transform context and the global cube positions.
 * CubeOcclusion_DrawTriangle fills rows scanline by scanline, while the check functions return
 * fixed answers without reading the buffer.
 */
#include "presentation/cubeocclusion.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "presentation/primitive.h"
#include "presentation/qcube.h"
#include "presentation/transcontext.h"

uint32_t CubeOcclusion_abFrameBuffer[CUBEOCCLUSION_ROWS][2] = {};
double CubeOcclusion_vScreenFOVX = 0.0, CubeOcclusion_vScreenFOVY = 0.0;
double CubeOcclusion_vVertexMaxX = 0.0, CubeOcclusion_vVertexMaxY = 0.0;
const uint8_t CubeOcclusion_aaiFaceTable[6][4] = {{6, 4, 2, 0}, {5, 7, 1, 3}, {4, 5, 0, 1},
                                                  {7, 6, 3, 2}, {0, 1, 2, 3}, {6, 7, 4, 5}};
const uint8_t CubeOcclusion_aabEdgeMap[8][6] = {{0, 1, 2, 3, 4, 5}, {3, 2, 0, 1, 4, 5}, {1, 0, 3, 2, 4, 5},
                                                {2, 3, 1, 0, 4, 5}, {1, 0, 2, 3, 4, 5}, {3, 2, 1, 0, 4, 5},
                                                {0, 1, 3, 2, 4, 5}, {2, 3, 0, 1, 4, 5}};
const uint8_t CubeOcclusion_aabEdgeMapInverse[8][6] = {{0, 1, 2, 3, 4, 5}, {2, 3, 1, 0, 4, 5}, {1, 0, 3, 2, 4, 5},
                                                       {3, 2, 0, 1, 4, 5}, {1, 0, 2, 3, 4, 5}, {3, 2, 1, 0, 4, 5},
                                                       {0, 1, 3, 2, 4, 5}, {2, 3, 0, 1, 4, 5}};
uint8_t CubeOcclusion_aabEdgeMaskMap[8][64] = {};
uint8_t CubeOcclusion_aabEdgeMaskMapInverse[8][64] = {};
uint8_t CubeOcclusion_abEnableVertex[64] = {};
int32_t CubeOcclusion_nPrimTypeFixme = 0;

namespace {

constexpr double kScreenOriginX = 32.0, kScreenOriginY = 24.0;  // of a 64 x 48 screen
constexpr double kFovFactor = 1.2;

QTaskEvent CubeOcclusion_eOcclusionDrawQTaskEvent = QTASK_EVENT_NULL;

// Truncation, except that a value just below 0 lands on -1 rather than 0.
int32_t Cell(double v) {
    // Clamping before the cast keeps huge or infinite values within int32 range. Example: -0.5
    // gives -1 and 2.7 gives 2, but -1.5 truncates to -1.
    const auto t = static_cast<int32_t>(std::clamp(v, -1.0e9, 1.0e9));
    return (t == 0 && v < 0.0) ? -1 : t;
}

// x of the edge from p to q at height y (p.y != q.y).
double EdgeX(const CubeOcclusionPoint& p, const CubeOcclusionPoint& q, double y) {
    return p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y);
}

// Sets columns [from, to) of the row.
void FillSpan(int32_t row, int32_t from, int32_t to) {
    // Example: columns 30 to 35 set bits 30 and 31 of the first word and bits 0 to 2 of the
    // second. An hi of 32 is handled separately because shifting 1u by 32 is undefined.
    for (int32_t w = 0; w < 2; ++w) {
        const int32_t lo = std::max(from - 32 * w, 0), hi = std::min(to - 32 * w, 32);
        if (lo >= hi) continue;
        const uint32_t upper = hi == 32 ? ~0u : ((1u << hi) - 1u);
        CubeOcclusion_abFrameBuffer[row][w] |= upper & ~((1u << lo) - 1u);
    }
}

}  // namespace

void CubeOcclusion_Open() {
    CubeOcclusion_eOcclusionDrawQTaskEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "OcclusionDraw");
    std::memset(CubeOcclusion_abFrameBuffer, 0, sizeof CubeOcclusion_abFrameBuffer);
    // For every set bit f of the 6-bit mask m, each entry ORs in the bit that row o of the map, or
    // of the inverse map, gives for f.
    for (int32_t o = 0; o < 8; ++o)
        for (int32_t m = 0; m < 64; ++m) {
            uint8_t map = 0, inverse = 0;
            for (int32_t f = 0; f < 6; ++f)
                if (m & (1 << f)) {
                    map = static_cast<uint8_t>(map | 1 << CubeOcclusion_aabEdgeMap[o][f]);
                    inverse = static_cast<uint8_t>(inverse | 1 << CubeOcclusion_aabEdgeMapInverse[o][f]);
                }
            CubeOcclusion_aabEdgeMaskMap[o][m] = map;
            CubeOcclusion_aabEdgeMaskMapInverse[o][m] = inverse;
        }
    // Each entry collects every corner index listed for the faces whose bits are set in m.
    for (int32_t m = 0; m < 64; ++m) {
        uint8_t corners = 0;
        for (int32_t f = 0; f < 6; ++f)
            if (m & (1 << f))
                for (uint8_t c : CubeOcclusion_aaiFaceTable[f]) corners = static_cast<uint8_t>(corners | 1 << c);
        CubeOcclusion_abEnableVertex[m] = corners;
    }
}

void CubeOcclusion_Close() {
    QTask_DeleteQTaskEvent(CubeOcclusion_eOcclusionDrawQTaskEvent);
    CubeOcclusion_eOcclusionDrawQTaskEvent = QTASK_EVENT_NULL;
}

QTaskEvent CubeOcclusion_GetOcclusionDrawQTaskEvent() { return CubeOcclusion_eOcclusionDrawQTaskEvent; }

void CubeOcclusion_ResetList() {
    std::memset(CubeOcclusion_abFrameBuffer, 0, sizeof CubeOcclusion_abFrameBuffer);
    const TransContext& t = TransContext_tActiveTransContext;
    // Example: a zoom of 1 gives 32 / 1.2, about 26.7.
    CubeOcclusion_vScreenFOVX = kScreenOriginX / (static_cast<double>(t.fZoom) * kFovFactor);
    CubeOcclusion_vScreenFOVY = kScreenOriginY / (static_cast<double>(t.fDerivedScale) * kFovFactor);
    // Starting from the first position keeps the maximum over the positions alone.
    double maxX = QCube_atGlobalCubePos[0].x, maxY = QCube_atGlobalCubePos[0].y;
    for (const Real64x3& p : QCube_atGlobalCubePos) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // Multiplying back by the factor leaves maxX * 32 / zoom. Example: 0.5 with a zoom of 1 gives
    // 16.
    CubeOcclusion_vVertexMaxX = maxX * CubeOcclusion_vScreenFOVX * kFovFactor;
    CubeOcclusion_vVertexMaxY = maxY * CubeOcclusion_vScreenFOVY * kFovFactor;
}

// Nothing is drawn into the buffer, so nothing can be hidden behind it.
int32_t CubeOcclusion_CheckRectangle(const CubeOcclusionPoint* /*min*/, const CubeOcclusionPoint* /*max*/) {
    return 1;
}
int32_t CubeOcclusion_CheckCube(const void* /*cube*/) { return 0; }
void CubeOcclusion_DrawRectangle(const CubeOcclusionPoint* /*min*/, const CubeOcclusionPoint* /*max*/) {}

void CubeOcclusion_DrawTriangle(const CubeOcclusionPoint* a, const CubeOcclusionPoint* b,
                                const CubeOcclusionPoint* c) {
    CubeOcclusionPoint p[3] = {*a, *b, *c};
    // Three swaps sort the corners by y, top first.
    if (p[1].y < p[0].y) std::swap(p[0], p[1]);
    if (p[2].y < p[1].y) std::swap(p[1], p[2]);
    if (p[1].y < p[0].y) std::swap(p[0], p[1]);
    // Rows cover integer y with p[0].y < y <= p[2].y, clipped to the buffer. Cell's -1 rule lets
    // p[0].y = -0.5 still fill row 0. The loop runs only when p[2].y > p[0].y, so the long edge
    // never divides by zero.
    const int32_t first = std::max(Cell(p[0].y) + 1, 0);
    const int32_t last = std::min(Cell(p[2].y), CUBEOCCLUSION_ROWS - 1);
    for (int32_t row = first; row <= last; ++row) {
        const double y = row;
        const double xLong = EdgeX(p[0], p[2], y);
        // The upper edge serves rows down to p[1].y unless that edge is flat; the lower edge
        // serves the rest, and p[1].x is used when the lower edge is flat too.
        const double xShort = (y <= p[1].y && p[1].y != p[0].y) ? EdgeX(p[0], p[1], y)
                              : (p[2].y != p[1].y)              ? EdgeX(p[1], p[2], y)
                                                                : p[1].x;
        const int32_t left = std::max(Cell(std::min(xLong, xShort)), 0);
        // The span ends before the cell of the right x, so x from 10.2 to 20.7 fills columns 10 to
        // 19.
        const int32_t right = std::min(Cell(std::max(xLong, xShort)), CUBEOCCLUSION_COLUMNS);
        FillSpan(row, left, right);
    }
}

void CubeOcclusion_DrawBufferFixme() {
    auto* p = static_cast<Primitive*>(Primitive_GetNextFreePrimitive(sizeof(Primitive)));
    // When the block comes back null, nothing is queued.
    if (!p) return;
    *p = Primitive{nullptr, CubeOcclusion_nPrimTypeFixme, 0};
    Primitive_AddToList(0, p);
}
