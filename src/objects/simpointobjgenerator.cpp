#include "objects/simpointobjgenerator.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SimpointObjGenerator_Open() {}
void SimpointObjGenerator_Close() {}
