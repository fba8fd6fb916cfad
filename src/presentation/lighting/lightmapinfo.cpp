/*
 * Keeps the lightmaps of lightmapped models. A LightmapInfo task sends an enumeration event down
 * from its parent. Rigid objects turn each lightmapped level of their LOD model into a named entry
 * in the module's table: a vector that owns the entries, plus a hash by name. LoadResource must
 * open that table before any entry is made. For each entry, CreateLightmapList either parses a
 * matching ".olm" file into textures or builds white lists for calculation, and file globals keep
 * running texel totals. Hemicube buffers with their form factors are also built here, and Open
 * registers the type, its events and parameters, which Close undoes.
 */
#include "presentation/lighting/lightmapinfo.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "levelobjects/editorrigidobj.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "models/rigiddyncubeobj.h"
#include "models/rigidmagicobj.h"
#include "presentation/filebytes.h"
#include "presentation/lighting/globallightqtask.h"
#include "world/buildings/sectorobject.h"
#include "world/spline/splineobjsegment.h"
#include "world/world.h"

// These sum the stored totals of lists loaded from files; both handlers reset them before a new
// pass.
int32_t LightmapInfo_nNumTexels = 0;
int32_t LightmapInfo_nNumLightTexels = 0;
// Largest top and side delta form factors of any hemicube built; NewHemicube only ever raises
// them.
float LightmapInfo_vMaxDeltaFormFactor = 0.0f;
float LightmapInfo_vMaxDeltaFormFactorSide = 0.0f;
// Set when a list had to be built blank or was found in the mission folder.
int32_t LightmapInfo_isUpdated = 0;
// Cleared just before a calculation starts.
int32_t LightmapInfo_isCancel = 0;

namespace {

// Letters 1 to 26 of an enumeration map to 'a' to 'z' in entry names; MakeEntryName never uses
// index 0.
constexpr char kLetters[] = "!abcdefghijklmnopqrstuvwxyz";
constexpr int32_t kLastLetter = 26;
constexpr int32_t kBlankCells = 65536;
constexpr uint32_t kTextureFlags = 0x20000001u;

struct LightmapInfoModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTaskEvent eEnumerate = QTASK_EVENT_NULL;
    QTaskEvent eGetNumberOfFormFactors = QTASK_EVENT_NULL;
    QTaskEvent eCalculateFormFactors = QTASK_EVENT_NULL;
    QTaskEvent eEmitRadiosity = QTASK_EVENT_NULL;
    // Every created LightmapInfo task up to LIGHTMAP_MAX_TASKS, in creation order.
    std::vector<QTask*> atTasks;  // reserved to LIGHTMAP_MAX_TASKS at open
    // The model table: records that never move, and the index by name.
    std::vector<std::unique_ptr<LightmapModelEntry>> atEntries;
    // The keys copy each entry's zName. The values point into atEntries, whose unique_ptrs keep
    // each entry at one address as the vector grows. These pointers, and those handed out in
    // enumeration lists, stay valid until the table is cleared.
    std::unordered_map<std::string, LightmapModelEntry*> tHash;
    // Set by LoadResource and cleared by FreeResource; new entries are made only while it is set.
    int32_t isTableMade = 0;
    int32_t isPackLoaded = 0;
    float vMaxRadiosity = 0.0f;
    Real32x9 amHemicubeView[4] = {};
    // The orientation given to entries owned by spline segments.
    Real32x9 mIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    uint32_t nRandom = 0;
    std::vector<uint32_t> anBlank;
    // Buffers behind the two name getters. Each call rewrites them, so a returned string lasts
    // only until the next call.
    char zDirectory[64] = {};
    char zResourceName[64] = {};
};

LightmapInfoModule LightmapInfo_t;

LightmapInfo* AsInfo(QTask* task) { return reinterpret_cast<LightmapInfo*>(task); }

void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = LightmapInfo_t.ptParameterList;
    return nullptr;
}

// ---- Lists and their textures ----

void MakeTexture(LightmapRecord* r, const uint32_t* texels) {
    // ARGB8888 takes four bytes per texel, so a 32-wide map has a pitch of 128 bytes.
    const int32_t pitch = 4 * r->nWidth;
    // The allocation state and texture category are switched for the allocation and upload, then
    // restored in reverse order.
    Mem_PushAllocationState(1);
    Texture_SetCategory(TEXTURE_CATEGORY_LIGHTMAP);
    Texture_Alloc(&r->tTexture, nullptr, pitch, r->nWidth, r->nHeight, TEXTURE_FORMAT_ARGB8888, 0,
                  static_cast<int32_t>(kTextureFlags));
    Texture_Download(&r->tTexture, nullptr, pitch, r->nWidth, r->nHeight, TEXTURE_FORMAT_ARGB8888, texels);
    Texture_SetCategory(TEXTURE_CATEGORY_ORDINARY);
    Mem_PopAllocationState();
}

void FreeTexture(LightmapRecord* r) {
    // NewList marks every record with owner -1, so records never given a texture are skipped here.
    if (r->tTexture.eOwner == -1) return;  // never made
    Texture_SetCategory(TEXTURE_CATEGORY_LIGHTMAP);
    Texture_Free(&r->tTexture);
    Texture_SetCategory(TEXTURE_CATEGORY_ORDINARY);
    r->tTexture = Texture{};
}

