#include "presentation/screen.h"

namespace {
// STAND-IN: the screen's draw pass counts its frames here.
int32_t Screen_nFrameNumber = 0;
}  // namespace

// STAND-IN: the module's registrations replace these empty bodies.
void Screen_Open() {}
void Screen_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent Screen_GetDrawQTaskEvent() { return QTASK_EVENT_NULL; }
QTaskType Screen_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
QTask* Screen_New(QTask* /*parent*/) { return nullptr; }
// STAND-IN: the screen's draw pass replaces these.
int32_t Screen_GetFrameNumber() { return Screen_nFrameNumber; }
void Screen_SetFrameNumberForTest(int32_t frame) { Screen_nFrameNumber = frame; }
