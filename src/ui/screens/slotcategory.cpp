#include "ui/screens/slotcategory.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SlotCategory_Open() {}
void SlotCategory_Close() {}
