#include "weapons/impactgrenade.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ImpactGrenade_Open() {}
void ImpactGrenade_Close() {}
