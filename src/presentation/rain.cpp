/*
 * Runs a rain or snow effect as a task derived from the dynamic cube object type. Each tick,
 * Rain_UpdateParticles ramps the intensity toward on or off, moves the drops of one tile-wide,
 * layer-high block and spawns new ones. On each enter event under the Direct3D render mode, the
 * handler traces the ground under a window of cells around the camera. It then builds view-space
 * quads for the drops in four variant tables, marks which cells reach the screen and queues one
 * sort-render item per visible cell. The sort callback works out, per layer, how many drops of
 * that cell's variant lie above its ground.
 */
#include "presentation/rain.h"

#include <cmath>
#include <initializer_list>

#include "foundation/debugconsole.h"
#include "world/gamefunctions.h"
#include "presentation/display.h"
#include "presentation/rendermode.h"
#include "presentation/sortrender.h"
#include "presentation/transcontext.h"
#include "world/world.h"
#include "world/worldquery.h"

Random Rain_tRandomState;
Real32x3 Rain_atRainOffset[RAIN_OFFSETS];

namespace {

// Module-wide switches: isEnabled gates the sort callback, isTracelines gates grid building in the
// enter handler, and isRain gates queuing in Rain_DrawGrid. Rain_New turns the last two back on.
struct RainModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTask* ptActive = nullptr;
    int32_t isEnabled = 1;
    int32_t isTracelines = 1;
    int32_t isRain = 1;
    int32_t nConsole = 0;
};
RainModule Rain_t;

constexpr float kRamp = 1.0f / 60.0f;  // intensity a tick
constexpr float kGridOrigin = 59924.48f;  // 5.5 cells
constexpr float kDriftScale = 136.53334f;
constexpr float kOffsetScale = 4096.0f;
constexpr double kGridTop = 73728.0;  // three layers
constexpr double kBaseLift = 36864.0;  // a layer and a half
constexpr float kSnowHalf = 81.92f;
constexpr float kRainHalfWidth = 245.76f;
constexpr float kRainHalfHeight = 819.2f;

uint32_t Byte(float v) { return static_cast<uint32_t>(v * 255.0f) & 0xFF; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float Random01() { return Random_GetRandomNumberReal32(&Rain_tRandomState); }

// Within half a step of a bound counts as the bound, so that 60 steps of 1/60
// reach it whatever the rounding.
float Ramp(float v, float step) {
    // Example: after 59 steps up, v is about 0.9833. The 60th step gives about 0.99999, which is
    // past 1 - 1/120 and snaps to exactly 1. Likewise, the way down reaches exactly 0, which the
    // == 0 tests rely on.
    v += step;
    if (v >= 1.0f - kRamp / 2) return 1.0f;
    if (v <= kRamp / 2) return 0.0f;
    return v;
}

// Moves a coordinate back into the tile; 1 when it wrapped.
int32_t Wrap(float* v) {
    // Only one tile is added or removed, which is enough while a tick's drift stays under
    // RAIN_CELL.
    if (*v < 0.0f) {
        *v += RAIN_CELL;
        return 1;
    }
    if (*v > RAIN_CELL) {
        *v -= RAIN_CELL;
        return 1;
    }
    return 0;
}

// Applies only the camera rotation, with no translation; Rain_ComputeGridOutcodes subtracts the
// camera position first.
void ToView(Real32x3* out, const TransContext& tc, double x, double y, double z) {
    const Real32x9& m = tc.mCamera;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    out->x = m.m00 * fx + m.m01 * fy + m.m02 * fz;
    out->y = m.m10 * fx + m.m11 * fy + m.m12 * fz;
    out->z = m.m20 * fx + m.m21 * fy + m.m22 * fz;
}

// The window's cells: row r and column c from the ring offsets.
RainCell& Cell(Rain* r, int32_t row, int32_t column) { return r->aatGrid[r->nRingX + row][r->nRingY + column]; }

}  // namespace

