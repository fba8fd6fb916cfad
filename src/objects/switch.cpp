#include "objects/switch.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Switch_Open() {}
void Switch_Close() {}
