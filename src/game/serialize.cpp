#include "game/serialize.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Serialize_Open() {}
void Serialize_Close() {}
