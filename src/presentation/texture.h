// Textures, palettes and texture sets: texture records from ".tex" files,
// Targa images and texture chunks of chunk containers, the texture-related
// back-end calls, the colour-filter context and texture sets.
#pragma once
#include <cstddef>
#include <cstdint>

struct Palette;

// Pixel formats of a texture.
constexpr int32_t TEXTURE_FORMAT_INDEXED8 = 1;  // indices into a palette
constexpr int32_t TEXTURE_FORMAT_ARGB1555 = 2;  // top bit opaque
constexpr int32_t TEXTURE_FORMAT_ARGB8888 = 3;  // 0xAARRGGBB words

// Texture flags.
constexpr int32_t TEXTURE_FLAG_UNCOMPRESSED = 0x1;
constexpr int32_t TEXTURE_FLAG_FROM_FILE = 0x8000000;
constexpr int32_t TEXTURE_FLAG_LIGHTMAP = 0x20000000;

// A texture as the back end holds it.
struct Texture {
    int32_t eOwner;  // render mode that allocated it; -1: none
    uint16_t nWidth;
    uint16_t nHeight;
    uint16_t nBytesPerRow;
    uint16_t nFormat;
    void* pPixels;  // the back end's copy; null when none
    void* apBackEnd[2];
    int32_t nAllocated;  // 0 after allocation
    int32_t nFlags;
    int32_t anBackEnd[3];
};

// What the "AllocTexture" and "DownloadTexture" slots are given.
struct TextureRequest {
    Texture* ptTexture;
    Palette* ptPalette;  // null: none
    int32_t nOption;     // the file's option word; no back end reads it
    int32_t nBytesPerRow;
    int32_t anZero[2];
    int32_t nWidth;
    int32_t nHeight;
    int32_t nFormat;
    int32_t nFlags;
    const void* pPixels;  // nBytesPerRow x nHeight bytes
    int32_t anZero2[3];
};

// The active colour filter: offsets, scales and gamma applied by
// TextureUtility_FilterARGB8888.
struct TextureFilterContext {
    float fRedOffset, fGreenOffset, fBlueOffset;
    float fRedScale, fGreenScale, fBlueScale;
    float fGamma;
};

// Texture categories and the statistics' total.
constexpr int32_t TEXTURE_CATEGORY_ORDINARY = 0;
constexpr int32_t TEXTURE_CATEGORY_LIGHTMAP = 1;
constexpr int32_t TEXTURE_STATS_TOTAL = 2;

// A texture set: one optional palette for n textures, kept in one block.
struct MultiTex {
    int32_t nFormat;
    int32_t nTextures;
    Palette* ptPalette;  // null: none
    Texture* ptTextures;  // n records, right after this one
};

void Texture_Open();
void Texture_Close();

// Owner = the active mode; the request goes to the back end only while the
// process draws (a display mode is set), else it stops after building.
Texture* Texture_AllocAndDownload(Texture* texture, void* palette, int32_t bytesPerRow, int32_t width, int32_t height,
                                  int32_t format, int32_t option, int32_t flags, const void* pixels);
// Without pixels; a process that does not draw stores the sizes, format and
// flags in the record itself.
void Texture_Alloc(Texture* texture, Palette* palette, int32_t bytesPerRow, int32_t width, int32_t height,
                   int32_t format, int32_t option, int32_t flags);
// New pixels with the texture's own flags.
void Texture_Download(Texture* texture, Palette* palette, int32_t bytesPerRow, int32_t width, int32_t height,
                      int32_t format, const void* pixels);
// Releases the back end's copy through the owning mode and zeroes the record.
void Texture_Free(Texture* texture);
// ".tex" files (types 2 and 11; other types are ignored), Targa images
// (".tga"), other images by name (".jpg", ".png", ".bmp", not decoded); other
// names do nothing. A broken file is fatal naming it. Returns the texture.
Texture* Texture_Load(Texture* texture, void* palette, const char* path);
void Texture_AllocAndDownloadFromFile(Texture* texture, Palette* palette, const char* name, const void* data,
                                      int32_t size, int32_t flags);

// "TEXH" + "BODY" chunk pairs from the container's first chunk on (a checked
// image); 0 when a "TEXH" lacks its "BODY".
int32_t Texture_GetNumberOfTVFTextureChunks(const void* container);
// One texture per pair, up to `maximum`; the number made, or 0 when a "TEXH"
// lacks its "BODY". A pair whose pixels do not fit is fatal.
int32_t Texture_AllocTVFTextureChunks(const void* container, Texture* textures, int32_t maximum, Palette* palette);

// Back-end calls, each made only when the active table has the slot.
void Texture_BeginTextureList(Texture* list, int32_t count);
void Texture_EndTextureList();
int32_t Texture_GetTMUs();
void Texture_SetActiveTMU(int32_t unit);
int32_t Texture_GetActiveTMU();
void Texture_Refresh();
void Texture_Reload();

// Method ids; -1 while closed.
int32_t Texture_GetAllocTextureMethod();
int32_t Texture_GetDeAllocTextureMethod();
int32_t Texture_GetDownloadTextureMethod();
int32_t Texture_GetSetLODMethod();
int32_t Texture_GetRefreshTextureMethod();
int32_t Texture_GetReloadTextureMethod();

void Texture_InitTextureFilterContext(TextureFilterContext* context);
void Texture_SetActiveTextureFilterContext(const TextureFilterContext* context);
TextureFilterContext* Texture_GetActiveTextureFilterContext();

void Texture_SetCategory(int32_t category);
int32_t Texture_GetCategory();
// Categories 0 and 1; each also adds to the total (TEXTURE_STATS_TOTAL).
void Texture_AddToTextureStats(int32_t category, int32_t count, int32_t bytes);
void Texture_GetTextureStats(int32_t category, int32_t* count, int32_t* bytes);

void Texture_EnableTextureCompression(int32_t flag);
int32_t Texture_IsTextureCompressionEnabled();

// Texture sets from "VANE" type 7 and 9 files. A missing, empty, foreign or
// broken file is fatal naming it.
MultiTex* MultiTex_Load(const char* path);
void MultiTex_Delete(MultiTex* set);
Texture* MultiTex_GetFrameFn(MultiTex* set, int32_t i);

// The kinds of outside data the check knows.
constexpr int32_t TEXTURE_FILE_TEX = 0;      // ".tex"
constexpr int32_t TEXTURE_FILE_PALETTE = 1;  // palette file
constexpr int32_t TEXTURE_FILE_SET = 2;      // texture set ("VANE" 7 or 9)
constexpr int32_t TEXTURE_FILE_CHUNKS = 3;   // TVF image with texture chunk pairs

// What the check found, for the loaders.
struct TextureFileInfo {
    int32_t nType;          // the file's type word; 0 for a ".tex" to ignore
    int32_t nPaletteCount;  // palette files and sets with a palette
    int32_t nPaletteOffset;  // sets: 0 = no palette
    int32_t nCount;          // sets: textures
    int32_t nFormat;         // sets: the set's pixel format
};

// Checks every header, entry, count, palette block and pixel range of the data
// before anything reads it. Null when the loaders may read it; else the fault,
// as the fatal text naming `name`. Reads only the `size` bytes.
const char* Texture_CheckFile(const void* data, size_t size, int32_t kind, const char* name, TextureFileInfo* info);

