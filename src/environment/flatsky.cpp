/*
 * FlatSky tasks each own a sky dome and draw a horizontal plane above the camera that fades into
 * fog, with one textured strip per FlatSkyLayer child. Parameter edits reach the objects through
 * update-internal-data events. On such an event the sky sets the display background from its fog
 * colour and configures the dome, and each layer moves its file name under the mission textures
 * prefix and loads the texture once per new name. Each run event scrolls the layers' texture
 * offsets, and each enter event draws the dome and then the plane. Every live sky sits in the
 * module's list, so FlatSky_SetTime reaches all of them. Open must precede creation, and Close
 * frees the lists and types.
 */
#include "environment/flatsky.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "environment/envparameters.h"
#include "environment/flatskykeyframe.h"
#include "foundation/resource.h"
#include "level/level.h"
#include "presentation/display.h"
#include "presentation/qvertex.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/skydome.h"
#include "presentation/transcontext.h"
#include "world/world.h"

namespace {

// Converts the Z Pos and Distance parameters, which are given in metres, into world units.
constexpr float kUnitsPerMetre = 4096.0f;
constexpr float kNearLimit = 409.6f;  // 0.1 m
// Rows of the plane strip, spaced in 12 equal steps out from the horizon, with two vertices per
// row.
constexpr int32_t kRows = 13;
constexpr int32_t kStripVertices = 2 * kRows;
constexpr int32_t kSkyRenderFlags = 0x41480008;
// Written into a layer's name when its texture is missing. The name then matches the applied name,
// so the load is not tried again on every update.
constexpr char kFileNotFound[] = "File not found";
// Prefix that FlatSkyLayer_FixFilename moves every layer texture name under.
constexpr char kMissionTextures[] = "MISSION:textures/";

struct FlatSkyModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eLayerType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptLayerParameterList = nullptr;
    std::vector<FlatSky*> tSkies;  // live skies; removal does not keep the order
};

FlatSkyModule FlatSky_t;

// Valid only for tasks of the two types that Open registers, sized as FlatSky and FlatLayer.
FlatSky* AsSky(QTask* task) { return reinterpret_cast<FlatSky*>(task); }
FlatLayer* AsLayer(QTask* task) { return reinterpret_cast<FlatLayer*>(task); }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Into [0, 1) by a remainder: a loop would hang on a huge speed.
float Wrap(float offset) {
    // Values already in [0, 1] pass through unchanged, so 1.0 stays 1.0.
    if (offset >= 0.0f && offset <= 1.0f) return offset;
    // Otherwise the remainder is taken and a negative one is shifted up: 2.25 gives 0.25 and -0.25
    // gives 0.75. A tiny negative remainder such as -1e-9 rounds to 1.0 once 1 is added, and so
    // becomes 0.
    float r = std::fmod(offset, 1.0f);
    if (r < 0.0f) r += 1.0f;
    return r >= 1.0f ? 0.0f : r;
}

void SetDomeColours(FlatSky* s) {
    // Hands the dome its colours in the order top, middle 1, middle 2, bottom 1, bottom 2.
    SkyDome_SetColour(s->ptSkyDome, &s->vTop, &s->vMiddle1, &s->vMiddle2, &s->vBottom1, &s->vBottom2);
}

}  // namespace

// ---- Layers, shared with the flat water ----

void FlatLayer_Init(FlatLayer* layer) {
    // Starts with no texture and empty names, so the first apply of a non-empty name loads it. A
    // scale of 0.0001 repeats the texture every 10000 world units.
    std::memset(&layer->tTexture, 0, sizeof(layer->tTexture));
    layer->isTextureLoaded = 0;
    std::memset(layer->zAppliedName, 0, sizeof(layer->zAppliedName));
    std::memset(layer->zTextureFileName, 0, sizeof(layer->zTextureFileName));
    layer->fScale = 0.0001f;
    layer->fXSpeed = layer->fYSpeed = 0.0f;
    layer->fXOffset = layer->fYOffset = 0.0f;
    layer->fAlpha = 1.0f;
    layer->vColour = Real32x3{1.0f, 1.0f, 1.0f};
}

