#include "presentation/lighting/lensflareqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void LensflareQTask_Open() {}
void LensflareQTask_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void LensflareItemQTask_DeinitResources() {}
void LensflareQTask_EnableLensflares(int32_t /*flag*/) {}

// STAND-IN: the lens flares' type replaces this; none exists yet.
QTaskType LensflareQTask_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
