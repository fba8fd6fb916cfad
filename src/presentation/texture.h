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
void Texture_EnableTextureCompression(int32_t flag);
// The "SetLOD" method id; -1 while closed.
int32_t Texture_GetSetLODMethod();
QSprite* QSprite_Load(QSprite* sprite, const char* path);
void QSprite_DeAlloc(QSprite* sprite);
