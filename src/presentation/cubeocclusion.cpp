#include "presentation/cubeocclusion.h"

// STAND-IN: the module's registrations replace these empty bodies.
void CubeOcclusion_Open() {}
void CubeOcclusion_Close() {}
