#include "game/levelobjects/sequencecommand.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SequenceCommand_Open() {}
void SequenceCommand_Close() {}
