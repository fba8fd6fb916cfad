#include "presentation/palette.h"

#include "presentation/rendermode.h"

namespace {

constexpr const char* Palette_azMethodName[] = {"AllocPalette", "DeAllocPalette", "DownloadPalette"};
int32_t Palette_aeMethod[3] = {-1, -1, -1};

}  // namespace

// Creates the palette method ids. STAND-IN: the palette layer adds the rest of
// its set-up here.
void Palette_Open() { RenderMode_NewMethods(Palette_azMethodName, Palette_aeMethod); }
// STAND-IN: the palette layer adds the rest of its shut-down here.
void Palette_Close() { RenderMode_DeleteMethods(Palette_aeMethod); }

int32_t Palette_GetAllocPaletteMethod() { return Palette_aeMethod[0]; }
int32_t Palette_GetDeAllocPaletteMethod() { return Palette_aeMethod[1]; }
int32_t Palette_GetDownloadPaletteMethod() { return Palette_aeMethod[2]; }

// STAND-IN: the palette loader replaces these neutral bodies.
void Palette_Load(Palette* palette, const char* /*path*/) {
    if (palette) palette->pData = nullptr;
}
void Palette_DeAlloc(Palette* palette) {
    if (palette) palette->pData = nullptr;
}
