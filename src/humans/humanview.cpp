#include "humans/humanview.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanView_Open() {}
void HumanView_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HumanView_GetViewPosition(Real64x3* out, const QTask* /*view*/) { *out = Real64x3{}; }
void HumanView_GetViewOrientation(Real32x9* out, const QTask* /*view*/) { *out = Real32x9{}; }

// STAND-IN: the human's view task replaces these reports of the call.
void HumanView_OverrideView(QTask* /*view*/, const Real64x3* /*position*/, const Real32x9* /*orientation*/) {
    CallTrace_Add("HumanView_OverrideView");
}
void HumanView_ClearOverrideView(QTask* /*view*/) { CallTrace_Add("HumanView_ClearOverrideView"); }
void HumanView_DisableZoomMode(QTask* /*view*/) { CallTrace_Add("HumanView_DisableZoomMode"); }
// STAND-IN: the view body replaces these: none is made, and a teleport has nothing to move.
QTask* HumanView_New(QTask* /*human*/, const char* /*viewModel*/) { return nullptr; }
void HumanView_PopPosition(QTask* /*view*/) {}
