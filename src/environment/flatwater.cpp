/*
 * Draws an endless water plane at a fixed height as screen-space strips and publishes the one
 * process-wide water description. Enter finds where the plane shows on screen, builds an outline
 * of a left and right point per screen row, casts a ray through each point back onto the plane to
 * get its texture coordinates, depth and fog, then registers one strip per layer child plus a fog
 * strip after the last layer. Layers are FlatLayer children that scroll on Run and load their
 * texture on UpdateInternalData. Create points the active world at FlatWater_tWorldWater,
 * UpdateInternalData fills in its height and mean layer colour, and Delete unhooks it.
 */
#include "environment/flatwater.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "environment/envparameters.h"
#include "level/level.h"
#include "presentation/drawterrainmesh.h"
#include "presentation/qvertex.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "presentation/viewport.h"

WorldWater FlatWater_tWorldWater{};

namespace {

// 4096 world units to the metre: the default 30000 m distance becomes 122,880,000 units.
constexpr float kUnitsPerMetre = 4096.0f;
// Nearer than this to the plane, in height, the water is not drawn.
constexpr float kNearLimit = 409.6f;  // 0.1 m
constexpr float kLargest = 3.4028235e38f;
constexpr int32_t kBands = 10;
constexpr int32_t kWaterRenderFlags = 0x51420000;
constexpr int32_t kFogRenderFlags = 0x51400000;
constexpr double kWorldShift = 1073741824.0;  // 2^30: keeps the fraction below positive

// Type handles and shared parameter lists for the water and its layers, filled by Open and cleared
// by Close.
struct FlatWaterModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eLayerType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptLayerParameterList = nullptr;
};

FlatWaterModule FlatWater_t;

FlatWater* AsWater(QTask* task) { return reinterpret_cast<FlatWater*>(task); }
FlatLayer* AsLayer(QTask* task) { return reinterpret_cast<FlatLayer*>(task); }
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Which side of the line through a and b q lies on: >0 left, <0 right.
float Side(const Real32x2& a, const Real32x2& b, const Real32x2& q) {
    // Cross product of b - a with q - a: for a = (0,0), b = (1,0), q = (0,1) it gives 1, left of
    // the line.
    return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
}

