#include "presentation/rendercontext.h"

// STAND-IN: the render-context module keeps the active context up to date;
// until then it is a 2 by 2 window centred on the origin.
RenderContext RenderContext_tActiveRenderContext = {-1, -1, 2, 2, 1, 1, -1, -1, 1, 1, 0};

// STAND-IN: the module's registrations replace these empty bodies.
void RenderContext_Open() {}
void RenderContext_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void RenderContext_Alloc(RenderContext* /*context*/, int32_t /*lists*/) {}
void RenderContext_SetClippingRect(RenderContext* /*context*/, const RenderRect* /*rect*/) {}
void RenderContext_SetActiveRenderContext(RenderContext* /*context*/, int32_t /*append*/) {}
void RenderContext_InvalidateActiveRenderContext() {}
void RenderContext_DeAlloc(RenderContext* /*context*/) {}

// STAND-IN: the render-context module's own stamp replaces the record's field.
uint32_t RenderContext_GetActiveRenderContextTimeStamp() { return RenderContext_tActiveRenderContext.nTimeStamp; }
