/*
 * Loads model packages (".mtp" images made of tagged chunks) and the files they name, and keeps
 * the level-of-detail slots through which a name reaches its virtual models. MTP_CheckPackageImage
 * checks a package image as a whole before any chunk is read without bounds checks. Then the
 * package's textures and palettes load, then its models, shadow volumes and animations, and last
 * its virtual models, which tie a model to textures and palettes through "VNAM", "INST" and "GTT
 * ". Packages sit on MTP_tMTPList in load order, and indexes at or past MTP_FIRST_PACKAGE_INDEX
 * reach into the list's head, so the head must outlive every later package. Each load and free
 * rebuilds all level-of-detail slots, and MTP_Open must run before either.
 */
#include "models/mtp.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>

#include "foundation/app.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "models/hierarchy.h"
#include "presentation/palette.h"
#include "presentation/rendermode.h"
#include "presentation/texture.h"

// Loaded packages in load order. Its head is the package that indexes at or past
// MTP_FIRST_PACKAGE_INDEX refer to.
List MTP_tMTPList;
// Fixed pool of level-of-detail slots. Only the first MTP_nLODVirModel entries are claimed, yet
// MTP_ReloadLOD rebuilds all of them.
LODVirModel MTP_atLODVirModel[MTP_MAX_LOD_VIR_MODELS];
int32_t MTP_nLODVirModel;
// The claimed-slot count saved by MTP_SetOpenedLODVirModels; MTP_InitLODVirModelSystem rolls
// MTP_nLODVirModel back to it.
int32_t MTP_nLODVirModelInOpen;
// The slot named "missing", claimed in MTP_Open and cleared in MTP_Close.
LODVirModel* MTP_ptMissingModel;

