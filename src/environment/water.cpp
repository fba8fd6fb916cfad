// The Water and WaterLayer types: the surface function, ripples, the
// under-water test, the flat trace and the run of each tick.
#include "environment/water.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "foundation/objectvector.h"
#include "foundation/random.h"
#include "foundation/tasklist.h"
#include "foundation/timer.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "world/physicsobjhit.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Stored in each water's draw-call queue field by the create handler.
constexpr int32_t kDrawCallQueue = 14;
// Passed with kSplashGrowth to QObjectVector_New for the splash vector, where the wave vector gets
// WATER_MAX_WAVES and 0.
constexpr int32_t kSplashRoom = 30;
constexpr int32_t kSplashGrowth = 20;
// Must equal the row count of the water's parameter table, since the array is sized by it and the
// loop adds every element.
constexpr int32_t kParameters = 30;
constexpr int32_t kLayerParameters = 4;
// Seed handed to Random_RandomizeState each time the module opens.
constexpr int32_t kRandomSeed = 3457891;
constexpr double kUnderWaterReach = 40960.0;  // 10 m: no wave reaches higher

// Module state, reset to defaults by both Water_Open and Water_Close; the type ids stay
// QTASK_TYPE_UNDEFINED until Water_Open registers them, which is what Water_Close tests before
// deleting.
struct WaterModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eLayerType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptLayerParameterList = nullptr;
    // Every live water, added by the create handler and removed by the delete handler; its
    // positions are the water indices that Water_IsUnderWater reports and Water_GetWater takes.
    QTaskList* ptQTaskList = nullptr;
};

WaterModule Water_t;

}  // namespace

// Set by Water_SetVertexFunctionParameters and read by the vertex function; cleared when the
// active water is deleted or the module closes, so no freed water is sampled.
Water* Water_ptActiveWater = nullptr;
WaterLayer* Water_aptActiveWaterLayer[WATER_MAX_LAYERS] = {};
int32_t Water_nActiveLayers = 0;
float Water_vActiveSampleScale = 0.0f;
float Water_vTime = 0.0f;
Random Water_tRandomState{};

