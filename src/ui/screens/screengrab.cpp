#include "ui/screens/screengrab.h"

namespace {

// STAND-IN: the module's own behaviour replaces this: nothing is grabbed on a
// dedicated server.
int32_t InProgress() { return 0; }

constexpr ScreenGrabTable ScreenGrab_tTable = {InProgress};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the module.
void ScreenGrab_Open() { ScreenGrab_SetTable(&ScreenGrab_tTable); }
void ScreenGrab_Close() { ScreenGrab_SetTable(nullptr); }

// STAND-IN: the module's own behaviour replaces this neutral answer.
QTaskType ScreenGrab_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