namespace {

// Size of the buffer that holds file names built from root directories and package names.
constexpr size_t MTP_FILE_NAME_SIZE = 256;
// The form starts with 12 bytes: its size sits at offset 4, and the first chunk starts at offset
// 12.
constexpr uint32_t MTP_FORM_HEADER = 12;
// Each chunk has an 8-byte header: a 4-byte id, then its big-endian size.
constexpr uint32_t MTP_CHUNK_HEADER = 8;
// A "GTT " entry is two native int32 values: a texture index, then a palette index.
constexpr uint32_t MTP_TABLE_ENTRY = 8;

// Module state. zFault is the one buffer that every formatted fault is written into, so a returned
// fault text lasts only until the next Fault call.
struct MTPState {
    char zRootDir[MTP_ROOT_DIR_SIZE];
    char zAnimRootDir[MTP_ROOT_DIR_SIZE];
    char zFileName[MTP_FILE_NAME_SIZE];
    char zFault[160];
    // The render-mode method ids stay -1 until MTP_Open and go back to -1 in MTP_Close.
    int32_t nInitModels = -1;
    int32_t nDeinitModels = -1;
    int32_t nLoadModel = -1;
    int32_t nUnloadModel = -1;
};
MTPState MTP_t;

// Form and chunk sizes are big-endian. Chunk contents are read in native order by ReadI32 below.
uint32_t ReadBE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
// memcpy lets the read work on any address, because chunk data carry no alignment guarantee.
int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Chunk {
    const uint8_t* p = nullptr;
    uint32_t nSize = 0;
};

// Calls fn(id, chunk) for each chunk of the form; the fault of the walk or null.
template <typename Fn>
const char* WalkChunks(const void* data, size_t size, Fn&& fn) {
    // The walk needs at least the 12-byte form header.
    if (!data || size < MTP_FORM_HEADER) return "the file is shorter than 12 bytes";
    const auto* bytes = static_cast<const uint8_t*>(data);
    // formSize counts the bytes after the first 8, so the form ends at 8 + formSize. It is checked
    // against the file before any chunk is touched. Since size is at least 12, size - 8 cannot
    // wrap.
    const uint64_t formSize = ReadBE32(bytes + 4);
    if (formSize < 4 || formSize > size - 8) return "the form size does not fit the file";
    const uint64_t end = 8 + formSize;
    // Stops once fewer than 8 bytes remain before the form's end; any shorter tail is ignored.
    for (uint64_t at = MTP_FORM_HEADER; at + MTP_CHUNK_HEADER <= end;) {
        Chunk c{bytes + at + MTP_CHUNK_HEADER, ReadBE32(bytes + at + 4)};
        // end - at - 8 cannot wrap, because the loop condition guarantees at + 8 <= end.
        if (c.nSize > end - at - MTP_CHUNK_HEADER) return "a chunk runs past the form";
        // Returning true from fn stops the walk early; that is still success.
        if (fn(bytes + at, c)) break;
        // Chunks are padded to 4 bytes. For example, a 5-byte chunk advances the walk by 8 + 8 =
        // 16.
        at += MTP_CHUNK_HEADER + ((uint64_t{c.nSize} + 3) & ~uint64_t{3});
    }
    return nullptr;
}

// Returns the first chunk with that id. The result's p is null when the id is absent or the walk
// fails. A present chunk of zero bytes still has a non-null p.
Chunk FindChunk(const void* data, size_t size, const char* id) {
    Chunk found;
    WalkChunks(data, size, [&](const uint8_t* header, const Chunk& c) {
        if (std::memcmp(header, id, 4) != 0) return false;
        found = c;
        return true;
    });
    return found;
}

// The result is overwritten by the next Fault call.
const char* Fault(const char* format, const char* id) {
    std::snprintf(MTP_t.zFault, sizeof MTP_t.zFault, format, id);
    return MTP_t.zFault;
}

// A run of `count` NUL-terminated names starting `offset` bytes into the chunk.
const char* CheckNames(const Chunk& c, uint64_t offset, int64_t count, const char* id) {
    // Example: after a 4-byte count come "ab\0cd\0". The first name ends at offset 6 (length 2),
    // so the next name starts at offset 7.
    for (int64_t i = 0; i < count; ++i) {
        if (offset >= c.nSize) return Fault("\"%s\" holds fewer names than its count", id);
        // The search is bounded by the chunk, so a name without a terminator inside the chunk is
        // rejected instead of read past.
        const void* end = std::memchr(c.p + offset, 0, c.nSize - offset);
        if (!end) return Fault("a name in \"%s\" is not terminated inside the chunk", id);
        const uint64_t length = static_cast<const uint8_t*>(end) - (c.p + offset);
        if (length > static_cast<uint64_t>(MTP_MAX_NAME))
            return Fault("a name in \"%s\" is longer than 100 characters", id);
        offset += length + 1;
    }
    return nullptr;
}

// A name chunk: int32 count, then the names.
const char* CheckNameChunk(const Chunk& c, const char* id) {
    // An absent chunk passes here. Whether it is required is decided by the caller.
    if (!c.p) return nullptr;
    if (c.nSize < 4) return Fault("\"%s\" is shorter than its count", id);
    const int32_t count = ReadI32(c.p);
    if (count < 0) return Fault("the count of \"%s\" is negative", id);
    return CheckNames(c, 4, count, id);
}

// Absent chunks and chunks shorter than 4 bytes count as holding 0 names.
int32_t CountOf(const Chunk& c) { return c.p && c.nSize >= 4 ? ReadI32(c.p) : 0; }

// The n-th name of a name chunk that passed CheckNameChunk.
const char* NameAt(const Chunk& c, uint64_t offset, int32_t n) {
    const char* name = reinterpret_cast<const char*>(c.p + offset);
    for (int32_t i = 0; i < n; ++i) name += std::strlen(name) + 1;
    return name;
}

// Writes into the shared zFileName, so each result is overwritten by the next call. A name that
// would be cut short is fatal rather than silently truncated.
const char* FormatName(const char* format, const char* first, const char* second) {
    const int n = std::snprintf(MTP_t.zFileName, sizeof MTP_t.zFileName, format, first, second);
    if (n < 0 || static_cast<size_t>(n) >= sizeof MTP_t.zFileName)
        LDebug_Fatal("File name of \"%s\" is too long.", second);
    return MTP_t.zFileName;
}

// Every progress text of the loader passes through here.
void Progress(const char* text) { App_RunNetworkInterruptWhileLoading(text); }

template <typename T>
T* AllocZeroed(size_t count) {
    // Raw memory zeroed byte by byte; no constructors run. Used for the Texture and Palette
    // arrays.
    void* p = Mem_AllocFn(sizeof(T) * count, alignof(T));
    std::memset(p, 0, sizeof(T) * count);
    return static_cast<T*>(p);
}

}  // namespace

// ---------------------------------------------------------------------------
// Package images

const void* MTP_GetChunkData(const void* data, const char (&id)[5], uint32_t* size) {
    // A package's data passed MTP_CheckPackageImage, which checked the form
    // size against the data: the walk stays inside it.
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Takes the span from the form header rather than from the caller. An absent id yields null
    // and a size of 0.
    const Chunk c = FindChunk(data, size_t{8} + ReadBE32(bytes + 4), id);
    if (size) *size = c.nSize;
    return c.p;
}