LightmapList* NewList(int32_t lightmaps) {
    auto* list = new LightmapList{};
    list->nLightmaps = lightmaps;
    list->nLoaded = 1;
    // Records are value-initialised. A count of zero or less gives no array, and the loops over
    // nLightmaps then do nothing.
    list->atLightmaps = lightmaps > 0 ? new LightmapRecord[static_cast<size_t>(lightmaps)]() : nullptr;
    for (int32_t a = 0; a < lightmaps; ++a) list->atLightmaps[a].tTexture.eOwner = -1;
    return list;
}

const Model* MeshOf(const LightmapModelEntry* entry) {
    return entry && entry->ptVirModel ? entry->ptVirModel->ptModel : nullptr;
}

const MeshLightmapData* LightmapDataOf(const Model* mesh) {
    if (!mesh || mesh->tHeader.nKind != MESH_KIND_LIGHTMAP) return nullptr;
    return mesh->tHeader.ptLightmap;
}

// The data of a resource that exists, with its size; released through Release.
struct LoadedFile {
    void* pData = nullptr;
    int32_t nSize = 0;
    bool isOwned = false;  // loaded here, so flushed here; a pack member stays
};

LoadedFile LoadIfExists(const char* name) {
    LoadedFile f;
    if (!Resource_Exists(name)) return f;
    // Checked before loading, because after Resource_Load the name would always read as loaded.
    f.isOwned = !Resource_IsLoaded(name);
    f.pData = Resource_Load(name, &f.nSize);
    return f;
}

void Release(LoadedFile& f) {
    if (f.pData && f.isOwned) Resource_Flush(f.pData);
    f = LoadedFile{};
}

LightmapList* TryFile(const char* name, const Model* mesh, bool* exists) {
    LoadedFile f = LoadIfExists(name);
    // exists reports that the file was present even when its parse fails. The caller uses this to
    // stop searching at a present but stale file.
    if (exists) *exists = f.pData != nullptr;
    if (!f.pData) return nullptr;
    // An empty file gives no list.
    LightmapList* list =
        f.nSize > 0 ? LightmapInfo_ParseOLM(f.pData, static_cast<size_t>(f.nSize), mesh) : nullptr;
    // The file data is released once parsed; the list holds its own copies of the texels.
    Release(f);
    return list;
}

// ---- Enumeration ----

void EnumerateChildren(QTask* task, LightmapEnumeration* e) {
    QTask_TriggerQTaskEventChildren(task, LightmapInfo_t.eEnumerate, e);
}

void SetAmbient(LightmapEnumeration* e, const Real32x3& c) {
    e->afAmbient[0] = c.x;
    e->afAmbient[1] = c.y;
    e->afAmbient[2] = c.z;
}

// Enumerates the models below the task's parent and makes their lists.
LightmapEntryVector Collect(QTask* task) {
    LightmapEntryVector entries;
    entries.reserve(100);
    QTask* parent = task->ptParent;
    // Without a parent there is nothing to enumerate, and the result is empty.
    if (!parent) return entries;
    // All three naming counters start at -1, until a numbered object starts a fresh context.
    LightmapEnumeration e{task, -1, -1, -1, &entries, {}};
    // The context carries the outdoor ambient, Mesh3D_atAmbientColor[1], until a building swaps in
    // its inside ambient.
    SetAmbient(&e, Mesh3D_atAmbientColor[1]);
    QTask_TriggerQTaskEvent(parent, LightmapInfo_t.eEnumerate, &e);
    return entries;
}

void CountTexels(LightmapInfo* info, const LightmapModelEntry* entry, bool isCalculateAll) {
    const LightmapList* list = entry->ptList;
    if (!list) return;
    for (int32_t a = 0; a < list->nLightmaps; ++a) {
        const int32_t n = list->atLightmaps[a].nWidth * list->atLightmaps[a].nHeight;
        info->nTexelsAllocated += n;
        // Texels count as work only for lists not from a file, unless every lightmap is being
        // recalculated. Two 32 by 16 maps add 1024 either to both totals or to the allocated total
        // alone.
        if (isCalculateAll || !entry->isFromFile) info->nTexelsToCalculate += n;
    }
}

void CopyTotals(LightmapInfo* info) {
    info->nTotalTexels = LightmapInfo_nNumTexels;
    info->nTotalLightTexels = LightmapInfo_nNumLightTexels;
}

// Passes the global light's radiosity intensity as its raw bit pattern (1.0f gives 0x3F800000).
// memcpy copies the bits without aliasing the float, and no global light gives 0.
int32_t GlobalLightWord() {
    const GlobalLight* g = GlobalLightQTask_GetGlobalLight();
    if (!g) return 0;
    int32_t word = 0;
    std::memcpy(&word, &g->fRadiosityIntensity, sizeof word);
    return word;
}

}  // namespace

// ---- Names, pack and table ----

QTaskType LightmapInfo_GetQTaskType() { return LightmapInfo_t.eType; }
QTaskEvent LightmapInfo_GetEnumerateLightmapVirModelsEvent() { return LightmapInfo_t.eEnumerate; }

