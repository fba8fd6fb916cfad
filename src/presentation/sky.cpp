#include "presentation/sky.h"

#include "models/mtp.h"

Real32x3 Sky_tColor{};
LODVirModel* Sky_ptLODVirModel = nullptr;

void Sky_Open() { Sky_ptLODVirModel = MTP_GetLODVirModel("Sky"); }
void Sky_Close() {}
void Sky_SetColor(const Real32x3* colour) { Sky_tColor = *colour; }
// Nothing draws the sky model here.
void Sky_Draw() {}
