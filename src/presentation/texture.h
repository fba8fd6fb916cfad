// Textures, palettes and texture sets.
#pragma once
#include <cstdint>

// STAND-IN: the texture and sprite records replace these empty records.
struct Texture {};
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
// The "SetLOD" method id; -1 while closed.
int32_t Texture_GetSetLODMethod();
QSprite* QSprite_Load(QSprite* sprite, const char* path);
void QSprite_DeAlloc(QSprite* sprite);
