#include "ui/screens/menustatsscreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MenuStatsScreen_Open() {}
void MenuStatsScreen_Close() {}
