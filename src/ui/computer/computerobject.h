// Computer objects drawing.
#pragma once

// ComputerObjectInfo, the drawing events and the marker, which the world uses.
#include "presentation/uilink.h"

// Installs the module's entries of the link; closing restores the neutral ones.
void ComputerObject_Open();
void ComputerObject_Close();