void FlatLayer_Scroll(FlatLayer* layer) {
    // Each run adds the speed to the offset; a non-finite speed counts as 0, so the offset never
    // turns NaN.
    const float dx = std::isfinite(layer->fXSpeed) ? layer->fXSpeed : 0.0f;
    const float dy = std::isfinite(layer->fYSpeed) ? layer->fYSpeed : 0.0f;
    layer->fXOffset = Wrap(layer->fXOffset + dx);
    layer->fYOffset = Wrap(layer->fYOffset + dy);
}

void FlatLayer_ApplyTexture(FlatLayer* layer, const char* path) {
    // Colour channels are clamped to [0, 1] on every apply, even when the texture is unchanged.
    layer->vColour = Real32x3{Clamp01(layer->vColour.x), Clamp01(layer->vColour.y), Clamp01(layer->vColour.z)};
    char* name = layer->zTextureFileName;
    name[sizeof(layer->zTextureFileName) - 1] = '\0';
    // Work is done only for a non-empty name that differs from the last applied one. A name that
    // already holds the not-found text is cut back to exactly that text. Otherwise an existing
    // resource at path replaces any loaded texture, and a missing one turns the name into the
    // not-found text. An empty name leaves the current texture loaded.
    if (name[0] && std::strcmp(name, layer->zAppliedName) != 0) {
        if (std::strstr(name, kFileNotFound)) {
            std::snprintf(name, sizeof(layer->zTextureFileName), "%s", kFileNotFound);
        } else if (Resource_Exists(path)) {
            FlatLayer_Free(layer);
            Texture_Load(&layer->tTexture, nullptr, path);
            layer->isTextureLoaded = 1;
        } else {
            std::snprintf(name, sizeof(layer->zTextureFileName), "%s", kFileNotFound);
        }
    }
    // Remembering the name, including the not-found marker, keeps the next update from loading the
    // same file again.
    std::memcpy(layer->zAppliedName, name, sizeof(layer->zAppliedName));
}

void FlatLayer_Free(FlatLayer* layer) {
    // Guarded by the loaded flag, so calling it twice, or before any load, does nothing.
    if (!layer->isTextureLoaded) return;
    Texture_Free(&layer->tTexture);
    layer->isTextureLoaded = 0;
}

// Names already under the mission textures prefix are left alone. Any other name keeps only the
// part after its last slash or backslash and gets the prefix: a/b/c.png becomes
// MISSION:textures/c.png. The buffer must hold 256 bytes, as the String256 parameter does, and
// longer results are cut to 255 characters.
void FlatSkyLayer_FixFilename(char* name) {
    constexpr size_t kField = 256;
    if (std::strncmp(name, kMissionTextures, sizeof(kMissionTextures) - 1) == 0) return;
    const size_t n = strnlen(name, kField - 1);
    size_t base = 0;
    for (size_t i = 0; i < n; ++i)
        if (name[i] == '/' || name[i] == '\\') base = i + 1;
    char fixed[kField];
    std::snprintf(fixed, sizeof(fixed), "%s%.*s", kMissionTextures, static_cast<int>(n - base), name + base);
    std::memcpy(name, fixed, kField);
}

// ---- Sky ----

QTaskType FlatSky_GetQTaskType() { return FlatSky_t.eType; }
QTaskType FlatSkyLayer_GetQTaskType() { return FlatSky_t.eLayerType; }

void FlatSky_SetTimeCallback(FlatSky* sky, float t) {
    // The keyframe code rewrites the five colours for time t, and the new colours are then pushed
    // to the dome.
    sky->fSkyTime = t;
    FlatSkyKeyframe_ApplyTime(sky, t, &sky->vTop, &sky->vMiddle2, &sky->vMiddle1, &sky->vBottom2, &sky->vBottom1);
    SetDomeColours(sky);
}

void FlatSky_SetTime(float t) {
    // Applies the same time to every live sky.
    for (FlatSky* s : FlatSky_t.tSkies) FlatSky_SetTimeCallback(s, t);
}

