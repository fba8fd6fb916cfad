#include "models/magicobjconfigcontainer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MagicObjConfigContainer_Open() {}
void MagicObjConfigContainer_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* MagicObjConfigContainer_Load(QTask* /*parent*/, const char* /*fileName*/) { return nullptr; }
