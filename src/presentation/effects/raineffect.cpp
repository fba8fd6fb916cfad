#include "presentation/effects/raineffect.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RainEffect_Open() {}
void RainEffect_Close() {}