const char* LightmapInfo_GetDirectory() {
    // Always gives "LOCAL:lightmaps".
    std::snprintf(LightmapInfo_t.zDirectory, sizeof LightmapInfo_t.zDirectory, "LOCAL:%s", "lightmaps");
    return LightmapInfo_t.zDirectory;
}

const char* LightmapInfo_GetResourceFilename() {
    // Always gives "MISSION:lightmaps/lightmaps.res".
    std::snprintf(LightmapInfo_t.zResourceName, sizeof LightmapInfo_t.zResourceName, "MISSION:%s/%s", "lightmaps",
                  "lightmaps.res");
    return LightmapInfo_t.zResourceName;
}

float LightmapInfo_GetMaxRadiosityPerSquareMeter() { return LightmapInfo_t.vMaxRadiosity; }
void LightmapInfo_SetMaxRadiosityPerSquareMeter(float value) { LightmapInfo_t.vMaxRadiosity = value; }

void LightmapInfo_LoadResource() {
    LightmapInfoModule& m = LightmapInfo_t;
    const char* pack = LightmapInfo_GetResourceFilename();
    // The pack is loaded at most once until FreeResource unloads it; a level without a pack simply
    // has none.
    if (!m.isPackLoaded && Resource_Exists(pack)) {
        Resource_Load(pack, nullptr);
        m.isPackLoaded = 1;
    }
    // A table left from an earlier level goes with its lists.
    for (auto& entry : m.atEntries) LightmapInfo_DeleteLightmapList(entry->ptList);
    // Clearing the vector destroys the entries themselves, so the hash is cleared next to drop
    // pointers to them.
    m.atEntries.clear();
    m.atEntries.reserve(10);
    m.tHash.clear();
    m.tHash.reserve(LIGHTMAP_HASH_BUCKETS);
    // From here on the enumeration may add entries.
    m.isTableMade = 1;
}

void LightmapInfo_FreeResource() {
    LightmapInfoModule& m = LightmapInfo_t;
    if (m.isPackLoaded) Resource_Unload(LightmapInfo_GetResourceFilename());
    m.isPackLoaded = 0;
    for (auto& entry : m.atEntries) {
        LightmapInfo_DeleteLightmapList(entry->ptList);
        // Lists are deleted before their entries are destroyed. Entry pointers from earlier
        // enumerations are not usable after this.
        entry->ptList = nullptr;
    }
    m.atEntries.clear();
    m.tHash.clear();
    // Enumeration after this finds no entries and makes none, until LoadResource runs again.
    m.isTableMade = 0;
}

int32_t LightmapInfo_IsResourceLoaded() { return LightmapInfo_t.isPackLoaded; }
int32_t LightmapInfo_GetNumberOfEntries() { return static_cast<int32_t>(LightmapInfo_t.atEntries.size()); }

LightmapModelEntry* LightmapInfo_FindEntry(const char* name) {
    // A null name is looked up as the empty string.
    auto it = LightmapInfo_t.tHash.find(name ? name : "");
    return it == LightmapInfo_t.tHash.end() ? nullptr : it->second;
}

// Object 12, letter 2, sub 3 and level 0 give "0012b_0003_1.olm"; with letter 0 the name is
// "0012_0003_1.olm". Levels are written one-based and numbers are padded to four digits.
void LightmapInfo_MakeEntryName(char* out, size_t size, const LightmapEnumeration* e, int32_t level) {
    // The starting context (-1) and anything past "z" name no letter.
    if (e->nLetter >= 1 && e->nLetter <= kLastLetter)
        std::snprintf(out, size, "%04d%c_%04d_%1d.olm", e->nObject, kLetters[e->nLetter], e->nSub, level + 1);
    else
        std::snprintf(out, size, "%04d_%04d_%1d.olm", e->nObject, e->nSub, level + 1);
}

// lightmaps, when given, must have room for five pointers. Each level's slot receives its entry or
// null.
void LightmapInfo_AddLightmapVirModelToEnumeration(QTask* object, LODVirModel* model, void* lightmaps[5],
                                                   LightmapEnumeration* e) {
    if (!model) return;
    LightmapInfoModule& m = LightmapInfo_t;
    // The level count is clamped to 0..5, the size of the lightmaps array: a model reporting 7
    // levels yields five entries, and a negative count yields none.
    const int32_t levels = model->nLevels < 0 ? 0 : (model->nLevels > 5 ? 5 : model->nLevels);
    for (int32_t i = 0; i < levels; ++i) {
        char name[LIGHTMAP_NAME_SIZE];
        LightmapInfo_MakeEntryName(name, sizeof name, e, i);
        LightmapModelEntry* entry = LightmapInfo_FindEntry(name);
        VirModel* vir = model->aptLevel[i];
        // An unknown name becomes a new entry only while the table is open and that level's model
        // is a lightmap mesh. A known name is reused, so two objects enumerating the same name
        // share one entry, and the later one becomes its owner.
        if (!entry && m.isTableMade && vir && LightmapDataOf(vir->ptModel)) {
            auto owned = std::make_unique<LightmapModelEntry>();
            entry = owned.get();
            entry->nLevel = i;
            entry->nLevels = model->nLevels;
            entry->ptVirModel = vir;
            std::snprintf(entry->zName, sizeof entry->zName, "%s", name);
            m.atEntries.push_back(std::move(owned));
            m.tHash.emplace(entry->zName, entry);
        }
        if (lightmaps) lightmaps[i] = entry;
        if (!entry) continue;
        const QTaskType segment = SplineObjSegment_GetTaskType();
        const bool isSegment = segment != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(object->nType, segment);
        ModelObj* o = ModelObj_Get(object);
        // Orientation and position point into the owner's model object, so they follow it as it
        // moves. Spline segments get the identity instead.
        entry->ptOrientation = isSegment ? &m.mIdentity : &o->mOrientation;
        entry->ptPosition = &o->tDynCubeObj.tQObj.vPosition;
        // Visibility is copied at enumeration time, not followed afterwards.
        entry->nVisibility = o->isVisible;
        entry->ptOwner = object;
        // Entries are appended in enumeration order, one per lightmapped level. The after-load
        // handler's file indices depend on this order.
        if (e->ptEntries) e->ptEntries->push_back(entry);
    }
}

