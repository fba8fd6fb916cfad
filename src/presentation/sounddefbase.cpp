#include "presentation/sounddefbase.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefBase_Open() {}
void SoundDefBase_Close() {}

// STAND-IN: the sound definitions replace these; until then there are none.
QTaskType SoundDefBase_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
// STAND-IN: the sound definitions replace this; until then no name.
const char* SoundDefBase_GetName(const QTask* /*definition*/) { return nullptr; }
// STAND-IN: the sound definitions' base record replaces this; until then no request.
SoundRequest* SoundDefBase_GetRequest(QTask* /*definition*/) { return nullptr; }
