// The Terrain type, its materials and the coverage grids of its maps; the
// module that registers the three terrain types.
#include "environment/terrain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "environment/discardtask.h"
#include "environment/terrainbrush.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/magicobj.h"
#include "models/mesh3d.h"
#include "presentation/rendermode.h"
#include "world/world.h"

namespace {

// Written over a material's edited texture name when the file is missing. It is matched as a
// substring because the next update puts the texture directory in front of it.
constexpr char kFileNotFound[] = "File not found";
// Put in front of every material texture's base name.
constexpr char kTextureDirectory[] = "MISSION:textures/";
// How far a covering map may fall short of a cell's border, world units.
constexpr float kCoverSlack = 4.096f;

// One instance per process: the terrain and material types, their parameter lists, the list of
// live terrains, the material IDs in use, and the draw request that Enter fills.
struct TerrainModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eMaterialType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptMaterialParameterList = nullptr;
    QTaskList* ptQTaskList = nullptr;
    // 1 while a registered material holds that ID.
    int32_t aisMaterialIDTaken[TERRAIN_MAX_MATERIALS] = {};
    // Cleared and refilled at each draw; the render method receives its address.
    TerrainDrawRequest tDrawRequest{};
};

TerrainModule Terrain_t;
// The graphics options' terrain detail; kept over a close and reopen.
float Terrain_vManualDetail = 0.5f;
// Set only while a terrain draws into a lightmap.
const TerrainLightmapDrawContext* Terrain_ptDrawLightmapContext = nullptr;

Terrain* AsTerrain(QTask* task) { return reinterpret_cast<Terrain*>(task); }
TerrainMaterial* AsMaterial(QTask* task) { return reinterpret_cast<TerrainMaterial*>(task); }

// Restarts the discard context over the terrain's area: its x and y position, and its size
// converted from metres to world units.
void StartDiscardMesh(Terrain* t) {
    Discard2D_InitDiscardMeshContext(&t->tDiscard, t->vPosition.x, t->vPosition.y,
                                     t->fWorldWidth * TERRAIN_UNITS_PER_METRE,
                                     t->fWorldHeight * TERRAIN_UNITS_PER_METRE);
}

// Gives a new terrain its defaults, registers it in the module's terrain list and points the
// active world at that list. It then starts the discard mesh, builds mip maps and picks the active
// height maps. Lightmaps start stale.
void* Terrain_CreateHandler(QTask* task, void*) {
    Terrain* t = AsTerrain(task);
    World_InitDynCubeObj(task);
    t->tDynCubeObj.nDrawCallQueue = 2;
    t->vPosition = Real64x3{0.0, 0.0, 0.0};
    t->vBrushPoint = Real64x3{0.0, 0.0, 0.0};
    t->fShadowSpread = 1.0f;
    t->fAdaption = 0.0f;
    t->fBrushSize = 100.0f;
    t->fBrushPower = 1.0f;
    t->fSampledHeight = 0.0f;
    t->fDetail = 0.2f;
    t->fWorldWidth = t->fWorldHeight = 1000.0f;
    t->isLightmapsStale = 1;
    t->isSyncronizeMaps = t->isUpdateSubmaps = t->isClear = t->isGenerate = 0;
    t->isCalculateLightmaps = t->isCalculatePreviewLightmaps = 0;
    t->ptMaterialPalette = nullptr;
    t->fMinBrushSize = 10.0f;
    t->fMaxBrushSize = 200.0f;
    t->fMinBrushPower = 0.9f;
    t->fMaxBrushPower = 1.1f;
    t->nShadowSamples = 2;
    t->nPaintMaterial = 0;
    t->nBrushes = 1000;
    t->tLightmapCalculation = TerrainLightmapCalculation{};
    t->ptProgressWindow = t->ptProgressFont = nullptr;
    if (World_ptActiveWorld) World_ptActiveWorld->ptTerrainQTaskList = Terrain_t.ptQTaskList;
    QTaskList_Register(Terrain_t.ptQTaskList, task);
    StartDiscardMesh(t);
    Terrain_MakeMipMaps(task);
    Terrain_SetActiveHeightmaps(task);
    return nullptr;
}

