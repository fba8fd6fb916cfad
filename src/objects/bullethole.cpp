#include "objects/bullethole.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BulletHole_Open() {}
void BulletHole_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void BulletHole_DeleteAll() {}
