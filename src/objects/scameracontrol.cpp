#include "objects/scameracontrol.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SCameraControl_Open() {}
void SCameraControl_Close() {}
