/*
 * Defines two task types: GlobalLight, which holds per-category ambient, fog and sky/water values
 * plus radiosity and texture-filter settings, and its GlobalLightKeyframe children, which each
 * carry those values at one time. Editing either one through its parameter list fires an update
 * handler. A keyframe update copies its time, rescans the parent's time range, recomputes the
 * parent at time 0, and then copies linked categories. Each viewport draw sets the tracked light's
 * time from the camera, interpolates between the nearest keyframes, and pushes the results to
 * terrain, mesh, sky and light-source globals. The module tracks one GlobalLight, the last one
 * created, and deleting any GlobalLight clears it.
 */
#include "presentation/lighting/globallightqtask.h"

#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "environment/flatsky.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "presentation/drawterrainmesh.h"
#include "presentation/lightsource.h"
#include "presentation/sky.h"
#include "presentation/viewportqtask.h"
#include "world/qcamera.h"
#include "world/world.h"
#include "world/worldterrain.h"

namespace {

constexpr int32_t kLabelSize = 48;
constexpr int32_t kLinkPasses = GLOBALLIGHT_CATEGORIES;
// Ambient color, fog color, fog density, link; then the unused scale rows.
constexpr int32_t kCategoryLabels = 7;
// The row order matters, because BuildLists takes labels 0 to 3 by index.
constexpr const char* kLabelFormats[kCategoryLabels] = {"Ambient color %s", "Fog color %s", "Fog density %s",
                                                        "Link setting %s", "Scale R %s",   "Scale G %s",
                                                        "Scale B %s"};

struct GlobalLightModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eKeyframeType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptKeyframeParameterList = nullptr;
    GlobalLight* ptGlobalLight = nullptr;
    GlobalLightKeyframe* ptActiveKeyframe = nullptr;
    float fRequestedTime = 0.0f;  // nothing sets it: a keyframe's update does not request a time
    // The lists keep their labels' addresses.
    char aazLabel[GLOBALLIGHT_CATEGORIES][kCategoryLabels][kLabelSize] = {};
};

GlobalLightModule GlobalLightQTask_t;

GlobalLight* AsLight(QTask* task) { return reinterpret_cast<GlobalLight*>(task); }
GlobalLightKeyframe* AsKeyframe(QTask* task) { return reinterpret_cast<GlobalLightKeyframe*>(task); }

