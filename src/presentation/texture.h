// Textures, palettes and texture sets.
#pragma once
#include <cstdint>

struct Palette;

// Pixel formats of a texture.
constexpr int32_t TEXTURE_FORMAT_INDEXED8 = 1;  // indices into a palette
constexpr int32_t TEXTURE_FORMAT_ARGB1555 = 2;  // top bit opaque
constexpr int32_t TEXTURE_FORMAT_ARGB8888 = 3;  // 0xAARRGGBB words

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

// STAND-IN: the sprite-set record replaces this empty record.
struct QSprite {};

void Texture_Open();
void Texture_Close();

// Textures and sprites: nothing loads.
Texture* Texture_Load(Texture* texture, void* palette, const char* path);
void Texture_Free(Texture* texture);
// Makes a texture from pixels (format 3: 32-bit colours).
Texture* Texture_AllocAndDownload(Texture* texture, void* palette, int32_t bytesPerRow, int32_t width, int32_t height,
                                  int32_t format, int32_t flags, int32_t reserved, const void* pixels);
void Texture_EnableTextureCompression(int32_t flag);
// Method ids ("AllocTexture", "DeAllocTexture", "DownloadTexture", "SetLOD");
// -1 while closed.
int32_t Texture_GetAllocTextureMethod();
int32_t Texture_GetDeAllocTextureMethod();
int32_t Texture_GetDownloadTextureMethod();
int32_t Texture_GetSetLODMethod();
QSprite* QSprite_Load(QSprite* sprite, const char* path);
void QSprite_DeAlloc(QSprite* sprite);