QTaskType Rain_GetQTaskType() { return Rain_t.eType; }
QTask* Rain_GetActive() { return Rain_t.ptActive; }
void Rain_SetEnabled(int32_t flag) { Rain_t.isEnabled = flag; }
int32_t Rain_GetEnabled() { return Rain_t.isEnabled; }

QTask* Rain_New(World* world, Texture* texture, int32_t isRain, double traceStart, double traceEnd) {
    QTask* task = QTask_NewFn(nullptr, Rain_t.eType, nullptr);
    World_InitDynCubeObj(task);
    Rain* r = Rain_Get(task);
    r->tDynCubeObj.nDrawCallQueue = 0;
    r->ptWorld = world;
    r->ptTexture = texture;
    r->nDrops = 0;
    r->fSpawn = 0.0f;
    World_RegisterManualObj(world, task);
    r->isRegistered = 1;
    r->isSnow = isRain ? 0 : 1;
    r->nDensity = RAIN_MAX_DENSITY;
    // Intensity starts at 0, so the effect fades in over 60 ticks once Rain_UpdateStatus turns it
    // on.
    r->fIntensity = 0.0f;
    r->nTick = 0;
    r->fRed = r->fGreen = r->fBlue = 1.0f;
    r->fAlpha = 0.3125f;
    for (auto& row : r->aatGrid)
        for (RainCell& c : row) c.nOutcode = 0;
    r->fTraceStart = traceStart;
    // The trace starts traceStart above the camera and runs traceStart + traceEnd downward, so it
    // ends traceEnd below the camera's height.
    r->fTraceExtent = traceStart + traceEnd;
    r->isGridValid = 0;
    Rain_t.ptActive = task;
    Rain_t.isTracelines = Rain_t.isRain = 1;
    return task;
}

void Rain_Delete(QTask* rain, World* world) {
    if (Rain_t.ptActive == rain) Rain_t.ptActive = nullptr;
    Rain* r = Rain_Get(rain);
    if (r->isRegistered) World_RemoveManualObj(world, rain);
    r->isRegistered = 0;
    QTask_Delete(rain);
}

void* Rain_RegisterHandler(QTask* task, void*) {
    Rain* r = Rain_Get(task);
    // The isRegistered flag makes registering and removing idempotent, so repeated events never
    // register or remove twice.
    if (!r->isRegistered) {
        World_RegisterManualObj(r->ptWorld, task);
        r->isRegistered = 1;
    }
    return nullptr;
}

void* Rain_RemoveHandler(QTask* task, void*) {
    Rain* r = Rain_Get(task);
    if (r->isRegistered) {
        World_RemoveManualObj(r->ptWorld, task);
        r->isRegistered = 0;
    }
    return nullptr;
}

void Rain_UpdateStatus(QTask* rain, int32_t on) { Rain_Get(rain)->isOn = on ? 1 : 0; }
// Zero intensity makes the next enter handler mark the grid stale; if the rain is still on, the
// ramp climbs again from 0 on the next tick.
void Rain_RemoveParticles(QTask* rain) { Rain_Get(rain)->fIntensity = 0.0f; }
void Rain_SetAlpha(QTask* rain, float alpha) { Rain_Get(rain)->fAlpha = Clamp01(alpha); }
void Rain_SetRGB(QTask* rain, float r, float g, float b) {
    Rain* x = Rain_Get(rain);
    x->fRed = Clamp01(r);
    x->fGreen = Clamp01(g);
    x->fBlue = Clamp01(b);
}
void Rain_SetDensity(QTask* rain, int32_t n) {
    // Density is how many offset copies of each drop are built, from 1 up to RAIN_MAX_DENSITY.
    Rain_Get(rain)->nDensity = n < 1 ? 1 : (n > RAIN_MAX_DENSITY ? RAIN_MAX_DENSITY : n);
}

