#include "game/parameterenumlist.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ParameterEnumList_Open() {}
void ParameterEnumList_Close() {}