// Runs after the editor applies parameters. Shadow samples are kept from 1 to 4 and the spread
// from 1 to 10; a NaN spread fails the >= test and becomes 1. Each push button is reset before its
// action runs. A lightmap button waits while a calculation is running, and the preview runs first.
// The terrain is moved in the world with a radius equal to its larger side in units.
void* Terrain_UpdateInternalDataHandler(QTask* task, void*) {
    Terrain* t = AsTerrain(task);
    if (t->nShadowSamples <= 0) t->nShadowSamples = 1;
    if (t->nShadowSamples > 4) t->nShadowSamples = 4;
    if (!(t->fShadowSpread >= 1.0f)) t->fShadowSpread = 1.0f;
    if (t->fShadowSpread > 10.0f) t->fShadowSpread = 10.0f;
    TerrainMap_SetMipMapsUpdated(0);
    Terrain_SetActiveHeightmaps(task);
    if (World_ptActiveWorld)
        World_MoveDynCubeObjRadius(World_ptActiveWorld, task, &t->vPosition,
                                   std::max(t->fWorldWidth, t->fWorldHeight) * TERRAIN_UNITS_PER_METRE);
    if (t->isCalculatePreviewLightmaps && !t->tLightmapCalculation.isRunning) {
        t->isCalculatePreviewLightmaps = 0;
        Terrain_CalculateLightmaps(task, 1);
    }
    if (t->isCalculateLightmaps && !t->tLightmapCalculation.isRunning) {
        t->isCalculateLightmaps = 0;
        Terrain_CalculateLightmaps(task, 0);
    }
    // Clear and Generate both first zero every map's materials and heights; Generate then builds
    // new data and marks the lightmaps stale.
    if (t->isClear || t->isGenerate) {
        TerrainMap* maps[TERRAIN_MAX_MAPS];
        const int32_t n = Terrain_CollectMaps(task, maps);
        for (int32_t k = 0; k < n; ++k) {
            // Counted in size_t so that width times height cannot overflow int32.
            const size_t samples = static_cast<size_t>(maps[k]->nActiveWidth) * maps[k]->nActiveHeight;
            if (maps[k]->pbMaterials) std::memset(maps[k]->pbMaterials, 0, samples);
            if (maps[k]->pfHeights) std::memset(maps[k]->pfHeights, 0, samples * sizeof(float));
        }
        t->isClear = 0;
    }
    if (t->isGenerate) {
        t->isGenerate = 0;
        Terrain_Generate(task);
        t->isLightmapsStale = 1;
    }
    // The discard mesh, submaps and synchronisation come before the final mip-map rebuild, so that
    // rebuild sees their results.
    Terrain_UpdateDiscardMeshHandler(task);
    if (t->isUpdateSubmaps) {
        t->isUpdateSubmaps = 0;
        Terrain_UpdateSubmaps(task);
    }
    if (t->isSyncronizeMaps) {
        t->isSyncronizeMaps = 0;
        TerrainMap* maps[TERRAIN_MAX_MAPS];
        const int32_t n = Terrain_CollectMaps(task, maps);
        for (int32_t k = 0; k < n; ++k) TerrainMap_Syncronize(task, maps[k]);
    }
    Terrain_MakeMipMaps(task);
    return nullptr;
}

// After a level load, the terrain becomes the active one before its height maps and mip maps are
// set up.
void* Terrain_UpdateInternalDataHandlerAfterLoad(QTask* task) {
    Terrain_SetActiveTerrain(task);
    Terrain_SetActiveHeightmaps(task);
    Terrain_MakeMipMaps(task);
    return nullptr;
}

void* Terrain_DeleteHandler(QTask* task) {
    // Removes the terrain from the module's list, so later searches of that list miss it.
    QTaskList_Remove(Terrain_t.ptQTaskList, task);
    // The active map list may hold this terrain's maps, which go with it.
    Terrain_ClearActiveHeightmaps();
    return nullptr;
}

void* Terrain_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Terrain_t.ptParameterList;
    return nullptr;
}

// ---- Materials ----

void* TerrainMaterial_CreateHandler(QTask* task, void*) {
    // A new material takes the lowest ID below TERRAIN_NEW_MATERIAL_IDS that is not marked taken;
    // the loop stops once one is found, and having none free is fatal. The ID is marked taken only
    // at the material's first update. Both texture slots start unloaded with empty names.
    TerrainMaterial* m = AsMaterial(task);
    m->nGameMaterial = 0;
    for (TerrainTextureSlot* slot : {&m->tTexture, &m->tDetailTexture}) {
        slot->isLoaded = 0;
        slot->zName[0] = slot->zEditedName[0] = 0;
    }
    m->tTexture.fScale = 100.0f;
    m->tDetailTexture.fScale = 1.0f;
    m->isIDRegistered = 0;
    m->nMappingStyle = 0;
    m->nID = -1;
    for (int32_t id = 0; id < TERRAIN_NEW_MATERIAL_IDS && m->nID < 0; ++id)
        if (!Terrain_t.aisMaterialIDTaken[id]) m->nID = id;
    if (m->nID < 0) LDebug_Fatal("Too many materials");
    TerrainMap_SetMipMapsUpdated(0);
    return nullptr;
}

// Loads the slot's texture when its edited name has changed.
void UpdateSlot(TerrainTextureSlot* slot) {
    Terrain_UpdateTextureName(slot->zEditedName, slot->zName, &slot->isLoaded, &slot->tTexture);
}