// The visible water on the screen: the clip rectangle cut by the far edge line
// of the plane. Every y level carries its left and right point, ordered by y,
// then x; more levels lie near the far edge, where the view changes fastest.
// Returns the point count (0: no water in view).
int32_t BuildOutline(const Real32x3& side, const Real32x3& forward, float d, float hd, Real32x2* out) {
    // Plane points are taken as s along side and a along forward from under the eye, at hd above
    // it (hd is plane height minus eye height).
    const TransContext& tc = TransContext_tActiveTransContext;
    const auto toCamera = [&](float s, float a) {
        const Real32x3 w{s * side.x + a * forward.x, s * side.y + a * forward.y, s * side.z + a * forward.z + hd};
        Real32x3 c;
        Real32x9_MulReal32x3(&c, &tc.mCamera, &w);
        return c;
    };
    // The far edge runs from (-d, d) to (d, d); if either end is behind the camera (z <= 0) the
    // outline is empty.
    const Real32x3 ca = toCamera(-d, d), cb = toCamera(d, d);
    if (ca.z <= 0.0f || cb.z <= 0.0f) return 0;
    Real32x2 a, b;
    TransContext_ProjectRotatedPos(&a, &ca);
    TransContext_ProjectRotatedPos(&b, &cb);
    // Both ends projecting onto one point give no line to cut with.
    if (a.x == b.x && a.y == b.y) return 0;
    // The water side: where nearer water points project.
    float waterSide = 0.0f;
    // Points straight ahead at half, a quarter and a tenth of the distance are tried in turn; the
    // first in front of the camera tells which side of the edge line the water is on, and if none
    // is, nothing is drawn.
    for (float s : {0.5f, 0.25f, 0.1f}) {
        const Real32x3 cn = toCamera(0.0f, d * s);
        if (cn.z <= 0.0f) continue;
        Real32x2 q;
        TransContext_ProjectRotatedPos(&q, &cn);
        waterSide = Side(a, b, q);
        break;
    }
    if (waterSide == 0.0f) return 0;
    const RenderContext& rc = RenderContext_tActiveRenderContext;
    const float x0 = rc.fClipX, y0 = rc.fClipY, x1 = rc.fClipX + rc.fClipWidth, y1 = rc.fClipY + rc.fClipHeight;
    const Real32x2 rect[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Real32x2 poly[8];  // a rectangle cut by a line keeps at most 5 corners
    int32_t n = 0;
    // Each rectangle edge keeps its start corner when it lies on the water side and adds the
    // crossing point when the side changes; with sp = 2 and sq = -6 the crossing is at f = 2 / 8 =
    // 0.25 along the edge.
    for (int32_t i = 0; i < 4; ++i) {
        const Real32x2& p = rect[i];
        const Real32x2& q = rect[(i + 1) % 4];
        const float sp = Side(a, b, p) * waterSide, sq = Side(a, b, q) * waterSide;
        if (sp >= 0.0f && n < 8) poly[n++] = p;
        if ((sp < 0.0f) != (sq < 0.0f) && n < 8) {
            const float f = sp / (sp - sq);
            poly[n++] = Real32x2{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f};
        }
    }
    // Fewer than three corners enclose no area.
    if (n < 3) return 0;
    float top = kLargest, bottom = -kLargest;
    for (int32_t i = 0; i < n; ++i) {
        top = std::min(top, poly[i].y);
        bottom = std::max(bottom, poly[i].y);
    }
    // Levels are every polygon corner's y plus nine bands whose spacing grows with the square of
    // k/10, so they bunch toward the smallest y: k = 1 sits at 1% of the span, k = 5 at 25%, k = 9
    // at 81%. At most 8 corners and 9 bands give 17 levels, 34 points.
    float levels[8 + kBands];
    int32_t nLevels = 0;
    for (int32_t i = 0; i < n; ++i) levels[nLevels++] = poly[i].y;
    for (int32_t k = 1; k < kBands; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(kBands);
        levels[nLevels++] = top + (bottom - top) * f * f;
    }
    std::sort(levels, levels + nLevels);
    int32_t count = 0;
    float last = -kLargest;
    // A level is emitted only while both of its points still fit in the outline array.
    for (int32_t l = 0; l < nLevels && count + 2 <= FLATWATER_MAX_OUTLINE; ++l) {
        const float y = levels[l];
        // After sorting, equal levels are neighbours, so each y is emitted once.
        if (l > 0 && y == last) continue;
        last = y;
        float left = kLargest, right = -kLargest;
        for (int32_t i = 0; i < n; ++i) {
            const Real32x2& p = poly[i];
            const Real32x2& q = poly[(i + 1) % n];
            // Edges wholly above or below the level are skipped; a zero product means an endpoint
            // lies on the level and the edge counts.
            if ((p.y - y) * (q.y - y) > 0.0f) continue;
            // A horizontal edge on the level gives both of its ends rather than a division by
            // zero.
            if (p.y == q.y) {
                left = std::min({left, p.x, q.x});
                right = std::max({right, p.x, q.x});
                continue;
            }
            const float x = p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        // A level that meets no edge adds no pair.
        if (left > right) continue;
        out[count++] = Real32x2{left, y};
        out[count++] = Real32x2{right, y};
    }
    return count;
}

}  // namespace

QTaskType FlatWater_GetQTaskType() { return FlatWater_t.eType; }
QTaskType FlatWaterLayer_GetQTaskType() { return FlatWater_t.eLayerType; }

// Defaults: height 5 world units, distance 30 km, fog factor 0.833333 and black fog colour; the
// water registers itself with the world by hand, and the active world's water pointer is aimed at
// the shared description.
void* FlatWater_CreateHandler(QTask* task, void*) {
    FlatWater* w = AsWater(task);
    World_InitDynCubeObj(task);
    w->ptWorld = World_ptActiveWorld;
    w->fHeight = 5.0;
    w->fDistance = 30000.0f;
    w->fFogAmount = 0.833333f;
    w->vFogColour = Real32x3{0.0f, 0.0f, 0.0f};
    if (w->ptWorld) World_RegisterManualObj(w->ptWorld, task);
    if (World_ptActiveWorld) {
        World_ptActiveWorld->ptFlatWater = &FlatWater_tWorldWater;
        FlatWater_tWorldWater.fHeight = w->fHeight;
    }
    return nullptr;
}

void* FlatWater_DeleteHandler(QTask* task) {
    FlatWater* w = AsWater(task);
    // The pointer is cleared on the active world, and the manual registration is removed from the
    // world stored at creation.
    if (World_ptActiveWorld) World_ptActiveWorld->ptFlatWater = nullptr;
    if (w->ptWorld) World_RemoveManualObj(w->ptWorld, task);
    return nullptr;
}

// Runs each child in turn; a child may delete itself.
void* FlatWater_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* FlatWater_UpdateInternalDataHandler(QTask* task, void*) {
    FlatWater* w = AsWater(task);
    // The published height goes through float, so it carries only float precision even though both
    // ends are double.
    FlatWater_tWorldWater.fHeight = static_cast<double>(static_cast<float>(w->fHeight));
    Real32x3 sum{0.0f, 0.0f, 0.0f};
    int32_t n = 0;
    const QTaskType lt = FlatWater_t.eLayerType;
    // n is bumped in the loop step, so after the loop it is the number of layer children.
    for (QTask* c = QTask_GetFirstChildOfType(task, lt); c; c = QTask_GetNextSiblingOfType(c, lt), ++n) {
        const Real32x3& col = AsLayer(c)->vColour;
        sum = Real32x3{sum.x + col.x, sum.y + col.y, sum.z + col.z};
    }
    // The mean, divided: a product with 1/n lands a step off for three layers.
    const float count = static_cast<float>(n);
    // With no layers the colour is black; two layers of (1,0,0) and (0,0,1) give (0.5, 0, 0.5).
    FlatWater_tWorldWater.vColour = n ? Real32x3{sum.x / count, sum.y / count, sum.z / count} : Real32x3{0, 0, 0};
    // The fog colour is clamped in place to [0, 1], so the stored, edited and saved value is the
    // clamped one.
    w->vFogColour = Real32x3{Clamp01(w->vFogColour.x), Clamp01(w->vFogColour.y), Clamp01(w->vFogColour.z)};
    return nullptr;
}

void* FlatWater_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = FlatWater_t.ptParameterList;
    return nullptr;
}

