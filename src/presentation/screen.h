// Screen task.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void Screen_Open();
void Screen_Close();

QTaskEvent Screen_GetDrawQTaskEvent();
QTaskType Screen_GetQTaskType();
QTask* Screen_New(QTask* parent);
// Frames drawn so far; it does not advance while nothing is drawn.
int32_t Screen_GetFrameNumber();
// Test programs only: the frame number the next calls answer.
void Screen_SetFrameNumberForTest(int32_t frame);