// Mapping style is kept from 0 to 2, and each scale is kept at least 1, with NaN also becoming 1.
// The first update registers the ID: an ID outside the table, or one already taken, is fatal, so
// loaded materials must carry distinct IDs.
void* TerrainMaterial_UpdateInternalDataHandler(QTask* task, void*) {
    TerrainMaterial* m = AsMaterial(task);
    m->nMappingStyle = std::clamp(m->nMappingStyle, 0, 2);
    for (TerrainTextureSlot* slot : {&m->tTexture, &m->tDetailTexture})
        if (!(slot->fScale >= 1.0f)) slot->fScale = 1.0f;
    if (!m->isIDRegistered) {
        if (m->nID < 0 || m->nID >= TERRAIN_MAX_MATERIALS)
            LDebug_Fatal("Terrain material ID %d is outside 0 to %d", m->nID, TERRAIN_MAX_MATERIALS - 1);
        if (Terrain_t.aisMaterialIDTaken[m->nID]) LDebug_Fatal("Duplicate terrain material IDs");
        Terrain_t.aisMaterialIDTaken[m->nID] = 1;
        m->isIDRegistered = 1;
    }
    UpdateSlot(&m->tTexture);
    UpdateSlot(&m->tDetailTexture);
    return nullptr;
}

// Frees the ID only if this material registered it; if that ID is then out of range or not marked
// taken, the call is fatal. Loaded textures are freed.
void* TerrainMaterial_DeleteHandler(QTask* task) {
    TerrainMaterial* m = AsMaterial(task);
    if (m->isIDRegistered) {
        if (m->nID < 0 || m->nID >= TERRAIN_MAX_MATERIALS || !Terrain_t.aisMaterialIDTaken[m->nID])
            LDebug_Fatal("ID error in material system");
        Terrain_t.aisMaterialIDTaken[m->nID] = 0;
    }
    for (TerrainTextureSlot* slot : {&m->tTexture, &m->tDetailTexture})
        if (slot->isLoaded) Texture_Free(&slot->tTexture);
    return nullptr;
}

void* TerrainMaterial_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Terrain_t.ptMaterialParameterList;
    return nullptr;
}

// ---- Coverage grids ----

// The x or y of the map's first sample centre.
double FirstSample(double centre, float worldSize, float cell) {
    // Steps back from the centre by half the span less half a cell: a span of 1024 units with
    // 8-unit cells gives centre - 508.
    return centre - (worldSize * TERRAIN_UNITS_PER_METRE - cell) / 2.0;
}

bool HasSize(const TerrainMap* m) { return m->nActiveWidth > 0 && m->nActiveHeight > 0; }

// Rebuilds map k's coverage grids, one per level, halving the sample counts at each level until
// either side reaches 0 or TERRAIN_MAX_LEVELS is hit; a 256 by 256 map gets levels of 256, 128 and
// so on down to 1, if the limit allows. Each cell holds the number of the last later map whose
// cells are no wider and whose area, widened by kCoverSlack, contains the cell, or 0. Numbers
// count k plus the non-excluded maps after it, so excluded maps take no number.
void BuildCoverage(TerrainMap* const* maps, int32_t count, int32_t k) {
    TerrainMap* m = maps[k];
    TerrainMap_FreeCoverage(m);
    if (!HasSize(m)) return;
    const float cw0 = TerrainMap_GetCellWidth(m), ch0 = TerrainMap_GetCellHeight(m);
    const double halfW = m->fActiveWorldWidth * TERRAIN_UNITS_PER_METRE / 2.0;
    const double halfH = m->fActiveWorldHeight * TERRAIN_UNITS_PER_METRE / 2.0;
    // Left at the first level not built, so it ends as the level count.
    int32_t level = 0;
    for (; level < TERRAIN_MAX_LEVELS && (m->nActiveWidth >> level) >= 1 && (m->nActiveHeight >> level) >= 1;
         ++level) {
        const int32_t w = m->nActiveWidth >> level, h = m->nActiveHeight >> level;
        auto* grid = static_cast<uint8_t*>(Mem_AllocFn(static_cast<size_t>(w) * h, MEM_DEFAULT_ALIGNMENT));
        const double cwL = m->fActiveWorldWidth * TERRAIN_UNITS_PER_METRE / w;
        const double chL = m->fActiveWorldHeight * TERRAIN_UNITS_PER_METRE / h;
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                // The cell's x and y: the map's lower edge plus half a finest cell, stepped by
                // this level's cell size.
                const double x = m->vActivePosition.x - halfW + cw0 / 2.0 + i * cwL;
                const double y = m->vActivePosition.y - halfH + ch0 / 2.0 + j * chL;
                uint8_t covering = 0;
                int32_t number = k;
                for (int32_t n = k + 1; n < count; ++n) {
                    const TerrainMap* o = maps[n];
                    if (o->isExcluded) continue;
                    ++number;
                    if (!HasSize(o)) continue;
                    const float cw = TerrainMap_GetCellWidth(o), ch = TerrainMap_GetCellHeight(o);
                    // A coarser map never covers a finer one.
                    if (cw > cw0) continue;
                    const double oHalfW = o->fActiveWorldWidth * TERRAIN_UNITS_PER_METRE / 2.0;
                    const double oHalfH = o->fActiveWorldHeight * TERRAIN_UNITS_PER_METRE / 2.0;
                    // The cell from x to x + cwL and from y to y + chL must lie within the other
                    // map's sample span, extended by the slack on each side; a later covering map
                    // overrides an earlier one.
                    if (o->vActivePosition.x - oHalfW + cw / 2.0 - kCoverSlack <= x &&
                        x + cwL <= o->vActivePosition.x + oHalfW + cw / 2.0 + kCoverSlack &&
                        o->vActivePosition.y - oHalfH + ch / 2.0 - kCoverSlack <= y &&
                        y + chL <= o->vActivePosition.y + oHalfH + ch / 2.0 + kCoverSlack)
                        covering = static_cast<uint8_t>(number);
                }
                grid[j * w + i] = covering;
            }
        // Owned by the map and freed by TerrainMap_FreeCoverage at the next build.
        m->apbCoverage[level] = grid;
    }
    m->nCoverageLevels = level;
}

