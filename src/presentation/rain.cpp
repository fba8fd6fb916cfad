#include "presentation/rain.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Rain_Open() {}
void Rain_Close() {}
