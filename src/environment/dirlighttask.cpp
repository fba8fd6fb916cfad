#include "environment/dirlighttask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DirlightQTask_Open() {}
void DirlightQTask_Close() {}