// A quotient of cell widths as an int, kept in range.
int32_t Ratio(float a, float b) {
    // Truncates the quotient: 16 / 4 gives 4, 3 / 4 and NaN give 0, and quotients of 65536 or more
    // give 65536.
    const float q = a / b;
    return q >= 1.0f && q < 65536.0f ? static_cast<int32_t>(q) : (q >= 65536.0f ? 65536 : 0);
}

}  // namespace

// ---- Terrain ----

QTaskType Terrain_GetQTaskType() { return Terrain_t.eType; }
QTaskType TerrainMaterial_GetQTaskType() { return Terrain_t.eMaterialType; }
QTaskList* Terrain_GetQTaskList() { return Terrain_t.ptQTaskList; }

void Terrain_GetPos(const QTask* terrain, Real64x3* out) {
    *out = reinterpret_cast<const Terrain*>(terrain)->vPosition;
}

void Terrain_SetDetailLevel(float detail) { Terrain_vManualDetail = detail; }
float Terrain_GetDetailLevel() { return Terrain_vManualDetail; }
const TerrainLightmapDrawContext* Terrain_GetDrawLightmapContext() { return Terrain_ptDrawLightmapContext; }

// Deletes the palette task at most once, because the pointer is cleared afterwards.
void Terrain_DeleteMaterialPalette(QTask* terrain) {
    Terrain* t = AsTerrain(terrain);
    if (!t->ptMaterialPalette) return;
    QTask_Delete(t->ptMaterialPalette);
    t->ptMaterialPalette = nullptr;
}

// Returns the text it is given, unchanged.
void* Terrain_GetTaskTextHandler(QTask*, void* text) { return text; }

