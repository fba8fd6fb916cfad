#include "models/rigidmagicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RigidMagicObj_Open() {}
void RigidMagicObj_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskType RigidMagicObj_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
