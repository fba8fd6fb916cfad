#include "ai/patrolpathcommand.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PatrolPathCommand_Open() {}
void PatrolPathCommand_Close() {}