namespace {

// The cast works because the task pointer is the address of tDynCubeObj.tQObj.tQTask, which Task()
// shows is the water's leading member.
Water* AsWater(QTask* task) { return reinterpret_cast<Water*>(task); }
QTask* Task(Water* water) { return &water->tDynCubeObj.tQObj.tQTask; }
// WaterLayer begins with its QTask, so the task and layer share an address.
WaterLayer* AsLayer(QTask* task) { return reinterpret_cast<WaterLayer*>(task); }

// A layer whose wave length is not a positive finite number would make its
// wave number infinite or meaningless: it adds nothing.
bool IsLayerUsable(const WaterLayer* layer) {
    // A NaN frequency fails the > test as well, so it is dropped like zero or a negative.
    return layer->fFrequency > 0.0f && std::isfinite(layer->fFrequency) && std::isfinite(layer->fK);
}

// Phase is fK times the position along the layer's direction plus fPhaseOffset, plus time times
// fSpeed. For example, a 100 m layer has fK = 2π/409600, and amplitude 0.5 m gives fWorldAmplitude
// 2048, so the height stays within ±2048 × attenuation.
float LayerHeight(const WaterLayer* layer, float attenuation, float u, float v) {
    const Water* w = Water_ptActiveWater;
    const float phase = (u * layer->fDirectionX + w->fPhaseOffset + v * layer->fDirectionY) * layer->fK +
                        Water_vTime * layer->fSpeed;
    return layer->fWorldAmplitude * attenuation * static_cast<float>(std::sin(static_cast<double>(phase)));
}

// True when the square [x, x+s] × [y, y+s] lies wholly within the box, edges included; with s 0 it
// is a point test.
bool SquareInside(float x, float y, float s, float minX, float minY, float maxX, float maxY) {
    return minX <= x && x + s <= maxX && minY <= y && y + s <= maxY;
}

// The ring spans 2 × fWidth from inner to outer radius, and the angle runs 0 to 2π across it, so 1
// − cos rises from 0 to 2 × amplitude at the middle. For example, inner 10 and width 20 give r =
// 30, angle π and height 2 × fAmplitude.
float RippleHeight(const WaterWave* wave, float u, float v) {
    const float dx = u - wave->vRelativeCentre.x, dy = v - wave->vRelativeCentre.y;
    const float r = std::sqrt(dx * dx + dy * dy);
    // Written as a negated test so a NaN radius also yields 0; nothing is added inside fMinRadius.
    if (!(r < wave->fOuterRadius && r > wave->fInnerRadius && r > wave->fMinRadius)) return 0.0f;
    const float angle = (r - wave->fInnerRadius) * REAL32_2PI / (2.0f * wave->fWidth);
    return (1.0f - static_cast<float>(std::cos(static_cast<double>(angle)))) * wave->fAmplitude;
}

// Heights at (x, y), (x + s, y) and (x, y + s); with places 1 only the first.
void SurfaceHeights(float* h, int32_t places, float x, float y, float d) {
    const Water* w = Water_ptActiveWater;
    const float s = Water_vActiveSampleScale;
    const float u[3] = {x, x + s, x}, v[3] = {y, y, y + s};
    float attenuation = 1.0f;
    // Example: fadeout 0.005 gives fFadeFactor ≈ 1.22e-6, so layers are full height up to d =
    // 819200 units (200 m) and half height at 400 m; ripples are never attenuated.
    if (d * w->fFadeFactor > 1.0f) attenuation = 1.0f / (d * w->fFadeFactor);
    for (int32_t p = 0; p < places; ++p) h[p] = 0.0f;
    for (int32_t l = 0; l < Water_nActiveLayers; ++l)
        for (int32_t p = 0; p < places; ++p) h[p] += LayerHeight(Water_aptActiveWaterLayer[l], attenuation, u[p], v[p]);
    const uint32_t waves = w->ptWaves ? QObjectVector_GetSize(w->ptWaves) : 0;
    // Ripples are added only when the whole sample square lies in the box that
    // Water_UpdateWaveBounds and Water_AddWave keep; otherwise the height is the layers alone.
    if (!waves || !SquareInside(x, y, s, w->fWaveMinX, w->fWaveMinY, w->fWaveMaxX, w->fWaveMaxY)) return;
    for (uint32_t i = 0; i < waves; ++i) {
        const auto* wave = static_cast<const WaterWave*>(QObjectVector_GetElement(w->ptWaves, i));
        const float cx = wave->vRelativeCentre.x, cy = wave->vRelativeCentre.y, r = wave->fOuterRadius;
        // Uses the current outer radius, which is smaller than the fRadius the shared box was
        // built from.
        if (!SquareInside(x, y, s, cx - r, cy - r, cx + r, cy + r)) continue;
        for (int32_t p = 0; p < places; ++p) h[p] += RippleHeight(wave, u[p], v[p]);
    }
}

// The vector keeps order, so the waves after the removed one move down a place; the bounds are
// rebuilt from the rest.
void RemoveWave(Water* water, WaterWave* wave) {
    QObjectVector_DeleteElement(water->ptWaves, wave);
    Water_UpdateWaveBounds(water);
}

}  // namespace

// ---- Surface ----

