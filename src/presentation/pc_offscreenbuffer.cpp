#include "presentation/pc_offscreenbuffer.h"

#include "presentation/rendermode.h"

namespace {

int32_t OffscreenBuffer_eRenderMode = -1;

}  // namespace

// STAND-IN: the software back end replaces this with the mode that also fills
// its display, clip-window and blit slots; here the mode exists with empty slots.
void OffscreenBuffer_New() { OffscreenBuffer_eRenderMode = RenderMode_New("OffscreenBuffer"); }

// STAND-IN: replaced with the software back end (see OffscreenBuffer_New).
void OffscreenBuffer_Delete() {
    RenderMode_Delete(OffscreenBuffer_eRenderMode);
    OffscreenBuffer_eRenderMode = -1;
}

// STAND-IN: replaced with the software back end (see OffscreenBuffer_New).
int32_t OffscreenBuffer_GetRenderMode() { return OffscreenBuffer_eRenderMode; }
