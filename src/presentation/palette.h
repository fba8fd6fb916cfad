// Textures, palettes and texture sets: the palette side.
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

// A palette file: "VANE", type 3, a word not read, the colour count, then the
// 256 colours. Sprite and texture-set files embed the same block.
constexpr uint32_t PALETTE_FILE_TYPE = 3;
constexpr int32_t PALETTE_FILE_COUNT_OFFSET = 12;
constexpr int32_t PALETTE_FILE_COLOURS_OFFSET = 16;
constexpr int32_t PALETTE_FILE_SIZE = PALETTE_FILE_COLOURS_OFFSET + 256 * 4;

void Palette_Open();
void Palette_Close();
// Method ids ("AllocPalette", "DeAllocPalette", "DownloadPalette"); -1 while closed.
int32_t Palette_GetAllocPaletteMethod();
int32_t Palette_GetDeAllocPaletteMethod();
int32_t Palette_GetDownloadPaletteMethod();

// Hands the 256 colours to the "AllocPalette" slot of the active call table
// and records as owner the mode those slots came from, so that the release
// reaches the same back end (-1 when no mode was ever activated).
void Palette_Alloc(Palette* palette, const void* colours, int32_t count);
// Gives the slot back to the owner's "DeAllocPalette" and leaves the record
// without owner, so a second release changes nothing.
void Palette_DeAlloc(Palette* palette);
// Loads a palette file and allocates it; anything but a whole type-3 file is
// fatal naming the file.
void Palette_Load(Palette* palette, const char* path);
// Sends the request to "DownloadPalette".
void Palette_Download(PaletteRequest* request);
