/*
 * Directional lights (sun or moon) as level tasks: each Dirlight's keyframe children give its
 * direction and colours over time. Up to DIRLIGHT_MAX of them sit in a module registry in creation
 * order. On each viewport draw, every registered light is set to the camera's time, interpolated
 * between its nearest keyframes, then all of them are pushed to the lightsource layer and the sky
 * dome. Editing a keyframe rebuilds its direction from two angles, re-scans the parent's keyframe
 * time range, refreshes lens flares and pushes again. When a sun texture loads, the light becomes
 * a manual world object, and its Enter handler draws a textured quad far along its direction.
 */
#include "environment/dirlighttask.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/resource.h"
#include "level/gfxoptionsvalues.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/lighting/lensflareqtask.h"
#include "presentation/lightsource.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/shadowvolume.h"
#include "presentation/skydome.h"
#include "presentation/transcontext.h"
#include "presentation/viewportqtask.h"
#include "world/qcamera.h"
#include "world/world.h"
#include "world/worldterrain.h"
#include "environment/envparameters.h"

namespace {

// The largest finite float: any keyframe time replaces the starting first and last bounds, and
// -kLargest as fCurrentTime differs from any time SetTime is given.
constexpr float kLargest = 3.4028235e38f;
// 409600000 over 100000 metres puts 4096 world units in a metre.
constexpr double kSunDistance = 409600000.0;  // 100 km in world units
constexpr float kSunDepth = 409595904.0f;
constexpr int32_t kSunRenderFlags = 0x10c0000;

struct DirlightModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eKeyframeType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptKeyframeParameterList = nullptr;
    // Live Dirlights in creation order; removal keeps the order.
    Dirlight* aptPool[DIRLIGHT_MAX] = {};
    int32_t nPool = 0;
    // Holds the time of the last keyframe that was updated and is handed out through
    // DirlightQTask_GetRequestedTime.
    float fRequestedTime = 0.0f;
    int32_t hasRequestedTime = 0;
};

DirlightModule DirlightQTask_t;

Dirlight* AsDirlight(QTask* task) { return reinterpret_cast<Dirlight*>(task); }
DirlightKeyframe* AsKeyframe(QTask* task) { return reinterpret_cast<DirlightKeyframe*>(task); }

void TakeKeyframe(Dirlight* light, const DirlightKeyframe* k) {
    light->vDirection = k->vDirection;
    light->vFrontColour = k->vFrontColour;
    light->vBackColour = k->vBackColour;
}

// f = 0 gives a and f = 1 gives b; f is not clamped.
Real32x3 Lerp(const Real32x3& a, const Real32x3& b, float f) {
    return Real32x3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Every registered Dirlight to the render layer; the last one ends up as the
// sky dome's sun.
void PushAll() {
    // Each push rebuilds from the light's own fields, so callers set direction and colours first,
    // as SetTime does.
    DirlightModule& m = DirlightQTask_t;
    for (int32_t i = 0; i < m.nPool; ++i) {
        Dirlight* d = m.aptPool[i];
        if (!d->ptLightsource) {
            // Created on the first push; later pushes update the same lightsource in place.
            d->ptLightsource = Lightsource_NewDirlight(&d->vDirection, &d->vFrontColour, &d->vBackColour,
                                                       d->isAffectTerrain, d->isAffectObjects);
        } else {
            LightsourceDirlight* l = d->ptLightsource;
            l->vDirection = d->vDirection;
            l->vColour = d->vFrontColour;
            l->vSecondColour = d->vBackColour;
            l->bFlag1 = d->isAffectTerrain;
            l->bFlag2 = d->isAffectObjects;
            Lightsource_UpdateDirlight(l);
        }
        d->tSun = SkyDomeLight{d->vDirection, d->vFrontColour};
        // If creation gave no lightsource, the sky dome is told there is no sun.
        SkyDome_SetDirlight(d->ptLightsource ? &d->tSun : nullptr);
        if (d->ptWorld) World_CalculateLightning(d->ptWorld);
    }
}

void Unregister(Dirlight* light) {
    DirlightModule& m = DirlightQTask_t;
    for (int32_t i = 0; i < m.nPool; ++i) {
        if (m.aptPool[i] != light) continue;
        // Shifting keeps creation order: removing A from [A, B, C] leaves [B, C] with nPool 2 and
        // the freed slot nulled.
        for (int32_t j = i + 1; j < m.nPool; ++j) m.aptPool[j - 1] = m.aptPool[j];
        m.aptPool[--m.nPool] = nullptr;
        break;
    }
    // Cleared even when the light was not found, so a later delete does not search again.
    light->isRegistered = 0;
}

// Takes the Dirlight off the manual list and frees its texture, when loaded.
void DropTexture(Dirlight* light) {
    // The flag guards against freeing a texture twice or removing a world object that was never
    // added.
    if (!light->isTextureLoaded) return;
    Texture_Free(&light->tTexture);
    light->isTextureLoaded = 0;
    if (light->ptWorld) World_RemoveManualObj(light->ptWorld, &light->tDynCubeObj.tQObj.tQTask);
}

}  // namespace

