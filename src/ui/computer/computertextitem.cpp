#include "ui/computer/computertextitem.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerTextItem_Open() {}
void ComputerTextItem_Close() {}