Real32x3 Lerp(const Real32x3& a, const Real32x3& b, float f) {
    return Real32x3{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

GlobalLightValues Lerp(const GlobalLightValues& a, const GlobalLightValues& b, float f) {
    return GlobalLightValues{Lerp(a.vAmbient, b.vAmbient, f), Lerp(a.vFogColour, b.vFogColour, f),
                             a.fFogDensity + f * (b.fFogDensity - a.fFogDensity)};
}

// Light values and sky and water from one keyframe; with the colour matrices
// too when asked.
void TakeKeyframe(GlobalLight* light, const GlobalLightKeyframe* k, bool withMatrices) {
    // The keyframe's aafColourScale is copied byte for byte into the light's aafColourMatrix,
    // sized by the destination.
    for (int32_t i = 0; i < GLOBALLIGHT_CATEGORIES; ++i) {
        light->atCategory[i].tLight = k->atCategory[i].tLight;
        if (withMatrices)
            std::memcpy(light->atCategory[i].aafColourMatrix, k->atCategory[i].aafColourScale,
                        sizeof light->atCategory[i].aafColourMatrix);
    }
    light->tSkyWater = k->tSkyWater;
}

void SetIdentity(float (&m)[3][3]) {
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = GlobalLightQTask_t.ptParameterList;
    return nullptr;
}
void* GetKeyframeList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = GlobalLightQTask_t.ptKeyframeParameterList;
    return nullptr;
}

void* DeleteHandler(QTask*) {
    GlobalLightQTask_t.ptGlobalLight = nullptr;
    return nullptr;
}

void* KeyframeDeleteHandler(QTask* task) {
    // Only a GlobalLight parent has a time to invalidate: any other record
    // has no such field.
    QTask* parent = task->ptParent;
    // -FLT_MAX differs from any time the draw normally passes, so the next SetTime recomputes the
    // blend.
    if (parent && parent->nType == GlobalLightQTask_t.eType) AsLight(parent)->fCurrentTime = -FLT_MAX;
    return nullptr;
}

ParameterList* Add(ParameterList* list, size_t offset, int32_t type, const char* label, uint8_t flags) {
    // Offsets are byte offsets into the task's record, narrowed to int32.
    return ParameterList_AddParameter(list, static_cast<int32_t>(offset), type, label, flags, nullptr);
}
ParameterList* AddRanged(ParameterList* list, size_t offset, const char* label, double minimum, double maximum) {
    return ParameterList_AddParameterMinMax(list, static_cast<int32_t>(offset), Level_GetParameterTypeReal32(), label,
                                            7, minimum, maximum);
}

void BuildLists() {
    GlobalLightModule& m = GlobalLightQTask_t;
    const int32_t r32 = Level_GetParameterTypeReal32(), rgb = Level_GetParameterTypeRGB();
    const int32_t button = Level_GetParameterTypePushButton();
    ParameterList* l = ParameterList_New(10);
    l = Add(l, offsetof(GlobalLight, fRadiosityIntensity), r32, "Radiosity intensity ", 7);
    l = Add(l, offsetof(GlobalLight, fRadiosityGamma), r32, "Radiosity gamma", 7);
    l = Add(l, offsetof(GlobalLight, fRadiosityFadeout), r32, "Radiosity fadeout", 7);
    l = AddRanged(l, offsetof(GlobalLight, fRadiositySoftness), "Radiosity dirlight softness", 0.02, 0.3);
    l = Add(l, offsetof(GlobalLight, isTerrainShadows), Level_GetParameterTypebool8(), "Radiosity terrain shadows", 7);
    // Texture-filter fields are addressed as the filter's offset plus the field's offset inside
    // TextureFilterContext. The RGB entries start at the red component.
    const size_t filter = offsetof(GlobalLight, tTextureFilter);
    l = Add(l, filter + offsetof(TextureFilterContext, fRedOffset), rgb, "Texture filter ambient colour", 7);
    l = Add(l, filter + offsetof(TextureFilterContext, fRedScale), rgb, "Texture filter scale", 7);
    l = AddRanged(l, filter + offsetof(TextureFilterContext, fGamma), "Texture filter gamma", 0.05, 4.0);
    // Push buttons use flag 6 instead of 7. The light's update handler clears both buttons after
    // acting on them.
    l = Add(l, offsetof(GlobalLight, isUpdateTextures), button, "Update textures", 6);
    l = Add(l, offsetof(GlobalLight, isResetTextureFilter), button, "Reset texture filter", 6);
    m.ptParameterList = l;

    ParameterList* k = ParameterList_New(40);
    k = Add(k, offsetof(GlobalLightKeyframe, isLinkAll), button, "Link All Sliders", 7);
    for (int32_t i = 0; i < GLOBALLIGHT_CATEGORIES; ++i) {
        char name[24];
        // Category 0 is labelled "terrain" and the others by index. For example, label 0 of
        // category 2 reads "Ambient color object category 2".
        if (i == 0) std::snprintf(name, sizeof name, "terrain");
        else std::snprintf(name, sizeof name, "object category %d", i);
        for (int32_t j = 0; j < kCategoryLabels; ++j)
            std::snprintf(m.aazLabel[i][j], kLabelSize, kLabelFormats[j], name);
        // A category's field offsets are built from the array's offset plus i times the element
        // size.
        const size_t at = offsetof(GlobalLightKeyframe, atCategory) + sizeof(GlobalLightKeyframeCategory) * i;
        const size_t values = at + offsetof(GlobalLightKeyframeCategory, tLight);
        k = Add(k, values + offsetof(GlobalLightValues, vAmbient), rgb, m.aazLabel[i][0], 7);
        k = Add(k, values + offsetof(GlobalLightValues, vFogColour), rgb, m.aazLabel[i][1], 7);
        k = Add(k, values + offsetof(GlobalLightValues, fFogDensity), r32, m.aazLabel[i][2], 7);
        k = Add(k, at + offsetof(GlobalLightKeyframeCategory, nLink), Level_GetParameterTypeint32(), m.aazLabel[i][3],
                7);
    }
    const size_t sky = offsetof(GlobalLightKeyframe, tSkyWater);
    k = Add(k, sky + offsetof(GlobalLightSkyWater, vSky), rgb, "Sky color", 7);
    k = Add(k, sky + offsetof(GlobalLightSkyWater, vWaterAmbient), rgb, "Water ambient", 7);
    k = Add(k, sky + offsetof(GlobalLightSkyWater, vWater), rgb, "Water color", 7);
    k = Add(k, offsetof(GlobalLightKeyframe, fTime), r32, "Time", 7);
    m.ptKeyframeParameterList = k;
}

}  // namespace

