#include "ui/screens/slotselector.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SlotSelector_Open() {}
void SlotSelector_Close() {}