void Water_SetVertexFunctionParameters(Water* water) {
    Water_ptActiveWater = water;
    // Phase gains fSpeed radians for every 60 timer ticks.
    Water_vTime = static_cast<float>(Timer_nTicks) / 60.0f;
    Water_nActiveLayers = 0;
    float frequencies = 0.0f;
    const QTaskType type = Water_t.eLayerType;
    int32_t seen = 0;
    // The counter also counts unusable children, so only the first four children are ever looked
    // at, and a skipped one still uses up a place.
    for (QTask* c = QTask_GetFirstChildOfType(Task(water), type); c && seen < WATER_MAX_LAYERS;
         c = QTask_GetNextSiblingOfType(c, type), ++seen) {
        WaterLayer* layer = AsLayer(c);
        if (!IsLayerUsable(layer)) continue;
        Water_aptActiveWaterLayer[Water_nActiveLayers++] = layer;
        frequencies += layer->fFrequency;
    }
    // Without a layer there is no step to sample the slope over: normals stay up.
    Water_vActiveSampleScale = Water_nActiveLayers ? 40.96f / static_cast<float>(Water_nActiveLayers) * frequencies : 0.0f;
}

void Water_VertexFunction(float* heightDifference, int32_t* index, Real32x3* normal, float x, float y, float z,
                          float d) {
    *index = 0;
    // With no active water the surface is flat at z 0.
    if (!Water_ptActiveWater) {
        *heightDifference = -z;
        *normal = Real32x3{0.0f, 0.0f, 1.0f};
        return;
    }
    float h[3];
    SurfaceHeights(h, 3, x, y, d);
    *heightDifference = h[0] - z;
    const float s = Water_vActiveSampleScale, d1 = h[1] - h[0], d2 = h[2] - h[0];
    // Cross product of the steps (s, 0, d1) and (0, s, d2); it points up for any slope because its
    // z is s², which is not negative.
    Real32x3 n{-d1 * s, -s * d2, s * s};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Length is 0 when the sample scale is 0 (no usable layers) and not finite on overflow; both
    // fall back to straight up.
    if (length > 0.0f && std::isfinite(length)) {
        n.x /= length;
        n.y /= length;
        n.z /= length;
    } else {
        n = Real32x3{0.0f, 0.0f, 1.0f};
    }
    *normal = n;
}

int32_t Water_IsUnderWater(float* depth, const Real64x3* point, int32_t* index) {
    const QTaskList* list = Water_t.ptQTaskList;
    const uint32_t count = list ? QTaskList_GetCount(list) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        Water* w = AsWater(QTaskList_Get(list, i));
        // Skips a water whose level lies 10 m or more below the point. The negated form also skips
        // a NaN height.
        if (!(w->vPosition.z + kUnderWaterReach > point->z)) continue;
        // The bounds are strict, so a point on the square's edge counts as outside, whereas the
        // trace handler includes edges.
        const double half = static_cast<double>(w->fSize) * WATER_UNITS_PER_METRE;
        if (!(w->vPosition.x - half < point->x && point->x < w->vPosition.x + half)) continue;
        if (!(w->vPosition.y - half < point->y && point->y < w->vPosition.y + half)) continue;
        // This replaces the active water and its layers as a side effect, so a caller sampling
        // another water must set it again afterwards.
        Water_SetVertexFunctionParameters(w);
        const auto x = static_cast<float>(point->x - w->vPosition.x);
        const auto y = static_cast<float>(point->y - w->vPosition.y);
        const auto z = static_cast<float>(point->z - w->vPosition.z);
        // The test needs no normal: only the height at the point itself.
        float h;
        // d 0 gives attenuation 1: full layer heights.
        SurfaceHeights(&h, 1, x, y, 0.0f);
        const float difference = h - z;
        // A point exactly on the surface is not under water; the first qualifying water in list
        // order wins.
        if (difference > 0.0f) {
            if (depth) *depth = difference;
            *index = static_cast<int32_t>(i);
            return 1;
        }
    }
    *index = -1;
    return 0;
}

// ---- Ripples ----

