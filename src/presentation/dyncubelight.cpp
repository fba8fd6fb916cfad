#include "presentation/dyncubelight.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DynCubeLight_Open() {}
void DynCubeLight_Close() {}
