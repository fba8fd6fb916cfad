#include "presentation/effects/particle2ddyncubeobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Particle2DDynCubeObj_Open() {}
void Particle2DDynCubeObj_Close() {}
