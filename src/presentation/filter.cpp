#include "presentation/filter.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Filter_Open() {}
void Filter_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HandiCamFilter_SetCounterFont(const char* /*fontName*/, float /*xFactor*/, float /*yFactor*/, float /*xOffset*/,
                                   float /*yOffset*/) {}
void HandiCamFilter_SetBatterySprite(const char* /*spriteName*/, float /*xFactor*/, float /*yFactor*/,
                                     float /*xOffset*/, float /*yOffset*/) {}
void BandFilter_SetCameraFont(const char* /*fontName*/, float /*xFactor*/, float /*yFactor*/, float /*xOffset*/,
                              float /*yOffset*/) {}
