// What happens in water (swimmers' ripples, bullet splashes, explosion
// rings), the water's looks (texture slots, environment maps and their
// resource) and its inert drawing.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "environment/terrain.h"
#include "environment/water.h"
#include "foundation/file.h"
#include "foundation/objectvector.h"
#include "foundation/random.h"
#include "foundation/resource.h"
#include "level/level.h"
#include "presentation/billboard.h"
#include "presentation/rendermode.h"
#include "presentation/sortrender.h"
#include "presentation/transcontext.h"
#include "world/worldquery.h"

namespace {

// Directory alias under which every environment map and the water resource are named;
// Water_MergeScriptText strips it, with its slash, from names inside the resource.
constexpr char kEnvmapDirectory[] = "MISSION:envmaps";
constexpr char kMergeScript[] = "LOCAL:WaterMergeScript.tmp";
// The environment-map files carry the texture files' extension.
constexpr char kEnvmapExtension[] = "tex";
constexpr int32_t kEnvmapFaces = 6;
// Room for the plain map plus six faces for each numbered cube map, which is the most names
// MakeResourceFile can list.
constexpr int32_t kMaxEnvmapFiles = 1 + WATER_MAX_ENVMAP_NUMBERS * kEnvmapFaces;
// Rings thrown up by one explosion, each started 8 ticks after the one before.
constexpr int32_t kRings = 7;
// A swim ripple closer than this to the last one, made before half of the last one's duration has
// passed, is not added.
constexpr double kSwimReachSquared = 150994944.0;  // (3 m)^2
// The same rule applies to bullet waves; the splash itself is made for every hit on water.
constexpr double kBulletReachSquared = 37748736.0;  // (1.5 m)^2

// The last ripple of one kind, shared by every water and caller.
struct EffectMemory {
    Real64x3 vCentre;
    // Tick of the water that made the ripple; it is compared with the tick of whichever water the
    // next caller hits.
    int32_t nStartTick;
    // Half of the duration Water_AddWave returned, which is the window in which a nearby ripple of
    // the same kind is suppressed.
    int32_t nHalfDuration;
};

// All module state: both ripple memories and the one draw record that Water_EnterHandler refills
// for each water it draws.
struct WaterEffects {
    EffectMemory tSwim{};
    EffectMemory tBullet{};
    WaterDrawRecord tDrawRecord{};
};

WaterEffects Water_tEffects;

double DistanceSquared(const Real64x3& a, const Real64x3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Records a ripple just added, so later ripples of that kind can check its centre and its start
// tick plus half duration. Example: duration 31 stores 15, by integer halving.
void Remember(EffectMemory* memory, const Water* water, int32_t duration, const Real64x3* centre) {
    memory->nHalfDuration = duration / 2;
    memory->nStartTick = water->nTick;
    memory->vCentre = *centre;
}

Real32x3 ToReal32(const Real64x3& p) {
    return Real32x3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Appends a zeroed splash to the water's vector, stamped with the current tick and full alpha;
// callers then fill in position and motion.
WaterSplash* NewSplash(Water* water) {
    auto* splash = static_cast<WaterSplash*>(QObjectVector_NewElement(water->ptSplashes));
    *splash = WaterSplash{};
    splash->nStartTick = water->nTick;
    splash->fAlpha1 = splash->fAlpha2 = 1.0f;
    splash->fAlphaFactor = 1.0f;
    return splash;
}

// Makes a splash only when the trace hit an object whose type derives from the water type.
// Strength 4 gives vertical speed sqrt(4) * 1.2 = 2.4 and horizontal speed 0.048. A wave is added
// too only when strength exceeds 2 and the hit is outside the bullet reach or the last bullet wave
// is past its half duration.
void BulletSplash(const Real64x3* position, const TraceLinesResult* result, float strength, void* appearance) {
    QTask* hit = result ? result->ptHitObject : nullptr;
    if (!hit || !QTask_IsQTaskTypeDerived(hit->nType, Water_GetQTaskType())) return;
    Water* w = reinterpret_cast<Water*>(hit);
    WaterSplash* splash = NewSplash(w);
    splash->vPosition = ToReal32(*position);
    EffectMemory& last = Water_tEffects.tBullet;
    if (strength > 2.0f && (DistanceSquared(*position, last.vCentre) > kBulletReachSquared ||
                            w->nTick > last.nStartTick + last.nHalfDuration)) {
        // The wave is centred on the trace's hit point, while the memory records the caller's
        // position.
        const int32_t duration = Water_AddWave(w, &result->vHitPoint, 409.6f, 20480.0f, 0.0f);
        Remember(&last, w, duration, position);
    }
    // A strength that is not positive throws nothing up: the splash falls at once.
    splash->fVerticalSpeed = strength > 0.0f ? std::sqrt(strength) * 1.2f : 0.0f;
    splash->fHorizontalSpeed = splash->fVerticalSpeed * 0.02f;
    splash->fHorizontalStart = 0.005f;
    splash->fHeightStart = 0.05f;
    splash->pAppearance = appearance;
}

// Throws seven ring splashes and adds one wave at the explosion position. Ring i starts 8 * i
// ticks later with size 819.2 * i, so ring 6 starts 48 ticks on at size 4915.2.
void ExplosionRings(const Real64x3* position, Water* w) {
    for (int32_t i = 0; i < kRings; ++i) {
        WaterSplash* ring = NewSplash(w);
        // The vertex function reads the parameters this sets, so this call comes first.
        Water_SetVertexFunctionParameters(w);
        float h;
        int32_t index;
        Real32x3 normal;
        // Surface height under the explosion, taken in coordinates relative to the water's
        // position; the ring is placed 2048 below that surface.
        Water_VertexFunction(&h, &index, &normal, static_cast<float>(position->x - w->vPosition.x),
                             static_cast<float>(position->y - w->vPosition.y), 0.0f, 0.0f);
        ring->isRing = 1;
        ring->vPosition = Real32x3{static_cast<float>(position->x), static_cast<float>(position->y),
                                   static_cast<float>(h + w->vPosition.z - 2048.0)};
        ring->fSize = static_cast<float>(i) * 819.2f;
        ring->nStartTick = w->nTick + 8 * i;
        const float r1 = Random_GetRandomNumberReal32(&Water_tRandomState);
        const float r2 = Random_GetRandomNumberReal32(&Water_tRandomState);
        // Speeds vary around 0.05 and 16: r1 of 0 gives 0.0625 and r1 of 1 gives 0.0375; r2 of 0
        // gives 18.4 and r2 of 1 gives 13.6.
        ring->fHorizontalSpeed = ((0.5f - r1) * 0.5f + 1.0f) * 0.05f;
        ring->fVerticalSpeed = ((0.5f - r2) * 0.3f + 1.0f) * 16.0f;
        ring->fHorizontalStart = 3.0f;
        ring->fHeightStart = 0.0f;
        // By integer division, i / 6 is 0 for rings 0 to 5 and 1 for ring 6, so the last ring gets
        // factor 0 and draws with zero alpha.
        ring->fAlphaFactor = static_cast<float>(1 - i / 6);
    }
    // Waters larger than 10 get the bigger wave values.
    const bool large = w->fSize > 10.0f;
    Water_AddWave(w, position, large ? 6144.0f : 1228.8f, large ? 81920.0f : 40960.0f, 0.0f);
}

// Passes the requested and current names to the terrain code, which loads or swaps the slot's
// texture and sets its flag; both name fields must be terrain-name sized.
void UpdateTextureSlot(WaterTextureSlot* slot) {
    static_assert(sizeof slot->zRequested == TERRAIN_NAME_SIZE && sizeof slot->zName == TERRAIN_NAME_SIZE);
    Terrain_UpdateTextureName(slot->zRequested, slot->zName, &slot->isLoaded, &slot->tTexture);
}

// Builds the water's resource path; for example, level 12 gives MISSION:envmaps/water_12.res. At
// most 64 characters of the file name are used.
void ResourceName(const Water* water, char* out) {
    char file[WATER_NAME_SIZE];
    Water_GetResourceFilename(&water->tDynCubeObj.tQObj.tQTask, file);
    std::snprintf(out, WATER_NAME_SIZE, "%s/%.64s", kEnvmapDirectory, file);
}

int32_t LevelID(const Water* water) { return Level_GetLevelQTaskIDFromQTask(&water->tDynCubeObj.tQObj.tQTask); }

// A fixed text field read as a string, whatever its last byte holds.
template <size_t N>
void TextField(char (&out)[N + 1], const char (&field)[N]) {
    // Copies all N bytes and terminates at index N, so a field filled to its last byte still reads
    // as N characters.
    std::memcpy(out, field, N);
    out[N] = 0;
}

// Lists the envmap files for the resource script: the plain map first if it is named, then six
// faces for each number in the resource list.
void MakeResourceFile(Water* w) {
    char list[sizeof w->zResourceList + 1], plain[sizeof w->zPlainEnvmapFile + 1];
    TextField(list, w->zResourceList);
    TextField(plain, w->zPlainEnvmapFile);
    int32_t numbers[WATER_MAX_ENVMAP_NUMBERS];
    // At most five numbers are read; an empty or non-numeric list makes sscanf return zero or EOF,
    // so the face loop lists no cube maps.
    const int32_t read = std::sscanf(list, "%d %d %d %d %d", &numbers[0], &numbers[1], &numbers[2], &numbers[3],
                                     &numbers[4]);
    char names[kMaxEnvmapFiles][WATER_NAME_SIZE];
    int32_t count = 0;
    // An empty plain name adds no entry.
    if (plain[0])
        std::snprintf(names[count++], WATER_NAME_SIZE, "%s/%s.%s", kEnvmapDirectory, plain, kEnvmapExtension);
    // Example: level 12 and list "3 7" give cubemap_12_003_0.tex through cubemap_12_003_5.tex,
    // then the same six names for 007.
    for (int32_t n = 0; n < read; ++n)
        for (int32_t face = 0; face < kEnvmapFaces; ++face)
            std::snprintf(names[count++], WATER_NAME_SIZE, "%s/cubemap_%d_%03d_%d.%s", kEnvmapDirectory, LevelID(w),
                          numbers[n], face, kEnvmapExtension);
    char resource[WATER_NAME_SIZE];
    Water_GetResourceFilename(&w->tDynCubeObj.tQObj.tQTask, resource);
    // Names are passed as one flat block; row k starts k * WATER_NAME_SIZE bytes in.
    Water_CreateResourceFile(resource, count, names[0], WATER_NAME_SIZE);
}

// The path the operating system sees for a name with an alias.
std::string RealPath(const char* name) {
    char path[FILE_MAX_PATH];
    File_SubstituteAlias(path, name, 0, 0);
    return File_GetRealFilename(path);
}

}  // namespace

// ---- Effects ----

void Water_PlayerMovementEffect(const Real64x3* position, int32_t index, uint32_t flag) {
    // Adds a swim ripple unless the last one is within 3 m and not yet past half its duration.
    Water* w = Water_GetWater(index);
    if (!w) return;
    EffectMemory& last = Water_tEffects.tSwim;
    if (DistanceSquared(*position, last.vCentre) <= kSwimReachSquared && w->nTick <= last.nStartTick + last.nHalfDuration)
        return;
    // Flag 0 gives the base values 204.8 and 16384; flag 1 doubles them to 409.6 and 32768.
    const float steps = static_cast<float>(flag) + 1.0f;
    const int32_t duration = Water_AddWave(w, position, 204.8f * steps, 16384.0f * steps, 6144.0f);
    Remember(&last, w, duration, position);
}

void Water_GunShotEffect(const Real64x3* position, const TraceLinesResult* result, float strength, void* appearance,
                         int32_t index, int32_t flag) {
    // Flag 0 is a bullet hit, with the water found through the trace result. Any other flag is an
    // explosion on the water at index, and an index without water does nothing.
    if (flag == 0) {
        BulletSplash(position, result, strength, appearance);
    } else if (Water* w = Water_GetWater(index)) {
        ExplosionRings(position, w);
    }
}

// Advances every splash by the water's tick and drops the ones that have fallen below the surface.
// Time t counts 15 ticks per unit, and height follows v*t - 4.905*t*t + start, which is a throw
// under 9.81 gravity.
void Water_UpdateSplashes(Water* water) {
    QObjectVector* splashes = water->ptSplashes;
    uint32_t i = 0;
    while (i < QObjectVector_GetSize(splashes)) {
        auto* s = static_cast<WaterSplash*>(QObjectVector_GetElement(splashes, i));
        const float t = static_cast<float>(water->nTick - s->nStartTick) / 15.0f;
        // Splashes whose start tick is still ahead, such as delayed rings, are left as they are.
        if (t > 0.0f) {
            s->fHorizontalOffset = s->fHorizontalSpeed * t + s->fHorizontalStart;
            s->fHeight = s->fVerticalSpeed * t - 4.905f * t * t + s->fHeightStart;
            if (s->isRing) {
                // top is the time at which the throw peaks. Example: v of 16 gives top of about
                // 1.63, after which alpha falls linearly and reaches 0 at about t = 2.72.
                const float top = s->fVerticalSpeed / 9.81f;
                s->fAlpha2 = t > top ? std::max(0.0f, 1.0f - (t - top) * 1.5f / top) : 1.0f;
            }
            // The last splash moves into the freed place and is looked at next.
            if (s->fHeight < 0.0f) {
                QObjectVector_DeleteElement(splashes, s);
                continue;
            }
        }
        ++i;
    }
}

// ---- Looks ----

char* Water_GetResourceFilename(const QTask* task, char* buffer) {
    // Names the resource after the level's task ID, for example water_12.res; the buffer must hold
    // WATER_NAME_SIZE bytes.
    std::snprintf(buffer, WATER_NAME_SIZE, "water_%d.res", Level_GetLevelQTaskIDFromQTask(task));
    return buffer;
}

void Water_FixFilename(char* name) { TerrainMaterial_FixFilename(name); }

void Water_LoadEnvmapData(Water*) {}

// Work runs in this order: both texture slots, a pending resource load, the envmap rebuild
// settings, the save path and the resource script. Only the pending-resource flag is cleared here;
// the other steps repeat on every call while their flags are set.
void Water_UpdateLooks(Water* w) {
    UpdateTextureSlot(&w->atTexture[0]);
    UpdateTextureSlot(&w->atTexture[1]);
    if (w->isResourcePending) {
        char name[WATER_NAME_SIZE];
        ResourceName(w, name);
        // A missing resource is skipped, but the flag is still cleared, so the resource is not
        // looked for again.
        if (Resource_Exists(name)) Resource_Load(name, nullptr);
        Water_LoadEnvmapData(w);
        w->isResourcePending = 0;
    }
    // Resolution is rounded down to a power of two: 300 becomes 256, and 0 or a negative value
    // becomes 1.
    if (w->isRebuildEnvmap) {
        w->isCubeMapCopy = w->isCubemap;
        w->nIncludeMask = 0;
        // Include flag k sets bit k of the mask; any nonzero entry counts.
        for (int32_t k = 0; k < WATER_INCLUDE_FLAGS; ++k)
            if (w->aisInclude[k]) w->nIncludeMask |= 1 << k;
        // Nothing is drawn below one texel.
        w->nEnvmapResolution = w->nEnvmapResolution >= 1 ? static_cast<int32_t>(std::bit_floor(
                                                               static_cast<uint32_t>(w->nEnvmapResolution)))
                                                         : 1;
    }
    if (w->isSaveEnvmap) {
        char name[WATER_NAME_SIZE], plain[sizeof w->zPlainEnvmapFile + 1];
        TextField(plain, w->zPlainEnvmapFile);
        // Cube maps are named by level and a three-digit number, for example cubemap_12_003; plain
        // maps take the plain name.
        if (w->isCubemap)
            std::snprintf(name, sizeof name, "%s/cubemap_%d_%03d", kEnvmapDirectory, LevelID(w), w->nEnvmapNumber);
        else
            std::snprintf(name, sizeof name, "%s/%s", kEnvmapDirectory, plain);
        // Where the map would go; nothing draws it in this system.
        (void)RealPath(name);
    }
    // Rewrites the merge script on every call while the flag is set.
    if (w->isMakeResourceFile) MakeResourceFile(w);
}

// Builds the merge script: one BeginResource with the resource's real path, one AddResource per
// name pairing its real path with its name inside the resource, then EndResource.
std::string Water_MergeScriptText(const char* resource, int32_t count, const char* names, int32_t stride) {
    char name[WATER_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s/%s", kEnvmapDirectory, resource);
    std::string text = "// This file is generated by Water and can safely be deleted\n\n";
    text += "BeginResource(\"" + RealPath(name) + "\");\n\n";
    // The name inside the resource drops the directory and its slash.
    constexpr size_t kDirectory = sizeof kEnvmapDirectory;
    // kDirectory counts the terminating zero, so it equals the directory's length plus one for the
    // slash; MISSION:envmaps/foo.tex becomes foo.tex, and a name no longer than that gives an
    // empty inner name.
    for (int32_t k = 0; k < count; ++k) {
        const char* file = names + static_cast<ptrdiff_t>(k) * stride;
        // Rows need no terminator, because at most stride bytes are read.
        const size_t length = strnlen(file, static_cast<size_t>(stride));
        const std::string entry(file, length);
        text += "AddResource(\"" + RealPath(entry.c_str()) + "\", \"" +
                (length > kDirectory ? entry.substr(kDirectory) : std::string()) + "\");\n";
    }
    text += "\nEndResource();\n";
    return text;
}

// Writes the script to a temporary file, then removes the file; if the file cannot be opened,
// nothing is written.
void Water_CreateResourceFile(const char* resource, int32_t count, const char* names, int32_t stride) {
    File* file = File_New(kMergeScript, "w");
    if (!file) return;
    const std::string text = Water_MergeScriptText(resource, count, names, stride);
    File_Write(file, text.data(), static_cast<int32_t>(text.size()));
    // Waits for the write to finish before the handle is deleted and the file removed.
    File_WaitIO(file);
    File_Delete(file);
    // The listed maps stay: nothing builds the resource from them yet.
    File_Remove(kMergeScript);
}

// Frees each loaded texture slot and clears its flag so a later update loads it again, then
// unloads the resource if it is loaded.
void Water_FreeLooks(Water* w) {
    for (WaterTextureSlot& slot : w->atTexture)
        if (slot.isLoaded) {
            Texture_Free(&slot.tTexture);
            slot.isLoaded = 0;
        }
    char name[WATER_NAME_SIZE];
    ResourceName(w, name);
    if (Resource_IsLoaded(name)) Resource_Unload(name);
}

// ---- Drawing ----

const Texture* Water_GetEnvmapTexture(const Water* w) {
    // An index the expression put outside the six slots draws the first.
    const int32_t slot = w->nEnvmapIndex >= 0 && w->nEnvmapIndex < WATER_ENVMAP_SLOTS ? w->nEnvmapIndex : 0;
    // An unloaded slot falls back to slot 0's texture, whether or not slot 0 is loaded.
    return w->atEnvmap[slot].isLoaded ? &w->atEnvmap[slot].tTexture : &w->atEnvmap[0].tTexture;
}

// Draws one water: fills the shared draw record and hands it to the active render mode, then
// queues each splash as a depth-sorted billboard.
void* Water_EnterHandler(QTask* task, void*) {
    Water* w = reinterpret_cast<Water*>(task);
    const TransContext& view = TransContext_tActiveTransContext;
    // Third row of the camera matrix, used as the view axis for the record and for splash depth.
    const Real32x3 axis{view.mCamera.m20, view.mCamera.m21, view.mCamera.m22};
    WaterDrawRecord& r = Water_tEffects.tDrawRecord;
    r.pfVertexFunction = Water_VertexFunction;
    r.fSize = w->fSize * WATER_UNITS_PER_METRE;
    r.fDetail = w->fDetail;
    r.fAlpha = w->fAlpha;
    r.fUVFactor = w->fUVFactor;
    r.fEnvScale = w->fEnvScale;
    r.fMaxReflection = w->fMaxReflection;
    r.fAbsorption = w->fAbsorption * WATER_UNITS_PER_METRE;
    r.vDiffuse = w->vDiffuse;
    r.vSpecular = w->vSpecular;
    r.vViewAxis = axis;
    // Positions are taken relative to the camera in double before the cast to float.
    r.vRelativePosition = Real32x3{static_cast<float>(w->vPosition.x - view.vCamera.x),
                                   static_cast<float>(w->vPosition.y - view.vCamera.y),
                                   static_cast<float>(w->vPosition.z - view.vCamera.z)};
    r.ptTexture = w->atTexture[0].isLoaded ? &w->atTexture[0].tTexture : nullptr;
    r.ptEnvTexture = w->atTexture[1].isLoaded ? &w->atTexture[1].tTexture : nullptr;
    r.ptEnvmap = Water_GetEnvmapTexture(w);
    // Set before drawing, because the record carries the vertex function that reads these
    // parameters.
    Water_SetVertexFunctionParameters(w);
    RenderMode_CallActive(Water_GetDrawWaterRenderModeMethod(), &r);
    Water_ptActiveWater = nullptr;

    const uint32_t count = QObjectVector_GetSize(w->ptSplashes);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* s = static_cast<const WaterSplash*>(QObjectVector_GetElement(w->ptSplashes, i));
        // Pulls the anchor back along the view axis by the splash size; its distance along that
        // axis is the sort depth.
        const Real32x3 p{s->vPosition.x - axis.x * s->fSize, s->vPosition.y - axis.y * s->fSize,
                         s->vPosition.z - axis.z * s->fSize};
        const float depth = static_cast<float>((p.x - view.vCamera.x) * axis.x + (p.y - view.vCamera.y) * axis.y +
                                               (p.z - view.vCamera.z) * axis.z);
        auto* b = static_cast<BillboardItem*>(
            SortRender_AllocItem(Billboard_DrawSorted, static_cast<int32_t>(sizeof(BillboardItem)), depth));
        // A failed allocation skips only that splash.
        if (!b) continue;
        b->vPosition = Real32x3{static_cast<float>(p.x - view.vCamera.x), static_cast<float>(p.y - view.vCamera.y),
                                static_cast<float>(p.z - view.vCamera.z)};
        // Splash offsets and heights are in metres and are scaled to world units here.
        b->fHalfWidth = s->fHorizontalOffset * WATER_UNITS_PER_METRE;
        b->fHeight = s->fHeight * WATER_UNITS_PER_METRE;
        b->ptTexture = static_cast<Texture*>(s->pAppearance);
        b->fR = b->fG = b->fB = 1.0f;
        b->fFarAlpha = s->fAlpha1 * s->fAlphaFactor;
        b->fAnchorAlpha = s->fAlpha2 * s->fAlphaFactor;
    }
    return nullptr;
}
