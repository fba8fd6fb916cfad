#include "game/levelobjects/rundelayed.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RunDelayed_Open() {}
void RunDelayed_Close() {}

// STAND-IN: the delayed-run queue of the level-logic objects replaces this;
// until then there is nothing to run.
void RunDelayed_Run() {}
