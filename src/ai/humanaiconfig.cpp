#include "ai/humanaiconfig.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanAIConfig_Open() {}
void HumanAIConfig_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HumanAIConfig_LoadSettings(QTask* /*parent*/) {}