QTaskType GlobalLightQTask_GetQTaskType() { return GlobalLightQTask_t.eType; }
QTaskType GlobalLightKeyframeQTask_GetQTaskType() { return GlobalLightQTask_t.eKeyframeType; }
GlobalLight* GlobalLightQTask_GetGlobalLight() { return GlobalLightQTask_t.ptGlobalLight; }
float GlobalLightQTask_GetRequestedTime() { return GlobalLightQTask_t.fRequestedTime; }

void GlobalLightQTask_SetTime(float t) {
    GlobalLight* light = GlobalLightQTask_t.ptGlobalLight;
    // Returns without a light or when the time is unchanged. Setting fCurrentTime to -FLT_MAX
    // beforehand forces the next call through.
    if (!light || light->fCurrentTime == t) return;
    light->fCurrentTime = t;
    GlobalLightQTask_Update(light);
}

void GlobalLightQTask_Update(GlobalLight* light) {
    // Lighting tables are invalidated on every update, including the early returns below.
    if (light->ptWorld) World_InvalidateLightingTables(light->ptWorld);
    const QTaskType kf = GlobalLightQTask_t.eKeyframeType;
    QTask* first = QTask_GetFirstChildOfType(&light->tQTask, kf);
    // With no keyframes, every category and the sky/water block return to zero.
    if (!first) {
        for (GlobalLightCategory& c : light->atCategory) c.tLight = GlobalLightValues{};
        light->tSkyWater = GlobalLightSkyWater{};
        return;
    }
    // When the earliest and latest times are equal (one keyframe, or all keyframes at one time),
    // the first keyframe is taken without its colour matrices.
    if (light->fEarliestTime == light->fLatestTime) {
        TakeKeyframe(light, AsKeyframe(first), false);
        return;
    }
    const float t = light->fCurrentTime;
    const GlobalLightKeyframe* before = nullptr;
    const GlobalLightKeyframe* after = nullptr;
    // Finds the keyframe with the greatest time below t and the one with the smallest time above
    // it. An exact match ends the search with both set to that keyframe. For example, keyframes at
    // 0, 6 and 12 with t = 8 give before = 6 and after = 12.
    for (QTask* c = first; c; c = QTask_GetNextSiblingOfType(c, kf)) {
        const GlobalLightKeyframe* k = AsKeyframe(c);
        if (k->fTimeCopy == t) {
            before = after = k;
            break;
        }
        if (k->fTimeCopy < t) {
            if (!before || k->fTimeCopy > before->fTimeCopy) before = k;
        } else if (k->fTimeCopy > t) {
            if (!after || k->fTimeCopy < after->fTimeCopy) after = k;
        }
    }
    // When t is earlier than every keyframe, the nearest keyframe after it is taken, colour
    // matrices included.
    if (!before) {
        // A time that compares with no keyframe (not a number) keeps the blend.
        if (after) TakeKeyframe(light, after, true);
        return;
    }
    // When t is past the last keyframe or matches one exactly, that keyframe is used without its
    // matrices.
    if (!after || before == after || before->fTimeCopy == after->fTimeCopy) {
        TakeKeyframe(light, before, false);
        return;
    }
    // f runs from 0 to 1 between the two keyframes. With before at 6, after at 12 and t = 8, f is
    // 1/3. The colour matrices are not blended.
    const float f = (t - before->fTimeCopy) / (after->fTimeCopy - before->fTimeCopy);
    for (int32_t i = 0; i < GLOBALLIGHT_CATEGORIES; ++i)
        light->atCategory[i].tLight = Lerp(before->atCategory[i].tLight, after->atCategory[i].tLight, f);
    const GlobalLightSkyWater& a = before->tSkyWater;
    const GlobalLightSkyWater& b = after->tSkyWater;
    light->tSkyWater = GlobalLightSkyWater{Lerp(a.vSky, b.vSky, f), Lerp(a.vWaterAmbient, b.vWaterAmbient, f),
                                           Lerp(a.vWater, b.vWater, f)};
}