void* FlatSky_CreateHandler(QTask* task, void*) {
    // The sky registers as a manual object with the world that is active at creation and keeps
    // that world, so the delete handler removes it from the same one. Each sky gets its own dome
    // and joins the live list.
    FlatSky* s = AsSky(task);
    World_InitDynCubeObj(task);
    s->tDynCubeObj.nDrawCallQueue = 0;
    s->ptWorld = World_ptActiveWorld;
    s->fHeight = 5.0f;
    s->fDistance = 100.0f;
    s->fFogAmount = 0.5f;
    s->vFogColour = Real32x3{0.0f, 0.0f, 0.0f};
    s->fDomeAngle = 15.0f;
    s->vTop = s->vMiddle2 = s->vMiddle1 = s->vBottom2 = s->vBottom1 = Real32x3{0.19f, 0.3f, 0.43f};
    s->isSnapColours = 0;
    s->fSkyTime = 0.0f;
    if (s->ptWorld) World_RegisterManualObj(s->ptWorld, task);
    s->ptSkyDome = SkyDome_New();
    FlatSky_t.tSkies.push_back(s);
    return nullptr;
}

void* FlatSky_DeleteHandler(QTask* task) {
    // Swaps the last live sky into this slot and drops the tail; a sky that is not in the list is
    // skipped.
    FlatSky* s = AsSky(task);
    std::vector<FlatSky*>& v = FlatSky_t.tSkies;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != s) continue;
        v[i] = v.back();
        v.pop_back();
        break;
    }
    SkyDome_Delete(s->ptSkyDome);
    s->ptSkyDome = nullptr;
    if (s->ptWorld) World_RemoveManualObj(s->ptWorld, task);
    return nullptr;
}

// Runs each child in turn; a child may delete itself.
void* FlatSky_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* FlatSky_UpdateInternalDataHandler(QTask* task, void*) {
    FlatSky* s = AsSky(task);
    // Each channel becomes a byte by scaling it to 255 and keeping the low 8 bits: 0.5 gives 127.
    const auto byte = [](float c) { return static_cast<int32_t>(c * 255.0f) & 0xFF; };
    Display_SetBackgroundColourFn(byte(s->vFogColour.x), byte(s->vFogColour.y), byte(s->vFogColour.z));
    // With snapping on, the second middle and bottom colours copy the first ones before the dome
    // receives them.
    if (s->isSnapColours) {
        s->vBottom2 = s->vBottom1;
        s->vMiddle2 = s->vMiddle1;
    }
    // Converts degrees to radians: the default of 15 becomes about 0.2618.
    SkyDome_SetHalfAngle(s->ptSkyDome, s->fDomeAngle * REAL32_PI / 180.0f);
    SetDomeColours(s);
    return nullptr;
}

void* FlatSky_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = FlatSky_t.ptParameterList;
    return nullptr;
}