// ---- ".olm" files ----

LightmapList* LightmapInfo_ParseOLM(const void* data, size_t size, const Model* mesh) {
    // Parses an .olm image against the mesh it must belong to; any mismatch gives null rather than
    // a partial list. The header holds the file version at 0, the mesh version at 4, seven
    // calendar words from 8, the count at 44 and the texel totals at 48 and 52. Then come the
    // count's records, each with its width at 48 and height at 50, and after them all texels at
    // four bytes each.
    const MeshLightmapData* lm = LightmapDataOf(mesh);
    if (!data || !lm || size < LIGHTMAP_FILE_HEADER) return nullptr;
    const auto* p = static_cast<const uint8_t*>(data);
    if (FileBytes_F32(p) != LIGHTMAP_FILE_VERSION) return nullptr;
    if (FileBytes_F32(p + 4) != mesh->tHeader.vVersion) return nullptr;
    QCalendar made{};
    int32_t* fields[7] = {&made.nYear, &made.nMonth, &made.nDay, &made.nHour,
                          &made.nMinute, &made.nSecond, &made.nMillisecond};
    for (int32_t k = 0; k < 7; ++k) *fields[k] = FileBytes_I32(p + 8 + 4 * k);
    // The file is kept only when QCalendar_Compare of the mesh's creation time against the file's
    // time is negative.
    if (QCalendar_Compare(&mesh->tHeader.tCreated, &made) >= 0) return nullptr;
    const int32_t n = FileBytes_I32(p + 44);
    const int32_t texels = FileBytes_I32(p + 48);
    const int32_t lightTexels = FileBytes_I32(p + 52);
    // The count must equal the mesh's lightmap count, and neither the count nor the totals may be
    // negative.
    if (n != lm->nLightmaps || n < 0 || texels < 0 || lightTexels < 0) return nullptr;
    // Every record, every size as the mesh has it, and every texel inside the image.
    const uint64_t records = LIGHTMAP_FILE_HEADER + LIGHTMAP_FILE_RECORD * static_cast<uint64_t>(n);
    if (records > size) return nullptr;
    uint64_t need = records;
    for (int32_t a = 0; a < n; ++a) {
        const uint8_t* r = p + LIGHTMAP_FILE_HEADER + LIGHTMAP_FILE_RECORD * static_cast<size_t>(a);
        const int16_t w = FileBytes_I16(r + 48), h = FileBytes_I16(r + 50);
        if (w <= 0 || h <= 0 || w != lm->ptSizes[a].nWidth || h != lm->ptSizes[a].nHeight) return nullptr;
        need += 4ull * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        if (need > size) return nullptr;
    }
    LightmapList* list = NewList(n);
    list->vVersion = LIGHTMAP_FILE_VERSION;
    list->vMeshVersion = mesh->tHeader.vVersion;
    list->tCreated = made;
    list->nTexels = texels;
    list->nLightTexels = lightTexels;
    const uint8_t* t = p + records;
    for (int32_t a = 0; a < n; ++a) {
        LightmapRecord& r = list->atLightmaps[a];
        r.nWidth = lm->ptSizes[a].nWidth;
        r.nHeight = lm->ptSizes[a].nHeight;
        const size_t count = static_cast<size_t>(r.nWidth) * static_cast<size_t>(r.nHeight);
        // Each record gets its own texel copy, which CreateLightmapList uploads and then frees.
        r.pnTexels = new uint32_t[count];
        for (size_t k = 0; k < count; ++k, t += 4) r.pnTexels[k] = FileBytes_U32(t);
    }
    return list;
}

void LightmapInfo_DeleteLightmapList(LightmapList* list) {
    if (!list) return;
    // The calculation buffers go first, then each texture and texel array, then the records and
    // the list; null is accepted.
    LightmapInfo_DeleteCalculationLightmaps(list);
    for (int32_t a = 0; a < list->nLightmaps; ++a) {
        FreeTexture(&list->atLightmaps[a]);
        delete[] list->atLightmaps[a].pnTexels;
    }
    delete[] list->atLightmaps;
    delete list;
}

