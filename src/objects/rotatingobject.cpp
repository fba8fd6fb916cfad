#include "objects/rotatingobject.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RotatingObject_Open() {}
void RotatingObject_Close() {}
