#include "environment/oleloader.h"

// STAND-IN: the module's registrations replace these empty bodies.
void OLELoader_Open() {}
void OLELoader_Close() {}