void Rain_UpdateParticles(QTask* rain) {
    Rain* r = Rain_Get(rain);
    // Packs the colour as ARGB, one byte per channel; only rain uses it, since snow is drawn
    // white.
    r->nColour = Byte(r->fAlpha) << 24 | Byte(r->fRed) << 16 | Byte(r->fGreen) << 8 | Byte(r->fBlue);
    r->nTick += 3;
    r->fIntensity = Ramp(r->fIntensity, r->isOn ? kRamp : -kRamp);
    // At zero intensity nothing moves or spawns, so a faded-out effect keeps its drops where they
    // stopped.
    if (r->fIntensity == 0.0f) return;

    const float fall = r->isSnow ? RAIN_SNOW_FALL : RAIN_FALL;
    for (int32_t i = 0; i < r->nDrops; ++i) {
        RainDrop& d = r->atDrop[i];
        d.z -= fall;
        // Drops wrap from the layer's bottom back to its top rather than being removed, so the
        // drop count only grows.
        if (d.z < 0.0f) d.z += RAIN_LAYER;
        if (!r->isSnow) continue;
        // A snowflake keeps its drift for 30 ticks plus a random count below 30, then picks a new
        // drift within half of kDriftScale on each axis.
        if (d.nTimer-- < 0) {
            d.nTimer += 30 + static_cast<int32_t>(Random_GetRandomNumberBelowLimit(&Rain_tRandomState, 30));
            d.fDriftX = (Random01() - 0.5f) * kDriftScale;
            d.fDriftY = (Random01() - 0.5f) * kDriftScale;
        }
        d.x += d.fDriftX;
        d.y += d.fDriftY;
        // Crossing a tile edge flips variant bit 0 for x and bit 1 for y. This matches how the
        // sort callback picks a variant from the parity of a cell's tile coordinates.
        if (Wrap(&d.x)) d.nVariant ^= 1;
        if (Wrap(&d.y)) d.nVariant ^= 2;
    }

    // Each RAIN_SPAWN_STEP of total fall adds one drop near the layer's top, until RAIN_MAX_DROPS
    // exist; a tick whose fall spans several steps adds several.
    r->fSpawn += fall;
    while (r->fSpawn > RAIN_SPAWN_STEP && r->nDrops < RAIN_MAX_DROPS) {
        RainDrop& d = r->atDrop[r->nDrops++];
        d.x = Random01() * RAIN_CELL;
        d.y = Random01() * RAIN_CELL;
        d.z = RAIN_LAYER - fall;
        d.nTimer = 0;
        d.fDriftX = d.fDriftY = 0.0f;
        d.nVariant = static_cast<uint8_t>(Random_GetRandomNumberBelowLimit(&Rain_tRandomState, RAIN_VARIANTS));
        r->fSpawn -= RAIN_SPAWN_STEP;
    }
}

// ---- Drawing ----

void Rain_UpdateGridPosition(QTask* rain) {
    Rain* r = Rain_Get(rain);
    const TransContext& tc = TransContext_tActiveTransContext;
    const Real64x3& cam = tc.vCamera;
    // index gives the camera's cell counted from kGridOrigin, rounded to the nearest cell. ring
    // reduces it into 0 to RAIN_RING - 1 even when it is negative; for example, -3 with a ring of
    // 8 gives 5.
    const auto index = [](double v) { return static_cast<int32_t>(std::floor((v - kGridOrigin) / RAIN_CELL + 0.5)); };
    const auto ring = [](int32_t i) { return ((i % RAIN_RING) + RAIN_RING) % RAIN_RING; };
    const int32_t ix = index(cam.x), iy = index(cam.y);
    r->nRingX = ring(ix);
    r->nRingY = ring(iy);
    const double x0 = static_cast<double>(ix - r->nRingX) * RAIN_CELL;
    const double y0 = static_cast<double>(iy - r->nRingY) * RAIN_CELL;
    r->vGridCamera = cam;
    r->isGridValid = 1;

    CollisionFilter filter{1, rain};
    const double down = -r->fTraceExtent;
    const double cell = RAIN_CELL;
    for (int32_t i = 0; i < RAIN_RING; ++i) {
        for (int32_t j = 0; j < RAIN_RING; ++j) {
            // Slots before nRingX stand for the next period. As a result, window row r, at slot
            // nRingX + r taken mod RAIN_RING, always lies at x = (ix + r) * RAIN_CELL.
            const double x = x0 + (i + (i < r->nRingX ? RAIN_RING : 0)) * cell;
            const double y = y0 + (j + (j < r->nRingY ? RAIN_RING : 0)) * cell;
            const Real64x3 from{x, y, cam.z + r->fTraceStart};
            TraceLinesResult hit{};
            World_GetNextZ(r->ptWorld, &hit, &from, 1, &down, GameFunctions_GetGetNextZEvaluateQTaskEvent(), &filter,
                           RAIN_TRACE_MASK);
            const RainCell point{x, y, hit.vHitPoint.z, 0.0f, RAIN_OUTCODE_VISIBLE};
            // Each result is written into all four copies of the doubled grid, so Cell can index
            // nRingX + row without a modulo.
            r->aatGrid[i][j] = r->aatGrid[i + RAIN_RING][j] = r->aatGrid[i][j + RAIN_RING] =
                r->aatGrid[i + RAIN_RING][j + RAIN_RING] = point;
        }
    }
    r->nTick = 0;
}

