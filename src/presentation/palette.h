// Textures, palettes and texture sets.
#pragma once
#include <cstdint>

// STAND-IN: the palette record of the texture layer replaces this one; the
// model packages read only its palette data field (non-null: loaded).
struct Palette {
    int32_t nOwner;
    void* pData;
};

void Palette_Open();
void Palette_Close();
// Method ids ("AllocPalette", "DeAllocPalette", "DownloadPalette"); -1 while closed.
int32_t Palette_GetAllocPaletteMethod();
int32_t Palette_GetDeAllocPaletteMethod();
int32_t Palette_GetDownloadPaletteMethod();

// Palettes: nothing loads; the record is left without data.
void Palette_Load(Palette* palette, const char* path);
void Palette_DeAlloc(Palette* palette);
