#include "ui/menu/cursor.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Cursor_Open() {}
void Cursor_Close() {}

// STAND-IN: the cursor task replaces these; until then a manager has no
// cursor, which rests at the menu's centre with the button up.
QTask* Cursor_New(QTask* /*manager*/) { return nullptr; }
// STAND-IN: there is no cursor task to delete.
void Cursor_Delete(QTask* /*cursor*/) {}
// STAND-IN: there is no cursor to draw the sprite.
void Cursor_SetSprite(QTask* /*cursor*/, QSprite* /*sprite*/) {}
// STAND-IN: the cursor's own position and button states replace these.
void Cursor_GetPos(QTask* /*cursor*/, int32_t* x, int32_t* y, int32_t* button, int32_t* previousButton) {
    if (x) *x = 320;
    if (y) *y = 240;
    if (button) *button = 0;
    if (previousButton) *previousButton = 0;
}
// STAND-IN: the shared flag below answers for every cursor.
int32_t Cursor_nStandInMoved = 0;
// STAND-IN: the cursor's moved flag replaces the shared one.
int32_t Cursor_IsMoved(QTask* /*cursor*/) { return Cursor_nStandInMoved; }
// STAND-IN: the cursor's moved flag replaces the shared one.
void Cursor_ResetMoved(QTask* /*cursor*/) { Cursor_nStandInMoved = 0; }