TerrainMap* TerrainHeightmap_New(QTask* terrain, const Real64x3* position, int32_t width, int32_t height,
                                 const float* heights) {
    // Returns null unless the task is a terrain; the new map becomes a child of that terrain.
    if (!terrain || !QTask_IsQTaskTypeDerived(terrain->nType, Terrain_t.eType)) return nullptr;
    const Terrain* t = AsTerrain(terrain);
    auto* m = reinterpret_cast<TerrainMap*>(QTask_NewFn(terrain, TerrainMap_GetQTaskType(), nullptr));
    m->nMapWidth = width;
    m->nMapHeight = height;
    m->vActivePosition = *position;
    m->nActiveWidth = width;
    m->nActiveHeight = height;
    int32_t loading = 0;
    // The update runs with a loading flag of 0 and may change the active size and allocate the
    // grids.
    QTask_TriggerQTaskEvent(&m->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    // The update keeps the sizes within 2 to 1024; the grid holds what it made.
    if (!heights || !m->pfHeights) return m;
    // Copies only the block both sizes share, reading rows of width and writing rows of the active
    // width. Each height is shifted by the map's height above the terrain: a map at z 150 on a
    // terrain at z 100 adds 50.
    const int32_t w = std::min(width, m->nActiveWidth), h = std::min(height, m->nActiveHeight);
    const float dz = static_cast<float>(position->z - t->vPosition.z);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
            m->pfHeights[static_cast<size_t>(j) * m->nActiveWidth + i] = heights[static_cast<size_t>(j) * width + i] + dz;
    // Marks the mip maps for a rebuild at the next draw.
    TerrainMap_SetMipMapsUpdated(0);
    return m;
}

// Draws the terrain as a normal enter does.
void* Terrain_DrawEnvmapHandler(QTask* terrain, void* context) { return Terrain_EnterHandler(terrain, context); }

void* Terrain_EnumerateEnvmapHandler(QTask* terrain, void* context) {
    auto* r = static_cast<TerrainEnumerateRequest*>(context);
    // Adds the terrain with value 1 only when the flag value 2 is set and there is room; a full
    // request is left unchanged.
    if (r && (r->nFlags & 2u) && r->nElements < r->nCapacity) r->ptElements[r->nElements++] = {terrain, 1};
    return nullptr;
}

// Adds the terrain with value 0 when there is room, then passes the same request to the children
// for their light-sourcing data, even when the terrain did not fit.
void* Terrain_EnumerateLightmapHandler(QTask* terrain, void* context) {
    auto* r = static_cast<TerrainEnumerateRequest*>(context);
    if (!r) return nullptr;
    if (r->nElements < r->nCapacity) r->ptElements[r->nElements++] = {terrain, 0};
    QTask_TriggerQTaskEventChildren(terrain, Mesh3D_GetGetLightsourcingDataQTaskEvent(), context);
    return nullptr;
}

void* Terrain_DrawLightmapHandler(QTask* terrain, void* context) {
    const auto* c = static_cast<const TerrainLightmapDrawContext*>(context);
    // Draws only when forced and given a target. The context is published for the length of the
    // enter, so Enter uses that camera and skips the magic-object event; it is cleared afterwards.
    if (!c || !c->isForce || !c->ptTarget) return nullptr;
    Terrain_ptDrawLightmapContext = c;
    Terrain_EnterHandler(terrain, nullptr);
    Terrain_ptDrawLightmapContext = nullptr;
    return nullptr;
}

// Returns the first material child with the ID, or null; the search covers only direct children.
TerrainMaterial* Terrain_GetMaterial(QTask* terrain, int32_t id) {
    const QTaskType type = Terrain_t.eMaterialType;
    for (QTask* t = QTask_GetFirstChildOfType(terrain, type); t; t = QTask_GetNextSiblingOfType(t, type))
        if (AsMaterial(t)->nID == id) return AsMaterial(t);
    return nullptr;
}

void TerrainMaterial_FixFilename(char* name) {
    // Keeps the text after the last slash or backslash, scanning at most TERRAIN_NAME_SIZE - 1
    // characters, and puts the texture directory in front, cutting the base to fit:
    // C:\art\grass.tga becomes MISSION:textures/grass.tga. A name that already has the prefix
    // stays the same.
    char base[TERRAIN_NAME_SIZE];
    const size_t length = strnlen(name, TERRAIN_NAME_SIZE - 1);
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\\') start = i + 1;
    std::memcpy(base, name + start, length - start);
    const size_t prefix = sizeof kTextureDirectory - 1;
    const size_t kept = std::min(length - start, TERRAIN_NAME_SIZE - 1 - prefix);
    std::memcpy(name, kTextureDirectory, prefix);
    std::memcpy(name + prefix, base, kept);
    name[prefix + kept] = 0;
}

// Normalises the edited name, then acts only when it differs from the loaded name. A missing file,
// or an edited name that still holds the not-found message after gaining the prefix, turns the
// edited name into the message. Otherwise any loaded texture is freed and the new one is loaded.
// In every case the edited name, message included, is copied over the loaded name as a whole
// TERRAIN_NAME_SIZE buffer.
void Terrain_UpdateTextureName(char* edited, char* loaded, int32_t* isLoaded, Texture* texture) {
    TerrainMaterial_FixFilename(edited);
    if (edited[0] && std::strcmp(edited, loaded) != 0) {
        if (std::strstr(edited, kFileNotFound) || !Resource_Exists(edited)) {
            std::snprintf(edited, TERRAIN_NAME_SIZE, "%s", kFileNotFound);
        } else {
            if (*isLoaded) Texture_Free(texture);
            Texture_Load(texture, nullptr, edited);
            *isLoaded = 1;
        }
    }
    std::memcpy(loaded, edited, TERRAIN_NAME_SIZE);
}

// Rebuilds every map's coverage, then sets coverage offsets and shifts relative to the first map.
// c is the largest ratio of the first map's cell width to any map's, and at least 1. Each map's
// offset is its first sample's distance from the first map's first sample, in first-map cells,
// rounded and clamped to a million, then multiplied by c. Its shift is the floor of log2(c /
// ratio). With first-map cells of 16 and finest cells of 4, c is 4: an 8-unit map gets shift 1, a
// 16-unit map gets 2, and a 4-unit map gets 0.
void Terrain_UpdateSubmaps(QTask* terrain) {
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int32_t n = Terrain_CollectMaps(terrain, maps);
    for (int32_t k = 0; k < n; ++k) BuildCoverage(maps, n, k);
    if (!n || !HasSize(maps[0])) return;
    const TerrainMap* f = maps[0];
    const float cf = TerrainMap_GetCellWidth(f), chf = TerrainMap_GetCellHeight(f);
    int32_t c = 1;
    for (int32_t k = 0; k < n; ++k)
        if (HasSize(maps[k])) c = std::max(c, Ratio(cf, TerrainMap_GetCellWidth(maps[k])));
    const double fx = FirstSample(f->vActivePosition.x, f->fActiveWorldWidth, cf);
    const double fy = FirstSample(f->vActivePosition.y, f->fActiveWorldHeight, chf);
    for (int32_t k = 0; k < n; ++k) {
        TerrainMap* r = maps[k];
        if (!HasSize(r)) continue;
        const float cw = TerrainMap_GetCellWidth(r), ch = TerrainMap_GetCellHeight(r);
        // Maps coarser than the first keep their previous offsets and shift.
        if (cw > cf) continue;
        const double rx = FirstSample(r->vActivePosition.x, r->fActiveWorldWidth, cw);
        const double ry = FirstSample(r->vActivePosition.y, r->fActiveWorldHeight, ch);
        // Adding 0.5 and then truncating rounds to the nearest cell for positive distances.
        const double ox = std::trunc((rx - fx) / cf + 0.5), oy = std::trunc((ry - fy) / chf + 0.5);
        r->nCoverageOffsetX = static_cast<int32_t>(std::clamp(ox, -1e6, 1e6)) * c;
        r->nCoverageOffsetY = static_cast<int32_t>(std::clamp(oy, -1e6, 1e6)) * c;
        const int32_t ratio = Ratio(cf, cw);
        r->nCoverageShift = ratio ? std::max(static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(c / ratio))) - 1, 0) : 0;
    }
}

