#include "game/config.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Config_Open() {}
void Config_Close() {}

// STAND-IN: the player profiles and the options file replace these; nothing is
// read or written yet.
void Config_Load(const char* /*path*/) {}
void Config_Save(const char* /*path*/) {}
void Config_SetActivePlayerProfileIndex(int32_t /*index*/) {}
