// The menus' mouse cursor: follows the mouse, keeps the left button's state
// and draws the pointer sprite. Each menu manager owns one, outside its tree.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "presentation/qsprite.h"

struct Cursor {
    QTask tQTask;
    QTask* ptOwner;  // its menu manager
    int32_t nX;  // pixels
    int32_t nY;
    int32_t nHotSpotX;
    int32_t nHotSpotY;
    QSprite* ptSprite;  // the manager's; null draws nothing
    int32_t nPrevButton;
    int32_t nButton;
    int32_t isMoved;
    QTaskList* ptInterpolateList;  // the list it joined, or null
};

// The windowed-mode mouse position; no platform layer of this build sets it.
extern int32_t Cursor_nMouseX;
extern int32_t Cursor_nMouseY;

void Cursor_Open();
void Cursor_Close();
QTaskType Cursor_GetQTaskType();

// The mouse pointer of one menu manager: no parent, the manager as context.
QTask* Cursor_New(QTask* manager);
void Cursor_Delete(QTask* cursor);
void Cursor_SetSprite(QTask* cursor, QSprite* sprite);
// Position in pixels and the left button's state now and at the tick before;
// each out pointer may be null. Without a cursor: the menu's centre, button up.
void Cursor_GetPos(QTask* cursor, int32_t* x, int32_t* y, int32_t* button, int32_t* previousButton);
int32_t Cursor_IsMoved(QTask* cursor);
void Cursor_ResetMoved(QTask* cursor);
