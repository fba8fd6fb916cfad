#include "presentation/viewportqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ViewportQTask_Open() {}
void ViewportQTask_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* ViewportQTask_AttachMicrophone(QTask* /*parent*/, QTask* /*viewport*/, World* /*world*/) { return nullptr; }

namespace {
ViewportQTask_DrawCallbackFn ViewportQTask_apfDrawCallback[VIEWPORTQTASK_MAX_DRAW_CALLBACKS];
}  // namespace

// STAND-IN: the viewports' drawing calls these; no viewport draws here.
void ViewportQTask_RegisterDrawCallback(ViewportQTask_DrawCallbackFn fn) {
    for (ViewportQTask_DrawCallbackFn& slot : ViewportQTask_apfDrawCallback) {
        if (slot == fn) return;
        if (!slot) {
            slot = fn;
            return;
        }
    }
}
// STAND-IN: see ViewportQTask_RegisterDrawCallback.
void ViewportQTask_CallDrawCallbacks(QCamera* camera) {
    for (ViewportQTask_DrawCallbackFn fn : ViewportQTask_apfDrawCallback)
        if (fn) fn(camera);
}
