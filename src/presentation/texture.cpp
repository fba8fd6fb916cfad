/*
 * Loads textures from files and passes them to whichever render mode is active, checking every
 * file layout before any loader reads it. Texture_Open registers the method names and the id array
 * with RenderMode_NewMethods; allocation, download and release then go out as calls by those ids,
 * and allocation and download reach a back end only while a display mode is set. The loaders call
 * Texture_CheckFile first and stop fatally on any fault, so the header reads that follow stay
 * inside the data; every layout's pixels go through the one rule in CheckPixels. The file also
 * keeps the active filter context, the current category, per-category counts and footprints, and a
 * compression switch.
 */
#include "presentation/texture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"
#include "presentation/display.h"
#include "presentation/filebytes.h"
#include "presentation/palette.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/rendermode.h"
#include "presentation/tga.h"

namespace {

// The names and the enum below share one order: a name's position is the index of its id in
// Texture_aeMethod, so both must change together.
constexpr const char* Texture_azMethodName[] = {
    "AllocTexture", "DeAllocTexture", "DownloadTexture", "BeginTextureList", "EndTextureList", "GetTMUs",
    "SetActiveTMU", "GetActiveTMU",   "RefreshTexture",  "ReloadTexture",    "SetLOD"};
constexpr int32_t TEXTURE_METHODS = sizeof Texture_azMethodName / sizeof Texture_azMethodName[0];
enum : int32_t {
    TEXTURE_ALLOC,
    TEXTURE_DEALLOC,
    TEXTURE_DOWNLOAD,
    TEXTURE_BEGIN_LIST,
    TEXTURE_END_LIST,
    TEXTURE_GET_TMUS,
    TEXTURE_SET_ACTIVE_TMU,
    TEXTURE_GET_ACTIVE_TMU,
    TEXTURE_REFRESH,
    TEXTURE_RELOAD,
    TEXTURE_SET_LOD
};
// Every id starts at -1 before Texture_Open passes this array to RenderMode_NewMethods.
int32_t Texture_aeMethod[TEXTURE_METHODS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

constexpr TextureFilterContext TEXTURE_FILTER_IDENTITY{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
TextureFilterContext Texture_tActiveTextureFilterContext = TEXTURE_FILTER_IDENTITY;
int32_t Texture_eCategory = TEXTURE_CATEGORY_ORDINARY;
// Indexed by category and by TEXTURE_STATS_TOTAL, which holds the running sum over all categories.
int32_t Texture_anTextureNum[3];
int32_t Texture_anTextureFootprint[3];
// Nonzero by default; when it is 0, WithCompressionFlag adds TEXTURE_FLAG_UNCOMPRESSED to each
// request.
int32_t Texture_isCompression = 1;

// File layouts.
constexpr uint32_t TEXTURE_MAGIC = 0x454E4156u;  // "VANE"
constexpr uint32_t TEX_TYPE_PLAIN = 2;
constexpr uint32_t TEX_TYPE_FLAGGED = 11;
constexpr uint32_t SET_TYPE_WIDE = 7;
constexpr uint32_t SET_TYPE_NARROW = 9;
constexpr size_t TEX_PLAIN_HEADER = 24;
constexpr size_t TEX_FLAGGED_HEADER = 32;
constexpr size_t SET_HEADER = 52;
constexpr size_t SET_WIDE_ENTRY = 40;
constexpr size_t SET_NARROW_ENTRY = 32;
constexpr size_t TEXH_SIZE = 24;
constexpr uint32_t TVF_ID_TEXH = TVF_MakeId("TEXH");
constexpr uint32_t TVF_ID_BODY = TVF_MakeId("BODY");
// The record holds sizes in 16 bits.
constexpr int64_t TEXTURE_MAX_FIELD = 65535;

char Texture_zFault[512];

const char* Fault(const char* format, ...) LDEBUG_PRINTF(1, 2);
// Every fault message is written into the one shared buffer and cut at 511 characters; the
// returned pointer shows only the latest message, since the next Fault call overwrites it.
const char* Fault(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(Texture_zFault, sizeof Texture_zFault, format, args);
    va_end(args);
    return Texture_zFault;
}

// Bytes one pixel takes at least; formats passed on unchanged count one.
int64_t PixelBytes(int64_t format) {
    if (format == TEXTURE_FORMAT_ARGB1555) return 2;
    if (format == TEXTURE_FORMAT_ARGB8888) return 4;
    return 1;
}

// One texture's pixels as a file gives them.
struct PixelRange {
    int64_t nOffset;  // from the start of the data
    int64_t nBytesPerRow;
    int64_t nWidth;
    int64_t nHeight;
    int64_t nFormat;
};

// The one rule every texture's pixels obey: sizes the record can hold, rows
// that hold a row of pixels, and rows x height bytes inside the data.
const char* CheckPixels(const PixelRange& r, size_t size, const char* name, const char* what) {
    // Out-of-range sizes are rejected first, so the products below stay far inside 64 bits.
    if (r.nWidth < 0 || r.nHeight < 0 || r.nBytesPerRow < 0 || r.nWidth > TEXTURE_MAX_FIELD ||
        r.nHeight > TEXTURE_MAX_FIELD || r.nBytesPerRow > TEXTURE_MAX_FIELD)
        return Fault("'%s': %s: size %lld x %lld with %lld bytes per row is out of range.", name, what,
                     static_cast<long long>(r.nWidth), static_cast<long long>(r.nHeight),
                     static_cast<long long>(r.nBytesPerRow));
    // A row must hold width pixels: 100 pixels of ARGB1555 need at least 200 bytes per row.
    if (r.nBytesPerRow < r.nWidth * PixelBytes(r.nFormat))
        return Fault("'%s': %s: rows of %lld bytes cannot hold %lld pixels of format %lld.", name, what,
                     static_cast<long long>(r.nBytesPerRow), static_cast<long long>(r.nWidth),
                     static_cast<long long>(r.nFormat));
    const int64_t bytes = r.nBytesPerRow * r.nHeight;
    // The end is tested as bytes > size - offset once offset is known to lie within the data, so
    // no sum is formed. With 1000 bytes of data, offset 24 and 5 rows of 200 bytes, 1000 > 976
    // fails.
    if (r.nOffset < 0 || r.nOffset > static_cast<int64_t>(size) || bytes > static_cast<int64_t>(size) - r.nOffset)
        return Fault("'%s': %s: %lld bytes of pixels at offset %lld run past the end (%zu bytes).", name, what,
                     static_cast<long long>(bytes), static_cast<long long>(r.nOffset), size);
    return nullptr;
}

// Eight bytes are needed for the magic and the type word after it.
bool IsVane(const uint8_t* p, size_t size) { return size >= 8 && FileBytes_U32(p) == TEXTURE_MAGIC; }

const char* CheckTex(const uint8_t* p, size_t size, const char* name, TextureFileInfo* info) {
    // Data without the magic is not a fault here and leaves nType at 0, as an unknown type does,
    // so Texture_Load then allocates nothing.
    if (!IsVane(p, size)) return nullptr;
    const uint32_t type = FileBytes_U32(p + 4);
    PixelRange r;
    if (type == TEX_TYPE_PLAIN) {
        if (size < TEX_PLAIN_HEADER) return Fault("Texture file '%s' is truncated in its header.", name);
        // Plain layout: the pixels start after the 24-byte header; bytes per row, width, height
        // and format are 16-bit fields at 16, 18, 20 and 22.
        r = PixelRange{TEX_PLAIN_HEADER, FileBytes_U16(p + 16), FileBytes_U16(p + 18), FileBytes_U16(p + 20),
                       FileBytes_U16(p + 22)};
    } else if (type == TEX_TYPE_FLAGGED) {
        if (size < TEX_FLAGGED_HEADER) return Fault("Texture file '%s' is truncated in its header.", name);
        // Flagged layout: bytes per row is the product of the 16-bit fields at 26 and 30, so 8 and
        // 64 give 512. Width and height sit at 22 and 24, and the format is the 32-bit field at 8.
        r = PixelRange{TEX_FLAGGED_HEADER, int64_t{FileBytes_U16(p + 26)} * FileBytes_U16(p + 30),
                       FileBytes_U16(p + 22), FileBytes_U16(p + 24), FileBytes_I32(p + 8)};
    } else {
        return nullptr;
    }
    if (const char* fault = CheckPixels(r, size, name, "pixels")) return fault;
    // nType is set only after the pixels pass, and it is what tells Texture_Load which layout to
    // read.
    info->nType = static_cast<int32_t>(type);
    return nullptr;
}

const char* CheckPalette(const uint8_t* p, size_t size, const char* name, TextureFileInfo* info) {
    if (!IsVane(p, size) || FileBytes_U32(p + 4) != PALETTE_FILE_TYPE || size < PALETTE_FILE_SIZE)
        return Fault("'%s' is not a valid palette file.", name);
    info->nType = PALETTE_FILE_TYPE;
    info->nPaletteCount = FileBytes_I32(p + PALETTE_FILE_COUNT_OFFSET);
    return nullptr;
}

const char* CheckSet(const uint8_t* p, size_t size, const char* name, TextureFileInfo* info) {
    // Missing data is a load fault for sets, whereas CheckTex lets it through with no type.
    if (!p || size == 0) return Fault("Couldn't load texture file '%s'.", name);
    if (!IsVane(p, size) || (FileBytes_U32(p + 4) != SET_TYPE_WIDE && FileBytes_U32(p + 4) != SET_TYPE_NARROW))
        return Fault("Texture file not of required type: '%s'.", name);
    const uint32_t type = FileBytes_U32(p + 4);
    if (size < SET_HEADER) return Fault("Texture file '%s' is truncated in its header.", name);
    const int64_t paletteOffset = FileBytes_I32(p + 24);
    const int64_t count = FileBytes_I32(p + 32);
    int32_t format = TEXTURE_FORMAT_ARGB1555;
    if (paletteOffset != 0) {
        // A palette block must fit whole, so its offset may be at most size - PALETTE_FILE_SIZE.
        if (paletteOffset < 0 || paletteOffset > static_cast<int64_t>(size) - PALETTE_FILE_SIZE)
            return Fault("'%s': the palette block at offset %lld runs past the end (%zu bytes).", name,
                         static_cast<long long>(paletteOffset), size);
        // With a palette, the set's format is the value at the palette block's count offset;
        // without one it stays ARGB1555.
        format = FileBytes_I32(p + paletteOffset + PALETTE_FILE_COUNT_OFFSET);
    }
    const size_t entry = type == SET_TYPE_WIDE ? SET_WIDE_ENTRY : SET_NARROW_ENTRY;
    // The count is bounded by the entries that fit after the 52-byte header: 452 bytes allow at
    // most 10 wide entries.
    if (count < 0 || count > static_cast<int64_t>((size - SET_HEADER) / entry))
        return Fault("'%s': %lld textures do not fit in the file (%zu bytes).", name, static_cast<long long>(count),
                     size);
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* e = p + SET_HEADER + i * entry;
        // Wide entries hold offset, bytes per row, width and height as 32-bit fields and use the
        // set format. Narrow entries hold offset and their own format as 32-bit fields, then bytes
        // per row, width and height as 16-bit fields at 8, 10 and 12.
        const PixelRange r = type == SET_TYPE_WIDE
                                 ? PixelRange{FileBytes_I32(e), FileBytes_I32(e + 4), FileBytes_I32(e + 8),
                                              FileBytes_I32(e + 12), format}
                                 : PixelRange{FileBytes_I32(e), FileBytes_U16(e + 8), FileBytes_U16(e + 10),
                                              FileBytes_U16(e + 12), FileBytes_I32(e + 4)};
        char what[32];
        std::snprintf(what, sizeof what, "texture %lld", static_cast<long long>(i));
        if (const char* fault = CheckPixels(r, size, name, what)) return fault;
    }
    info->nType = static_cast<int32_t>(type);
    info->nPaletteOffset = static_cast<int32_t>(paletteOffset);
    // The set format is reported both as nPaletteCount and as nFormat.
    info->nPaletteCount = format;
    info->nCount = static_cast<int32_t>(count);
    info->nFormat = format;
    return nullptr;
}

// A "TEXH" chunk and the "BODY" after it, in a checked image.
const char* CheckChunkPair(const void* texh, const void* body, const void* container, const char* name,
                           int32_t index) {
    uint32_t headerSize = 0;
    uint32_t bodySize = 0;
    TVF_GetChunkAttributes(&headerSize, nullptr, texh);
    TVF_GetChunkAttributes(&bodySize, nullptr, body);
    const auto* h = static_cast<const uint8_t*>(TVF_GetChunkData(texh, container));
    char what[32];
    std::snprintf(what, sizeof what, "texture chunk %d", index);
    // The header needs at least 24 bytes for the fields read below.
    if (!h || headerSize < TEXH_SIZE) return Fault("'%s': %s: its header is too short.", name, what);
    // Bytes per row is the product of the fields at 18 and 22 divided by 8, so 256 and 16 give
    // 512. Width, height and format come from 14, 16 and 0, and the pixels are checked against the
    // BODY chunk's size from its start.
    const PixelRange r{0, int64_t{FileBytes_U16(h + 18)} * FileBytes_U16(h + 22) / 8, FileBytes_U16(h + 14),
                       FileBytes_U16(h + 16), FileBytes_U32(h)};
    return CheckPixels(r, bodySize, name, what);
}

bool IsBodyWithData(const void* chunk, const void* container) {
    // A BODY counts only when TVF_GetChunkData finds data for it in the container.
    return chunk && TVF_GetChunkId(chunk) == TVF_ID_BODY && TVF_GetChunkData(chunk, container);
}

// Walks the pairs: calls fn(texh, body, index) for each until it answers
// false; -1 when a "TEXH" lacks its "BODY", else the pairs walked.
template <typename Fn>
int32_t ForEachChunkPair(const void* container, Fn fn) {
    int32_t n = 0;
    // Chunks other than TEXH are skipped, so other chunks may lie between pairs.
    for (const void* c = TVF_GetFirstChunk(container); c; c = TVF_GetNextChunk(c)) {
        if (TVF_GetChunkId(c) != TVF_ID_TEXH) continue;
        const void* body = TVF_GetNextChunk(c);
        // A TEXH must be followed directly by a BODY with data; otherwise the whole walk reports
        // -1.
        if (!IsBodyWithData(body, container)) return -1;
        // When fn declines pair n, the walk returns n, the number of pairs accepted before it.
        if (!fn(c, body, n)) return n;
        ++n;
        // Resuming from the BODY makes the next step read the chunk after it.
        c = body;
    }
    return n;
}

const char* CheckChunks(const uint8_t* p, size_t size, const char* name) {
    const TVFImageError error = TVF_CheckImage(p, size);
    // The image as a whole must pass TVF_CheckImage before any chunk is read.
    if (error != TVF_IMAGE_OK) return Fault("'%s': %s", name, TVF_GetImageErrorText(error));
    const char* fault = nullptr;
    ForEachChunkPair(p, [&](const void* texh, const void* body, int32_t i) {
        fault = CheckChunkPair(texh, body, p, name, i);
        // Returning false on the first faulty pair stops the walk and leaves that pair's message
        // in fault.
        return fault == nullptr;
    });
    return fault;
}

// Whether a display mode is set decides whether requests reach a back end.
bool IsDrawing() { return Display_IsModeSet(); }

int32_t WithCompressionFlag(int32_t flags) { return Texture_isCompression ? flags : flags | TEXTURE_FLAG_UNCOMPRESSED; }

TextureRequest MakeRequest(Texture* texture, Palette* palette, int32_t option, int32_t bytesPerRow, int32_t width,
                           int32_t height, int32_t format, int32_t flags, const void* pixels) {
    // The request's remaining members start zeroed.
    return TextureRequest{texture, palette, option, bytesPerRow, {0, 0}, width, height, format, flags, pixels, {0, 0, 0}};
}

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

}  // namespace

void Texture_Open() {
    Texture_tActiveTextureFilterContext = TEXTURE_FILTER_IDENTITY;
    RenderMode_NewMethods(Texture_azMethodName, Texture_aeMethod);
    Texture_HardwareOpen();
}

void Texture_Close() {
    Texture_HardwareClose();
    RenderMode_DeleteMethods(Texture_aeMethod);
}

int32_t Texture_GetAllocTextureMethod() { return Texture_aeMethod[TEXTURE_ALLOC]; }
int32_t Texture_GetDeAllocTextureMethod() { return Texture_aeMethod[TEXTURE_DEALLOC]; }
int32_t Texture_GetDownloadTextureMethod() { return Texture_aeMethod[TEXTURE_DOWNLOAD]; }
int32_t Texture_GetSetLODMethod() { return Texture_aeMethod[TEXTURE_SET_LOD]; }
int32_t Texture_GetRefreshTextureMethod() { return Texture_aeMethod[TEXTURE_REFRESH]; }
int32_t Texture_GetReloadTextureMethod() { return Texture_aeMethod[TEXTURE_RELOAD]; }

// A drawing process hands the request on, so the back end keeps a copy it can
// draw; on the server nothing receives it.
Texture* Texture_AllocAndDownload(Texture* texture, void* palette, int32_t bytesPerRow, int32_t width, int32_t height,
                                  int32_t format, int32_t option, int32_t flags, const void* pixels) {
    if (!texture) return texture;
    // The owner is recorded even when nothing is sent, so Texture_Free later calls the mode that
    // was active here.
    texture->eOwner = RenderMode_GetActiveRenderMode();
    TextureRequest request = MakeRequest(texture, static_cast<Palette*>(palette), option, bytesPerRow, width, height,
                                         format, WithCompressionFlag(flags), pixels);
    // When no display mode is set, the record keeps its earlier contents apart from eOwner.
    if (IsDrawing()) {
        // Allocation without pixels, then one copy through the download.
        request.pPixels = nullptr;
        RenderMode_CallActive(Texture_aeMethod[TEXTURE_ALLOC], &request);
        request.pPixels = pixels;
        RenderMode_CallActive(Texture_aeMethod[TEXTURE_DOWNLOAD], &request);
    }
    return texture;
}

void Texture_Alloc(Texture* texture, Palette* palette, int32_t bytesPerRow, int32_t width, int32_t height,
                   int32_t format, int32_t option, int32_t flags) {
    if (!texture) return;
    texture->eOwner = RenderMode_GetActiveRenderMode();
    TextureRequest request =
        MakeRequest(texture, palette, option, bytesPerRow, width, height, format, WithCompressionFlag(flags), nullptr);
    if (IsDrawing()) {
        RenderMode_CallActive(Texture_aeMethod[TEXTURE_ALLOC], &request);
        return;
    }
    // Without a display the record holds the description itself, truncated to 16 bits, so a width
    // of 65536 would be stored as 0; nFlags keeps the flags without the added compression bit.
    texture->nWidth = static_cast<uint16_t>(width);
    texture->nHeight = static_cast<uint16_t>(height);
    texture->nBytesPerRow = static_cast<uint16_t>(bytesPerRow);
    texture->nFormat = static_cast<uint16_t>(format);
    texture->nAllocated = 0;
    texture->nFlags = flags;
}

void Texture_Download(Texture* texture, Palette* palette, int32_t bytesPerRow, int32_t width, int32_t height,
                      int32_t format, const void* pixels) {
    if (!texture) return;
    // A download reuses the flags stored in the record, with option 0.
    TextureRequest request = MakeRequest(texture, palette, 0, bytesPerRow, width, height, format,
                                         WithCompressionFlag(texture->nFlags), pixels);
    if (IsDrawing()) RenderMode_CallActive(Texture_aeMethod[TEXTURE_DOWNLOAD], &request);
}

// A copy the back end made while drawing is released even when drawing has
// stopped since, so nothing it holds outlives the record.
void Texture_Free(Texture* texture) {
    if (!texture) return;
    // The release goes to the render mode that made the allocation, not to the one active now.
    if (texture->eOwner != -1 && (IsDrawing() || texture->pPixels))
        RenderMode_RenderModeCall(texture->eOwner, Texture_aeMethod[TEXTURE_DEALLOC], texture);
    // The record is zeroed whole, eOwner included.
    std::memset(texture, 0, sizeof *texture);
}

Texture* Texture_Load(Texture* texture, void* palette, const char* path) {
    if (!path) return texture;
    auto* pal = static_cast<Palette*>(palette);
    // Extensions are matched anywhere in the path, and .tex is tried before the image types.
    if (Contains(path, ".tex")) {
        if (pal) pal->nOwner = -1;
        int32_t size = 0;
        void* data = Resource_Load(path, &size);
        const auto* p = static_cast<const uint8_t*>(data);
        TextureFileInfo info{};
        // A failed load passes size 0, which CheckTex treats as no texture, so nothing is
        // allocated.
        const char* fault = Texture_CheckFile(data, data ? static_cast<size_t>(size) : 0, TEXTURE_FILE_TEX, path, &info);
        // Any fault ends the program before the header fields below are read.
        if (fault) LDebug_Fatal("%s", fault);
        // Each branch reads the fields that CheckTex checked; the plain layout takes its option
        // from the 16-bit field at 8.
        if (info.nType == TEX_TYPE_PLAIN)
            Texture_AllocAndDownload(texture, pal, FileBytes_U16(p + 16), FileBytes_U16(p + 18), FileBytes_U16(p + 20),
                                     FileBytes_U16(p + 22), FileBytes_U16(p + 8), TEXTURE_FLAG_FROM_FILE,
                                     p + TEX_PLAIN_HEADER);
        else if (info.nType == TEX_TYPE_FLAGGED)
            Texture_AllocAndDownload(texture, pal, FileBytes_U16(p + 26) * FileBytes_U16(p + 30), FileBytes_U16(p + 22),
                                     FileBytes_U16(p + 24), FileBytes_I32(p + 8), FileBytes_U16(p + 20),
                                     FileBytes_I32(p + 12) | TEXTURE_FLAG_FROM_FILE, p + TEX_FLAGGED_HEADER);
        if (data) Resource_Flush(data);
    } else if (Contains(path, ".tga") || Contains(path, ".jpg") || Contains(path, ".png") || Contains(path, ".bmp")) {
        int32_t size = 0;
        void* data = Resource_Load(path, &size);
        if (data) {
            // The loaded bytes are not used by this call, which reads TGA files again by name.
            Texture_AllocAndDownloadFromFile(texture, pal, path, data, size, TEXTURE_FLAG_FROM_FILE);
            Resource_Flush(data);
        }
    }
    return texture;
}

void Texture_AllocAndDownloadFromFile(Texture* texture, Palette* palette, const char* name, const void* /*data*/,
                                      int32_t /*size*/, int32_t /*flags*/) {
    if (!texture || !name) return;
    if (Contains(name, ".tga")) {
        uint32_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        TGA_Read(&pixels, &width, &height, name);
        // TGA pixels arrive as 32-bit ARGB, so a row is 4 * width bytes, and 64 pixels give 256.
        Texture_AllocAndDownload(texture, palette, 4 * width, width, height, TEXTURE_FORMAT_ARGB8888, 0,
                                 TEXTURE_FLAG_FROM_FILE, pixels);
        Mem_DeAlloc(pixels);
        return;
    }
    // No decoder for other images: the record says it holds nothing.
    texture->nWidth = texture->nHeight = texture->nBytesPerRow = texture->nFormat = 0;
    texture->pPixels = nullptr;
    texture->nAllocated = 0;
    texture->nFlags = 0;
}

int32_t Texture_GetNumberOfTVFTextureChunks(const void* container) {
    // Counting walks every pair; a TEXH without its BODY makes the count 0.
    const int32_t n = ForEachChunkPair(container, [](const void*, const void*, int32_t) { return true; });
    return n < 0 ? 0 : n;
}

int32_t Texture_AllocTVFTextureChunks(const void* container, Texture* textures, int32_t maximum, Palette* palette) {
    if (!textures || maximum <= 0) return 0;
    // The container's loader checked the image; the pairs are checked here.
    const char* name = "texture chunks";
    const int32_t n = ForEachChunkPair(container, [&](const void* texh, const void* body, int32_t i) {
        // The first pair past maximum stops the walk, so at most maximum textures are filled and
        // that number is returned.
        if (i >= maximum) return false;
        if (const char* fault = CheckChunkPair(texh, body, container, name, i)) LDebug_Fatal("%s", fault);
        const auto* h = static_cast<const uint8_t*>(TVF_GetChunkData(texh, container));
        // Every chunk texture is marked uncompressed; the option comes from the field at 12 and
        // the flags from the 32-bit field at 4.
        Texture_AllocAndDownload(&textures[i], palette, FileBytes_U16(h + 18) * FileBytes_U16(h + 22) / 8,
                                 FileBytes_U16(h + 14), FileBytes_U16(h + 16), FileBytes_I32(h), FileBytes_U16(h + 12),
                                 FileBytes_I32(h + 4) | TEXTURE_FLAG_UNCOMPRESSED, TVF_GetChunkData(body, container));
        return true;
    });
    // The walk's -1 is reported as 0.
    return n < 0 ? 0 : n;
}

void Texture_BeginTextureList(Texture* list, int32_t count) {
    // The list call receives the list and its count packed in one struct.
    struct {
        Texture* ptList;
        int32_t nCount;
    } request{list, count};
    RenderMode_CallActive(Texture_aeMethod[TEXTURE_BEGIN_LIST], &request);
}
void Texture_EndTextureList() { RenderMode_CallActive(Texture_aeMethod[TEXTURE_END_LIST], nullptr); }
int32_t Texture_GetTMUs() {
    // One unit is returned when the method writes nothing back; GetActiveTMU likewise defaults to
    // unit 0.
    int32_t units = 1;
    RenderMode_CallActive(Texture_aeMethod[TEXTURE_GET_TMUS], &units);
    return units;
}
void Texture_SetActiveTMU(int32_t unit) { RenderMode_CallActive(Texture_aeMethod[TEXTURE_SET_ACTIVE_TMU], &unit); }
int32_t Texture_GetActiveTMU() {
    int32_t unit = 0;
    RenderMode_CallActive(Texture_aeMethod[TEXTURE_GET_ACTIVE_TMU], &unit);
    return unit;
}
void Texture_Refresh() { RenderMode_CallActive(Texture_aeMethod[TEXTURE_REFRESH], nullptr); }
void Texture_Reload() { RenderMode_CallActive(Texture_aeMethod[TEXTURE_RELOAD], nullptr); }

void Texture_InitTextureFilterContext(TextureFilterContext* context) {
    // A null context is ignored here and in the setter.
    if (context) *context = TEXTURE_FILTER_IDENTITY;
}
void Texture_SetActiveTextureFilterContext(const TextureFilterContext* context) {
    if (context) Texture_tActiveTextureFilterContext = *context;
}
// Returns the live global, so writes through this pointer change the active context.
TextureFilterContext* Texture_GetActiveTextureFilterContext() { return &Texture_tActiveTextureFilterContext; }

void Texture_SetCategory(int32_t category) { Texture_eCategory = category; }
int32_t Texture_GetCategory() { return Texture_eCategory; }

void Texture_AddToTextureStats(int32_t category, int32_t count, int32_t bytes) {
    // Only real categories count; TEXTURE_STATS_TOTAL itself and anything outside are ignored.
    // Adding 2 textures of 4096 bytes to category 1 raises the count by 2 and the footprint by
    // 4096 for both category 1 and the total.
    if (category < 0 || category >= TEXTURE_STATS_TOTAL) return;
    Texture_anTextureNum[category] += count;
    Texture_anTextureFootprint[category] += bytes;
    Texture_anTextureNum[TEXTURE_STATS_TOTAL] += count;
    Texture_anTextureFootprint[TEXTURE_STATS_TOTAL] += bytes;
}

void Texture_GetTextureStats(int32_t category, int32_t* count, int32_t* bytes) {
    // The getter also accepts TEXTURE_STATS_TOTAL, which gives the sums; unknown categories read
    // 0.
    const bool known = category >= 0 && category <= TEXTURE_STATS_TOTAL;
    if (count) *count = known ? Texture_anTextureNum[category] : 0;
    if (bytes) *bytes = known ? Texture_anTextureFootprint[category] : 0;
}

void Texture_EnableTextureCompression(int32_t flag) { Texture_isCompression = flag; }
int32_t Texture_IsTextureCompressionEnabled() { return Texture_isCompression; }

MultiTex* MultiTex_Load(const char* path) {
    int32_t size = 0;
    void* data = Resource_Load(path, &size);
    TextureFileInfo info{};
    const char* fault = Texture_CheckFile(data, data ? static_cast<size_t>(size) : 0, TEXTURE_FILE_SET, path, &info);
    if (fault) LDebug_Fatal("%s", fault);
    const auto* p = static_cast<const uint8_t*>(data);
    // One block holds the set followed by its nCount textures: ptTextures points just past the
    // MultiTex, so three textures take sizeof(MultiTex) + 3 * sizeof(Texture) bytes.
    const size_t bytes = sizeof(MultiTex) + sizeof(Texture) * static_cast<size_t>(info.nCount);
    auto* set = static_cast<MultiTex*>(Mem_AllocFn(bytes, alignof(MultiTex)));
    std::memset(set, 0, bytes);
    set->nFormat = info.nFormat;
    set->nTextures = info.nCount;
    set->ptTextures = reinterpret_cast<Texture*>(set + 1);
    if (info.nPaletteOffset != 0) {
        // The palette has its own allocation, starting with owner -1 and no colours until
        // Palette_Alloc fills it from the block.
        set->ptPalette = static_cast<Palette*>(Mem_AllocFn(sizeof(Palette), alignof(Palette)));
        *set->ptPalette = Palette{-1, 0, nullptr};
        const uint8_t* block = p + info.nPaletteOffset;
        Palette_Alloc(set->ptPalette, block + PALETTE_FILE_COLOURS_OFFSET,
                      FileBytes_I32(block + PALETTE_FILE_COUNT_OFFSET));
    }
    // The 16-bit field at 18 is one option shared by every texture in the set.
    const int32_t option = FileBytes_I16(p + 18);
    for (int32_t i = 0; i < info.nCount; ++i) {
        Texture* t = &set->ptTextures[i];
        if (info.nType == static_cast<int32_t>(SET_TYPE_WIDE)) {
            const uint8_t* e = p + SET_HEADER + static_cast<size_t>(i) * SET_WIDE_ENTRY;
            // Wide entries use the set's format, while narrow entries below pass their own.
            Texture_AllocAndDownload(t, set->ptPalette, FileBytes_I32(e + 4), FileBytes_I32(e + 8),
                                     FileBytes_I32(e + 12), set->nFormat, option, TEXTURE_FLAG_FROM_FILE,
                                     p + FileBytes_I32(e));
        } else {
            const uint8_t* e = p + SET_HEADER + static_cast<size_t>(i) * SET_NARROW_ENTRY;
            Texture_AllocAndDownload(t, set->ptPalette, FileBytes_U16(e + 8), FileBytes_U16(e + 10),
                                     FileBytes_U16(e + 12), FileBytes_I32(e + 4), option, TEXTURE_FLAG_FROM_FILE,
                                     p + FileBytes_I32(e));
        }
    }
    // The file bytes are released once all textures have been handed on.
    Resource_Flush(data);
    return set;
}

void MultiTex_Delete(MultiTex* set) {
    if (!set) return;
    if (set->ptPalette) {
        Palette_DeAlloc(set->ptPalette);
        Mem_DeAlloc(set->ptPalette);
    }
    for (int32_t i = 0; i < set->nTextures; ++i) Texture_Free(&set->ptTextures[i]);
    // One free releases the set and its texture array together.
    Mem_DeAlloc(set);
}

Texture* MultiTex_GetFrameFn(MultiTex* set, int32_t i) {
    // A null set or an index outside 0..nTextures-1 gives null.
    return set && i >= 0 && i < set->nTextures ? &set->ptTextures[i] : nullptr;
}

const char* Texture_CheckFile(const void* data, size_t size, int32_t kind, const char* name, TextureFileInfo* info) {
    TextureFileInfo local{};
    // info may be null; it is reset in either case, so nType reads 0 unless a check sets it.
    if (!info) info = &local;
    *info = TextureFileInfo{};
    if (!name) name = "";
    const auto* p = static_cast<const uint8_t*>(data);
    // Null data counts as zero bytes whatever size says.
    if (!p) size = 0;
    switch (kind) {
        case TEXTURE_FILE_TEX:
            return CheckTex(p, size, name, info);
        case TEXTURE_FILE_PALETTE:
            return CheckPalette(p, size, name, info);
        case TEXTURE_FILE_SET:
            return CheckSet(p, size, name, info);
        case TEXTURE_FILE_CHUNKS:
            // Chunk images must have data before the TVF check runs.
            return p ? CheckChunks(p, size, name) : Fault("'%s': no data.", name);
        default:
            return Fault("'%s': unknown kind of texture data %d.", name, kind);
    }
}

