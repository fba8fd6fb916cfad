#include "ui/computer/computermap.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerMap_Open() {}
void ComputerMap_Close() {}

// STAND-IN: the map computer's satellite map replaces this: none exists.
QTask* ComputerMap_GetComputerMap() { return nullptr; }
