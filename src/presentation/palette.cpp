/*
 * Binds three named method slots of the render-mode tables to palette work and routes allocation,
 * release, loading and upload through them. The ids stay -1 until Palette_Open runs. Alloc records
 * the owning mode, so DeAlloc can call that mode's slot directly even after another mode is
 * active. Load checks a file, passes its colour block to Alloc, then flushes the resource.
 */
#include "presentation/palette.h"

#include "foundation/ldebug.h"
#include "foundation/resource.h"
#include "presentation/rendermode.h"
#include "presentation/texture.h"

namespace {

constexpr const char* Palette_azMethodName[] = {"AllocPalette", "DeAllocPalette", "DownloadPalette"};
// Filled by RenderMode_NewMethods in the order of the names: index 0 is AllocPalette, 1
// DeAllocPalette, 2 DownloadPalette.
int32_t Palette_aeMethod[3] = {-1, -1, -1};

}  // namespace

void Palette_Open() { RenderMode_NewMethods(Palette_azMethodName, Palette_aeMethod); }
void Palette_Close() { RenderMode_DeleteMethods(Palette_aeMethod); }

int32_t Palette_GetAllocPaletteMethod() { return Palette_aeMethod[0]; }
int32_t Palette_GetDeAllocPaletteMethod() { return Palette_aeMethod[1]; }
int32_t Palette_GetDownloadPaletteMethod() { return Palette_aeMethod[2]; }

void Palette_Alloc(Palette* palette, const void* colours, int32_t count) {
    if (!palette) return;
    // The active mode id is -1 on the server although its slots are in the
    // table; owning by it would keep the slot for the rest of the run.
    palette->nOwner = RenderMode_GetCopiedRenderMode();
    PaletteRequest request{palette, count, colours};
    RenderMode_CallActive(Palette_aeMethod[0], &request);
}

void Palette_DeAlloc(Palette* palette) {
    if (!palette) return;
    // With no owner nothing is called, so a palette that was never allocated, or is already
    // released, only has its fields reset.
    if (palette->nOwner != -1) RenderMode_RenderModeCall(palette->nOwner, Palette_aeMethod[1], palette);
    palette->nOwner = -1;
    palette->nSlot = 0;
    palette->pData = nullptr;
}

void Palette_Load(Palette* palette, const char* path) {
    int32_t size = 0;
    const void* data = Resource_Load(path, &size);
    TextureFileInfo info;
    // A null resource is checked with size 0 rather than the size Resource_Load returned.
    const char* fault = Texture_CheckFile(data, data ? static_cast<size_t>(size) : 0, TEXTURE_FILE_PALETTE, path, &info);
    if (fault) LDebug_Fatal("%s", fault);
    const auto* bytes = static_cast<const uint8_t*>(data);
    Palette_Alloc(palette, bytes + PALETTE_FILE_COLOURS_OFFSET, info.nPaletteCount);
    // The flush comes after Alloc, so the colour block is still readable while the slot copies it.
    Resource_Flush(const_cast<void*>(data));
}

void Palette_Download(PaletteRequest* request) { RenderMode_CallActive(Palette_aeMethod[2], request); }
