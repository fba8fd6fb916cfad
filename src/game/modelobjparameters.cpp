#include "game/modelobjparameters.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ModelObjParameters_Open() {}
void ModelObjParameters_Close() {}
