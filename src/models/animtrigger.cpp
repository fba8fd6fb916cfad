#include "models/animtrigger.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AnimTrigger_Open() {}
void AnimTrigger_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void AnimTrigger_ParseConfigDirectory(const char* /*directory*/) {}
