#include "presentation/sky.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Sky_Open() {}
void Sky_Close() {}
