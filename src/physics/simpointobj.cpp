#include "physics/simpointobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SimpointObj_Open() {}
void SimpointObj_Close() {}
