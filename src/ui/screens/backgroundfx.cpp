#include "ui/screens/backgroundfx.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BackgroundFX_Open() {}
void BackgroundFX_Close() {}
