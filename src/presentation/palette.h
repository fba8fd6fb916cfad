// Textures, palettes and texture sets.
#pragma once
#include <cstdint>

// A 256-colour palette as the back end holds it; the model packages read only
// its colour field (non-null: loaded).
struct Palette {
    int32_t nOwner;  // render mode that allocated it; -1: none
    int32_t nSlot;   // the back end's slot number, from 1
    void* pData;     // the back end's converted colours
};

// What the "AllocPalette" slot is given: 256 colours of 4 bytes {blue, green,
// red, unused}, whatever the count says.
struct PaletteRequest {
    Palette* ptPalette;
    int32_t nCount;
    const void* pColours;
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