void Rain_ComputeGridOutcodes(QTask* rain, double baseZ) {
    Rain* r = Rain_Get(rain);
    const TransContext& tc = TransContext_tActiveTransContext;
    const DisplayMode* mode = Display_GetActiveMode();
    const float width = mode ? static_cast<float>(mode->nWidth) : 0.0f;
    const float height = mode ? static_cast<float>(mode->nHeight) : 0.0f;
    // Only window rows and columns 1 to RAIN_RING - 2 get outcodes; Rain_DrawGrid uses cells up to
    // RAIN_RING - 3 plus their +1 neighbours, which stay inside that range.
    for (int32_t row = 1; row <= RAIN_RING - 2; ++row) {
        for (int32_t column = 1; column <= RAIN_RING - 2; ++column) {
            RainCell& c = Cell(r, row, column);
            // Bits are cleared as soon as either point is inside that bound: 1 left, 2 top, 4
            // right, 8 bottom, 16 in front of the camera. A bit still set means both points are
            // outside on that side.
            int32_t code = 63;
            float depths = 0.0f;
            // Each cell is tested as a vertical column: its position at the volume's bottom,
            // baseZ, and at its top, kGridTop higher.
            for (double z : {baseZ, baseZ + kGridTop}) {
                Real32x3 v;
                ToView(&v, tc, c.x - tc.vCamera.x, c.y - tc.vCamera.y, z - tc.vCamera.z);
                depths += v.z;
                if (v.z > 0.0f) {
                    Real32x2 s;
                    TransContext_ProjectRotatedPos(&s, &v);
                    if (s.x > 0.0f) code &= ~1;
                    if (s.y > 0.0f) code &= ~2;
                    if (s.x < width) code &= ~4;
                    if (s.y < height) code &= ~8;
                    code &= ~16;
                } else {
                    code &= v.x > 0.0f ? ~1 : ~4;
                    code &= v.y > 0.0f ? ~2 : ~8;
                }
            }
            c.nOutcode = code;
            // The sort depth is the mean view z of the two points.
            c.fDepth = depths * 0.5f;
        }
    }
}