int32_t Water_AddWave(Water* water, const Real64x3* centre, float amplitude, float radius, float minRadius) {
    QObjectVector* waves = water->ptWaves;
    const uint32_t count = QObjectVector_GetSize(waves);
    // When full, the wave with the smallest start tick goes; on ties the earliest in the vector
    // goes, because the compare is strict.
    if (count >= WATER_MAX_WAVES) {
        WaterWave* oldest = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            auto* wave = static_cast<WaterWave*>(QObjectVector_GetElement(waves, i));
            if (!oldest || wave->nStartTick < oldest->nStartTick) oldest = wave;
        }
        RemoveWave(water, oldest);
    }
    auto* wave = static_cast<WaterWave*>(QObjectVector_NewElement(waves));
    // Starts at age 0 on the water's own tick count.
    wave->nStartTick = water->nTick;
    wave->nDuration = WATER_WAVE_DURATION;
    wave->vCentre = *centre;
    wave->vRelativeCentre = Real32x3{static_cast<float>(centre->x - water->vPosition.x),
                                     static_cast<float>(centre->y - water->vPosition.y),
                                     static_cast<float>(centre->z - water->vPosition.z)};
    wave->fBaseAmplitude = amplitude;
    wave->fRadius = radius;
    wave->fWidth = radius * 0.2f;
    wave->fMinRadius = minRadius;
    // At age 0 the amplitude is full, the outer radius is fWidth and the inner radius is −fWidth;
    // for example, radius 100 gives 20 and −20. The wave is not removed here because the duration
    // is 150.
    Water_UpdateWave(water, wave);
    const Real32x3& c = wave->vRelativeCentre;
    // The box only grows here; it shrinks only when a removal rebuilds it.
    water->fWaveMinX = std::fmin(water->fWaveMinX, c.x - radius);
    water->fWaveMinY = std::fmin(water->fWaveMinY, c.y - radius);
    water->fWaveMaxX = std::fmax(water->fWaveMaxX, c.x + radius);
    water->fWaveMaxY = std::fmax(water->fWaveMaxY, c.y + radius);
    // Always WATER_WAVE_DURATION.
    return wave->nDuration;
}

void Water_UpdateWave(Water* water, WaterWave* wave) {
    // Expires once its age reaches its duration; the removal shifts later waves down.
    if (water->nTick >= wave->nStartTick + wave->nDuration) {
        RemoveWave(water, wave);
        return;
    }
    // f runs from 0 up to just under 1 across the wave's life.
    const float f = static_cast<float>(water->nTick - wave->nStartTick) / static_cast<float>(wave->nDuration);
    wave->fAmplitude = (1.0f - f) * wave->fBaseAmplitude;
    // The outer radius grows linearly from fWidth toward fRadius. For example, R = 100, width 20
    // and age 75 of 150 give f 0.5, half amplitude, outer 60 and inner 20.
    wave->fOuterRadius = (wave->fRadius - wave->fWidth) * f + wave->fWidth;
    wave->fInnerRadius = wave->fOuterRadius - 2.0f * wave->fWidth;
}

void Water_UpdateWaveBounds(Water* water) {
    // With no waves the box is inverted, so no sample square fits inside it and ripples are
    // skipped.
    water->fWaveMinX = water->fWaveMinY = FLT_MAX;
    water->fWaveMaxX = water->fWaveMaxY = -FLT_MAX;
    const uint32_t count = QObjectVector_GetSize(water->ptWaves);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* wave = static_cast<const WaterWave*>(QObjectVector_GetElement(water->ptWaves, i));
        const Real32x3& c = wave->vRelativeCentre;
        water->fWaveMinX = std::fmin(water->fWaveMinX, c.x - wave->fRadius);
        water->fWaveMinY = std::fmin(water->fWaveMinY, c.y - wave->fRadius);
        water->fWaveMaxX = std::fmax(water->fWaveMaxX, c.x + wave->fRadius);
        water->fWaveMaxY = std::fmax(water->fWaveMaxY, c.y + wave->fRadius);
    }
}

// ---- Handlers ----

