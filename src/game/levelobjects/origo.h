// Level origin marker.
#pragma once
#include <cstdint>

#include "world/worldconvert.h"  // Int32x3

// Origin minus the current position of the last marker that was set up: the
// printing of object positions adds it, so objects move with the marker.
extern Int32x3 Origo_tDelta;
// The position field of that marker, which prints unchanged; null while no
// marker was set up.
extern const void* nOrigoAddress;

void Origo_Open();
void Origo_Close();
