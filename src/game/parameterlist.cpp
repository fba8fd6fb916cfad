#include "game/parameterlist.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ParameterList_Open() {}
void ParameterList_Close() {}
