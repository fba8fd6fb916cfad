// Render modes and method slots.
#pragma once
#include <cstdint>

void RenderMode_Open();
void RenderMode_Close();

// One method of a render mode; an empty slot means the mode lacks the method.
using RenderModeMethodFn = void* (*)(void* argument);
constexpr int32_t RENDERMODE_MAX_METHODS = 128;
// The active render mode's method table, one slot per method id.
extern RenderModeMethodFn RenderMode_tActiveRenderMode[RENDERMODE_MAX_METHODS];

// A method id: the first free entry of the method name table (fatal when all
// RENDERMODE_MAX_METHODS are taken). The name is kept, not copied.
int32_t RenderMode_NewMethod(const char* name);
// Frees the id for a later RenderMode_NewMethod; the slots keep their contents.
void RenderMode_DeleteMethod(int32_t id);
// The name of a method id in use, or null.
const char* RenderMode_GetMethodName(int32_t id);

// No 3D device in this build.
int32_t Direct3D_GetRenderMode();
int32_t Direct3D_IsSoftwareVertexShadersByDefault();
void RenderMode_PushRenderMode(int32_t mode);
// The empty stack: -1.
int32_t RenderMode_PopRenderMode();
