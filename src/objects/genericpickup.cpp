#include "objects/genericpickup.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GenericPickup_Open() {}
void GenericPickup_Close() {}
