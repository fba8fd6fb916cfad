#include "ui/computer/computer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Computer_Open() {}
void Computer_Close() {}