void Rain_UpdateVertexBuffer(QTask* rain) {
    Rain* r = Rain_Get(rain);
    const TransContext& tc = TransContext_tActiveTransContext;
    // The quad store is made on first use, holding RAIN_MAX_DROPS * RAIN_OFFSETS four-vertex quads
    // per variant, and it is freed by Rain_DeleteHandler.
    if (!r->patQuads) r->patQuads = new RainVertex[RAIN_VARIANTS][RAIN_MAX_DROPS * RAIN_OFFSETS][4];
    // Half-sizes scale with intensity, so drops shrink to nothing as the effect fades.
    const float hw = (r->isSnow ? kSnowHalf : kRainHalfWidth) * r->fIntensity;
    const float hh = (r->isSnow ? kSnowHalf : kRainHalfHeight) * r->fIntensity;
    const uint32_t colour = r->isSnow ? 0xFFFFFFFFu : r->nColour;
    for (RainVariantTable& t : r->atVariant) t.nCount = 0;
    // Of drops level at the top the newest leads, so each table runs downward.
    int32_t highest = 0;
    for (int32_t i = 1; i < r->nDrops; ++i)
        if (r->atDrop[i].z >= r->atDrop[highest].z) highest = i;
    // All drops fall by the same amount each tick and are spawned in index order, so walking back
    // from the highest index visits them in falling z; the sort callback counts drops above a
    // height by scanning from the front. With no drops, neither loop runs, so the modulo never
    // divides by zero.
    for (int32_t n = 0; n < r->nDrops; ++n) {
        const RainDrop& d = r->atDrop[(highest - n + r->nDrops) % r->nDrops];
        RainVariantTable& t = r->atVariant[d.nVariant & 3];
        auto* quads = r->patQuads[d.nVariant & 3];
        for (int32_t k = 0; k < r->nDensity; ++k) {
            const Real32x3& o = Rain_atRainOffset[k];
            Real32x3 v;
            ToView(&v, tc, d.x + o.x, d.y + o.y, d.z + o.z);
            // Drop m of a table owns the quads from m * nDensity onward, so its first m drops are
            // its first m * nDensity quads.
            RainVertex* q = quads[t.nCount * r->nDensity + k];
            // Quads face the view: corners are offset from the rotated centre in view x and y,
            // with texture coordinates from 0 to 1.
            q[0] = {v.x - hw, v.y - hh, v.z, colour, 0, 0};
            q[1] = {v.x + hw, v.y - hh, v.z, colour, 1, 0};
            q[2] = {v.x - hw, v.y + hh, v.z, colour, 0, 1};
            q[3] = {v.x + hw, v.y + hh, v.z, colour, 1, 1};
        }
        t.afZ[t.nCount++] = d.z;
    }
    const Real32x9& m = tc.mCamera;
    // The 3x3 camera rotation is widened to 4x4 with a zero last row and column.
    const float o[16] = {m.m00, m.m01, m.m02, 0, m.m10, m.m11, m.m12, 0, m.m20, m.m21, m.m22, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i < 16; ++i) r->afOrientation[i] = o[i];
}

void Rain_DrawGrid(QTask* rain) {
    Rain* r = Rain_Get(rain);
    const TransContext& tc = TransContext_tActiveTransContext;
    // baseZ is the camera height less 1.5 layers, rounded to the nearest layer boundary. For
    // example, a camera 2.5 layers up gives a base 1 layer up, and the volume spans base to base
    // plus three layers.
    const double baseZ = std::floor((tc.vCamera.z - kBaseLift) / RAIN_LAYER + 0.5) * RAIN_LAYER;
    // The buffer and outcodes are rebuilt even when isRain blocks queuing.
    Rain_UpdateVertexBuffer(rain);
    Rain_ComputeGridOutcodes(rain, baseZ);
    if (!Rain_t.isRain) return;
    for (int32_t row = 1; row <= RAIN_RING - 3; ++row) {
        for (int32_t column = 1; column <= RAIN_RING - 3; ++column) {
            const RainCell* corners[4] = {&Cell(r, row, column), &Cell(r, row + 1, column), &Cell(r, row, column + 1),
                                          &Cell(r, row + 1, column + 1)};
            // Corner codes are ANDed, so a surviving bit means all four columns are past the same
            // edge or behind the camera. The cell is queued only when the result equals
            // RAIN_OUTCODE_VISIBLE, and its sort key is its deepest corner.
            int32_t code = corners[0]->nOutcode;
            float key = corners[0]->fDepth;
            for (const RainCell* c : corners) {
                code &= c->nOutcode;
                if (c->fDepth > key) key = c->fDepth;
            }
            if (code != RAIN_OUTCODE_VISIBLE) continue;
            auto* item = static_cast<RainSortItem*>(
                SortRender_AllocItem(Rain_SortRenderCallbackVB, static_cast<int32_t>(sizeof(RainSortItem)), key));
            if (item) *item = RainSortItem{rain, row, column, baseZ};
        }
    }
}

