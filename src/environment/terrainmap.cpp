// The terrain's height maps: the TerrainMap type, its parameters and its
// grids, read in place from map files or made when no file matches.
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "environment/terrain.h"
#include "environment/terrainbrush.h"
#include "environment/terrainmapfile.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/inputdevice.h"
#include "level/level.h"
#include "level/parameterlist.h"

// The height, material and lightmap grids are read straight out of the loaded file bytes, so the
// file's little-endian layout must match the machine's; a big-endian build stops at compile time
// instead of reading swapped values.
static_assert(std::endian::native == std::endian::little, "map grids are used in place");

namespace {

constexpr int32_t kNameSize = 512;
// LoadGrid refuses IDs above this, which keeps the %03d part of a map's filename at three digits.
constexpr int32_t kMaxFileID = 999;
// UpdateInternalData clamps fSoftenEdgeSize into this range before either soften step uses it.
constexpr float kMinSoftenEdge = 0.05f;
constexpr float kMaxSoftenEdge = 0.5f;

// Module state. The two name buffers are rewritten by TerrainMap_GetDirectory and
// TerrainMap_GetResourceFilename on each call, so a pointer they return holds its text only until
// the next call or Close.
struct TerrainMapModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eTerrainType = QTASK_TYPE_UNDEFINED;
    char zDirectory[TERRAIN_NAME_SIZE] = "";
    char zResource[TERRAIN_NAME_SIZE] = "";
};

TerrainMapModule TerrainMap_t;
ParameterList* TerrainMap_ptParameterList = nullptr;
// Map IDs taken, for the whole process.
int32_t Terrain_aisIDTaken[TERRAIN_MAX_MAPS];

TerrainMap* AsMap(QTask* task) { return reinterpret_cast<TerrainMap*>(task); }

// Finds the nearest Terrain ancestor. A map with none stops the program, so callers never receive
// null.
Terrain* TerrainOf(TerrainMap* map) {
    QTask* terrain = QTask_GetFirstParentOfType(&map->tQTask, TerrainMap_t.eTerrainType);
    if (!terrain) LDebug_Fatal("Heightmap %d is not inside a terrain", map->nID);
    return reinterpret_cast<Terrain*>(terrain);
}

// A valid ID is an index into Terrain_aisIDTaken.
bool IsValidID(int32_t id) { return id >= 0 && id < TERRAIN_MAX_MAPS; }

// The grid of a kind: the first of the two names whose file matches, or null.
void* LoadGrid(TerrainMap* map, const char* extension, const char* error,
               void* (*load)(TerrainMap*, const char*)) {
    // Both conditions stop the program. The directory may be at most kNameSize - 17 = 495
    // characters, which leaves the rest of the 512-byte buffer for the file part of the name.
    if (map->nID > kMaxFileID || std::strlen(TerrainMap_GetDirectory()) > kNameSize - 17) LDebug_Fatal("%s", error);
    char name[kNameSize];
    // Tries the path under the directory first (second = 0), then the bare name (second = 1). The
    // first loader result that is not null wins.
    for (int32_t second = 0; second < 2; ++second) {
        TerrainMap_GetFilename(name, sizeof name, map->nID, extension, second);
        if (void* data = load(map, name)) return data;
    }
    return nullptr;
}

// Returns the resource only if TerrainMapFile_Check passes it for this kind and for the map's
// current nMapWidth and nMapHeight. A file that fails the check is flushed and treated as absent,
// so a map whose size was changed falls back to a made grid.
void* LoadKind(TerrainMap* map, const char* name, int32_t kind) {
    if (!Resource_Exists(name)) return nullptr;
    int32_t size = 0;
    void* data = Resource_Load(name, &size);
    if (TerrainMapFile_Check(data, size, kind, map->nMapWidth, map->nMapHeight)) {
        Resource_Flush(data);
        return nullptr;
    }
    return data;
}

