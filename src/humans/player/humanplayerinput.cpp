#include "humans/player/humanplayerinput.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanPlayerInput_Open() {}
void HumanPlayerInput_Close() {}