QTaskType DirlightQTask_GetQTaskType() { return DirlightQTask_t.eType; }
QTaskType DirlightKeyframeQTask_GetQTaskType() { return DirlightQTask_t.eKeyframeType; }
int32_t DirlightQTask_GetNumDirlights() { return DirlightQTask_t.nPool; }
Dirlight* DirlightQTask_GetDirlight(int32_t index) {
    // Out-of-range indexes, negative ones included, give null instead of reading the array.
    return index >= 0 && index < DirlightQTask_t.nPool ? DirlightQTask_t.aptPool[index] : nullptr;
}
const float* DirlightQTask_GetRequestedTime() {
    // Null until some keyframe has been updated.
    return DirlightQTask_t.hasRequestedTime ? &DirlightQTask_t.fRequestedTime : nullptr;
}

void DirlightQTask_Update(Dirlight* light) {
    if (light->ptWorld) World_InvalidateLightingTables(light->ptWorld);
    QTask* self = &light->tDynCubeObj.tQObj.tQTask;
    const QTaskType kf = DirlightQTask_t.eKeyframeType;
    QTask* first = QTask_GetFirstChildOfType(self, kf);
    // With no keyframes the light is black and points along +z, the same values creation gives.
    if (!first) {
        light->vFrontColour = light->vBackColour = Real32x3{0.0f, 0.0f, 0.0f};
        light->vDirection = Real32x3{0.0f, 0.0f, 1.0f};
        return;
    }
    // Both bounds equal means one keyframe time for all, so the first keyframe decides. Right
    // after creation both are 0, until the update handler re-scans them.
    if (light->fFirstKeyframeTime == light->fLastKeyframeTime) {
        TakeKeyframe(light, AsKeyframe(first));
        return;
    }
    const float t = light->fCurrentTime;
    const DirlightKeyframe* earlier = nullptr;
    const DirlightKeyframe* later = nullptr;
    for (QTask* c = first; c; c = QTask_GetNextSiblingOfType(c, kf)) {
        const DirlightKeyframe* k = AsKeyframe(c);
        // An exact match takes that keyframe directly and skips interpolation.
        if (k->fEffectiveTime == t) {
            TakeKeyframe(light, k);
            return;
        }
        // Keeps the nearest keyframe strictly before t and the nearest strictly after it.
        if (k->fEffectiveTime < t) {
            if (!earlier || k->fEffectiveTime > earlier->fEffectiveTime) earlier = k;
        } else if (!later || k->fEffectiveTime < later->fEffectiveTime) {
            later = k;
        }
    }
    // No earlier keyframe means t is before them all, and since none matched, later is set.
    if (!earlier) {
        TakeKeyframe(light, later);
        return;
    }
    // Past the last keyframe, the last one is held.
    if (!later || earlier->fEffectiveTime == later->fEffectiveTime) {
        TakeKeyframe(light, earlier);
        return;
    }
    // Keyframes at 10 and 20 with t = 15 give f = 0.5.
    const float f = (t - earlier->fEffectiveTime) / (later->fEffectiveTime - earlier->fEffectiveTime);
    light->vFrontColour = Lerp(earlier->vFrontColour, later->vFrontColour, f);
    light->vBackColour = Lerp(earlier->vBackColour, later->vBackColour, f);
    Real32x3 axis;
    Real32x3_CrossProduct(&axis, &earlier->vDirection, &later->vDirection);
    // Parallel or opposite directions give no rotation axis, so the earlier direction is kept.
    if (Real32x3_SquaredLen(&axis) == 0.0f) {
        light->vDirection = earlier->vDirection;
        return;
    }
    Real32x3_Normalize(&axis);
    // Turns the earlier direction by f times the angle between the two about their cross product:
    // directions 90 degrees apart with f = 0.5 turn it 45 degrees.
    const float theta = Real32_Acos(Real32x3_DotProduct(&earlier->vDirection, &later->vDirection));
    Real32x9 turn;
    Real32x9_CreateRotationAroundAxis(&turn, &axis, f * theta);
    Real32x9_MulReal32x3(&light->vDirection, &turn, &earlier->vDirection);
}

