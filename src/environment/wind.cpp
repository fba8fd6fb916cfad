#include "environment/wind.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Wind_Open() {}
void Wind_Close() {}
