#include "models/magicobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MagicObj_Open() {}
void MagicObj_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent MagicObj_GetParseMagicObjParametersEvent() { return QTASK_EVENT_NULL; }
QTaskEvent MagicObj_GetGetMagicObjParameterSizeEvent() { return QTASK_EVENT_NULL; }
QTaskEvent MagicObj_GetMagicObjEnterEvent() { return QTASK_EVENT_NULL; }
