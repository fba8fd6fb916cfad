#include "ai/humanai.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanAI_Open() {}
void HumanAI_Close() {}