void GlobalLightQTask_DrawCallback(QCamera* camera) {
    GlobalLight* light = GlobalLightQTask_t.ptGlobalLight;
    if (!light || !camera) return;
    // The camera's time drives both the light and the flat sky on each draw.
    GlobalLightQTask_SetTime(camera->fTime);
    FlatSky_SetTime(camera->fTime);
    const GlobalLightValues& terrain = light->atCategory[0].tLight;
    // The terrain mesh keeps the three reals as words.
    uint32_t ambient[3];
    static_assert(sizeof ambient == sizeof terrain.vAmbient, "three 32-bit reals");
    // The bits are copied unchanged, not converted to integers.
    std::memcpy(ambient, &terrain.vAmbient, sizeof ambient);
    DrawTerrainMesh_SetAmbientColor(ambient);
    // Fog densities are multiplied by GLOBALLIGHT_FOG_DENSITY_SCALE before they reach terrain and
    // meshes.
    DrawTerrainMesh_SetFog(&terrain.vFogColour, terrain.fFogDensity * GLOBALLIGHT_FOG_DENSITY_SCALE);
    for (int32_t i = 0; i < GLOBALLIGHT_CATEGORIES; ++i) {
        const GlobalLightValues& v = light->atCategory[i].tLight;
        Mesh3D_atAmbientColor[i] = v.vAmbient;
        Mesh3D_atFogColor[i] = v.vFogColour;
        Mesh3D_avFogDensity[i] = v.fFogDensity * GLOBALLIGHT_FOG_DENSITY_SCALE;
    }
    Sky_SetColor(&light->tSkyWater.vSky);
    // The light source's ambient takes category 1, the first object category, while terrain uses
    // category 0.
    Lightsource_SetAmbientlight(&light->atCategory[1].tLight.vAmbient);
    if (light->ptWorld) World_CalculateLightning(light->ptWorld);
}

// ---- Handlers ----

void* GlobalLightQTask_CreateHandler(QTask* task, void*) {
    GlobalLight* l = AsLight(task);
    l->ptWorld = World_ptActiveWorld;
    l->tSkyWater = GlobalLightSkyWater{};
    // Radiosity defaults. A softness of 0.18 lies inside the 0.02..0.3 range its parameter allows.
    l->fRadiosityIntensity = 1000.0f;
    l->fRadiosityGamma = 0.8f;
    l->fRadiosityFadeout = 20.0f;
    l->fRadiositySoftness = 0.18f;
    for (GlobalLightCategory& c : l->atCategory) {
        // Each category starts with black ambient, white fog, no fog density and an identity
        // colour matrix.
        c.tLight = GlobalLightValues{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0.0f};
        SetIdentity(c.aafColourMatrix);
    }
    // With earliest equal to latest, Update takes the first keyframe until UpdateInternalData
    // rescans the times.
    l->fEarliestTime = l->fLatestTime = l->fCurrentTime = 0.0f;
    Texture_InitTextureFilterContext(&l->tTextureFilter);
    l->isTerrainShadows = 0;
    l->isResetTextureFilter = 0;
    // The first update reloads every texture through this light's filter.
    l->isUpdateTextures = 1;
    // The newest GlobalLight replaces any earlier one as the module's light.
    GlobalLightQTask_t.ptGlobalLight = l;
    return nullptr;
}

void* GlobalLightQTask_UpdateInternalDataHandler(QTask* task, void*) {
    GlobalLight* l = AsLight(task);
    // Reset restores the default filter and forces a texture reload in the same call.
    if (l->isResetTextureFilter) {
        Texture_InitTextureFilterContext(&l->tTextureFilter);
        l->isUpdateTextures = 1;
        l->isResetTextureFilter = 0;
    }
    if (l->isUpdateTextures) {
        Texture_SetActiveTextureFilterContext(&l->tTextureFilter);
        Texture_Reload();
        l->isUpdateTextures = 0;
    }
    // The range starts inverted, so any keyframe time narrows it. With no keyframes it stays
    // inverted, and Update then finds no children.
    l->fEarliestTime = FLT_MAX;
    l->fLatestTime = -FLT_MAX;
    const QTaskType kf = GlobalLightQTask_t.eKeyframeType;
    for (QTask* c = QTask_GetFirstChildOfType(task, kf); c; c = QTask_GetNextSiblingOfType(c, kf)) {
        const float t = AsKeyframe(c)->fTimeCopy;
        if (t < l->fEarliestTime) l->fEarliestTime = t;
        if (t > l->fLatestTime) l->fLatestTime = t;
    }
    // -FLT_MAX makes SetTime(0) recompute even when the time was already 0. SetTime acts on the
    // module's tracked light, the last one created.
    l->fCurrentTime = -FLT_MAX;
    GlobalLightQTask_SetTime(0.0f);
    return nullptr;
}

