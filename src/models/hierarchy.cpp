#include "models/hierarchy.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Hierarchy_Open() {}
void Hierarchy_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
Anim* Hierarchy_GetAnim(Hierarchy* /*hierarchy*/, const char* /*name*/) { return nullptr; }
