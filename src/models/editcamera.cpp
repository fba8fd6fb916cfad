#include "models/editcamera.h"

// STAND-IN: the module's registrations replace these empty bodies.
void EditCamera_Open() {}
void EditCamera_Close() {}
