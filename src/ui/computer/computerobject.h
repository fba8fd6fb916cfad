// Computer objects drawing.
#pragma once

// ComputerObjectInfo, the drawing events and the marker, which the world uses.
#include "presentation/uilink.h"

// Installs the module's entries of the link; closing restores the neutral ones.
void ComputerObject_Open();
void ComputerObject_Close();

// The task drawing the map's objects under the map page; null until the module exists.
QTask* ComputerObject_New(QTask* parent);
void ComputerObject_SetDrawFlags(QTask* task, int32_t flags);
