#include "game/config.h"

#include <cstring>

namespace {
PlayerProfile Config_tActiveProfile;
}  // namespace

void Config_Open() {
    std::memset(&Config_tActiveProfile, 0, sizeof(Config_tActiveProfile));
    Config_RegisterInputScriptConstants();
}

void Config_Close() { Config_RemoveInputScriptConstants(); }

// STAND-IN: the player profiles replace this single profile.
PlayerProfile* Config_GetActivePlayerProfile() { return &Config_tActiveProfile; }

// STAND-IN: the localised-text lookup replaces this; every key reads as itself.
const char* Config_GetLocalizedString(const char* key) { return key; }

// STAND-IN: the player profiles and the options file replace these; nothing is
// read or written yet.
void Config_Load(const char* /*path*/) {}
void Config_Save(const char* /*path*/) {}
void Config_SetActivePlayerProfileIndex(int32_t /*index*/) {}
