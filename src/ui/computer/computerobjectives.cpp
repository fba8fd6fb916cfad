#include "ui/computer/computerobjectives.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerObjectives_Open() {}
void ComputerObjectives_Close() {}

// STAND-IN: the page replaces this: no page is built.
QTask* ComputerObjectives_New(QTask* /*menu*/) { return nullptr; }