void LightmapInfo_CreateLightmapList(LightmapModelEntry* entry, int32_t isForce, int32_t /*globalLight*/,
                                     const char* filename, int32_t index) {
    if (!entry) return;
    // An entry that already has a list keeps it unless forced. Forcing skips every file and always
    // rebuilds a white list.
    if (entry->ptList && !isForce) return;
    LightmapInfo_DeleteLightmapList(entry->ptList);
    entry->ptList = nullptr;
    const Model* mesh = MeshOf(entry);
    MeshLightmapData* lm = mesh ? mesh->tHeader.ptLightmap : nullptr;
    if (!lm || !LightmapDataOf(mesh)) return;
    // The mesh's lightmap flags are cleared whenever a list is rebuilt.
    lm->nFlags = 0;

    LightmapList* list = nullptr;
    if (!isForce) {
        char path[256];
        bool exists = false;
        // The mission folder is tried only when the local file is absent, not when it fails to
        // parse. The numbered fallback is tried whenever no list has been made yet and an index is
        // given.
        std::snprintf(path, sizeof path, "%s/%s", LightmapInfo_GetDirectory(), entry->zName);
        list = TryFile(path, mesh, &exists);
        if (!exists) {
            const int32_t mission = GameState_GetGameMission();
            // Mission 23 gives location2/level3; a lightmap found here raises
            // LightmapInfo_isUpdated.
            std::snprintf(path, sizeof path, "LOCAL:missions/location%d/level%d/lightmaps/%s", mission / 10,
                          mission % 10, entry->zName);
            list = TryFile(path, mesh, &exists);
            if (exists) LightmapInfo_isUpdated = 1;
        }
        if (!list && index != -1) {
            // Filename "town" with index 7 gives "LOCAL:lightmaps/town_00007.olm"; at most 16
            // characters of the filename are used.
            std::snprintf(path, sizeof path, "%s/%.16s_%05d.olm", LightmapInfo_GetDirectory(), filename ? filename : "",
                          index);
            list = TryFile(path, mesh, nullptr);
        }
    }
    if (list) {
        for (int32_t a = 0; a < list->nLightmaps; ++a) {
            LightmapRecord& r = list->atLightmaps[a];
            // Loaded texels are uploaded and then freed, so a list read from a file keeps no
            // texels in memory.
            MakeTexture(&r, r.pnTexels);
            delete[] r.pnTexels;
            r.pnTexels = nullptr;
        }
        LightmapInfo_nNumTexels += list->nTexels;
        LightmapInfo_nNumLightTexels += list->nLightTexels;
        // A loaded list adds its stored totals to the globals; a blank list adds nothing.
        entry->isFromFile = 1;
    } else {
        list = NewList(lm->nLightmaps);
        list->vVersion = LIGHTMAP_FILE_VERSION;
        // A blank list takes the current mesh version and a fresh creation time.
        list->vMeshVersion = MESH_VERSION;
        QCalendar_Init(&list->tCreated);
        LightmapInfo_isUpdated = 1;
        for (int32_t a = 0; a < list->nLightmaps; ++a) {
            LightmapRecord& r = list->atLightmaps[a];
            // Negative sizes become 0, which gives an empty texel array.
            r.nWidth = lm->ptSizes[a].nWidth > 0 ? lm->ptSizes[a].nWidth : 0;
            r.nHeight = lm->ptSizes[a].nHeight > 0 ? lm->ptSizes[a].nHeight : 0;
            const size_t count = static_cast<size_t>(r.nWidth) * static_cast<size_t>(r.nHeight);
            r.pnTexels = new uint32_t[count];
            // Blank maps start white and keep their texels in memory for the calculation;
            // isFromFile 0 marks them as work still to do.
            for (size_t k = 0; k < count; ++k) r.pnTexels[k] = LIGHTMAP_WHITE;
            MakeTexture(&r, r.pnTexels);
        }
        entry->isFromFile = 0;
    }
    entry->ptList = list;
}

void LightmapInfo_UploadLightmaps(LightmapModelEntry* entry) {
    // Only lists built here that still hold texels are uploaded; loaded lists and entries already
    // uploaded are skipped.
    if (!entry || !entry->ptList || entry->isFromFile) return;
    LightmapList* list = entry->ptList;
    for (int32_t a = 0; a < list->nLightmaps; ++a) {
        LightmapRecord& r = list->atLightmaps[a];
        if (!r.pnTexels) continue;
        Texture_SetCategory(TEXTURE_CATEGORY_LIGHTMAP);
        // The texture made at creation is refilled in place, with the same 4-byte pitch.
        Texture_Download(&r.tTexture, nullptr, 4 * r.nWidth, r.nWidth, r.nHeight, TEXTURE_FORMAT_ARGB8888,
                         r.pnTexels);
        Texture_SetCategory(TEXTURE_CATEGORY_ORDINARY);
    }
    // Once marked as from file, the entry is not uploaded again and no longer counts as texels to
    // calculate, unless all lightmaps are recalculated. Its texels stay in memory.
    entry->isFromFile = 1;
}

// ---- Hemicubes ----