void DirlightQTask_SetTime(float t) {
    DirlightModule& m = DirlightQTask_t;
    for (int32_t i = 0; i < m.nPool; ++i) {
        Dirlight* d = m.aptPool[i];
        // Skipping an unchanged time saves work; setting fCurrentTime to -kLargest forces the next
        // call to recompute.
        if (d->fCurrentTime == t) continue;
        d->fCurrentTime = t;
        DirlightQTask_Update(d);
    }
}

void DirlightQTask_DrawCallback(QCamera* camera) {
    // Time first, then push, so the render layer receives this frame's interpolated values.
    DirlightQTask_SetTime(camera->fTime);
    PushAll();
}

// ---- Dirlight handlers ----

void* DirlightQTask_CreateHandler(QTask* task, void*) {
    Dirlight* d = AsDirlight(task);
    World_InitDynCubeObj(task);
    // Tied to whichever world is active at creation, and used later for lighting updates and
    // manual object registration.
    d->ptWorld = World_ptActiveWorld;
    d->vDirection = Real32x3{0.0f, 0.0f, 1.0f};
    d->vFrontColour = d->vBackColour = Real32x3{0.0f, 0.0f, 0.0f};
    d->ptLightsource = nullptr;
    d->tSun = SkyDomeLight{};
    d->isColored = 0;
    d->isAffectTerrain = d->isAffectObjects = 1;
    d->isHardShadows = static_cast<uint8_t>(ShadowVolume_IsSupported() ? 1 : 0);
    d->fRadiosityIntensity = 0.0f;
    d->fShadowIntensity = 0.25f;
    d->fFirstKeyframeTime = d->fLastKeyframeTime = d->fCurrentTime = 0.0f;
    std::memset(d->zTextureName, 0, sizeof(d->zTextureName));
    std::snprintf(d->zTextureName, sizeof(d->zTextureName), "%s", "sun.tex");
    std::memset(&d->tTexture, 0, sizeof(d->tTexture));
    d->isTextureLoaded = 0;
    d->fSunSize = 32.0f;
    DirlightModule& m = DirlightQTask_t;
    // The registry holds three; a further one stays out of it and so inert.
    if (m.nPool < DIRLIGHT_MAX) {
        m.aptPool[m.nPool++] = d;
        d->isRegistered = 1;
    } else {
        d->isRegistered = 0;
        LDebug_Warning("Dirlight: at most %d directional lights; this one stays off.\n", DIRLIGHT_MAX);
    }
    return nullptr;
}

void* DirlightQTask_DeleteHandler(QTask* task) {
    Dirlight* d = AsDirlight(task);
    // The texture and manual object go first, then the lightsource, then the registry slot.
    DropTexture(d);
    Lightsource_DeleteDirlight(d->ptLightsource);
    d->ptLightsource = nullptr;
    if (d->isRegistered) Unregister(d);
    // Cleared whatever light it was; the next PushAll gives the sky dome the last registered
    // light's sun again.
    SkyDome_SetDirlight(nullptr);
    return nullptr;
}

void* DirlightQTask_UpdateInternalDataHandler(QTask* task, void*) {
    Dirlight* d = AsDirlight(task);
    const GfxOptions* options = GfxOptions_GetActiveGfxOptions();
    // Hard shadows need both the active options' stencil shadows and this light's flag; the
    // setting applies globally.
    const bool shadows = options && options->isStencilShadows && d->isHardShadows;
    ShadowVolume_EnableShadowVolumes(shadows ? 1 : 0, d->fShadowIntensity);

    // Reset so the scan below finds the real bounds. With no keyframes they stay apart, which
    // Update never reaches because it returns early.
    d->fFirstKeyframeTime = kLargest;
    // fCurrentTime at -kLargest makes the SetTime(0) below recompute this light.
    d->fLastKeyframeTime = d->fCurrentTime = -kLargest;
    const QTaskType kf = DirlightQTask_t.eKeyframeType;
    for (QTask* c = QTask_GetFirstChildOfType(task, kf); c; c = QTask_GetNextSiblingOfType(c, kf)) {
        const float t = AsKeyframe(c)->fEffectiveTime;
        if (t < d->fFirstKeyframeTime) d->fFirstKeyframeTime = t;
        if (t > d->fLastKeyframeTime) d->fLastKeyframeTime = t;
    }
    // Applies to every registered light, not only this one.
    DirlightQTask_SetTime(0.0f);

    char path[96];
    // The precision caps the read at the field's size, so a name filling the whole field without a
    // terminator still formats.
    std::snprintf(path, sizeof(path), "LOCAL:common/textures/%.*s", static_cast<int>(sizeof(d->zTextureName)),
                  d->zTextureName);
    // Dropped before reloading, so a repeated update neither keeps the old texture nor registers
    // the manual object twice.
    DropTexture(d);
    // Nothing is drawn without a world and an existing resource, because the Enter handler needs
    // isTextureLoaded.
    if (d->ptWorld && Resource_Exists(path)) {
        Texture_Load(&d->tTexture, nullptr, path);
        d->isTextureLoaded = 1;
        World_RegisterManualObj(d->ptWorld, task);
    }
    return nullptr;
}

