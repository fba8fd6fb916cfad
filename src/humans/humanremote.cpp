#include "humans/humanremote.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanRemote_Open() {}
void HumanRemote_Close() {}