// The grid behind a file's header. A grid that is not aligned for its
// samples (a pack may place a member anywhere) is copied into a block of the
// map's own, and the file flushed.
void* TakeGrid(void* file, int32_t header, size_t bytes, int32_t* isFromFile) {
    char* grid = static_cast<char*>(file) + header;
    // Height and lightmap samples are 4 bytes wide. If the file lands at an address with remainder
    // 2 mod 4 and the header length is a multiple of 4, the grid is misaligned and gets copied.
    // isFromFile records which case happened, so TerrainMap_Free releases only the copy.
    if (reinterpret_cast<uintptr_t>(grid) % 4 == 0) {
        *isFromFile = 1;
        return grid;
    }
    void* copy = Mem_AllocFn(bytes, MEM_DEFAULT_ALIGNMENT);
    std::memcpy(copy, grid, bytes);
    Resource_Flush(file);
    *isFromFile = 0;
    return copy;
}

// Resets every field, copies position and size from the parent terrain, and defaults to a 128 x
// 128 grid. The lowest ID not yet taken is only picked here. It is claimed in Terrain_aisIDTaken
// when the update handler registers it.
void* TerrainMap_CreateHandler(QTask* task, void*) {
    TerrainMap* m = AsMap(task);
    const Terrain* t = TerrainOf(m);
    m->isExcluded = 0;
    m->nHeightBytes = 0;
    m->nActiveWidth = m->nActiveHeight = 0;
    m->pfHeights = nullptr;
    m->isIDRegistered = 0;
    m->isHeightsFromFile = m->isMaterialsFromFile = m->isLightmapFromFile = 0;
    m->pnLightmap = nullptr;
    m->isLightmapTextureMade = 0;
    m->pbMaterials = nullptr;
    m->isApply = m->isImportDEM = m->isSoftenHeightmapEdges = m->isSoftenLightmapEdges = m->isSample = 0;
    m->nDrawCacheIndex = -1;
    m->isNeedsLoad = 1;
    m->zDEMFileName[0] = 0;
    m->vPosition = m->vActivePosition = t->vPosition;
    m->fWorldWidth = m->fActiveWorldWidth = t->fWorldWidth;
    m->fWorldHeight = m->fActiveWorldHeight = t->fWorldHeight;
    m->nMapWidth = m->nMapHeight = 128;
    m->fSoftenEdgeSize = 0.1f;
    m->nID = -1;
    // The nID < 0 condition ends the loop at the first free slot.
    for (int32_t id = 0; id < TERRAIN_MAX_MAPS && m->nID < 0; ++id)
        if (!Terrain_aisIDTaken[id]) m->nID = id;
    if (m->nID < 0) LDebug_Fatal("Too many heightmaps");
    for (uint8_t*& grid : m->apbCoverage) grid = nullptr;
    m->nCoverageLevels = 0;
    for (TerrainMinMax*& level : m->aptMinMax) level = nullptr;
    m->nMinMaxLevels = 0;
    // Clearing the flag makes the next update rebuild the terrain mipmaps.
    TerrainMap_SetMipMapsUpdated(0);
    return nullptr;
}

