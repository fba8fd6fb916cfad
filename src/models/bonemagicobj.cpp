#include "models/bonemagicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BoneMagicObj_Open() {}
void BoneMagicObj_Close() {}
