#include "multiplayer/radiocom.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RadioCom_Open() {}
void RadioCom_Close() {}
