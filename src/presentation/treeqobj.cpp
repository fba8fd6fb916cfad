#include "presentation/treeqobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TreeQObj_Open() {}
void TreeQObj_Close() {}