void Rain_SortRenderCallbackVB(void* data) {
    if (!Rain_t.isEnabled) return;
    const auto* item = static_cast<const RainSortItem*>(data);
    Rain* r = Rain_Get(item->ptRain);
    const RainCell& cell = Cell(r, item->nRow, item->nColumn);
    // The cell's ground is its highest corner.
    double h0 = cell.z;
    for (const RainCell* c : {&Cell(r, item->nRow + 1, item->nColumn), &Cell(r, item->nRow, item->nColumn + 1),
                              &Cell(r, item->nRow + 1, item->nColumn + 1)})
        if (c->z > h0) h0 = c->z;
    // The variant is built from the parity of the cell's tile x (bit 0) and tile y (bit 1).
    const int32_t variant = (static_cast<int32_t>(std::floor(cell.y / RAIN_CELL)) & 1) << 1 |
                            (static_cast<int32_t>(std::floor(cell.x / RAIN_CELL)) & 1);
    const RainVariantTable& t = r->atVariant[variant];
    // Layers from the top; h is the ground above the layer's bottom.
    for (int32_t k = 0; k < 3; ++k) {
        // h is the ground's height above the bottom of layer k, counting from the top layer.
        // Ground below the layer keeps all drops and ground above it keeps none; in between, drops
        // above h count. For example, with table z values of 0.9, 0.5 and 0.2 layers and h at 0.4
        // layers, m is 2.
        const double h = h0 - item->fBaseZ - kGridTop + RAIN_LAYER * (k + 1);
        int32_t m = 0;
        if (h < 0.0)
            m = t.nCount;
        else if (h <= RAIN_LAYER)
            while (m < t.nCount && t.afZ[m] > h) ++m;
        if (m > 0) {
            // Each layer with drops adds one batch of m * nDensity quads to the frame's tallies.
            ++r->nBatches;
            r->nQuads += m * r->nDensity;
        }
    }
}

void* Rain_EnterHandler(QTask* task, void*) {
    Rain* r = Rain_Get(task);
    // The tallies restart on every enter; nothing else runs unless Direct3D is the active render
    // mode.
    r->nBatches = r->nQuads = 0;
    if (RenderMode_GetActiveRenderMode() != Direct3D_GetRenderMode()) return nullptr;
    if (r->fIntensity == 0.0f) {
        // A faded-out effect marks its grid stale and queues nothing.
        r->isGridValid = 0;
    } else if (Rain_t.isTracelines) {
        Rain_UpdateGridPosition(task);
        Rain_DrawGrid(task);
    }
    return nullptr;
}

void Rain_DestroyCallback() {}
void Rain_RestoreCallback() {}

namespace {

void* Rain_DeleteHandler(QTask* task) {
    Rain* r = Rain_Get(task);
    delete[] r->patQuads;
    r->patQuads = nullptr;
    return nullptr;
}

}  // namespace

void Rain_Open() {
    RainModule& m = Rain_t;
    Random_InitState(&Rain_tRandomState);
    // Each density copy gets a fixed offset within half of kOffsetScale on every axis, chosen once
    // per module open.
    for (Real32x3& o : Rain_atRainOffset) {
        o.x = (Random01() - 0.5f) * kOffsetScale;
        o.y = (Random01() - 0.5f) * kOffsetScale;
        o.z = (Random01() - 0.5f) * kOffsetScale;
    }
    const QTaskType t = m.eType = QTask_NewQTaskType("Rain", sizeof(Rain), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, Rain_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), Rain_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), Rain_RemoveHandler);
    // The vertex data is the task's own.
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Rain_DeleteHandler);
    m.nConsole = DebugConsole_Alloc("Rain", 100);
    m.isEnabled = 1;
    m.ptActive = nullptr;
}

void Rain_Close() {
    RainModule& m = Rain_t;
    if (m.nConsole) DebugConsole_DeAlloc(m.nConsole);
    m.nConsole = 0;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m.eType = QTASK_TYPE_UNDEFINED;
    m.ptActive = nullptr;
}