void* FlatWater_EnterHandler(QTask* task, void*) {
    const FlatWater* w = AsWater(task);
    const TransContext& tc = TransContext_tActiveTransContext;
    // The distance is kept in metres and turned into world units only here.
    const float d = w->fDistance * kUnitsPerMetre;
    const auto hd = static_cast<float>(w->fHeight - tc.vCamera.z);
    // Written as a negated test so a NaN height also draws nothing; within 0.1 m of the plane
    // nothing is drawn either.
    if (!(std::fabs(hd) >= kNearLimit)) return nullptr;
    // The camera matrix's third row is the view direction in world space.
    const Real32x3 view{tc.mCamera.m20, tc.mCamera.m21, tc.mCamera.m22};
    // The view flattened onto the horizontal; looking straight up or down it has no length and +x
    // is taken instead.
    Real32x3 forward{view.x, view.y, 0.0f};
    if (Real32x3_SquaredLen(&forward) > 0.0f)
        Real32x3_Normalize(&forward);
    else
        forward = Real32x3{1.0f, 0.0f, 0.0f};
    const Real32x3 up{0.0f, 0.0f, 1.0f};
    Real32x3 side;
    // up x forward gives the horizontal axis across the view, used by BuildOutline for the far
    // edge's sideways extent.
    Real32x3_CrossProduct(&side, &up, &forward);

    Real32x2 outline[FLATWATER_MAX_OUTLINE];
    const int32_t n = BuildOutline(side, forward, d, hd, outline);
    // Points come in pairs per level, so two or fewer mean at most one row and no area.
    if (n <= 2) return nullptr;
    const RenderContext& rc = RenderContext_tActiveRenderContext;
    const float cx = rc.fClipX + rc.fClipHalfWidth, cy = rc.fClipY + rc.fClipHalfHeight;
    const Real32x3 normal{0.0f, 0.0f, 1.0f};
    // The eye in coordinates whose origin is on the water plane directly below or above it.
    const Real32x3 eye{0.0f, 0.0f, -hd};  // relative to the water plane
    QVertex v[FLATWATER_MAX_OUTLINE];
    float fog[FLATWATER_MAX_OUTLINE];
    float depth[FLATWATER_MAX_OUTLINE];
    Real32x3 at[FLATWATER_MAX_OUTLINE];
    for (int32_t i = 0; i < n; ++i) {
        // Undoes the projection: the screen offset from the clip centre over the scale gives a
        // camera-space ray with z = 1, and a zero scale gives 0 on that axis instead of a
        // division.
        const Real32x3 ray{tc.fScaleX != 0.0f ? (outline[i].x - cx) / tc.fScaleX : 0.0f,
                           tc.fScaleY != 0.0f ? (outline[i].y - cy) / tc.fScaleY : 0.0f, 1.0f};
        Real32x3 dir;
        // The transposed camera matrix turns the camera-space ray into a world direction.
        Real32x9_MulTransposedReal32x3(&dir, &tc.mCamera, &ray);
        Real32x3_Normalize(&dir);
        Real32x3 onPlane{0.0f, 0.0f, 0.0f};
        Real32x3_ProjectPointToPlane(&onPlane, &eye, &dir, &normal);
        // The hit point moved back to eye-relative coordinates, its height being hd by
        // construction.
        const Real32x3 p{onPlane.x, onPlane.y, hd};  // relative to the eye
        at[i] = p;
        // Depth along the view direction, never below 4096 units (1 m), feeds the vertex depth and
        // the fog.
        depth[i] = std::max(Real32x3_DotProduct(&p, &view), 4096.0f);
        // Fog grows with the logarithmic depth from the viewport and the terrain's fog density,
        // then is clamped to [0, 1]; the water's own fog amount takes no part.
        const float f = static_cast<float>(Viewport_GetLogZ(depth[i]) - 130) * 2000.0f * DrawTerrainMesh_vFogDensity /
                        256.0f;
        fog[i] = Clamp01(f);
    }
    const QTaskType lt = FlatWater_t.eLayerType;
    // The fog strip is drawn only after the last layer, so it covers all layers exactly once.
    const QTask* lastLayer = QTask_GetLastChildOfType(task, lt);
    for (QTask* c = QTask_GetFirstChildOfType(task, lt); c; c = QTask_GetNextSiblingOfType(c, lt)) {
        const FlatLayer* l = AsLayer(c);
        const double s = l->fScale;
        // The camera's position times the layer scale, reduced to its fraction, keeps the texture
        // fixed to the world while the vertex coordinates are eye-relative; the 2^30 shift keeps
        // the fmod argument positive, since fmod of a negative value is negative.
        const auto fx = static_cast<float>(std::fmod((tc.vCamera.x + kWorldShift) * s, 1.0));
        const auto fy = static_cast<float>(std::fmod((tc.vCamera.y + kWorldShift) * s, 1.0));
        // u and v are eye-relative plane coordinates times the scale, plus the scroll offset and
        // the camera fraction; alpha and colour come from the layer.
        for (int32_t i = 0; i < n; ++i)
            v[i] = QVertex{outline[i].x, outline[i].y, depth[i], at[i].x * l->fScale + l->fXOffset + fx,
                           at[i].y * l->fScale + l->fYOffset + fy, l->fAlpha, l->vColour.x, l->vColour.y,
                           l->vColour.z};
        // A layer whose texture did not load is drawn untextured.
        QVertex_ptActiveTexture = l->isTextureLoaded ? &l->tTexture : nullptr;
        QVertexStrip strip{0, kWaterRenderFlags, -1, n, v};
        RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
        if (c != lastLayer) continue;
        // The fog strip uses the fog factor as alpha and the fog colour, with no texture.
        for (int32_t i = 0; i < n; ++i)
            v[i] = QVertex{outline[i].x, outline[i].y, depth[i], 0.0f, 0.0f, fog[i], w->vFogColour.x,
                           w->vFogColour.y, w->vFogColour.z};
        QVertex_ptActiveTexture = nullptr;
        QVertexStrip overlay{0, kFogRenderFlags, -1, n, v};
        RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &overlay);
    }
    return nullptr;
}