void* Water_CreateHandler(QTask* task, void*) {
    Water* w = AsWater(task);
    // Initialises the DynCubeObj base before any water field is set.
    World_InitDynCubeObj(task);
    w->tDynCubeObj.nDrawCallQueue = kDrawCallQueue;
    w->ptWorld = World_ptActiveWorld;
    w->vPosition = Real64x3{0.0, 0.0, 0.0};
    w->vDiffuse = w->vSpecular = Real32x3{0.1f, 0.1f, 0.0f};
    w->fAbsorption = 3.5f;
    w->fDetail = 0.2f;
    w->fAlpha = 1.0f;
    w->fMaxReflection = 0.0f;
    w->fSize = 10.0f;
    w->fUVScale = 1.0f;
    w->fEnvScale = 0.5f;
    w->fFadeout = 0.005f;
    w->vCameraPosition = Real64x3{0.0, 0.0, 0.0};
    w->mCameraOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    w->fFOV = 1.0f;
    w->isCubeMapCopy = 1;
    w->nEnvmapResolution = 128;
    w->isResourcePending = 1;
    w->isCubemap = 1;
    // Only the first include flag (labelled Sky in the parameter table) starts on.
    w->aisInclude[0] = 1;
    Level_InitLevelExpression(&w->tEnvmapIndex);
    // Registered with a radius of the half side in units; nothing is registered when no world is
    // active.
    if (w->ptWorld)
        World_RegisterDynCubeObjFirstTimeRadius(w->ptWorld, task, &w->vPosition, w->fSize * WATER_UNITS_PER_METRE,
                                                DYNCUBEOBJ_REGISTRATION_CLASS);
    // Created with WATER_MAX_WAVES, the count at which Water_AddWave evicts.
    w->ptWaves = QObjectVector_New(sizeof(WaterWave), alignof(WaterWave), WATER_MAX_WAVES, 0, 1);
    w->ptSplashes = QObjectVector_New(sizeof(WaterSplash), alignof(WaterSplash), kSplashRoom, kSplashGrowth, 0);
    // Starts the ripple box inverted.
    Water_UpdateWaveBounds(w);
    QTaskList_Register(Water_t.ptQTaskList, task);
    return nullptr;
}

// Recomputes the derived fields after the parameters change; the surface function reads these
// fields, not the raw parameters.
void* Water_UpdateInternalDataHandler(QTask* task, void*) {
    Water* w = AsWater(task);
    Water_UpdateLooks(w);
    w->fFadeFactor = w->fFadeout / WATER_UNITS_PER_METRE;
    // The full side in units, e.g. size 10 gives 81920.
    w->fPhaseOffset = (w->fSize + w->fSize) * WATER_UNITS_PER_METRE;
    // UV scale 1 gives 1/4096.
    w->fUVFactor = 1.0f / (w->fUVScale * WATER_UNITS_PER_METRE);
    if (w->ptWorld) World_MoveDynCubeObjRadius(w->ptWorld, task, &w->vPosition, w->fSize * WATER_UNITS_PER_METRE);
    Level_CompileLevelExpression(&w->tEnvmapIndex, task);
    return nullptr;
}

// Frees the expression, list entry, vectors, world entry and looks.
void* Water_DeleteHandler(QTask* task) {
    Water* w = AsWater(task);
    Level_DeinitLevelExpression(&w->tEnvmapIndex);
    QTaskList_Remove(Water_t.ptQTaskList, task);
    QObjectVector_Delete(w->ptWaves);
    QObjectVector_Delete(w->ptSplashes);
    w->ptWaves = w->ptSplashes = nullptr;
    if (w->ptWorld) World_RemoveDynCubeObj(w->ptWorld, task);
    Water_FreeLooks(w);
    // Clears the active globals so the vertex function does not sample a freed water.
    if (Water_ptActiveWater == w) {
        Water_ptActiveWater = nullptr;
        Water_nActiveLayers = 0;
    }
    return nullptr;
}