LightmapHemicube* LightmapInfo_NewHemicube(int32_t resolution) {
    // Below 2 the side faces would have no rows (and the factors divide by n/2).
    if (resolution < 2) resolution = 2;
    // Each face is split into n by n cells, and the side faces keep only half of their rows. n =
    // 16 gives a 256-cell top and four 128-cell sides, each with a second buffer of the same size.
    const int32_t n = resolution, half = n / 2;
    const size_t top = static_cast<size_t>(n) * static_cast<size_t>(n);
    const size_t side = static_cast<size_t>(n) * static_cast<size_t>(half);
    // The buffers are made under the pushed allocation state, which is restored before the factors
    // are computed.
    Mem_PushAllocationState(1);
    auto* h = new LightmapHemicube{};
    h->nResolution = n;
    h->nHalf = half;
    h->pnTop = new uint32_t[top];
    h->pnTop2 = new uint32_t[top];
    for (int32_t f = 0; f < 4; ++f) {
        h->apnSide[f] = new uint32_t[side];
        h->apnSide2[f] = new uint32_t[side];
    }
    h->pvTopFactors = new float[top];
    h->pvSideFactors = new float[side];
    Mem_PopAllocationState();
    // Each cell of a face spanning -1..1 has an area of (2/n) squared; at n = 2 that is 1.
    const double area = (2.0 / n) * (2.0 / n);
    const double pi = 3.14159265358979323846;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // Cell centres run from -1 + 1/n to 1 - 1/n in face units. The top factor is area /
            // (pi (x² + y² + 1)²): at n = 2 each of the four cells gets 1 / (pi 2.25), about
            // 0.1415.
            const double x = (i - half + 0.5) / half, y = (j - half + 0.5) / half;
            const double d = x * x + y * y + 1.0;
            const auto f = static_cast<float>(area / (pi * d * d));
            h->pvTopFactors[static_cast<size_t>(i) * n + j] = f;
            if (f > LightmapInfo_vMaxDeltaFormFactor) LightmapInfo_vMaxDeltaFormFactor = f;
        }
    for (int32_t i = 0; i < half; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // Side rows take t from the first half of the indices, where it is negative, and are
            // weighted by |t|. At n = 2 the single row has t = -0.5 and a factor of 0.5 / (pi
            // 2.25), about 0.0707.
            const double t = (i - half + 0.5) / half, y = (j - half + 0.5) / half;
            const double d = t * t + y * y + 1.0;
            const auto f = static_cast<float>(area * std::fabs(t) / (pi * d * d));
            h->pvSideFactors[static_cast<size_t>(i) * n + j] = f;
            if (f > LightmapInfo_vMaxDeltaFormFactorSide) LightmapInfo_vMaxDeltaFormFactorSide = f;
        }
    return h;
}

void LightmapInfo_DeleteHemicube(LightmapHemicube* h) {
    // Null is accepted. All ten pixel buffers and both factor tables go with the struct.
    if (!h) return;
    delete[] h->pnTop;
    delete[] h->pnTop2;
    for (int32_t f = 0; f < 4; ++f) {
        delete[] h->apnSide[f];
        delete[] h->apnSide2[f];
    }
    delete[] h->pvTopFactors;
    delete[] h->pvSideFactors;
    delete h;
}

// ---- Handlers ----

void* LightmapInfo_CreateHandler(QTask* task, void*) {
    LightmapInfoModule& m = LightmapInfo_t;
    LightmapInfo* l = AsInfo(task);
    // Tasks beyond LIGHTMAP_MAX_TASKS still work but are left out of LightmapInfo_GetTasks.
    if (static_cast<int32_t>(m.atTasks.size()) < LIGHTMAP_MAX_TASKS)
        m.atTasks.push_back(task);
    else
        LDebug_Warning("LightmapInfo: more than %d tasks; this one is not tracked.", LIGHTMAP_MAX_TASKS);
    // The world object part is set up before the task joins its world's manual list.
    World_InitDynCubeObj(task);
    l->ptWorld = World_ptActiveWorld;
    l->isPropagate = l->isUpdateAllAndSave = l->isUpdate = 0;
    l->isCalculateAllAndSave = l->isCalculate = l->isShowTexelNormals = 0;
    l->nHemicubeResolution = LIGHTMAP_DEFAULT_HEMICUBE;
    l->nTexelsToCalculate = l->nTexelsAllocated = 0;
    // anCalculation[1] is passed to LightmapInfo_CalculateLightmaps and defaults to 1.
    l->anCalculation[0] = 0;
    l->anCalculation[1] = 1;
    l->anCalculation[2] = 0;
    l->vIndoorsAmbient = Real32x3{0.0f, 0.0f, 0.0f};
    l->zFilename[0] = '\0';
    if (l->ptWorld) World_RegisterManualObj(l->ptWorld, task, 0);
    return nullptr;
}

void* LightmapInfo_DeleteHandler(QTask* task) {
    LightmapInfoModule& m = LightmapInfo_t;
    LightmapInfo* l = AsInfo(task);
    // Undoes the create handler's registration, then drops the first tracked pointer to this task.
    // For an untracked task nothing is erased.
    if (l->ptWorld) World_RemoveManualObj(l->ptWorld, task, 0);
    for (auto it = m.atTasks.begin(); it != m.atTasks.end(); ++it)
        if (*it == task) {
            m.atTasks.erase(it);
            break;
        }
    return nullptr;
}