void* FlatWaterLayer_CreateHandler(QTask* task, void*) {
    // Layers of the water and the sky share FlatLayer, so creation, freeing and scrolling are
    // shared too.
    FlatLayer_Init(AsLayer(task));
    return nullptr;
}

void* FlatWaterLayer_DeleteHandler(QTask* task) {
    FlatLayer_Free(AsLayer(task));
    return nullptr;
}

void* FlatWaterLayer_RunHandler(QTask* task) {
    FlatLayer_Scroll(AsLayer(task));
    return nullptr;
}

// The whole name is the path under "LOCAL:", directories included.
void* FlatWaterLayer_UpdateInternalDataHandler(QTask* task, void*) {
    FlatLayer* l = AsLayer(task);
    // The last byte is forced to a terminator, so a full or unterminated name still forms a
    // string.
    l->zTextureFileName[sizeof(l->zTextureFileName) - 1] = '\0';
    // Room for the "LOCAL:" prefix and the whole name; snprintf cuts anything longer.
    char path[8 + sizeof(l->zTextureFileName)];
    std::snprintf(path, sizeof(path), "LOCAL:%s", l->zTextureFileName);
    FlatLayer_ApplyTexture(l, path);
    return nullptr;
}

void* FlatWaterLayer_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = FlatWater_t.ptLayerParameterList;
    return nullptr;
}

