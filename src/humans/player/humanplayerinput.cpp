#include "humans/player/humanplayerinput.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanPlayerInput_Open() {}
void HumanPlayerInput_Close() {}

// STAND-IN: the player's input replaces this report of the call.
void HumanPlayerInput_SetFreezeFire() { CallTrace_Add("HumanPlayerInput_SetFreezeFire"); }
