// Screen task.
#pragma once
#include "foundation/qtask.h"

void Screen_Open();
void Screen_Close();

QTaskEvent Screen_GetDrawQTaskEvent();
QTaskType Screen_GetQTaskType();
QTask* Screen_New(QTask* parent);