void* DirlightQTask_EnterHandler(QTask* task, void*) {
    const Dirlight* d = AsDirlight(task);
    if (!d->isTextureLoaded) return nullptr;
    const TransContext& tc = TransContext_tActiveTransContext;
    // A point kSunDistance along the light's direction from the camera, so the sun keeps its
    // screen position as the camera moves.
    const Real64x3 at{tc.vCamera.x + d->vDirection.x * kSunDistance, tc.vCamera.y + d->vDirection.y * kSunDistance,
                      tc.vCamera.z + d->vDirection.z * kSunDistance};
    Real32x2 screen{};
    float depth = 0.0f;
    // Returns without drawing when the point does not project.
    if (!TransContext_ProjectWorldPos(&screen, &depth, &at)) return nullptr;
    // Half the size goes on each side: size 32 makes a 32-unit square around the projected point.
    const float h = d->fSunSize * 0.5f;
    const Real32x3 white{1.0f, 1.0f, 1.0f};
    const Real32x3& c = d->isColored ? d->vFrontColour : white;
    // Four corners in strip order with texture coordinates 0 to 1, all at the same depth and
    // colour.
    const QVertex v[4] = {
        {screen.x - h, screen.y - h, kSunDepth, 0.0f, 0.0f, 1.0f, c.x, c.y, c.z},
        {screen.x + h, screen.y - h, kSunDepth, 1.0f, 0.0f, 1.0f, c.x, c.y, c.z},
        {screen.x - h, screen.y + h, kSunDepth, 0.0f, 1.0f, 1.0f, c.x, c.y, c.z},
        {screen.x + h, screen.y + h, kSunDepth, 1.0f, 1.0f, 1.0f, c.x, c.y, c.z},
    };
    // The active texture is set before the strip is handed to the render mode.
    QVertex_ptActiveTexture = &d->tTexture;
    QVertexStrip strip{0, kSunRenderFlags, -1, 4, v};
    RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
    return nullptr;
}

void* DirlightQTask_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = DirlightQTask_t.ptParameterList;
    return nullptr;
}

// ---- Keyframe handlers ----

void* DirlightKeyframeQTask_CreateHandler(QTask* task, void*) {
    DirlightKeyframe* k = AsKeyframe(task);
    // Defaults: white front colour, black back colour, direction +z, time 0.
    k->fBeta = k->fGamma = 0.0f;
    k->vDirection = Real32x3{0.0f, 0.0f, 1.0f};
    k->vFrontColour = Real32x3{1.0f, 1.0f, 1.0f};
    k->vBackColour = Real32x3{0.0f, 0.0f, 0.0f};
    k->fTime = k->fEffectiveTime = 0.0f;
    return nullptr;
}

void* DirlightKeyframeQTask_DeleteHandler(QTask* task) {
    QTask* parent = task->ptParent;
    // Forces the parent to recompute at the next SetTime, now that its keyframes have changed.
    if (parent && parent->nType == DirlightQTask_t.eType) AsDirlight(parent)->fCurrentTime = -kLargest;
    return nullptr;
}

void* DirlightKeyframeQTask_UpdateInternalDataHandler(QTask* task, void*) {
    DirlightKeyframe* k = AsKeyframe(task);
    Real32x9 m;
    // The direction is built by turning +x with a matrix made from Beta and Gamma; the angles are
    // what the editor edits.
    Real32x9_Create(&m, 0.0f, REAL32_2PI - k->fBeta, REAL32_2PI - k->fGamma);
    const Real32x3 x{1.0f, 0.0f, 0.0f};
    Real32x9_MulReal32x3(&k->vDirection, &m, &x);
    k->fEffectiveTime = k->fTime;
    DirlightQTask_t.fRequestedTime = k->fTime;
    DirlightQTask_t.hasRequestedTime = 1;
    QTask* parent = task->ptParent;
    // Re-scans the parent's time range and, through it, resets every registered light to time 0.
    if (parent && parent->nType == DirlightQTask_t.eType) DirlightQTask_UpdateInternalDataHandler(parent, task);
    QTask* level = Level_GetLevelQTask();
    const QTaskType flare = LensflareQTask_GetQTaskType();
    // Lens flares take their update after the direction has changed.
    if (level && flare != QTASK_TYPE_UNDEFINED)
        QTask_TriggerQTaskEventRecursivelySpecificQTaskType(level, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                                            flare, nullptr);
    DirlightQTask_SetTime(0.0f);
    // Pushed at once so the edit shows without waiting for the next draw.
    PushAll();
    return nullptr;
}