// Steps run in a fixed order: clamp, claim the ID, round the sizes, apply or sample, soften,
// import the DEM, reload, then mipmaps. The mipmap flag is set first, so mipmaps are rebuilt once
// at the end only if some step cleared it.
void* TerrainMap_UpdateInternalDataHandler(QTask* task, void*) {
    TerrainMap* m = AsMap(task);
    Terrain* t = TerrainOf(m);
    QTask* terrain = &t->tDynCubeObj.tQObj.tQTask;
    TerrainMap_SetMipMapsUpdated(1);
    // Written as a negated >= so that a NaN size also becomes the minimum.
    if (!(m->fSoftenEdgeSize >= kMinSoftenEdge)) m->fSoftenEdgeSize = kMinSoftenEdge;
    if (m->fSoftenEdgeSize > kMaxSoftenEdge) m->fSoftenEdgeSize = kMaxSoftenEdge;
    m->vPosition.z = t->vPosition.z;
    if (!m->isIDRegistered) {
        if (!IsValidID(m->nID)) LDebug_Fatal("Heightmap ID %d is outside 0 to %d", m->nID, TERRAIN_MAX_MAPS - 1);
        if (Terrain_aisIDTaken[m->nID]) LDebug_Fatal("Duplicate heightmap IDs");
        Terrain_aisIDTaken[m->nID] = 1;
        m->isIDRegistered = 1;
    }
    // Rounded before any reload, because TerrainMap_Alloc sizes its grids from nMapWidth and
    // nMapHeight.
    m->nMapWidth = TerrainMap_RoundSize(m->nMapWidth);
    m->nMapHeight = TerrainMap_RoundSize(m->nMapHeight);
    if (m->isApply || m->isSample) {
        // Walks back to the first TerrainMap sibling, which ResampleAndAlign receives together
        // with this map.
        QTask* first = &m->tQTask;
        while (QTask* before = QTask_GetPrevSiblingOfType(first, TerrainMap_t.eType)) first = before;
        // isExcluded is set only while a Sample resample runs, and it is cleared again for both
        // buttons.
        if (m->isSample) m->isExcluded = 1;
        TerrainMap_ResampleAndAlign(m, AsMap(first), terrain);
        m->isExcluded = 0;
        // Both are push buttons, so they are reset to fire once per press.
        m->isApply = m->isSample = 0;
        Terrain_UpdateSubmaps(terrain);
        TerrainMap_SetMipMapsUpdated(0);
    }
    if (m->isSoftenHeightmapEdges) {
        TerrainMap_SoftenHeightmapEdges(terrain, m, m->fSoftenEdgeSize);
        m->isSoftenHeightmapEdges = 0;
        TerrainMap_SetMipMapsUpdated(0);
    }
    if (m->isSoftenLightmapEdges) {
        TerrainMap_SoftenLightmapEdges(terrain, m, m->fSoftenEdgeSize);
        m->isSoftenLightmapEdges = 0;
    }
    if (m->isImportDEM) {
        TerrainMap_LoadDEM(m, m->zDEMFileName);
        m->isImportDEM = 0;
        TerrainMap_SetMipMapsUpdated(0);
    }
    // Copies the edited position and size into the active values, then rebuilds all three grids
    // and the lightmap texture from scratch.
    if (m->isNeedsLoad) {
        m->vActivePosition = m->vPosition;
        m->fActiveWorldWidth = m->fWorldWidth;
        m->fActiveWorldHeight = m->fWorldHeight;
        TerrainMap_Free(m);
        TerrainMap_Alloc(m);
        Terrain_UpdateSubmaps(terrain);
        m->isNeedsLoad = 0;
    }
    if (!TerrainMap_IsMipMapsUpdated()) {
        Terrain_MakeMipMaps(terrain);
        TerrainMap_SetMipMapsUpdated(1);
    }
    return nullptr;
}

// isExcluded is set before the terrain's submaps are rebuilt, so the rebuild leaves this map out.
// The ID slot is then released, and a slot already free is fatal.
void* TerrainMap_DeleteHandler(QTask* task) {
    TerrainMap* m = AsMap(task);
    Terrain_ForgetActiveHeightmap(m);
    TerrainMap_DeallocateMinMaxHeightMipMaps(m);
    m->isExcluded = 1;
    if (QTask* terrain = QTask_GetFirstParentOfType(task, TerrainMap_t.eTerrainType)) Terrain_UpdateSubmaps(terrain);
    // A map that never registered its ID (its load stopped the program) has
    // nothing to give back.
    if (m->isIDRegistered) {
        if (!IsValidID(m->nID) || !Terrain_aisIDTaken[m->nID]) LDebug_Fatal("ID error in heightmap system");
        Terrain_aisIDTaken[m->nID] = 0;
    }
    // Grids and texture are freed first, then the coverage levels.
    TerrainMap_Free(m);
    TerrainMap_FreeCoverage(m);
    return nullptr;
}