void* Water_RunHandler(QTask* task) {
    Water* w = AsWater(task);
    // A removal moves the later waves down: the one after it waits a tick.
    for (uint32_t i = 0; i < QObjectVector_GetSize(w->ptWaves); ++i)
        Water_UpdateWave(w, static_cast<WaterWave*>(QObjectVector_GetElement(w->ptWaves, i)));
    Water_UpdateSplashes(w);
    // Without a defined expression, nEnvmapIndex keeps its last value.
    if (Level_LevelExpressionDefined(&w->tEnvmapIndex))
        w->nEnvmapIndex = Level_TruncateToInt32(Level_RunLevelExpression(&w->tEnvmapIndex, task));
    // Incremented after the updates, so a wave added during this run has age 0 at the next run.
    ++w->nTick;
    return nullptr;
}

void* Water_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Water_t.ptParameterList;
    return nullptr;
}

void* Water_TraceLinesHandler(QTask* task, void* context) {
    const Water* w = AsWater(task);
    const auto* rq = static_cast<const TraceLinesRequest*>(context);
    const double level = w->vPosition.z;
    const double half = static_cast<double>(w->fSize) * WATER_UNITS_PER_METRE;
    GameMaterial* material = w->ptWorld ? World_GetMaterialFromID(w->ptWorld, WATER_MATERIAL_SLOT) : nullptr;
    for (int32_t i = 0; i < rq->nLines; ++i) {
        const Real64x3& a = rq->ptFrom[i];
        const Real64x3& b = rq->ptTo[i];
        // Skips lines wholly above or below the level and horizontal lines, including those lying
        // in it; an end exactly on the level still crosses.
        if ((a.z < level && b.z < level) || (a.z > level && b.z > level) || a.z == b.z) continue;
        // Example: a.z 100 and b.z −100 at level 0 give t 0.5, the midpoint.
        const auto t = static_cast<float>((level - a.z) / (b.z - a.z));
        const Real64x3 p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        // Square edges are included here.
        if (!(w->vPosition.x - half <= p.x && p.x <= w->vPosition.x + half)) continue;
        if (!(w->vPosition.y - half <= p.y && p.y <= w->vPosition.y + half)) continue;
        const double dx = p.x - a.x, dy = p.y - a.y, dz = p.z - a.z;
        const auto distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        TraceLinesResult& r = rq->ptResults[i];
        // An earlier hit is kept unless it is farther, so equal distances keep the first.
        if (r.isHit && !(r.fDistance > distance)) continue;
        r.isHit = 1;
        r.ptHitObject = task;
        r.vHitPoint = p;
        r.fDistance = distance;
        // Null without a world.
        r.ptFrontMaterial = material;
        r.ptBackMaterial = nullptr;
        r.nSideFlag = 0;
        // The trace sees the flat level, so the normal is always straight up.
        r.vNormal = Real32x3{0.0f, 0.0f, 1.0f};
    }
    return nullptr;
}

void* Water_PhysicsObjHitHandler(QTask*, void* context) {
    // A null context is ignored.
    if (context) static_cast<PhysicsObjHitRequest*>(context)->nAnswer = 1;
    return nullptr;
}

// Amplitude 0 makes a new layer add nothing until it is edited and updated.
void* WaterLayer_CreateHandler(QTask* task, void*) {
    WaterLayer* l = AsLayer(task);
    l->fK = l->fWorldAmplitude = 0.0f;
    l->fFrequency = 100.0f;
    l->fAmplitude = 0.0f;
    l->fSpeed = 1.0f;
    l->fAngle = 0.0f;
    l->fDirectionX = l->fDirectionY = 0.0f;
    return nullptr;
}