void* GlobalLightKeyframeQTask_CreateHandler(QTask* task, void*) {
    GlobalLightKeyframe* k = AsKeyframe(task);
    // A new keyframe has white sky and water, black water ambient, time 0, and every category
    // unlinked.
    k->tSkyWater = GlobalLightSkyWater{{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    k->fTime = k->fTimeCopy = 0.0f;
    for (GlobalLightKeyframeCategory& c : k->atCategory) {
        c.tLight = GlobalLightValues{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0.0f};
        c.nLink = -1;
    }
    k->isLinkAll = 0;
    return nullptr;
}

void* GlobalLightKeyframeQTask_UpdateInternalDataHandler(QTask* task, void*) {
    GlobalLightModule& m = GlobalLightQTask_t;
    GlobalLightKeyframe* k = AsKeyframe(task);
    if (k->isLinkAll) {
        // Pressed twice: linked, then unlinked again.
        const bool link = k->atCategory[1].nLink != 0;
        for (int32_t i = 0; i < GLOBALLIGHT_CATEGORIES; ++i) k->atCategory[i].nLink = link ? i - 1 : -1;
        k->isLinkAll = 0;
    }
    // ptActiveKeyframe marks the keyframe under update for this call. Only the keyframe that set
    // it clears it at the end.
    if (!m.ptActiveKeyframe) m.ptActiveKeyframe = k;
    // The parent's range scan and interpolation read fTimeCopy, so it must be copied before the
    // parent update runs.
    k->fTimeCopy = k->fTime;
    QTask* parent = task->ptParent;
    // The parent's handler is called directly with this keyframe as context. It rescans the time
    // range and recomputes the light at time 0.
    if (parent && parent->nType == m.eType) GlobalLightQTask_UpdateInternalDataHandler(parent, task);
    // Chains of up to five links settle.
    for (int32_t pass = 0; pass < kLinkPasses; ++pass)
        for (GlobalLightKeyframeCategory& c : k->atCategory)
            if (c.nLink >= 0 && c.nLink < GLOBALLIGHT_CATEGORIES) c.tLight = k->atCategory[c.nLink].tLight;
    if (m.ptActiveKeyframe == k) m.ptActiveKeyframe = nullptr;
    return nullptr;
}

// ---- Module ----

void GlobalLightQTask_Open() {
    GlobalLightModule& m = GlobalLightQTask_t;
    // Resetting the module first leaves no types or lists from an earlier Open.
    m = GlobalLightModule{};
    const QTaskType base = QTask_GetBaseQTaskType();
    m.eType = QTask_NewQTaskType("GlobalLight", sizeof(GlobalLight), base, 0);
    m.eKeyframeType = QTask_NewQTaskType("GlobalLightKeyframe", sizeof(GlobalLightKeyframe), base, 0);
    const QTaskEvent getList = ParameterList_GetGetParameterListQTaskEvent();
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, GlobalLightQTask_CreateHandler);
    // The run event does nothing. All work happens in the update handlers and the draw callback.
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, getList, GetList);
    QTask_LinkQTaskEventHandlerFn(m.eType, update, GlobalLightQTask_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(m.eKeyframeType, QTASK_EVENT_CREATE, GlobalLightKeyframeQTask_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eKeyframeType, QTASK_EVENT_DELETE, KeyframeDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eKeyframeType, getList, GetKeyframeList);
    QTask_LinkQTaskEventHandlerFn(m.eKeyframeType, update, GlobalLightKeyframeQTask_UpdateInternalDataHandler);
    // The lists are built after the types exist. Their label buffers live in the module, so the
    // label pointers stay valid until Close resets it.
    BuildLists();
    ViewportQTask_RegisterDrawCallback(GlobalLightQTask_DrawCallback);
}

void GlobalLightQTask_Close() {
    GlobalLightModule& m = GlobalLightQTask_t;
    // The lists are freed before the types are deleted, and the module is then reset so Open can
    // run again.
    ParameterList_Delete(m.ptKeyframeParameterList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eKeyframeType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eKeyframeType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = GlobalLightModule{};
}
