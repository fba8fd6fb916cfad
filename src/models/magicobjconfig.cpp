#include "models/magicobjconfig.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MagicObjConfig_Open() {}
void MagicObjConfig_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
ParameterEnumList* MagicObjConfig_GetTaskTypeEnumList() { return nullptr; }
QTaskEvent MagicObjConfig_GetUpdateTagItemsQTaskEvent() { return QTASK_EVENT_NULL; }
