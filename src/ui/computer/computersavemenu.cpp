#include "ui/computer/computersavemenu.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ComputerSaveMenu_Open() {}
void ComputerSaveMenu_Close() {}

// STAND-IN: the page replaces this: no page is built.
QTask* ComputerSaveMenu_New(QTask* /*menu*/) { return nullptr; }
