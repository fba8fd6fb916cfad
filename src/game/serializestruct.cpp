#include "game/serializestruct.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SerializeStruct_Open() {}
void SerializeStruct_Close() {}