// Restarts the discard context, lets every child add its discard data through the event, then
// processes the result.
void* Terrain_UpdateDiscardMeshHandler(QTask* task) {
    Terrain* t = AsTerrain(task);
    StartDiscardMesh(t);
    QTask_TriggerQTaskEventChildren(task, DiscardTask_GetDiscardMeshQTaskEvent(), &t->tDiscard);
    Discard2D_ProcessDiscardMeshContext(&t->tDiscard);
    return nullptr;
}

// Needs a first map child with heights, and draws nothing otherwise. Fills the module's one draw
// request with camera, detail, active maps and materials, taking all positions relative to the
// terrain's position. During lightmap drawing the camera comes from the context.
void* Terrain_EnterHandler(QTask* task, void*) {
    Terrain* t = AsTerrain(task);
    const TerrainMap* first = reinterpret_cast<const TerrainMap*>(QTask_GetFirstChildOfType(task, TerrainMap_GetQTaskType()));
    if (!first || !first->pfHeights) return nullptr;
    TerrainDrawRequest& r = Terrain_t.tDrawRequest;
    r = TerrainDrawRequest{};
    r.ptDiscard = &t->tDiscard;
    r.isLightmapsStale = t->isLightmapsStale;
    r.fAdaption = t->fAdaption;
    r.pfVertexFunction = Terrain_VertexFunction;
    r.fWorldWidth = t->fWorldWidth * TERRAIN_UNITS_PER_METRE;
    r.fWorldHeight = t->fWorldHeight * TERRAIN_UNITS_PER_METRE;
    r.fScale = 1.0f / 122880.0f;
    const TransContext& camera =
        Terrain_ptDrawLightmapContext ? Terrain_ptDrawLightmapContext->tTransContext : TransContext_tActiveTransContext;
    r.mCamera = camera.mCamera;
    r.fZoom = camera.fZoom;
    r.vCamera = Real32x3{static_cast<float>(camera.vCamera.x - t->vPosition.x),
                         static_cast<float>(camera.vCamera.y - t->vPosition.y),
                         static_cast<float>(camera.vCamera.z - t->vPosition.z)};
    // The detail is quadratic in the manual detail m. It is 0.5 at m = 0, 0.15 at m = 1 whatever
    // the terrain's detail, and exactly the terrain's detail at m = 0.5: a terrain detail of 0.2
    // gives 0.125 - 0.425 + 0.5 = 0.2.
    const float m = Terrain_vManualDetail;
    r.fDetail = (1.3f - 4.0f * t->fDetail) * m * m + (4.0f * t->fDetail - 0.15f - 1.5f) * m + 0.5f;
    // A zoom other than 1 and above 0 scales the detail by zoom^0.4; a zoom of 0 or below leaves
    // it unchanged.
    if (camera.fZoom != 1.0f && camera.fZoom > 0.0f) r.fDetail *= std::pow(camera.fZoom, 0.4f);
    r.nMaps = Terrain_SetActiveHeightmaps(task);
    for (int32_t k = 0; k < r.nMaps; ++k) {
        TerrainMap* map = Terrain_GetActiveHeightmap(k);
        // Map data is passed by pointer, not copied, and each map's draw cache index is reset to
        // -1.
        TerrainDrawMap& d = r.atMap[k];
        const float width = map->fActiveWorldWidth * TERRAIN_UNITS_PER_METRE;
        const float height = map->fActiveWorldHeight * TERRAIN_UNITS_PER_METRE;
        // Null when the map has no lightmap data.
        d.ptLightmapTexture = map->pnLightmap ? &map->tLightmapTexture : nullptr;
        d.vCentre = Real32x2{static_cast<float>(map->vActivePosition.x - t->vPosition.x),
                             static_cast<float>(map->vActivePosition.y - t->vPosition.y)};
        d.vLowerLeft = Real32x2{d.vCentre.x - width / 2.0f, d.vCentre.y - height / 2.0f};
        d.fInvWidth = 1.0f / width;
        d.fInvHeight = 1.0f / height;
        d.pfHeights = map->pfHeights;
        d.pbMaterials = map->pbMaterials;
        d.pfLargestRange = map->afLargestRange;
        d.pptMinMax = map->aptMinMax;
        d.ppbCoverage = map->apbCoverage;
        d.nCoverageLevels = map->nCoverageLevels;
        d.nCoverageOffsetX = map->nCoverageOffsetX;
        d.nCoverageOffsetY = map->nCoverageOffsetY;
        d.nCoverageShift = map->nCoverageShift;
        d.nWidth = map->nActiveWidth;
        d.nHeight = map->nActiveHeight;
        map->nDrawCacheIndex = -1;
    }
    const QTaskType type = Terrain_t.eMaterialType;
    // Materials are indexed by ID and listed in child order, up to TERRAIN_MAX_MATERIALS; IDs
    // outside the table are skipped.
    for (QTask* c = QTask_GetFirstChildOfType(task, type); c && r.nMaterials < TERRAIN_MAX_MATERIALS;
         c = QTask_GetNextSiblingOfType(c, type)) {
        const TerrainMaterial* material = AsMaterial(c);
        if (material->nID < 0 || material->nID >= TERRAIN_MAX_MATERIALS) continue;
        r.aptMaterial[material->nID] = material;
        r.anMaterialOrder[r.nMaterials++] = material->nID;
    }
    // Drawing needs at least one active map. The terrain then becomes the active one, stale mip
    // maps are rebuilt, and the render mode's terrain method, if set, receives the request.
    if (r.nMaps > 0) {
        Terrain_SetActiveTerrain(task);
        if (!TerrainMap_IsMipMapsUpdated()) Terrain_MakeMipMaps(task);
        if (RenderModeMethodFn draw = RenderMode_tActiveRenderMode[TERRAIN_DRAW_METHOD]) draw(&r);
    }
    // Magic objects under the terrain are entered only in normal drawing, not when drawing into a
    // lightmap.
    if (!Terrain_ptDrawLightmapContext)
        QTask_TriggerQTaskEventChildren(task, MagicObj_GetMagicObjEnterEvent(), nullptr);
    return nullptr;
}

