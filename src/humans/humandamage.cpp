#include "humans/humandamage.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanDamage_Open() {}
void HumanDamage_Close() {}
