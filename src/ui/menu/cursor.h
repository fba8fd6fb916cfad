// Menu texts, buttons and the cursor.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/qsprite.h"

void Cursor_Open();
void Cursor_Close();

// The mouse pointer of one menu manager: no parent, the manager as context.
QTask* Cursor_New(QTask* manager);
void Cursor_Delete(QTask* cursor);
void Cursor_SetSprite(QTask* cursor, QSprite* sprite);
// Position in pixels and the left button's state now and at the tick before;
// each out pointer may be null.
void Cursor_GetPos(QTask* cursor, int32_t* x, int32_t* y, int32_t* button, int32_t* previousButton);
int32_t Cursor_IsMoved(QTask* cursor);
void Cursor_ResetMoved(QTask* cursor);

// STAND-IN: until the cursor task exists, one moved flag stands for every
// manager's cursor; nothing but tests sets it.
extern int32_t Cursor_nStandInMoved;
