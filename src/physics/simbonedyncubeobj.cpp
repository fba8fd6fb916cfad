#include "physics/simbonedyncubeobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SimBoneDynCubeObj_Open() {}
void SimBoneDynCubeObj_Close() {}
