#include "game/serializeqtaskref.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SerializeQTaskRef_Open() {}
void SerializeQTaskRef_Close() {}
