#include "presentation/rendercontext.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RenderContext_Open() {}
void RenderContext_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void RenderContext_Alloc(RenderContext* /*context*/, int32_t /*lists*/) {}
void RenderContext_SetClippingRect(RenderContext* /*context*/, const RenderRect* /*rect*/) {}
void RenderContext_SetActiveRenderContext(RenderContext* /*context*/, int32_t /*append*/) {}
void RenderContext_InvalidateActiveRenderContext() {}
void RenderContext_DeAlloc(RenderContext* /*context*/) {}