// Resets the module and the lightmap context, then registers the terrain type on the dynamic cube
// object type. The parameter-list handlers, the parameter lists and level saving are set up only
// when the parameter-list event exists. The map type is opened with the terrain type, and the
// terrain list is created last.
void Terrain_Open() {
    TerrainModule& t = Terrain_t;
    t = TerrainModule{};
    Terrain_ptDrawLightmapContext = nullptr;
    t.eType = QTask_NewQTaskType("Terrain", sizeof(Terrain), DynCubeObj_GetQTaskType(), 0);
    QTask_SetQTaskTypeGroup(t.eType, TERRAIN_QTASK_GROUP);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_CREATE, Terrain_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_ENTER, Terrain_EnterHandler);
    // QTASK_EVENT_NULL here means the parameter-list module offers no events.
    const bool hasLists = ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL;
    if (hasLists) {
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetGetParameterListQTaskEvent(), Terrain_GetParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                      Terrain_UpdateInternalDataHandler);
    }
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_TRACE_LINES, Terrain_TraceLinesHandler1);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_GET_NEXT_Z, Terrain_GetNextZHandler);
    // The world asks the terrain list, never the cube tree.
    QTask_LinkQTaskEventHandlerFn(t.eType, DynCubeObj_GetRegisterQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t.eType, DynCubeObj_GetRemoveQTaskEvent(), nullptr);
    if (Level_GetUpdateInternalDataAfterLoadEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t.eType, Level_GetUpdateInternalDataAfterLoadEvent(),
                                               Terrain_UpdateInternalDataHandlerAfterLoad);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, Terrain_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, DiscardTask_GetUpdateDiscardMeshQTaskEvent(),
                                           Terrain_UpdateDiscardMeshHandler);
    // No environment-map events exist: these links are dropped.
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_NULL, Terrain_DrawEnvmapHandler);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_NULL, Terrain_EnumerateEnvmapHandler);

    // Opened only once the terrain type exists, since it takes that type.
    TerrainMap_Open(t.eType);

    // Materials derive from the base task type, not from the terrain type.
    t.eMaterialType = QTask_NewQTaskType("TerrainMaterial", sizeof(TerrainMaterial), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t.eMaterialType, QTASK_EVENT_CREATE, TerrainMaterial_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eMaterialType, QTASK_EVENT_DELETE, TerrainMaterial_DeleteHandler);
    if (hasLists) {
        QTask_LinkQTaskEventHandlerFn(t.eMaterialType, ParameterList_GetGetParameterListQTaskEvent(),
                                      TerrainMaterial_GetParameterListHandler);
        QTask_LinkQTaskEventHandlerFn(t.eMaterialType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                      TerrainMaterial_UpdateInternalDataHandler);

        const int32_t i32 = Level_GetParameterTypeint32(), r32 = Level_GetParameterTypeReal32();
        const int32_t button = Level_GetParameterTypePushButton();
        ParameterList* l = ParameterList_New(21);
        l = ParameterList_AddParameter(l, offsetof(Terrain, vPosition), Level_GetParameterTypeObjectPos(), "Position",
                                       7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fWorldWidth), r32, "World width", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fWorldHeight), r32, "World height", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fDetail), r32, "Detail", 7, nullptr);
        l = ParameterList_AddParameterMinMax(l, offsetof(Terrain, fAdaption), r32, "Adaption", 7, 0.0, 50.0);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fBrushSize), r32, "Brush size", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fBrushPower), r32, "Brush power", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, isSyncronizeMaps), button, "Syncronize maps", 6, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, isUpdateSubmaps), button, "Update submaps", 6, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, isCalculateLightmaps), button, "Calculate lightmaps", 6,
                                       nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, isCalculatePreviewLightmaps), button,
                                       "Calculate preview lightmaps", 6, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, nShadowSamples), i32, "Shadow samples", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fShadowSpread), r32, "Shadow spread", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, isClear), button, "Clear", 6, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, isGenerate), button, "Generate", 6, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fMinBrushSize), r32, "Minimum brush size", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fMaxBrushSize), r32, "Maximum brush size", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fMinBrushPower), r32, "Minimum brush power", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, fMaxBrushPower), r32, "Maximum brush power", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(Terrain, nBrushes), i32, "Number of brushes", 7, nullptr);
        t.ptParameterList = l;

        const int32_t text = Level_GetParameterTypeString256();
        ParameterList* m = ParameterList_New(7);
        m = ParameterList_AddParameter(m, offsetof(TerrainMaterial, nID), i32, "ID", 1, nullptr);
        m = ParameterList_AddParameter(m, offsetof(TerrainMaterial, nGameMaterial), i32, "Game material", 7, nullptr);
        m = ParameterList_AddParameter(m, offsetof(TerrainMaterial, tTexture.zEditedName), text, "Texture", 7,
                                       nullptr);
        m = ParameterList_AddParameter(m, offsetof(TerrainMaterial, tDetailTexture.zEditedName), text,
                                       "Detail texture", 7, nullptr);
        m = ParameterList_AddParameter(m, offsetof(TerrainMaterial, tTexture.fScale), r32, "Texture scale", 7,
                                       nullptr);
        m = ParameterList_AddParameter(m, offsetof(TerrainMaterial, tDetailTexture.fScale), r32,
                                       "Detail texture scale", 7, nullptr);
        m = ParameterList_AddParameter(m, offsetof(TerrainMaterial, nMappingStyle), i32, "Mapping style", 7, nullptr);
        t.ptMaterialParameterList = m;

        // Terrains are saved with their children; materials are saved without children.
        Level_SetQTaskTypeSaved(t.eType);
        Level_SetQTaskTypeSavedNoChildren(t.eMaterialType);
    }
    // Created before any terrain can exist, since the create handler registers each terrain in it.
    t.ptQTaskList = QTaskList_New(TERRAIN_MAX_TERRAINS);
}

// Detaches the active world from the terrain list only if it points at this module's list, then
// clears the active height maps. It then frees the lists and the material type, closes the map
// module and deletes the terrain type last, in the reverse order of Open.
void Terrain_Close() {
    TerrainModule& t = Terrain_t;
    if (World_ptActiveWorld && World_ptActiveWorld->ptTerrainQTaskList == t.ptQTaskList)
        World_ptActiveWorld->ptTerrainQTaskList = nullptr;
    Terrain_ClearActiveHeightmaps();
    if (t.ptQTaskList) QTaskList_Delete(t.ptQTaskList);
    if (t.ptMaterialParameterList) ParameterList_Delete(t.ptMaterialParameterList);
    if (t.ptParameterList) ParameterList_Delete(t.ptParameterList);
    if (t.eMaterialType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eMaterialType);
    TerrainMap_Close();
    if (t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eType);
    t = TerrainModule{};
}