void* WaterLayer_UpdateInternalDataHandler(QTask* task, void*) {
    WaterLayer* l = AsLayer(task);
    // Angle 0 gives direction (0, 1), along y, and 90 gives (1, 0).
    const float radians = l->fAngle * REAL32_PI / 180.0f;
    l->fDirectionX = static_cast<float>(std::sin(static_cast<double>(radians)));
    l->fDirectionY = static_cast<float>(std::cos(static_cast<double>(radians)));
    // Frequency 0 makes fK infinite, which IsLayerUsable then rejects.
    l->fK = REAL32_2PI / (l->fFrequency * WATER_UNITS_PER_METRE);
    l->fWorldAmplitude = l->fAmplitude * WATER_UNITS_PER_METRE;
    return nullptr;
}

void* WaterLayer_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Water_t.ptLayerParameterList;
    return nullptr;
}

void* WaterLayer_DeleteHandler(QTask*) { return nullptr; }

// ---- Module ----

QTaskType Water_GetQTaskType() { return Water_t.eType; }
QTaskType WaterLayer_GetQTaskType() { return Water_t.eLayerType; }
// The render layer names no water method (its table is fixed at start-up), so
// the id is none and the draw call finds no slot to run.
int32_t Water_GetDrawWaterRenderModeMethod() { return -1; }

// 0 before Water_Open and after Water_Close.
int32_t Water_GetNumWaters() {
    return Water_t.ptQTaskList ? static_cast<int32_t>(QTaskList_GetCount(Water_t.ptQTaskList)) : 0;
}

Water* Water_GetWater(int32_t index) {
    if (index < 0 || index >= Water_GetNumWaters()) return nullptr;
    return AsWater(QTaskList_Get(Water_t.ptQTaskList, static_cast<uint32_t>(index)));
}

