// Primitive buffer, render contexts and sorting.
#pragma once
#include <cstdint>

struct RenderContext;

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
