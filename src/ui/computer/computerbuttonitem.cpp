#include "ui/computer/computerbuttonitem.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerButtonItem_Open() {}
void ComputerButtonItem_Close() {}