// A loaded map was set up by its own update; nothing is left to do.
void* TerrainMap_UpdateInternalDataAfterLoadHandler(QTask*) { return nullptr; }

// Every map hands out the same module-wide list.
void* TerrainMap_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = TerrainMap_ptParameterList;
    return nullptr;
}

}  // namespace

QTaskType TerrainMap_GetQTaskType() { return TerrainMap_t.eType; }

int32_t Terrain_IsMapIDTaken(int32_t id) { return IsValidID(id) && Terrain_aisIDTaken[id]; }

// "MISSION:heightmaps", rebuilt in the module buffer on every call.
const char* TerrainMap_GetDirectory() {
    std::snprintf(TerrainMap_t.zDirectory, sizeof TerrainMap_t.zDirectory, "%s%s", "MISSION:", "heightmaps");
    return TerrainMap_t.zDirectory;
}

const char* TerrainMap_GetResourceFilename() {
    std::snprintf(TerrainMap_t.zResource, sizeof TerrainMap_t.zResource, "%s%s/%s", "MISSION:", "heightmaps",
                  "heightmaps.res");
    return TerrainMap_t.zResource;
}

// For id 7 and extension "thm" this gives "MISSION:heightmaps/heightmap007.thm", or
// "heightmap007.thm" when isSecond is set.
void TerrainMap_GetFilename(char* out, int32_t size, int32_t id, const char* extension, int32_t isSecond) {
    if (isSecond)
        std::snprintf(out, static_cast<size_t>(size), "%s%03d.%s", "heightmap", id, extension);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s/%s%03d.%s", TerrainMap_GetDirectory(), "heightmap", id,
                      extension);
}

void* TerrainMap_LoadTerrainMap(TerrainMap* map, const char* name) {
    return LoadKind(map, name, TERRAINMAP_KIND_HEIGHTS);
}
void* TerrainMap_LoadTerrainMaterial(TerrainMap* map, const char* name) {
    return LoadKind(map, name, TERRAINMAP_KIND_MATERIALS);
}
void* TerrainMap_LoadTerrainLightmap(TerrainMap* map, const char* name) {
    return LoadKind(map, name, TERRAINMAP_KIND_LIGHTMAP);
}

// Clamps to [1, TERRAIN_MAP_MAX_SIZE], then returns twice the highest power of two not above size
// - 1. For 100: 99 has bit width 7, so the result is 1 << 7 = 128. For 128: 127 also has bit width
// 7, giving 128. For 1: the result is 2.
int32_t TerrainMap_RoundSize(int32_t size) {
    if (size < 1) size = 1;
    if (size > TERRAIN_MAP_MAX_SIZE) size = TERRAIN_MAP_MAX_SIZE;
    const uint32_t below = static_cast<uint32_t>(size - 1);
    const int32_t highest = below ? std::bit_width(below) - 1 : 0;
    return 1 << (highest + 1);
}

// Uses the active width, so the value is meaningful only once TerrainMap_Alloc has set
// nActiveWidth.
float TerrainMap_GetCellWidth(const TerrainMap* map) {
    return map->fActiveWorldWidth * TERRAIN_UNITS_PER_METRE / static_cast<float>(map->nActiveWidth);
}

float TerrainMap_GetCellHeight(const TerrainMap* map) {
    return map->fActiveWorldHeight * TERRAIN_UNITS_PER_METRE / static_cast<float>(map->nActiveHeight);
}

