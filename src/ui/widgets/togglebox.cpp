#include "ui/widgets/togglebox.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ToggleBox_Open() {}
void ToggleBox_Close() {}
