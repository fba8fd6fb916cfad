#include "weapons/mine.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Mine_Open() {}
void Mine_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Mine_DeleteAll() {}