void* LightmapInfo_UpdateInternalDataHandler(QTask* task, void*) {
    LightmapInfo* l = AsInfo(task);
    QTask* parent = task->ptParent;
    const QTaskType building = SectorObject_GetQTaskType();
    // When the parent is a building, its inside ambient follows the edited indoors ambient on
    // every parameter update, whether or not lightmaps are used.
    if (parent && building != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(parent->nType, building))
        SectorObject_Get(parent)->vInsideAmbient = l->vIndoorsAmbient;
    // Lists are rebuilt only when lightmaps are in use and a button or the texel-normal display
    // asks for it. The calculate button forces white lists for every entry.
    if (AppContext_IsLightmapsUsed() && (l->isCalculate || l->isUpdate || l->isShowTexelNormals)) {
        l->nTexelsToCalculate = l->nTexelsAllocated = 0;
        LightmapInfo_nNumTexels = LightmapInfo_nNumLightTexels = 0;
        LightmapEntryVector entries = Collect(task);
        const int32_t light = GlobalLightWord();
        for (size_t k = 0; k < entries.size(); ++k) {
            // Here each entry's fallback index is its enumeration position k.
            LightmapInfo_CreateLightmapList(entries[k], l->isCalculate, light, l->zFilename, static_cast<int32_t>(k));
            CountTexels(l, entries[k], l->isCalculate != 0);
        }
        CopyTotals(l);
    }
    if (l->isCalculate || l->isUpdate) {
        const int32_t isUpdate = l->isUpdate;
        // The push buttons are cleared before calculating, so the next update does not start the
        // calculation again. The update flag is kept in a local to pass on.
        l->isCalculate = l->isUpdate = 0;
        LightmapInfo_isCancel = 0;
        LightmapInfo_CalculateLightmaps(task, l->anCalculation[1], isUpdate);
    }
    return nullptr;
}

void* LightmapInfo_UpdateInternalDataAfterLoadHandler(QTask* task) {
    LightmapInfo* l = AsInfo(task);
    // Runs after a level load. Only lists not yet made are built, from files where possible.
    l->nTexelsAllocated = 0;
    LightmapInfo_nNumTexels = LightmapInfo_nNumLightTexels = 0;
    if (!AppContext_IsLightmapsUsed()) return nullptr;
    LightmapEntryVector entries = Collect(task);
    const int32_t light = GlobalLightWord();
    const QTaskType magic = RigidMagicObj_GetQTaskType(), room = Sector_GetQTaskType();
    int32_t count = 0;
    for (LightmapModelEntry* entry : entries) {
        const QTask* owner = entry->ptOwner;
        // Only owners with a level id, rigid magic objects and rooms take a fallback index. Owners
        // A, B and C, with B unnumbered, get 0, -1 and 1, and B has no numbered file to try.
        const bool isNumbered =
            owner && (Level_GetLevelQTaskIDFromQTask(owner) >= 0 ||
                      (magic != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(owner->nType, magic)) ||
                      (room != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(owner->nType, room)));
        LightmapInfo_CreateLightmapList(entry, 0, light, l->zFilename, isNumbered ? count++ : -1);
        CountTexels(l, entry, false);
    }
    CopyTotals(l);
    return nullptr;
}

void* QTask_EnumerateLightmapVirModelsHandler(QTask* task, void* context) {
    // The default handler: a task adds nothing itself and passes the same context on to its
    // children.
    EnumerateChildren(task, static_cast<LightmapEnumeration*>(context));
    return nullptr;
}

void* RigidDynCubeObj_EnumerateLightmapVirModelsHandler(QTask* task, void* context) {
    auto* caller = static_cast<LightmapEnumeration*>(context);
    const QTask* own = QTask_GetFirstChildOfType(task, LightmapInfo_t.eType);
    // An object with a LightmapInfo child of its own is left, together with its whole subtree, to
    // that task's enumeration.
    if (own && own != caller->ptLightmapTask) return nullptr;
    LightmapEnumeration local = *caller;
    const int32_t id = Level_GetLevelQTaskIDFromQTask(task);
    // An object with a level id starts naming afresh from its id, with sub and letter at 0; the
    // copy leaves the caller's counters untouched.
    if (id >= 0) {
        local.nObject = id;
        local.nSub = 0;
        local.nLetter = 0;
    }
    LightmapInfo_AddLightmapVirModelToEnumeration(task, ModelObj_Get(task)->ptLODVirModel,
                                                  RigidDynCubeObj_Get(task)->apLightmap, &local);
    // Numbered objects continue in their local context, while unnumbered ones advance the caller's
    // sub counter. Object 12 with two unnumbered attached models yields 0012_0000_1, 0012_0001_1
    // and 0012_0002_1.
    LightmapEnumeration* e = id >= 0 ? &local : caller;
    ++e->nSub;
    if (QTask* attached = ModelObj_Get(task)->ptContainer) EnumerateChildren(attached, e);
    const QTaskType building = SectorObject_GetQTaskType();
    // A building's rooms are enumerated with its inside ambient in the context. The ambient is
    // then set back to the outdoor value before the building's own children are enumerated.
    if (building != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, building)) {
        SectorObject* s = SectorObject_Get(task);
        SetAmbient(e, s->vInsideAmbient);
        if (s->ptRoomContainer) EnumerateChildren(s->ptRoomContainer, e);
        SetAmbient(e, Mesh3D_atAmbientColor[1]);
    }
    EnumerateChildren(task, e);
    return nullptr;
}