// Fixes the active size from the rounded map size. Each grid is then either taken from a matching
// file or made fresh: heights and materials zeroed, the lightmap filled with 0xFF bytes. The
// lightmap texture is built last from whichever lightmap grid was chosen, with a row stride of
// width * 4 bytes.
void TerrainMap_Alloc(TerrainMap* m) {
    m->nActiveWidth = m->nMapWidth;
    m->nActiveHeight = m->nMapHeight;
    const size_t samples = static_cast<size_t>(m->nActiveWidth) * static_cast<size_t>(m->nActiveHeight);
    m->nHeightBytes = static_cast<int32_t>(samples * 4);
    if (void* file = LoadGrid(m, "thm", "Error occured while loading heightmaps", TerrainMap_LoadTerrainMap)) {
        m->pfHeights = static_cast<float*>(TakeGrid(file, TERRAINMAP_HEIGHTS_HEADER, samples * 4,
                                                    &m->isHeightsFromFile));
    } else {
        // Zeroed: a made grid is flat ground rather than whatever the heap held.
        m->pfHeights = static_cast<float*>(Mem_AllocFn(samples * 4, MEM_DEFAULT_ALIGNMENT));
        std::memset(m->pfHeights, 0, samples * 4);
        m->isHeightsFromFile = 0;
    }
    if (void* file =
            LoadGrid(m, "tmm", "Error occured while loading materialmaps", TerrainMap_LoadTerrainMaterial)) {
        // Material samples are single bytes and need no alignment, so this grid is always used in
        // place.
        m->pbMaterials = static_cast<uint8_t*>(file) + TERRAINMAP_GRID_HEADER;
        m->isMaterialsFromFile = 1;
    } else {
        m->pbMaterials = static_cast<uint8_t*>(Mem_AllocFn(samples, MEM_DEFAULT_ALIGNMENT));
        std::memset(m->pbMaterials, 0, samples);
        m->isMaterialsFromFile = 0;
    }
    if (void* file =
            LoadGrid(m, "tlm", "Error occured while loading terrain lightmaps", TerrainMap_LoadTerrainLightmap)) {
        // Only a lightmap read from a file clears the terrain's stale flag. A made lightmap leaves
        // the flag as it was.
        TerrainOf(m)->isLightmapsStale = 0;
        m->pnLightmap =
            static_cast<uint32_t*>(TakeGrid(file, TERRAINMAP_GRID_HEADER, samples * 4, &m->isLightmapFromFile));
    } else {
        m->pnLightmap = static_cast<uint32_t*>(Mem_AllocFn(samples * 4, MEM_DEFAULT_ALIGNMENT));
        // Every byte of each 32-bit texel is set to its maximum.
        std::memset(m->pnLightmap, 0xFF, samples * 4);
        m->isLightmapFromFile = 0;
    }
    Texture_AllocAndDownload(&m->tLightmapTexture, nullptr, m->nActiveWidth * 4, m->nActiveWidth, m->nActiveHeight,
                             3, 0, 0, m->pnLightmap);
    m->isLightmapTextureMade = 1;
}

// Releases only blocks this module allocated, meaning those whose from-file flag is 0. It then
// nulls the pointers and flags, so a second call frees nothing further.
void TerrainMap_Free(TerrainMap* m) {
    if (m->pfHeights && !m->isHeightsFromFile) Mem_DeAllocFn(m->pfHeights);
    if (m->pbMaterials && !m->isMaterialsFromFile) Mem_DeAllocFn(m->pbMaterials);
    if (m->pnLightmap && !m->isLightmapFromFile) Mem_DeAllocFn(m->pnLightmap);
    m->pfHeights = nullptr;
    m->pbMaterials = nullptr;
    m->pnLightmap = nullptr;
    m->isHeightsFromFile = m->isMaterialsFromFile = m->isLightmapFromFile = 0;
    if (m->isLightmapTextureMade) Texture_Free(&m->tLightmapTexture);
    m->isLightmapTextureMade = 0;
}

void TerrainMap_FreeCoverage(TerrainMap* m) {
    for (uint8_t*& grid : m->apbCoverage) {
        if (grid) Mem_DeAllocFn(grid);
        grid = nullptr;
    }
    m->nCoverageLevels = 0;
}