void Water_Open() {
    WaterModule& m = Water_t;
    m = WaterModule{};
    // Waters derive from the DynCubeObj type; layers derive from the base type.
    m.eType = QTask_NewQTaskType("Water", sizeof(Water), DynCubeObj_GetQTaskType(), 0);
    QTask_SetQTaskTypeGroup(m.eType, WATER_QTASK_GROUP);
    m.ptQTaskList = QTaskList_New(WATER_MAX_WATERS);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Water_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, Water_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_TRACE_LINES, Water_TraceLinesHandler);
    // Run and delete take only the task, hence the no-context links.
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, Water_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, Water_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, PhysicsObjHit_GetQTaskEvent(), Water_PhysicsObjHitHandler);

    m.eLayerType = QTask_NewQTaskType("WaterLayer", sizeof(WaterLayer), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eLayerType, QTASK_EVENT_CREATE, WaterLayer_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eLayerType, QTASK_EVENT_DELETE, WaterLayer_DeleteHandler);

    // Without the parameter-list event, no parameter or update handlers are linked, both lists
    // stay null and neither type is marked saved.
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        const QTaskEvent get = ParameterList_GetGetParameterListQTaskEvent();
        const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
        QTask_LinkQTaskEventHandlerFn(m.eType, get, Water_GetParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(m.eType, update, Water_UpdateInternalDataHandler);
        QTask_LinkQTaskEventHandlerFn(m.eLayerType, get, WaterLayer_GetParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(m.eLayerType, update, WaterLayer_UpdateInternalDataHandler);

        const int32_t r32 = Level_GetParameterTypeReal32(), b8 = Level_GetParameterTypebool8();
        const int32_t pos = Level_GetParameterTypeObjectPos(), rgb = Level_GetParameterTypeRGB();
        const int32_t s16 = Level_GetParameterTypeString16(), s256 = Level_GetParameterTypeString256();
        const int32_t i32 = Level_GetParameterTypeint32(), button = Level_GetParameterTypePushButton();
        const struct {
            size_t nOffset;
            int32_t nType;
            const char* zLabel;
        } entries[kParameters] = {
            {offsetof(Water, vPosition), pos, "Position"},
            {offsetof(Water, fSize), r32, "Size"},
            {offsetof(Water, fDetail), r32, "Detail"},
            {offsetof(Water, fAlpha), r32, "Alpha"},
            {offsetof(Water, fUVScale), r32, "UV Scale"},
            {offsetof(Water, fEnvScale), r32, "Env Scale"},
            {offsetof(Water, fFadeout), r32, "Fadeout"},
            {offsetof(Water, atTexture[0].zRequested), s256, "Texture"},
            {offsetof(Water, atTexture[1].zRequested), s256, "Envmap"},
            {offsetof(Water, vDiffuse), rgb, "Diffuse Color"},
            {offsetof(Water, vSpecular), rgb, "Specular Color"},
            {offsetof(Water, fAbsorption), r32, "Absorption length (depth) (m)"},
            {offsetof(Water, fMaxReflection), r32, "Max Reflection Angle (cos)"},
            {offsetof(Water, isCubemap), b8, "Cubemap"},
            {offsetof(Water, zPlainEnvmapFile), s16, "Plain env. map file"},
            {offsetof(Water, nEnvmapResolution), i32, "Resolution of the environmental map"},
            {offsetof(Water, vCameraPosition), pos, "Camera position"},
            {offsetof(Water, mCameraOrientation), Level_GetParameterTypeReal32x9(), "Camera orientation"},
            {offsetof(Water, fFOV), r32, "FOV"},
            {offsetof(Water, aisInclude[0]), b8, "Sky"},
            {offsetof(Water, aisInclude[1]), b8, "Terrain"},
            {offsetof(Water, aisInclude[2]), b8, "Rigid objects"},
            {offsetof(Water, aisInclude[3]), b8, "Forests"},
            {offsetof(Water, aisInclude[4]), b8, "Spline objects"},
            {offsetof(Water, isRebuildEnvmap), button, "Rebuild env. map"},
            {offsetof(Water, nEnvmapNumber), i32, "Environmental map number"},
            {offsetof(Water, isSaveEnvmap), button, "Save env. map"},
            {offsetof(Water, zResourceList), s16, "Resource list"},
            {offsetof(Water, isMakeResourceFile), button, "Make resource file"},
            {offsetof(Water, tEnvmapIndex), Level_GetParameterTypeVarString(), "Environmental map index"},
        };
        ParameterList* list = ParameterList_New(kParameters);
        // Each call's returned list replaces the one held.
        for (const auto& e : entries)
            list = ParameterList_AddParameter(list, static_cast<int32_t>(e.nOffset), e.nType, e.zLabel, 7, nullptr);
        m.ptParameterList = list;

        ParameterList* layers = ParameterList_New(kLayerParameters);
        layers = ParameterList_AddParameter(layers, offsetof(WaterLayer, fFrequency), r32, "Frequency", 7, nullptr);
        layers = ParameterList_AddParameter(layers, offsetof(WaterLayer, fAmplitude), r32, "Amplitude", 7, nullptr);
        layers = ParameterList_AddParameter(layers, offsetof(WaterLayer, fSpeed), r32, "Speed", 7, nullptr);
        layers = ParameterList_AddParameter(layers, offsetof(WaterLayer, fAngle), r32, "Angle", 7, nullptr);
        m.ptLayerParameterList = layers;

        // Waters are saved with their children; layers are saved without any.
        Level_SetQTaskTypeSaved(m.eType);
        Level_SetQTaskTypeSavedNoChildren(m.eLayerType);
    }
    Random_InitState(&Water_tRandomState);
    Random_RandomizeState(&Water_tRandomState, kRandomSeed);
}

// Each release is guarded, and the module is then reset, so a second close finds nothing to
// delete.
void Water_Close() {
    WaterModule& m = Water_t;
    if (m.ptLayerParameterList) ParameterList_Delete(m.ptLayerParameterList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eLayerType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eLayerType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ptQTaskList) QTaskList_Delete(m.ptQTaskList);
    m = WaterModule{};
    // Clears the active globals along with the module.
    Water_ptActiveWater = nullptr;
    Water_nActiveLayers = 0;
}
