#include "presentation/rendermode.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RenderMode_Open() {}
void RenderMode_Close() {}

RenderModeMethodFn RenderMode_tActiveRenderMode[RENDERMODE_MAX_METHODS];

// STAND-IN: the module's own behaviour replaces these neutral answers.
int32_t Direct3D_GetRenderMode() { return 0; }
int32_t Direct3D_IsSoftwareVertexShadersByDefault() { return 0; }
void RenderMode_PushRenderMode(int32_t /*mode*/) {}
int32_t RenderMode_PopRenderMode() { return -1; }