// Does nothing if no height grid exists yet or the file cannot be loaded. Otherwise it writes into
// the current grid using the current cell width.
void TerrainMap_LoadDEM(TerrainMap* m, const char* name) {
    if (!m->pfHeights || !m->nActiveWidth) return;
    int32_t size = 0;
    void* data = File_Load(name, &size);
    if (!data) return;
    TerrainMapFile_ImportDEM(static_cast<const char*>(data), size, m->pfHeights, m->nActiveWidth, m->nActiveHeight,
                             TerrainMap_GetCellWidth(m));
    File_Flush(data);
}

void TerrainMap_ConvertData(TerrainMap*) {}

void* TerrainMap_QEditorRunHandler(QTask* task, void*) {
    // The Sample button is cleared whenever bit 0 of the mouse button state is clear.
    if (!(Mouse_tMouse.uiButtons & 1u)) AsMap(task)->isSample = 0;
    return nullptr;
}

// Resets the module and the process-wide ID table, then registers the type and its handlers. The
// editable parameter list and its handlers are added only when the parameter-list events exist.
void TerrainMap_Open(QTaskType terrainType) {
    TerrainMapModule& t = TerrainMap_t;
    t = TerrainMapModule{};
    std::memset(Terrain_aisIDTaken, 0, sizeof Terrain_aisIDTaken);
    t.eTerrainType = terrainType;
    t.eType = QTask_NewQTaskType("TerrainMap", sizeof(TerrainMap), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t.eType, QTASK_EVENT_CREATE, TerrainMap_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t.eType, QTASK_EVENT_DELETE, TerrainMap_DeleteHandler);
    if (ParameterList_GetGetParameterListQTaskEvent() != QTASK_EVENT_NULL) {
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                      TerrainMap_UpdateInternalDataHandler);
        QTask_LinkQTaskEventHandlerFn(t.eType, ParameterList_GetGetParameterListQTaskEvent(), TerrainMap_GetParameterListHandler);
        // Twelve slots, one for each AddParameter call below. isSoftenLightmapEdges is not among
        // them.
        ParameterList* l = ParameterList_New(12);
        const int32_t i32 = Level_GetParameterTypeint32(), r32 = Level_GetParameterTypeReal32();
        const int32_t button = Level_GetParameterTypePushButton();
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, nID), i32, "ID", 1, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, nMapWidth), i32, "Map width", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, nMapHeight), i32, "Map height", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, vPosition), Level_GetParameterTypeObjectPos(),
                                       "Position", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, fWorldWidth), r32, "World width", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, fWorldHeight), r32, "World height", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, isApply), button, "Apply", 6, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, isSample), button, "Sample", 6, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, isSoftenHeightmapEdges), button,
                                       "Soften heightmap edges", 6, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, fSoftenEdgeSize), r32, "Soften edge size", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, zDEMFileName), Level_GetParameterTypeString256(),
                                       "DEM File name", 7, nullptr);
        l = ParameterList_AddParameter(l, offsetof(TerrainMap, isImportDEM), button, "Import DEM", 6, nullptr);
        TerrainMap_ptParameterList = l;
        Level_SetQTaskTypeSavedNoChildren(t.eType);
    }
    if (Level_GetUpdateInternalDataAfterLoadEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(t.eType, Level_GetUpdateInternalDataAfterLoadEvent(),
                                               TerrainMap_UpdateInternalDataAfterLoadHandler);
}

// Undoes Open: deletes the parameter list and the type, then resets the module state.
void TerrainMap_Close() {
    TerrainMapModule& t = TerrainMap_t;
    if (TerrainMap_ptParameterList) ParameterList_Delete(TerrainMap_ptParameterList);
    TerrainMap_ptParameterList = nullptr;
    if (t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t.eType);
    t = TerrainMapModule{};
}
