#include "presentation/lightsource.h"

#include "presentation/rendermode.h"

namespace {

constexpr const char* Lightsource_azMethodName[] = {"AddLightsource", "RemoveLightsource"};
int32_t Lightsource_aeMethod[2] = {-1, -1};

}  // namespace

// Creates the light-source method ids. STAND-IN: the light sources add their
// free list here.
void Lightsource_Open() { RenderMode_NewMethods(Lightsource_azMethodName, Lightsource_aeMethod); }
// STAND-IN: the light sources add the rest of their shut-down here.
void Lightsource_Close() { RenderMode_DeleteMethods(Lightsource_aeMethod); }

int32_t Lightsource_GetAddLightsourceRenderModeMethod() { return Lightsource_aeMethod[0]; }
int32_t Lightsource_GetRemoveLightsourceRenderModeMethod() { return Lightsource_aeMethod[1]; }
