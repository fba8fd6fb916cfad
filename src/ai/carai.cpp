#include "ai/carai.h"

// STAND-IN: the module's registrations replace these empty bodies.
void CarAI_Open() {}
void CarAI_Close() {}
