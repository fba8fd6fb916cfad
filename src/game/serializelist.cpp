#include "game/serializelist.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SerializeList_Open() {}
void SerializeList_Close() {}
