#include "ui/computer/computermap.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerMap_Open() {}
void ComputerMap_Close() {}
