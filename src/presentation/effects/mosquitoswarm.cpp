#include "presentation/effects/mosquitoswarm.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MosquitoSwarm_Open() {}
void MosquitoSwarm_Close() {}
