#include "ui/hud/actionmenuscreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ActionMenuScreen_Open() {}
void ActionMenuScreen_Close() {}

// STAND-IN: the action-menu screen replaces these: there is no screen, no
// candidate is asked to draw, and nothing is drawn.
QTask* ActionMenuScreen_GetQTask() { return nullptr; }
// STAND-IN: see ActionMenuScreen_GetQTask.
QTaskEvent ActionMenuScreen_GetDrawActionItemQTaskEvent() { return QTASK_EVENT_NULL; }
// STAND-IN: see ActionMenuScreen_GetQTask.
void ActionMenuScreen_DrawActionItem(QTask*, const void*, void*) {}
// STAND-IN: see ActionMenuScreen_GetQTask; there is no choice to move.
void ActionMenuScreen_Scroll(int32_t) {}