const char* MTP_CheckPackageImage(const void* data, size_t size, const MTP* first, int32_t withTextures) {
    // Only the first chunk of each id is kept; later duplicates are ignored.
    static constexpr const char* kIds[] = {"TEXF", "PALF", "MODS", "SVOL", "BANM", "VNAM", "INST", "GTT "};
    Chunk chunks[std::size(kIds)];
    const char* fault = WalkChunks(data, size, [&](const uint8_t* header, const Chunk& c) {
        for (size_t i = 0; i < std::size(kIds); ++i)
            if (!chunks[i].p && std::memcmp(header, kIds[i], 4) == 0) chunks[i] = c;
        return false;
    });
    if (fault) return fault;
    // Present chunks of no bytes still count as present.
    auto present = [&](size_t i) { return chunks[i].p != nullptr; };
    const Chunk &texf = chunks[0], &palf = chunks[1], &vnam = chunks[5], &inst = chunks[6], &gtt = chunks[7];
    for (size_t i = 0; i < std::size(kIds); ++i) {
        // "MODS", "BANM", "VNAM", "INST" and "GTT " are always required, "TEXF" and "PALF" only
        // with textures, and "SVOL" never.
        const bool isRequired = i == 2 || i == 4 || i == 5 || i == 6 || i == 7 || (withTextures && i < 2);
        if (isRequired && !present(i)) return Fault("no \"%s\" chunk", kIds[i]);
    }
    // Checks the five plain name chunks. Absent optional ones pass.
    for (size_t i : {0, 1, 2, 3, 4})
        if (const char* f = CheckNameChunk(chunks[i], kIds[i])) return f;

    // "VNAM" holds a count, then count 4-byte fields (which ParseRest skips), then count names.
    // With count 2, for example, the names start at 4 + 8 = 12.
    if (vnam.nSize < 4) return "\"VNAM\" is shorter than its count";
    const int64_t virModels = ReadI32(vnam.p);
    if (virModels < 0) return "the count of \"VNAM\" is negative";
    // Computed in int64, so a huge count cannot wrap the comparison.
    if (4 + 4 * virModels > vnam.nSize) return "\"VNAM\" holds fewer names than its count";
    if (const char* f = CheckNames(vnam, 4 + 4 * virModels, virModels, "VNAM")) return f;

    if (gtt.nSize < 4) return "\"GTT \" is shorter than 4 bytes";
    // After a 4-byte prefix come 8-byte entries; a partial tail is ignored. A 28-byte chunk, for
    // example, gives (28 - 4) / 8 = 3 entries.
    const int64_t entries = (gtt.nSize - 4) / MTP_TABLE_ENTRY;
    const int32_t textures = CountOf(texf), palettes = CountOf(palf);
    // Indexes at or past MTP_FIRST_PACKAGE_INDEX are checked against the "TEXF" count of the
    // package that would head the list; when this package is the first, against its own.
    int32_t firstTextures = textures;
    if (first) {
        uint32_t firstSize = 0;
        const void* firstTexf = MTP_GetChunkData(first->pData, "TEXF", &firstSize);
        firstTextures = CountOf(Chunk{static_cast<const uint8_t*>(firstTexf), firstSize});
    }
    for (int64_t i = 0; i < entries; ++i) {
        const uint8_t* entry = gtt.p + 4 + MTP_TABLE_ENTRY * i;
        const int32_t texture = ReadI32(entry), palette = ReadI32(entry + 4);
        if (texture < 0) return "a \"GTT \" texture index is negative";
        const bool isFirst = texture >= MTP_FIRST_PACKAGE_INDEX;
        // Example: texture 8195 means texture 3 of the first package.
        const int32_t index = isFirst ? texture - MTP_FIRST_PACKAGE_INDEX : texture;
        const int32_t count = isFirst ? firstTextures : textures;
        // A count of 0 skips the range check. ParseRest then links a null texture for any index
        // past the owner's textures.
        if (count > 0 && index >= count) return "a \"GTT \" texture index is past its package's textures";
        // -1 selects the palette the texture itself brought.
        if (palette < -1) return "a \"GTT \" palette index is negative";
        // A first-package palette index reaches the first package's per-texture palettes, so it is
        // bounded by that package's texture count.
        if (palette >= MTP_FIRST_PACKAGE_INDEX) {
            if (firstTextures > 0 && palette - MTP_FIRST_PACKAGE_INDEX >= firstTextures)
                return "a \"GTT \" palette index is past the first package's textures";
        } else if (palette >= 0 && palettes > 0 && palette >= palettes) {
            return "a \"GTT \" palette index is past the package's palettes";
        }
    }
    // Each "INST" record belongs to the "VNAM" name at the same index. It holds a model index and
    // a count, then count "GTT " entry indexes, all int32. The model index is only checked for
    // sign; NthModel gives null past the end.
    uint64_t at = 0;
    for (int64_t i = 0; i < virModels; ++i) {
        if (at + 8 > inst.nSize) return "\"INST\" holds fewer records than \"VNAM\" names";
        const int32_t model = ReadI32(inst.p + at), count = ReadI32(inst.p + at + 4);
        if (model < 0) return "an \"INST\" model index is negative";
        if (count < 0) return "an \"INST\" texture count is negative";
        at += 8;
        // The uint64 cast keeps 4 * count from overflowing.
        if (at + 4 * uint64_t(count) > inst.nSize) return "\"INST\" holds fewer records than \"VNAM\" names";
        for (int32_t j = 0; j < count; ++j, at += 4) {
            const int32_t index = ReadI32(inst.p + at);
            if (index < 0 || index >= entries) return "an \"INST\" texture names an entry outside \"GTT \"";
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Packages

void MTP_SetRootDir(const char* directory) {
    // A null directory becomes empty. A root that does not fit its 128-byte buffer is fatal.
    const char* d = directory ? directory : "";
    if (std::strlen(d) >= sizeof MTP_t.zRootDir) LDebug_Fatal("MTP_SetRootDir: \"%s\" is too long.", d);
    std::strcpy(MTP_t.zRootDir, d);
}

void MTP_SetAnimationRootDir(const char* directory) {
    // Unlike the main root, an anim root that is too long is cut short without error.
    std::snprintf(MTP_t.zAnimRootDir, sizeof MTP_t.zAnimRootDir, "%s", directory ? directory : "");
}

namespace {

// Allocates the record plus `extra` bytes right behind it, which MTP_New fills with its data copy.
// Placement new value-initialises the record before its four lists are set up.
MTP* NewPackage(size_t extra) {
    auto* p = static_cast<MTP*>(Mem_AllocFn(sizeof(MTP) + extra, alignof(MTP)));
    new (p) MTP{};
    List_Init(&p->tModels);
    List_Init(&p->tShadowVolumes);
    List_Init(&p->tVirModels);
    List_Init(&p->tAnims);
    return p;
}

// Null means the package is, or would be, the head, and so is the first package itself.
const MTP* FirstOther(const MTP* package) {
    auto* head = reinterpret_cast<const MTP*>(List_First(&MTP_tMTPList));
    return head == package ? nullptr : head;
}

// Any fault in the image is fatal. The message names the package as the root directory plus name
// plus ".mtp".
void CheckOrDie(MTP* package, const char* name, int32_t withTextures) {
    const char* fault = MTP_CheckPackageImage(package->pData, static_cast<size_t>(package->nDataSize),
                                              FirstOther(package), withTextures);
    if (fault) LDebug_Fatal("Package \"%s%s.mtp\": %s", MTP_t.zRootDir, name, fault);
}

Chunk PackageChunk(const MTP* package, const char (&id)[5]) {
    Chunk c;
    c.p = static_cast<const uint8_t*>(MTP_GetChunkData(package->pData, id, &c.nSize));
    return c;
}

// Needs an image that passed the check with textures, because names are read through NameAt.
// Textures come from "LOCAL:textures/<name>.tex", each filling its own entry of atTexturePalettes.
// Explicit palettes come from "<root>palettes/<name>.pal".
void ReadTextures(MTP* package) {
    Progress("MTP: ParseChunkTEXF...");
    const Chunk texf = PackageChunk(package, "TEXF");
    Progress("MTP: Loading and allocating TEXF chunk...");
    package->nTextures = CountOf(texf);
    if (package->nTextures > 0) {
        package->atTextures = AllocZeroed<Texture>(package->nTextures);
        package->atTexturePalettes = AllocZeroed<Palette>(package->nTextures);
        for (int32_t i = 0; i < package->nTextures; ++i) {
            package->atTexturePalettes[i].pData = nullptr;
            Progress("Loading texture...");
            char name[MTP_FILE_NAME_SIZE];
            // Names are at most MTP_MAX_NAME characters, so this path fits its 256-byte buffer.
            std::snprintf(name, sizeof name, "LOCAL:textures/%s.tex", NameAt(texf, 4, i));
            Texture_Load(&package->atTextures[i], &package->atTexturePalettes[i], name);
        }
    }
    Progress("MTP: ParseChunkPALF...");
    const Chunk palf = PackageChunk(package, "PALF");
    package->nPalettes = CountOf(palf);
    if (package->nPalettes > 0) {
        package->atPalettes = AllocZeroed<Palette>(package->nPalettes);
        for (int32_t i = 0; i < package->nPalettes; ++i)
            Palette_Load(&package->atPalettes[i], FormatName("%spalettes/%s.pal", MTP_t.zRootDir, NameAt(palf, 4, i)));
    }
}

// Gives null for an n past the end; a negative n never reaches 0, so it also gives null.
Model* NthModel(const MTP* package, int32_t n) {
    for (Node* node = List_First(&package->tModels); node; node = Node_Next(node))
        if (n-- == 0) return reinterpret_cast<Model*>(node);
    return nullptr;
}

// Loads the model archive, then models, shadow volumes and animations in chunk order, and last the
// virtual models, because those link the models and textures already loaded. With no other package
// on the list, first-package indexes resolve to this package itself.
void ParseRest(MTP* package, const char* name) {
    const MTP* first = FirstOther(package);
    if (!first) first = package;
    package->pModelArchive = Resource_Load(FormatName("%smodels/%s.res", MTP_t.zRootDir, name), nullptr);

    const Chunk mods = PackageChunk(package, "MODS");
    for (int32_t i = 0; i < CountOf(mods); ++i) {
        Model* model = MTP_ModelLoad(NameAt(mods, 4, i));
        List_AddTail(&package->tModels, &model->tNode);
    }
    const Chunk svol = PackageChunk(package, "SVOL");
    for (int32_t i = 0; i < CountOf(svol); ++i) {
        ShadowVolume* volume = MTP_ShadowVolumeLoad(NameAt(svol, 4, i));
        List_AddTail(&package->tShadowVolumes, &volume->tNode);
    }
    const Chunk banm = PackageChunk(package, "BANM");
    for (int32_t i = 0; i < CountOf(banm); ++i) {
        char file[MTP_FILE_NAME_SIZE];
        std::snprintf(file, sizeof file, "LOCAL:anims/%s.iff", NameAt(banm, 4, i));
        // A failed animation load is skipped, so tAnims can hold fewer entries than "BANM" names.
        if (Anim* anim = Hierarchy_LoadAnim(file)) List_AddTail(&package->tAnims, &anim->tNode);
    }

    const Chunk vnam = PackageChunk(package, "VNAM");
    const Chunk inst = PackageChunk(package, "INST");
    const Chunk gtt = PackageChunk(package, "GTT ");
    const int32_t virModels = CountOf(vnam);
    // The names start past the count and the count 4-byte fields.
    const char* virName = reinterpret_cast<const char*>(vnam.p + 4 + 4 * uint64_t(virModels));
    const uint8_t* record = inst.p;
    for (int32_t i = 0; i < virModels; ++i, virName += std::strlen(virName) + 1) {
        const int32_t modelIndex = ReadI32(record), count = ReadI32(record + 4);
        record += 8;
        // One block holds the VirModel, then count texture pointers, then count palette pointers,
        // so MTP_Free releases it with a single deallocation.
        void* block = Mem_AllocFn(sizeof(VirModel) + 2 * sizeof(void*) * count, alignof(VirModel));
        auto* vir = new (block) VirModel{};
        vir->aptTextures = reinterpret_cast<Texture**>(vir + 1);
        vir->aptPalettes = reinterpret_cast<Palette**>(vir->aptTextures + count);
        vir->nTextures = count;
        // Points into the package data and stays valid only while the package is loaded.
        vir->zName = virName;
        vir->ptModel = modelIndex >= MTP_FIRST_PACKAGE_INDEX ? NthModel(first, modelIndex - MTP_FIRST_PACKAGE_INDEX)
                                                             : NthModel(package, modelIndex);
        List_AddTail(&package->tVirModels, &vir->tNode);
        for (int32_t j = 0; j < count; ++j, record += 4) {
            // The "INST" value indexes "GTT " entries; the check proved it lies below the entry
            // count.
            const uint8_t* entry = gtt.p + 4 + MTP_TABLE_ENTRY * ReadI32(record);
            const int32_t texture = ReadI32(entry), palette = ReadI32(entry + 4);
            const MTP* owner = texture >= MTP_FIRST_PACKAGE_INDEX ? first : package;
            const int32_t t = texture >= MTP_FIRST_PACKAGE_INDEX ? texture - MTP_FIRST_PACKAGE_INDEX : texture;
            // Null when the owner loaded no textures or the index is past them.
            vir->aptTextures[j] = owner->atTextures && t < owner->nTextures ? &owner->atTextures[t] : nullptr;
            Palette* pal = nullptr;
            // -1 takes the texture's own palette, indexes at or past MTP_FIRST_PACKAGE_INDEX take
            // the first package's per-texture palettes, and anything else takes this package's
            // explicit palettes.
            if (palette == -1) {
                if (owner->atTexturePalettes && t < owner->nTextures) pal = &owner->atTexturePalettes[t];
            } else if (palette >= MTP_FIRST_PACKAGE_INDEX) {
                const int32_t p = palette - MTP_FIRST_PACKAGE_INDEX;
                if (first->atTexturePalettes && p < first->nTextures) pal = &first->atTexturePalettes[p];
            } else if (package->atPalettes && palette < package->nPalettes) {
                pal = &package->atPalettes[palette];
            }
            vir->aptPalettes[j] = pal;
        }
    }
}

}  // namespace

// Checks the image first, because every later step reads it without bounds checks. With textures,
// the package's texture archive stays loaded only while the textures and palettes are read.
void MTP_ParseMTP(MTP* package, const char* name, int32_t withTextures) {
    CheckOrDie(package, name, withTextures);
    if (withTextures) {
        Progress("MTP: Loading texture");
        char pack[MTP_FILE_NAME_SIZE];
        // The path is copied out because ReadTextures calls FormatName for palette names, which
        // overwrites the shared buffer before Resource_Unload needs the path again.
        std::snprintf(pack, sizeof pack, "%s", FormatName("%stextures/%s.res", MTP_t.zRootDir, name));
        Resource_Load(pack, nullptr);
        ReadTextures(package);
        Progress("MTP: Removing texture...");
        Resource_Unload(pack);
    }
    ParseRest(package, name);
}

// A null name becomes empty.
MTP* MTP_Load(const char* name) {
    if (!name) name = "";
    MTP* package = NewPackage(0);
    // The package joins the list before it is checked, so FirstOther sees the right head. When the
    // list was empty, the package checks against itself.
    List_AddTail(&MTP_tMTPList, &package->tNode);
    Progress("MTP: Loading mtp file...");
    package->pData = Resource_Load(FormatName("%s%s.mtp", MTP_t.zRootDir, name), &package->nDataSize);
    // On a dedicated server no textures or palettes are loaded, and "TEXF" and "PALF" become
    // optional.
    MTP_ParseMTP(package, name, AppContext_GetServerDedicatedState() ? 0 : 1);
    Progress("MTP: Reloading LOD...");
    // Loading may bring in virtual models that slots name but could not find before.
    MTP_ReloadLOD();
    return package;
}

// The record owns a copy of the data placed right behind it; a length of 0 or less gives empty
// data. The package is not put on the list and nothing is parsed until MTP_InstallTextures and
// MTP_InstallRest.
MTP* MTP_New(const void* data, int32_t length) {
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    MTP* package = NewPackage(size);
    package->pData = package + 1;
    package->nDataSize = static_cast<int32_t>(size);
    if (size) std::memcpy(package->pData, data, size);
    package->isDataNotOwned = 1;
    return package;
}

void MTP_InstallTextures(MTP* package) {
    // Checks with "TEXF" and "PALF" required. A package not yet on the list is checked against the
    // current head.
    CheckOrDie(package, "", 1);
    ReadTextures(package);
}

void MTP_InstallRest(MTP* package, const char* name) {
    // Joins the list only while its node's ptNext is null, which avoids appending the same package
    // twice.
    if (!package->tNode.ptNext) List_AddTail(&MTP_tMTPList, &package->tNode);
    CheckOrDie(package, name ? name : "", 0);
    ParseRest(package, name ? name : "");
    MTP_ReloadLOD();
}

// A null package does nothing.
void MTP_Free(MTP* package) {
    if (!package) return;
    // Later packages point into the first one's models and textures.
    if (reinterpret_cast<MTP*>(List_First(&MTP_tMTPList)) == package && List_Length(&MTP_tMTPList) > 1)
        LDebug_Fatal("MTP_Free: the first package is freed before the packages loaded after it.");
    // Unlinks the package first, so lookups during the teardown no longer see it.
    Node_Remove(&package->tNode);
    // Explicit palettes go first, then the per-texture palettes that were filled, then the
    // textures in reverse load order.
    for (int32_t i = 0; i < package->nPalettes; ++i) {
        Progress("Freeing explicit palette...");
        Palette_DeAlloc(&package->atPalettes[i]);
    }
    Progress("Freeing pal info extra...");
    if (package->atPalettes) Mem_DeAllocFn(package->atPalettes);
    if (package->atTexturePalettes) {
        for (int32_t i = 0; i < package->nTextures; ++i) {
            if (!package->atTexturePalettes[i].pData) continue;
            Progress("Freeing implicit palette...");
            Palette_DeAlloc(&package->atTexturePalettes[i]);
        }
    }
    Progress("Freeing palinfo...");
    if (package->atTexturePalettes) Mem_DeAllocFn(package->atTexturePalettes);
    if (package->atTextures) {
        for (int32_t i = package->nTextures - 1; i >= 0; --i) {
            Progress("Freeing texture...");
            Texture_Free(&package->atTextures[i]);
        }
    }
    Progress("Freeing texinfo...");
    if (package->atTextures) Mem_DeAllocFn(package->atTextures);
    // MTP_ShadowVolumeFree and MTP_ModelFree unlink their records, so these loops end.
    while (Node* n = List_Last(&package->tShadowVolumes)) {
        Progress("Freeing shadow volume...");
        MTP_ShadowVolumeFree(reinterpret_cast<ShadowVolume*>(n));
    }
    while (Node* n = List_Last(&package->tAnims)) {
        auto* anim = reinterpret_cast<Anim*>(n);
        // The animation is unregistered before it is freed.
        Hierarchy_UnRegisterAnim(anim);
        Node_Remove(n);
        Hierarchy_FreeAnim(anim);
    }
    while (Node* n = List_Last(&package->tModels)) {
        Progress("Freeing model...");
        MTP_ModelFree(reinterpret_cast<Model*>(n));
    }
    // Each virtual model is a single block together with its pointer arrays.
    while (Node* n = List_Last(&package->tVirModels)) {
        Node_Remove(n);
        Mem_DeAllocFn(n);
    }
    Progress("Freeing model resource...");
    if (package->pModelArchive) Resource_Flush(package->pModelArchive);
    // Data copied by MTP_New live in the record's own block and go with it.
    if (!package->isDataNotOwned) {
        Progress("Freeing .mtp data...");
        Resource_Flush(package->pData);
    }
    package->~MTP();
    Mem_DeAllocFn(package);
    Progress("Reloading LOD...");
    // Slots must drop the virtual models just freed.
    MTP_ReloadLOD();
}

// Walks the list to count its entries.
int32_t MTP_GetMTPCount() { return List_Length(&MTP_tMTPList); }

MTP* MTP_GetMTP(int32_t n) {
    // Counts from the head in load order; null past the end.
    if (n < 0) return nullptr;
    for (Node* node = List_First(&MTP_tMTPList); node; node = Node_Next(node))
        if (n-- == 0) return reinterpret_cast<MTP*>(node);
    return nullptr;
}

namespace {

// Walks a package's name chunk and its record list in step.
Node* FindByName(const char (&id)[5], List MTP::*list, const char* name) {
    // Pairs the i-th name of the chunk with the i-th record of the list and stops at whichever
    // runs out first. The match ignores case, and the first match in load order wins. A package
    // without the chunk is skipped.
    if (!name) return nullptr;
    for (Node* p = List_First(&MTP_tMTPList); p; p = Node_Next(p)) {
        auto* package = reinterpret_cast<MTP*>(p);
        const Chunk names = PackageChunk(package, id);
        const char* entry = names.p ? reinterpret_cast<const char*>(names.p + 4) : nullptr;
        for (Node* r = List_First(&(package->*list)); r && entry; r = Node_Next(r), entry += std::strlen(entry) + 1)
            if (strcasecmp(entry, name) == 0) return r;
    }
    return nullptr;
}

}  // namespace

ShadowVolume* MTP_GetShadowVolumePtrByName(const char* name) {
    return reinterpret_cast<ShadowVolume*>(FindByName("SVOL", &MTP::tShadowVolumes, name));
}

Model* MTP_GetModelPtrByName(const char* name) {
    return reinterpret_cast<Model*>(FindByName("MODS", &MTP::tModels, name));
}

// Matches exactly, with case, unlike the model and shadow-volume lookups. The first match in load
// order wins.
VirModel* MTP_VirModel_GetPtr(const char* name) {
    // Before the module opens no package is loaded (its list is not set up).
    if (!name || !MTP_tMTPList.ptHead) return nullptr;
    for (Node* p = List_First(&MTP_tMTPList); p; p = Node_Next(p))
        for (Node* v = List_First(&reinterpret_cast<MTP*>(p)->tVirModels); v; v = Node_Next(v))
            if (std::strcmp(reinterpret_cast<VirModel*>(v)->zName, name) == 0) return reinterpret_cast<VirModel*>(v);
    return nullptr;
}

// Method ids registered in MTP_Open; each is -1 while the module is closed.
int32_t MTP_GetInitModelsRenderModeMethod() { return MTP_t.nInitModels; }
int32_t MTP_GetDeinitModelsRenderModeMethod() { return MTP_t.nDeinitModels; }
int32_t MTP_GetLoadModelRenderModeMethod() { return MTP_t.nLoadModel; }
int32_t MTP_GetUnloadModelRenderModeMethod() { return MTP_t.nUnloadModel; }

// ---------------------------------------------------------------------------
// Level-of-detail slots

void MTP_CreateLODVirModel(LODVirModel* slot) {
    // Copies the name into a work buffer, cut to 15 characters. Then level i is looked up under
    // that name with its last character raised i times. A slot "tree0", for example, tries
    // "tree0", "tree1" and so on, and stops at the first name that is not found.
    slot->isExplicitDistance = 0;
    char work[MTP_LOD_NAME_SIZE];
    std::memcpy(work, slot->zName, sizeof work);
    work[sizeof work - 1] = 0;
    const size_t length = std::strlen(work);
    for (int32_t i = 0; i < MTP_MAX_LOD_LEVELS; ++i)
        slot->anWeight[i] = static_cast<int16_t>(100 / ((i + 1) * (i + 1)));
    slot->nLevels = 0;
    // An unused or empty slot keeps 0 levels.
    if (length == 0) return;
    for (int32_t i = 0; i < MTP_MAX_LOD_LEVELS; ++i) {
        slot->aptLevel[i] = MTP_VirModel_GetPtr(work);
        if (!slot->aptLevel[i]) return;
        slot->nLevels = static_cast<int16_t>(i + 1);
        // A last character that cannot be raised ends the levels.
        if (static_cast<uint8_t>(work[length - 1]) == 0xFF) return;
        ++work[length - 1];
    }
}

// Rebuilds every slot of the pool, claimed or not. Unused slots have empty names and end at once.
void MTP_ReloadLOD() {
    for (LODVirModel& slot : MTP_atLODVirModel) MTP_CreateLODVirModel(&slot);
}

namespace {

void CheckRoom() {
    // Claiming a slot when all 600 are in use is fatal.
    if (MTP_nLODVirModel >= MTP_MAX_LOD_VIR_MODELS) LDebug_Fatal("MTP_nLODVirModel >= %d", MTP_MAX_LOD_VIR_MODELS);
}

LODVirModel* NewSlot(const char* name) {
    // Clears the next free slot and names it without claiming it; the caller raises the count. The
    // caller has proven that the name fits.
    LODVirModel* slot = &MTP_atLODVirModel[MTP_nLODVirModel];
    *slot = LODVirModel{};
    std::memcpy(slot->zName, name, std::strlen(name) + 1);
    return slot;
}

}  // namespace

// A null name gives null; a name too long for a slot is fatal.
LODVirModel* MTP_GetLODVirModel(const char* name) {
    if (!name) return nullptr;
    if (std::strlen(name) >= static_cast<size_t>(MTP_LOD_NAME_SIZE))
        LDebug_Fatal("MTP_GetLODVirModel: \"%s\" is longer than 15 characters", name);
    CheckRoom();
    // Always claims a new slot, even when the name is already in use. Its levels stay empty until
    // MTP_ReloadLOD, which each package load runs.
    LODVirModel* slot = NewSlot(name);
    ++MTP_nLODVirModel;
    return slot;
}

LODVirModel* MTP_GetLODVirModelExistsFn(const char* name) {
    if (!name) return nullptr;
    for (int32_t i = 0; i < MTP_nLODVirModel; ++i) {
        LODVirModel* slot = &MTP_atLODVirModel[i];
        // An existing slot of that name is returned only if it has levels or is named "none".
        // Otherwise the result is null and no second slot is made.
        if (std::strcmp(slot->zName, name) != 0) continue;
        return slot->nLevels > 0 || std::strcmp(name, "none") == 0 ? slot : nullptr;
    }
    // No slot can hold a longer name.
    if (std::strlen(name) >= static_cast<size_t>(MTP_LOD_NAME_SIZE)) return nullptr;
    CheckRoom();
    LODVirModel* slot = NewSlot(name);
    // A new name is resolved at once. The slot is claimed only if at least one level was found;
    // otherwise the next request writes over it.
    MTP_CreateLODVirModel(slot);
    if (slot->nLevels == 0) return nullptr;
    ++MTP_nLODVirModel;
    return slot;
}

LODVirModel* MTP_GetLODVirModelExists(const char* name) { return MTP_GetLODVirModelExistsFn(name); }

LODVirModel* MTP_GetBoneLODVirModel(const char* name) {
    LODVirModel* slot = MTP_GetLODVirModelExists(name);
    // Only the model of level 0 decides the kind.
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0]->ptModel) return nullptr;
    return slot->aptLevel[0]->ptModel->tHeader.nKind == MESH_KIND_BONE ? slot : nullptr;
}

// Saves the current claim count.
void MTP_SetOpenedLODVirModels() { MTP_nLODVirModelInOpen = MTP_nLODVirModel; }

// Claims past the saved count are dropped, and their slots get reused by later requests.
void MTP_InitLODVirModelSystem() { MTP_nLODVirModel = MTP_nLODVirModelInOpen; }

LODVirModel* MTP_GetLODVirModelArray() { return MTP_atLODVirModel; }
int32_t MTP_GetLODVirModelCount() { return MTP_nLODVirModel; }

// ---------------------------------------------------------------------------

void MTP_Open() {
    // Must run before any package is loaded, because loading appends to this list and calls the
    // render-mode method ids.
    List_Init(&MTP_tMTPList);
    MTP_t.zRootDir[0] = 0;
    MTP_t.zAnimRootDir[0] = 0;
    // Clearing every slot empties all names, so a rebuild finds no levels in unused slots.
    for (LODVirModel& slot : MTP_atLODVirModel) slot = LODVirModel{};
    MTP_nLODVirModel = 0;
    MTP_nLODVirModelInOpen = 0;
    MTP_t.nInitModels = RenderMode_NewMethod("InitModels");
    MTP_t.nDeinitModels = RenderMode_NewMethod("DeinitModels");
    MTP_t.nLoadModel = RenderMode_NewMethod("LoadModel");
    MTP_t.nUnloadModel = RenderMode_NewMethod("UnloadModel");
    // Taken after the count reset, so "missing" always holds slot 0.
    MTP_ptMissingModel = MTP_GetLODVirModel("missing");
}

void MTP_Close() {
    while (Node* n = List_Last(&MTP_tMTPList)) MTP_Free(reinterpret_cast<MTP*>(n));
    // The methods are deleted only after every package has gone, because freeing a model calls the
    // unload method.
    RenderMode_DeleteMethod(MTP_t.nUnloadModel);
    RenderMode_DeleteMethod(MTP_t.nLoadModel);
    RenderMode_DeleteMethod(MTP_t.nDeinitModels);
    RenderMode_DeleteMethod(MTP_t.nInitModels);
    // With the ids at -1, CallModelMethod ignores any later calls.
    MTP_t.nInitModels = MTP_t.nDeinitModels = MTP_t.nLoadModel = MTP_t.nUnloadModel = -1;
    MTP_ptMissingModel = nullptr;
}

// ---------------------------------------------------------------------------
// The mission's model package

MTP* Level_ptMTP = nullptr;

// Records the package only; it does not free one set before.
void Level_SetMTP(MTP* package) { Level_ptMTP = package; }

void Level_FreeMTP() {
    // Goes through MTP_Free, so the rule that packages leave last loaded first still holds.
    if (Level_ptMTP) MTP_Free(Level_ptMTP);
    Level_ptMTP = nullptr;
}

void Level_LoadMTP(const char* directory) {
    // The directory is cut to 71 characters before it becomes the root, and nothing longer is
    // passed on.
    constexpr int32_t kRootSize = 72;  // 71 characters and the terminator
    char root[kRootSize];
    std::snprintf(root, sizeof root, "%s", directory ? directory : "");
    MTP_SetRootDir(root);
    Level_ptMTP = MTP_Load("mission");
}
