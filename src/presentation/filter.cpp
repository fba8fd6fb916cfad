#include "presentation/filter.h"

#include "presentation/rendermode.h"

namespace {

// The four device draws, then the five primitive types.
constexpr const char* Filter_azMethodName[] = {
    "DrawLineFilter", "DrawBandFilter",   "DrawHandiCamFilter", "DrawComputerFilter", "LineFilter",
    "WideScreenFilter", "BandFilter", "HandiCamFilter", "ComputerFilter"};
int32_t Filter_aeMethod[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

// Creates the filters' method ids and primitive types. STAND-IN: the camera
// filters add their constants, task types, handlers and draw slots here.
void Filter_Open() { RenderMode_NewMethods(Filter_azMethodName, Filter_aeMethod); }
// STAND-IN: the camera filters add the rest of their shut-down here.
void Filter_Close() { RenderMode_DeleteMethods(Filter_aeMethod); }

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HandiCamFilter_SetCounterFont(const char* /*fontName*/, float /*xFactor*/, float /*yFactor*/, float /*xOffset*/,
                                   float /*yOffset*/) {}
void HandiCamFilter_SetBatterySprite(const char* /*spriteName*/, float /*xFactor*/, float /*yFactor*/,
                                     float /*xOffset*/, float /*yOffset*/) {}
void BandFilter_SetCameraFont(const char* /*fontName*/, float /*xFactor*/, float /*yFactor*/, float /*xOffset*/,
                              float /*yOffset*/) {}
