#include "models/magicobjcontainer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MagicObjContainer_Open() {}
void MagicObjContainer_Close() {}
