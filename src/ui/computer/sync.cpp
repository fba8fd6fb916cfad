#include "ui/computer/sync.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Sync_Open() {}
void Sync_Close() {}
