#include "presentation/palette.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Palette_Open() {}
void Palette_Close() {}

// STAND-IN: the palette loader replaces these neutral bodies.
void Palette_Load(Palette* palette, const char* /*path*/) {
    if (palette) palette->pData = nullptr;
}
void Palette_DeAlloc(Palette* palette) {
    if (palette) palette->pData = nullptr;
}
