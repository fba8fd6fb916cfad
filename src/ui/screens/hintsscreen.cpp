#include "ui/screens/hintsscreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HintsScreen_Open() {}
void HintsScreen_Close() {}