// Draws the dome, then one strip per layer for a horizontal plane that lies h above the camera and
// reaches out to the fog distance d. f0 is where fog starts: with d of 100 m (409600) and fog 0.5,
// f0 = 409600 - (409600 - 409.6) * 0.5 = 205004.8. k is 1 over f0 - d, so the fade below runs from
// 1 at f0 to 0 at d.
void* FlatSky_EnterHandler(QTask* task, void*) {
    const FlatSky* s = AsSky(task);
    const float d = s->fDistance * kUnitsPerMetre;
    const float h = s->fHeight * kUnitsPerMetre;
    const float f0 = d - (d - kNearLimit) * s->fFogAmount;
    const float k = 1.0f / (f0 - d);
    SkyDome_Draw(s->ptSkyDome);

    const TransContext& tc = TransContext_tActiveTransContext;
    // The camera's third row is the view direction, and its horizontal part gives forward. A
    // straight up or down view falls back to the x axis so that side stays defined.
    const Real32x3 view{tc.mCamera.m20, tc.mCamera.m21, tc.mCamera.m22};
    Real32x3 forward{view.x, view.y, 0.0f};
    if (Real32x3_SquaredLen(&forward) > 0.0f)
        Real32x3_Normalize(&forward);
    else
        forward = Real32x3{1.0f, 0.0f, 0.0f};
    const Real32x3 up{0.0f, 0.0f, 1.0f};
    Real32x3 side;
    Real32x3_CrossProduct(&side, &up, &forward);

    // The far edge of the plane on the screen.
    Real32x2 corner[2];
    // Two points at distance d ahead, d to either side and height h mark the far edge. If either
    // lies nearer than 0.1 m in camera depth, the plane is skipped while the dome stays drawn.
    for (int32_t i = 0; i < 2; ++i) {
        const float sgn = i ? 1.0f : -1.0f;
        const Real32x3 w{sgn * d * side.x + h * up.x + d * forward.x, sgn * d * side.y + h * up.y + d * forward.y,
                         sgn * d * side.z + h * up.z + d * forward.z};
        Real32x3 c;
        Real32x9_MulReal32x3(&c, &tc.mCamera, &w);
        if (c.z < kNearLimit) return nullptr;
        TransContext_ProjectRotatedPos(&corner[i], &c);
    }
    // j runs along the projected far edge and n runs across it; a zero-length edge leaves nothing
    // to draw.
    Real32x2 j{corner[1].x - corner[0].x, corner[1].y - corner[0].y};
    const float len = std::sqrt(j.x * j.x + j.y * j.y);
    if (!(len > 0.0f)) return nullptr;
    j.x /= len;
    j.y /= len;
    const Real32x2 n{j.y, -j.x};
    const Real32x2 mid{(corner[0].x + corner[1].x) * 0.5f, (corner[0].y + corner[1].y) * 0.5f};
    const RenderContext& rc = RenderContext_tActiveRenderContext;
    const float xs[2] = {rc.fClipX, rc.fClipX + rc.fClipWidth};
    const float ys[2] = {rc.fClipY, rc.fClipY + rc.fClipHeight};
    // Over the four clip corners, farthest is the largest offset along n from the edge midpoint,
    // and lo and hi are the extent along j. If every corner lies behind the edge, against n's
    // direction, the plane is off screen.
    float farthest = -1.0f, lo = 100000.0f, hi = -100000.0f;
    for (float x : xs)
        for (float y : ys) {
            const float dn = (x - mid.x) * n.x + (y - mid.y) * n.y;
            const float dj = (x - mid.x) * j.x + (y - mid.y) * j.y;
            if (dn > farthest) farthest = dn;
            if (dj < lo) lo = dj;
            if (dj > hi) hi = dj;
        }
    if (farthest < 0.0f) return nullptr;

    QVertex v[kStripVertices];
    // Rows run from the edge out to the farthest corner in 12 steps, each row spanning lo to hi;
    // the 1.001 factors add 0.1% so the strip covers the corners.
    const float step = farthest * 1.001f / 12.0f;
    for (int32_t r = 0; r < kRows; ++r) {
        const float ox = n.x * step * static_cast<float>(r), oy = n.y * step * static_cast<float>(r);
        v[2 * r].fX = mid.x + j.x * lo * 1.001f + ox;
        v[2 * r].fY = mid.y + j.y * lo * 1.001f + oy;
        v[2 * r + 1].fX = mid.x + j.x * hi * 1.001f + ox;
        v[2 * r + 1].fY = mid.y + j.y * hi * 1.001f + oy;
    }
    // Vertex positions are set once. Each layer child then refills the texture coordinates, depth,
    // alpha and colour and sends the same 26 vertices.
    const float cx = rc.fClipX + rc.fClipHalfWidth, cy = rc.fClipY + rc.fClipHalfHeight;
    const QTaskType lt = FlatSky_t.eLayerType;
    for (QTask* c = QTask_GetFirstChildOfType(task, lt); c; c = QTask_GetNextSiblingOfType(c, lt)) {
        const FlatLayer* l = AsLayer(c);
        for (QVertex& q : v) {
            // Each screen vertex is turned back into a ray through the camera rotation and scaled
            // to reach height h, and its depth is taken along the view direction.
            const Real32x3 ray{tc.fScaleX != 0.0f ? (q.fX - cx) / tc.fScaleX : 0.0f,
                               tc.fScaleY != 0.0f ? (q.fY - cy) / tc.fScaleY : 0.0f, 1.0f};
            Real32x3 w;
            Real32x9_MulTransposedReal32x3(&w, &tc.mCamera, &ray);
            const float t = w.z != 0.0f ? h / w.z : 0.0f;
            const Real32x3 p{w.x * t, w.y * t, w.z * t};
            const float depth = Real32x3_DotProduct(&p, &view);
            float alpha = 1.0f;
            // Alpha stays 1 before f0, or when the fog amount is under 0.01. Beyond f0 it fades,
            // so depth f0 gives 1 and depth d gives 0, and it is clamped to at most 0.999.
            if (!(depth < f0 || s->fFogAmount < 0.01f)) {
                alpha = (f0 - f0 * d / depth) * k;
                alpha = alpha < 0.0f ? 0.0f : (alpha > 0.999f ? 0.999f : alpha);
            }
            // Texture coordinates are the camera-relative plane point times the layer scale, plus
            // the layer's scroll offset.
            q.fU = p.x * l->fScale + l->fXOffset;
            q.fV = p.y * l->fScale + l->fYOffset;
            q.fZ = depth * 16.0f;
            q.fAlpha = alpha * l->fAlpha;
            q.fRed = l->vColour.x;
            q.fGreen = l->vColour.y;
            q.fBlue = l->vColour.z;
        }
        // A layer whose texture is not loaded sets no texture.
        QVertex_ptActiveTexture = l->isTextureLoaded ? &l->tTexture : nullptr;
        QVertexStrip strip{0, kSkyRenderFlags, -1, kStripVertices, v};
        RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
    }
    return nullptr;
}

