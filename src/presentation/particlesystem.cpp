#include "presentation/particlesystem.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ParticleSystem_Open() {}
void ParticleSystem_Close() {}
