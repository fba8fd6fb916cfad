#include "humans/humanview.h"

// STAND-IN: the module's registrations replace these empty bodies.
void HumanView_Open() {}
void HumanView_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void HumanView_GetViewPosition(Real64x3* out, const QTask* /*view*/) { *out = Real64x3{}; }
void HumanView_GetViewOrientation(Real32x9* out, const QTask* /*view*/) { *out = Real32x9{}; }