void FlatWater_Open() {
    FlatWaterModule& m = FlatWater_t;
    m = FlatWaterModule{};
    // The water is a DynCubeObj so the world can register it; a layer is a plain task.
    m.eType = QTask_NewQTaskType("FlatWater", sizeof(FlatWater), DynCubeObj_GetQTaskType(), 0);
    m.eLayerType = QTask_NewQTaskType("FlatWaterLayer", sizeof(FlatLayer), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, FlatWater_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, FlatWater_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, FlatWater_EnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, FlatWater_RunHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRegisterQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRemoveQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(m.eLayerType, QTASK_EVENT_CREATE, FlatWaterLayer_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eLayerType, QTASK_EVENT_DELETE, FlatWaterLayer_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eLayerType, QTASK_EVENT_RUN, FlatWaterLayer_RunHandler);
    // Without the level's parameter events neither type gets parameter lists or UpdateInternalData
    // handlers.
    if (ParameterList_GetGetParameterListQTaskEvent() == QTASK_EVENT_NULL) return;
    const QTaskEvent get = ParameterList_GetGetParameterListQTaskEvent();
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(m.eType, get, FlatWater_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, update, FlatWater_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(m.eLayerType, get, FlatWaterLayer_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eLayerType, update, FlatWaterLayer_UpdateInternalDataHandler);
    const EnvParameter water[] = {
        {offsetof(FlatWater, fFogAmount), Level_GetParameterTypeReal32(), "Fog Amount", true, 0.0, 1.0},
        {offsetof(FlatWater, fHeight), Level_GetParameterTypeReal64(), "Z Pos"},
        {offsetof(FlatWater, fDistance), Level_GetParameterTypeReal32(), "Distance"},
        {offsetof(FlatWater, vFogColour), Level_GetParameterTypeRGB(), "Fog Color"},
    };
    m.ptParameterList = EnvParameters_Build(water, 4, 4);
    m.ptLayerParameterList = FlatLayer_BuildParameterList();
}

void FlatWater_Close() {
    FlatWaterModule& m = FlatWater_t;
    // Freed in reverse order of creation: lists first, then the layer type, then the water type.
    if (m.ptLayerParameterList) ParameterList_Delete(m.ptLayerParameterList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eLayerType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eLayerType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = FlatWaterModule{};
}
