#include "humans/player/humanplayerconfig.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanPlayerConfig_Open() {}
void HumanPlayerConfig_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HumanPlayerConfig_LoadSettings(QTask* /*parent*/) {}