// Linked to the null event: never called.
void* FlatSky_DrawEnvmapHandler(QTask* task, void* context) { return FlatSky_EnterHandler(task, context); }

// The request of an environment-map enumeration: its flags and the list it fills.
namespace {
struct FlatSkyEnvmapRequest {
    // Bit 0 decides whether the sky adds itself to the list.
    int32_t nFlags;
    std::vector<QTask*>* ptList;
};
}  // namespace

// Linked to the null event: never called.
void* FlatSky_EnumerateEnvmapHandler(QTask* task, void* context) {
    auto* request = static_cast<FlatSkyEnvmapRequest*>(context);
    if (request && (request->nFlags & 1) && request->ptList) request->ptList->push_back(task);
    return nullptr;
}

void* FlatSkyLayer_CreateHandler(QTask* task, void*) {
    FlatLayer_Init(AsLayer(task));
    return nullptr;
}

void* FlatSkyLayer_DeleteHandler(QTask* task) {
    FlatLayer_Free(AsLayer(task));
    return nullptr;
}

void* FlatSkyLayer_RunHandler(QTask* task) {
    FlatLayer_Scroll(AsLayer(task));
    return nullptr;
}

void* FlatSkyLayer_UpdateInternalDataHandler(QTask* task, void*) {
    FlatLayer* l = AsLayer(task);
    // The name is terminated and, when not empty, moved under the mission textures prefix before
    // the apply. The fixed form is therefore what gets compared with the applied name.
    l->zTextureFileName[sizeof(l->zTextureFileName) - 1] = '\0';
    if (l->zTextureFileName[0]) FlatSkyLayer_FixFilename(l->zTextureFileName);
    FlatLayer_ApplyTexture(l, l->zTextureFileName);
    return nullptr;
}

void* FlatSkyLayer_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = FlatSky_t.ptLayerParameterList;
    return nullptr;
}

// ---- Module ----

