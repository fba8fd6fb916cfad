#include "ui/computer/menuitemqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuItemQTask_Open() {}
void MenuItemQTask_Close() {}