// ---- Module ----

void LightmapInfo_Open() {
    LightmapInfoModule& m = LightmapInfo_t;
    // State is reset field by field; the hemicube views are recomputed below.
    m.atTasks.clear();
    m.atTasks.reserve(LIGHTMAP_MAX_TASKS);
    m.atEntries.clear();
    m.tHash.clear();
    m.isTableMade = m.isPackLoaded = 0;
    m.vMaxRadiosity = 0.0f;
    // The random state gets the same fixed seed on each open.
    m.nRandom = 12345;
    LightmapInfo_isUpdated = LightmapInfo_isCancel = 0;
    const QTaskType base = QTask_GetBaseQTaskType();
    m.eType = QTask_NewQTaskType("LightmapInfo", sizeof(LightmapInfo), base, 0);
    const QTaskEvent getList = ParameterList_GetGetParameterListQTaskEvent();
    const QTaskEvent update = ParameterList_GetUpdateInternalDataQTaskEvent();
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, LightmapInfo_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, QTASK_EVENT_DELETE, LightmapInfo_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, update, LightmapInfo_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, getList, GetList);
    // After a level load, the task builds its lists from files through the after-load handler.
    QTask_LinkQTaskEventHandlerNoContextFn(m.eType, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           LightmapInfo_UpdateInternalDataAfterLoadHandler);

    const int32_t button = Level_GetParameterTypePushButton();
    ParameterList* l = ParameterList_New(10);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, nHemicubeResolution), Level_GetParameterTypeint32(),
                                   "Hemicube resolution", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, vIndoorsAmbient), Level_GetParameterTypeRGB(),
                                   "Indoors ambient light", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, isUpdate), button, "Update lightmaps", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, isUpdateAllAndSave), button,
                                   "Update all lightmaps and save", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, isCalculate), button, "Calculate lightmaps", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, isCalculateAllAndSave), button,
                                   "Calculate all lightmaps and save", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, isPropagate), button, "Propagate lightmap info", 6,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, isShowTexelNormals), Level_GetParameterTypebool8(),
                                   "Show texel normals", 6, nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, nTexelsAllocated), Level_GetParameterTypeint32(),
                                   "Texels allocated", 2, nullptr);
    l = ParameterList_AddParameter(l, offsetof(LightmapInfo, zFilename), Level_GetParameterTypeString16(), "Filename",
                                   1, nullptr);
    m.ptParameterList = l;

    // The hemicube's four side views: a quarter turn up, then turned about the
    // vertical by i quarter turns.
    const float quarter = 1.57079632679f;
    for (int32_t i = 0; i < 4; ++i) {
        Real32x9 up{};
        Real32x9_CreateAlpha(&up, quarter);
        Real32x9_Rotate(&m.amHemicubeView[i], &up, 0.0f, static_cast<float>(i) * quarter, 0.0f);
    }

    // The enumeration event belongs to this type; the other three events are made with no owning
    // type.
    m.eEnumerate = QTask_NewQTaskEventFn(m.eType, "EnumerateLightmapVirModels");
    m.eGetNumberOfFormFactors = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "GetNumberOfFormFactors");
    m.eCalculateFormFactors = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "CalculateFormFactors");
    m.eEmitRadiosity = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "EmitRadiosity");
    // The base type passes the enumeration on, rigid objects add their models, and EditorRigidObj
    // tasks get the plain pass-through.
    QTask_LinkQTaskEventHandlerFn(base, m.eEnumerate, QTask_EnumerateLightmapVirModelsHandler);
    QTask_LinkQTaskEventHandlerFn(RigidDynCubeObj_GetQTaskType(), m.eEnumerate,
                                  RigidDynCubeObj_EnumerateLightmapVirModelsHandler);
    QTask_LinkQTaskEventHandlerFn(EditorRigidObj_GetQTaskType(), m.eEnumerate,
                                  QTask_EnumerateLightmapVirModelsHandler);
    m.anBlank.assign(kBlankCells, 0xFFFFFFFFu);
}

void LightmapInfo_Close() {
    LightmapInfoModule& m = LightmapInfo_t;
    // Saving ends before the resources go. Then the lists and pack are freed, the events and the
    // type are deleted, and the handles are reset, so Close leaves no stale ids.
    LightmapInfo_EndSave();
    LightmapInfo_FreeResource();
    m.anBlank.clear();
    m.anBlank.shrink_to_fit();
    if (m.eEnumerate != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eEnumerate);
    if (m.eGetNumberOfFormFactors != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eGetNumberOfFormFactors);
    if (m.eCalculateFormFactors != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eCalculateFormFactors);
    if (m.eEmitRadiosity != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eEmitRadiosity);
    m.atTasks.clear();
    m.atTasks.shrink_to_fit();
    ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m.ptParameterList = nullptr;
    m.eType = QTASK_TYPE_UNDEFINED;
    m.eEnumerate = m.eGetNumberOfFormFactors = m.eCalculateFormFactors = m.eEmitRadiosity = QTASK_EVENT_NULL;
}

// Tasks are appended on create and removed on delete, so the contents change as tasks come and go.
const std::vector<QTask*>& LightmapInfo_GetTasks() { return LightmapInfo_t.atTasks; }
