// Primitive buffer, render contexts and sorting.
#pragma once
#include <cstdint>

// What the view-cone test reads of a render context.
struct RenderContext {
    float fClipX, fClipY, fClipWidth, fClipHeight, fClipHalfWidth, fClipHalfHeight;
    float fOriginX, fOriginY, fEndX, fEndY;  // the display area
    uint32_t nTimeStamp;  // changes whenever the context changes
};

// The context being drawn into.
extern RenderContext RenderContext_tActiveRenderContext;
uint32_t RenderContext_GetActiveRenderContextTimeStamp();

void RenderContext_Open();
void RenderContext_Close();

struct RenderRect {
    float fX, fY, fWidth, fHeight;
};

void RenderContext_Alloc(RenderContext* context, int32_t lists);
void RenderContext_SetClippingRect(RenderContext* context, const RenderRect* rect);
void RenderContext_SetActiveRenderContext(RenderContext* context, int32_t append);
void RenderContext_InvalidateActiveRenderContext();
void RenderContext_DeAlloc(RenderContext* context);
