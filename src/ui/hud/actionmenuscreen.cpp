#include "ui/hud/actionmenuscreen.h"

namespace {

// STAND-IN: the action-menu screen replaces these: there is no screen, no
// candidate is asked to draw, and nothing is drawn.
QTask* GetQTask() { return nullptr; }
// STAND-IN: see GetQTask.
QTaskEvent GetDrawActionItemQTaskEvent() { return QTASK_EVENT_NULL; }
// STAND-IN: see GetQTask.
void DrawActionItem(QTask*, const void*, void*) {}
// STAND-IN: see GetQTask; there is no list to draw.
void Draw(QTask*) {}
// STAND-IN: see GetQTask; there is no choice to move.
void Scroll(int32_t) {}
// STAND-IN: the action-menu screen replaces this: there is no list to hide.
void SetNoDrawTimeout(QTask* /*list*/, int32_t /*ticks*/) {}

constexpr ActionMenuScreenTable ActionMenuScreen_tTable = {GetQTask, GetDrawActionItemQTaskEvent, DrawActionItem,
                                                           Draw,     Scroll,                      SetNoDrawTimeout};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the screen.
void ActionMenuScreen_Open() { ActionMenuScreen_SetTable(&ActionMenuScreen_tTable); }
void ActionMenuScreen_Close() {
    ActionMenuScreen_ClearHistory(nullptr);
    ActionMenuScreen_SetTable(nullptr);
}
