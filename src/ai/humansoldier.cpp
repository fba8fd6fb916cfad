#include "ai/humansoldier.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanSoldier_Open() {}
void HumanSoldier_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HumanSoldier_InitDamagePartTable() {}
