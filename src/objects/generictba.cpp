#include "objects/generictba.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GenericTBA_Open() {}
void GenericTBA_Close() {}

// STAND-IN: the timed activation type replaces this; no such type exists yet.
QTaskType GenericTBA_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
