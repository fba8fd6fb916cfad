#include "objects/generictba.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GenericTBA_Open() {}
void GenericTBA_Close() {}
