#include "weapons/zoom.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Zoom_Open() {}
void Zoom_Close() {}
