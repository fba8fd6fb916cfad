#include "game/serializearray.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SerializeArray_Open() {}
void SerializeArray_Close() {}