void* DirlightKeyframeQTask_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = DirlightQTask_t.ptKeyframeParameterList;
    return nullptr;
}

// ---- Module ----

void DirlightQTask_Open() {
    DirlightModule& m = DirlightQTask_t;
    // Reset on each open, so a reopen starts with an empty registry and no requested time.
    m = DirlightModule{};
    m.eType = QTask_NewQTaskType("Dirlight", sizeof(Dirlight), QTask_GetBaseQTaskType(), 0);
    m.eKeyframeType = QTask_NewQTaskType("DirlightKeyframe", sizeof(DirlightKeyframe), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, DirlightQTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, DirlightQTask_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_ENTER, DirlightQTask_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(m.eKeyframeType, QTASK_EVENT_CREATE, DirlightKeyframeQTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eKeyframeType, QTASK_EVENT_DELETE, DirlightKeyframeQTask_DeleteHandler);
    // Editor events, parameter lists and saving are set up only when the parameter-list event
    // exists.
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        const QTaskEvent get = ParameterList_GetGetParameterListQTaskEvent();
        const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
        QTask_LinkQTaskEventHandlerFn(m.eType, get, DirlightQTask_GetParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(m.eType, update, DirlightQTask_UpdateInternalDataHandler);
        QTask_LinkQTaskEventHandlerFn(m.eKeyframeType, get, DirlightKeyframeQTask_GetParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(m.eKeyframeType, update, DirlightKeyframeQTask_UpdateInternalDataHandler);
        const int32_t b8 = Level_GetParameterTypebool8(), r32 = Level_GetParameterTypeReal32();
        const EnvParameter light[] = {
            {offsetof(Dirlight, isAffectTerrain), b8, "Affects terrain"},
            {offsetof(Dirlight, isAffectObjects), b8, "Affects objects"},
            {offsetof(Dirlight, isHardShadows), b8, "Hard shadows"},
            {offsetof(Dirlight, fRadiosityIntensity), r32, "Radiosity intensity", true, 0.0, 100.0},
            {offsetof(Dirlight, fShadowIntensity), r32, "Shadow intensity", true, 0.0, 1.0},
            {offsetof(Dirlight, zTextureName), Level_GetParameterTypeString32(), "Sun/Moon Texture"},
            {offsetof(Dirlight, fSunSize), r32, "Sun/Moon Size", true, 1.0, 100.0},
            {offsetof(Dirlight, isColored), b8, "Sun/Moon Colored"},
        };
        m.ptParameterList = EnvParameters_Build(light, 8, 8);
        const int32_t rgb = Level_GetParameterTypeRGB(), angle = Level_GetParameterTypeAngle();
        const EnvParameter key[] = {
            {offsetof(DirlightKeyframe, fBeta), angle, "Beta"},
            {offsetof(DirlightKeyframe, fGamma), angle, "Gamma"},
            {offsetof(DirlightKeyframe, vFrontColour), rgb, "Front Color"},
            {offsetof(DirlightKeyframe, vBackColour), rgb, "Back Color"},
            {offsetof(DirlightKeyframe, fTime), r32, "Time"},
        };
        m.ptKeyframeParameterList = EnvParameters_Build(key, 5, 6);
        Level_SetQTaskTypeSaved(m.eType);
    }
    // SetTime and PushAll then run on each viewport draw.
    ViewportQTask_RegisterDrawCallback(DirlightQTask_DrawCallback);
}

void DirlightQTask_Close() {
    DirlightModule& m = DirlightQTask_t;
    // Lists are freed before their types are deleted, and each step runs only if Open created it.
    if (m.ptKeyframeParameterList) ParameterList_Delete(m.ptKeyframeParameterList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eKeyframeType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eKeyframeType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Leaves the module as a fresh one, so Close may be followed by another Open.
    m = DirlightModule{};
}
