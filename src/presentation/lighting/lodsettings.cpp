#include "presentation/lighting/lodsettings.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LODSettings_Open() {}
void LODSettings_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void LODSettings_Update() {}
QTaskType ModelLODSettingsContainer_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