void FlatSky_Open() {
    // The sky type derives from the dynamic cube object type, and layers derive from the base
    // type. Register and remove events get null handlers, and two handlers go to the null event.
    // Without a parameter-list event, Open stops before linking the parameter handlers and
    // building the lists, leaving both lists null for Close to skip.
    FlatSkyModule& m = FlatSky_t;
    m.eType = QTask_NewQTaskType("FlatSky", sizeof(FlatSky), DynCubeObj_GetQTaskType(), 0);
    m.eLayerType = QTask_NewQTaskType("FlatSkyLayer", sizeof(FlatLayer), QTask_GetBaseQTaskType(), 0);
    m.tSkies.clear();
    m.tSkies.reserve(32);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, FlatSky_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, FlatSky_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, FlatSky_EnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, FlatSky_RunHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRegisterQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(m.eType, DynCubeObj_GetRemoveQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_NULL, FlatSky_DrawEnvmapHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_NULL, FlatSky_EnumerateEnvmapHandler);
    QTask_LinkQTaskEventHandlerFn(m.eLayerType, QTASK_EVENT_CREATE, FlatSkyLayer_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eLayerType, QTASK_EVENT_DELETE, FlatSkyLayer_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eLayerType, QTASK_EVENT_RUN, FlatSkyLayer_RunHandler);
    if (ParameterList_GetGetParameterListQTaskEvent() == QTASK_EVENT_NULL) return;
    const QTaskEvent get = ParameterList_GetGetParameterListQTaskEvent();
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(m.eType, get, FlatSky_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, update, FlatSky_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(m.eLayerType, get, FlatSkyLayer_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(m.eLayerType, update, FlatSkyLayer_UpdateInternalDataHandler);
    const int32_t r32 = Level_GetParameterTypeReal32(), rgb = Level_GetParameterTypeRGB();
    // Fog Amount is bounded to 0 to 1 and SkyDome Angle to 0 to 90 degrees; the other entries are
    // unbounded.
    const EnvParameter sky[] = {
        {offsetof(FlatSky, fFogAmount), r32, "Fog Amount", true, 0.0, 1.0},
        {offsetof(FlatSky, fHeight), r32, "Z Pos"},
        {offsetof(FlatSky, fDistance), r32, "Distance"},
        {offsetof(FlatSky, vFogColour), rgb, "Fog Color"},
        {offsetof(FlatSky, isSnapColours), Level_GetParameterTypebool8(), "SkyDome Snap Colours"},
        {offsetof(FlatSky, fDomeAngle), Level_GetParameterTypeDegrees(), "SkyDome Angle", true, 0.0, 90.0},
        {offsetof(FlatSky, vTop), rgb, "SkyDome Top Colour"},
        {offsetof(FlatSky, vMiddle1), rgb, "SkyDome Middle Colour 1"},
        {offsetof(FlatSky, vMiddle2), rgb, "SkyDome Middle Colour 2"},
        {offsetof(FlatSky, vBottom1), rgb, "SkyDome Bottom Colour 1"},
        {offsetof(FlatSky, vBottom2), rgb, "SkyDome Bottom Colour 2"},
    };
    m.ptParameterList = EnvParameters_Build(sky, 11, 11);
    m.ptLayerParameterList = FlatLayer_BuildParameterList();
}

void FlatSky_Close() {
    // Frees the lists and types only when present, then resets the module; clearing the live list
    // does not delete the skies themselves.
    FlatSkyModule& m = FlatSky_t;
    if (m.ptLayerParameterList) ParameterList_Delete(m.ptLayerParameterList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eLayerType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eLayerType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m.eType = m.eLayerType = QTASK_TYPE_UNDEFINED;
    m.ptParameterList = m.ptLayerParameterList = nullptr;
    m.tSkies.clear();
}

// One list shared by every layer: the name is a 256-byte string, the speeds added each run are
// bounded to -1 to 1, and alpha is bounded to 0 to 1.
ParameterList* FlatLayer_BuildParameterList() {
    const int32_t r32 = Level_GetParameterTypeReal32();
    const EnvParameter layer[] = {
        {offsetof(FlatLayer, zTextureFileName), Level_GetParameterTypeString256(), "Texture File Name"},
        {offsetof(FlatLayer, fScale), r32, "Scale"},
        {offsetof(FlatLayer, fXSpeed), r32, "X Speed", true, -1.0, 1.0},
        {offsetof(FlatLayer, fYSpeed), r32, "Y Speed", true, -1.0, 1.0},
        {offsetof(FlatLayer, fAlpha), r32, "Alpha", true, 0.0, 1.0},
        {offsetof(FlatLayer, vColour), Level_GetParameterTypeRGB(), "Color"},
    };
    return EnvParameters_Build(layer, 6, 6);
}
